/*
 * Keeps a library of drivers indexed twice, by brand and by type, with an entry on each side that
 * lists the drivers of that pair. The manager's drivers list owns the drivers; brands and types
 * own their entries and refer to each other and to drivers by raw pointer. A driver goes in
 * through FileDriver once brand, type and both entries exist, and removal has to clear both sides.
 * Loading merges JSON into this structure, and Clone and CopyFrom are a save followed by a load.
 */
#include "library/cslibrarymanager.h"

#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "device/devicetables.h"
#include "library/drivervocabulary.h"
#include "platform/clock.h"
#include "platform/text8.h"

#include <algorithm>

namespace {

QString TextOf(const Json::Value& v) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!v.getString(&begin, &end))
    return QString();
  return qxms::FromEightBit(begin, static_cast<size_t>(end - begin));
}

// JsonCpp's find() and operator[] throw on anything but an object or null.
const Json::Value* Member(const Json::Value& obj, const char* key) { return obj.isObject() ? obj.find(key, key + strlen(key)) : nullptr; }

// On false, out keeps its value; LoadJson relies on this for a type without "dtn", whose check
// name stays empty.
bool ReadText(const Json::Value& obj, const char* key, QString& out) {
  const Json::Value* v = Member(obj, key);
  if (!v || !v->isString())
    return false;
  out = TextOf(*v);
  return true;
}

// An array member; one of another kind counts as absent.
const Json::Value* ArrayMember(const Json::Value& obj, const char* key) {
  const Json::Value* v = Member(obj, key);
  return v && v->isArray() ? v : nullptr;
}

Json::Value Text(const QString& text) { return Json::Value(CStringToStdString(text)); }

QString ModelRowName(int row) { return QString::fromLatin1(DeviceModel(row).model); }

// The first model table row of that name, or -1.
int ModelRowNamed(const QString& text) {
  for (int row = 0; row < kDeviceKindCount; ++row)
    if (ModelRowName(row) == text)
      return row;
  return -1;
}

template <class T>
void EraseValue(std::vector<T*>& list, const T* value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// "_copy" names: see UniqueName.
bool ReadStreamInt(const QString& text, int& out) {
  // Reads as a stream would: leading spaces, one sign, then digits up to the first other
  // character. "07" gives 7 and "1x" gives 1, while "x1" fails and leaves out alone. There is no
  // overflow check; UniqueName passes two characters, so the value stays below 100.
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace())
    ++i;
  bool negative = false;
  if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
    negative = text.at(i++) == u'-';
  int value = 0;
  const qsizetype start = i;
  while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9')
    value = value * 10 + (text.at(i++).unicode() - u'0');
  if (i == start)
    return false;
  out = negative ? -value : value;
  return true;
}

template <class Taken>
QString UniqueName(const QString& n, Taken taken) {
  // A free name comes back unchanged. A taken "TV" becomes "TV_copy01". For a taken "TV_copy07"
  // the last seven characters are recognised as a copy suffix, so counting goes on from 7 and
  // yields "TV_copy08" instead of stacking a second suffix.
  const QString tail = n.right(7);
  QString base = n + QStringLiteral("_copy");
  int counter = 1;
  int k = 0;
  if (tail.startsWith(QStringLiteral("_copy")) && ReadStreamInt(tail.right(2), k)) {
    base = n.left(n.size() - tail.size()) + QStringLiteral("_copy");
    counter = k;
  }
  QString working = n;
  QString candidate = n;
  while (taken(candidate)) {
    // Two digits are used up after 99, so the suffix is stacked: "TV_copy07" goes on with
    // "TV_copy07_copy01". A plain "TV" first runs through "TV_copy01" to "TV_copy99" once more and
    // reaches "TV_copy01_copy01" at the next overflow.
    if (counter == 100) {
      base = working + QStringLiteral("_copy");
      working += QStringLiteral("_copy01");
      counter = 1;
    }
    candidate = base + QString::asprintf("%02d", counter);
    ++counter;
  }
  return candidate;
}

}  // namespace

// Type names are the lookup key for types, so a listed name is swapped on loading and its drivers
// join the type of the present name. The match is exact; other names pass through unchanged.
QString CurrentTypeName(const QString& name) {
  static const struct {
    const char* read;
    const char* becomes;
  } kLegacy[] = {{"SatTopBax", "SetTopBox"},
                 {"SatTopBox", "SetTopBox"},
                 {"Audio Amplifier", "Pre Amplifier"},
                 {"MZone Amplifier", "Multizone System"},
                 {"AV Processor", "AV System"}};
  for (const auto& row : kLegacy)
    if (name == QLatin1String(row.read))
      return QString::fromLatin1(row.becomes);
  return name;
}

// ---- entries, brands, types

int CSLibraryEntry::AddDriver(CSLibrary* driver) {
  drivers.push_back(driver);
  return static_cast<int>(drivers.size()) - 1;
}

// An empty libraryName accepts a driver of any library. If several match, the one filed first is
// returned.
CSLibrary* CSLibraryEntry::FindDriver(const QString& model, const QString& libraryName) const {
  for (CSLibrary* d : drivers)
    if (d && d->model == model && (libraryName.isEmpty() || d->libraryName == libraryName))
      return d;
  return nullptr;
}

void CSLibraryEntry::SetChecked(bool value) {
  checked = value ? 1 : 0;
  for (CSLibrary* d : drivers)
    if (d)
      d->checked = value ? 1 : 0;  // not SetChecked: the brand sets its own flag
}

// types and entries are parallel: index i in both describes one pair, so they must grow and shrink
// together. The entry lives on the heap, which keeps the returned pointer valid when the vector
// grows. No check for duplicates is made here; GetEntry does that.
CSLibraryEntry* CSLibraryBrand::AddType(CSLibraryType* type) {
  types.push_back(type);
  entries.push_back(std::make_unique<CSLibraryEntry>());
  return entries.back().get();
}

CSLibraryEntry* CSLibraryBrand::GetEntry(CSLibraryType* type) {
  const int i = IndexOfType(type);
  return i < 0 ? AddType(type) : entries[static_cast<size_t>(i)].get();
}

// Carries over name and expand state only. The clone has no types, entries or drivers, as those
// links belong to the library that filed them.
std::unique_ptr<CSLibraryBrand> CSLibraryBrand::Clone() const {
  auto b = std::make_unique<CSLibraryBrand>(name);
  b->expand = expand;
  return b;
}

bool CSLibraryBrand::CopyFrom(const CSLibraryBrand* other) {
  if (!other)
    return false;
  name = other->name;
  expand = other->expand;
  return true;
}

bool CSLibraryBrand::UpdateChecked() {
  checked = 0;
  for (const auto& e : entries)
    for (const CSLibrary* d : e->drivers)
      if (d && d->checked) {
        e->checked = 1;
        checked = 1;
        // Ends the scan of this entry only; the outer loop goes on so that later entries get their
        // own flag.
        break;
      }
  return checked != 0;
}

// Pushes the flag down to entries and drivers, the opposite direction to UpdateChecked, which
// derives it from the drivers.
void CSLibraryBrand::SetChecked(bool value) {
  checked = value ? 1 : 0;
  for (const auto& e : entries)
    e->SetChecked(value);
}

int CSLibraryBrand::IndexOfType(const CSLibraryType* type) const {
  const auto it = std::find(types.begin(), types.end(), type);
  return it == types.end() ? -1 : static_cast<int>(it - types.begin());
}

// typeId selects a row of the model table, so LoadJson brings it into 0..kDeviceKindCount-1 before
// a type is made.
CSLibraryType::CSLibraryType(int typeId) : dtid(typeId), name(ModelRowName(typeId)) {}

// Renaming also derives the id anew from the text. Code that must keep a given id assigns name
// directly, as TypeNamed does.
void CSLibraryType::SetName(const QString& text) {
  name = text;
  dtid = CableBoxTypeCode(text);
}

// Mirror of the brand's GetEntry: brands and entries are parallel here too. Both sides have to be
// called for a pair, or removal finds it on one side only.
CSLibraryEntry* CSLibraryType::GetEntry(CSLibraryBrand* brand) {
  const int j = IndexOfBrand(brand);
  if (j >= 0)
    return entries[static_cast<size_t>(j)].get();
  brands.push_back(brand);
  entries.push_back(std::make_unique<CSLibraryEntry>());
  return entries.back().get();
}

int CSLibraryType::IndexOfBrand(const CSLibraryBrand* brand) const {
  const auto it = std::find(brands.begin(), brands.end(), brand);
  return it == brands.end() ? -1 : static_cast<int>(it - brands.begin());
}

// The constructor fills name from the model table; it is overwritten because a type may carry a
// name other than that of its row.
std::unique_ptr<CSLibraryType> CSLibraryType::Clone() const {
  auto t = std::make_unique<CSLibraryType>(dtid);
  t->expand = expand;
  t->name = name;
  return t;
}

bool CSLibraryType::CopyFrom(const CSLibraryType* other) {
  if (!other)
    return false;
  dtid = other->dtid;
  expand = other->expand;
  name = other->name;
  return true;
}

// ---- the library

CSLibraryManager::CSLibraryManager(int ownerTagValue) : libraryType(kPortTypeOther), ownerTag(ownerTagValue) {}

CSLibraryManager::~CSLibraryManager() { Clear(); }

// Cross links go before the objects they point to, so nothing refers to a freed brand, type or
// driver while the rest is torn down. The owner tag stays.
void CSLibraryManager::Clear() {
  for (auto& b : brands) {
    b->entries.clear();
    b->types.clear();
  }
  for (auto& t : types) {
    t->entries.clear();
    t->brands.clear();
  }
  brands.clear();
  types.clear();
  drivers.clear();
  name.clear();
  secondText.clear();
  treeItem = nullptr;
  libraryType = kPortTypeOther;
  libraryFormat = 0;
  userValue1 = userValue2 = 0;
}

// The whole brand array is built first and target is touched only at the end, so a call that finds
// nothing to write leaves target as it was. An empty libraryName takes drivers of every library
// and writes the manager's own name.
void CSLibraryManager::SaveJson(Json::Value& target, const QString& libraryName, int index, bool always,
                                bool checkedOnly) const {
  Json::Value brandArray(Json::arrayValue);
  bool anyDriver = false;
  for (const auto& b : brands) {
    // With checkedOnly the flag must be set on brand, entry and driver alike; a checked driver
    // under an unchecked brand is not written.
    if (checkedOnly && !b->checked)
      continue;
    Json::Value typeArray(Json::arrayValue);
    for (size_t i = 0; i < b->types.size() && i < b->entries.size(); ++i) {
      const CSLibraryEntry* entry = b->entries[i].get();
      const CSLibraryType* type = b->types[i];
      if (checkedOnly && !entry->checked)
        continue;
      Json::Value models(Json::arrayValue);
      int n = 0;
      for (const CSLibrary* d : entry->drivers) {
        if (!d || (checkedOnly && !d->checked))
          continue;
        // n advances only for drivers that pass the filters, so the array positions run from 0
        // without gaps.
        if (libraryName.isEmpty() || libraryName == d->libraryName)
          d->SaveJson(models, n++);
      }
      // A pair without a matching driver is left out, and so is a brand without pairs. Empty
      // brands and types therefore do not survive Clone or CopyFrom.
      if (n == 0)
        continue;
      Json::Value t(Json::objectValue);
      t["expand"] = type->expand != 0;
      t["dtype"] = Text(type->name);
      t["dtid"] = type->dtid;
      // The row's name goes beside its number so that LoadJson can notice when the number points
      // at a different row of its table.
      t["dtn"] = Text(ModelRowName(type->dtid));
      t["models"] = std::move(models);
      typeArray.append(std::move(t));
      anyDriver = true;
    }
    if (typeArray.empty())
      continue;
    Json::Value brandObj(Json::objectValue);
    brandObj["expand"] = b->expand != 0;
    brandObj["brand"] = Text(b->name);
    brandObj["deviceTypes"] = std::move(typeArray);
    brandArray.append(std::move(brandObj));
  }
  // With always, an empty library still writes its header. Clone and CopyFrom need that, because
  // LoadJson refuses a source without "libraryName".
  if (!anyDriver && !always)
    return;
  // The caller's value must be able to take the object: operator[] throws otherwise.
  Json::Value* out = nullptr;
  if (index < 0) {
    if (target.isNull() || target.isObject())
      out = &target;
  } else if (target.isNull() || target.isArray()) {
    out = &target[static_cast<Json::ArrayIndex>(index)];
  }
  if (!out)
    return;
  (*out)["libraryName"] = Text(libraryName.isEmpty() ? name : libraryName);
  (*out)["libraryType"] = Text(PortTypeName(libraryType));
  (*out)["libraryFormat"] = Text(LibraryFormatName(libraryFormat));
  (*out)["libraries"] = std::move(brandArray);
}

// Fails only when "libraryName" is missing or not a string, and does so before Clear, so the
// present content survives. Later elements of the wrong kind are skipped one by one. Drivers are
// filed under the libraryName argument; the name in the source becomes the manager's name, and
// only without append.
bool CSLibraryManager::LoadJson(const Json::Value& source, const QString& libraryName, bool append, bool asCopy,
                                bool headerOnly) {
  QString fileName;
  if (!ReadText(source, "libraryName", fileName))
    return false;
  if (!append) {
    Clear();
    name = fileName;
    QString text;
    if (ReadText(source, "libraryType", text))
      libraryType = PortTypeFromName(text, libraryType);
    if (ReadText(source, "libraryFormat", text))
      libraryFormat = LibraryFormatFromName(text, libraryFormat);
  }
  const Json::Value* libraries = ArrayMember(source, "libraries");
  if (!libraries)
    return true;
  for (const Json::Value& brandObj : *libraries) {
    QString brandName;
    if (!ReadText(brandObj, "brand", brandName))
      continue;
    // Has to be read before BrandNamed creates the brand. An existing brand keeps its expand state
    // when more data is appended.
    const bool isNew = FindBrand(brandName) < 0;
    CSLibraryBrand* brand = BrandNamed(brandName, true);
    if (isNew) {
      if (const Json::Value* e = Member(brandObj, "expand")) {
        if (e->isBool())
          brand->expand = e->asBool() ? 1 : 0;
        else if (e->type() == Json::intValue || e->type() == Json::uintValue)
          brand->expand = (e->isInt() ? e->asInt() != 0 : true) ? 1 : 0;  // large values are nonzero
      }
    }
    const Json::Value* typeList = ArrayMember(brandObj, "deviceTypes");
    if (!typeList)
      continue;
    for (const Json::Value& typeObj : *typeList) {
      QString typeName;
      if (!ReadText(typeObj, "dtype", typeName))
        continue;
      typeName = CurrentTypeName(typeName);
      int typeId = 0;
      const Json::Value* idValue = Member(typeObj, "dtid");
      // isInt also rules out unsigned values beyond the int range, on which asInt would throw.
      if (idValue && (idValue->type() == Json::intValue || idValue->type() == Json::uintValue) && idValue->isInt())
        typeId = idValue->asInt();
      if (typeId < 0 || typeId >= kDeviceKindCount)
        typeId = 0;  // no row of the model table
      QString checkName;
      if (ReadText(typeObj, "dtn", checkName))
        checkName = CurrentTypeName(checkName);
      // When number and row name disagree, the name decides: id 5 with the name of row 8 becomes
      // 8. A name without a row leaves the id alone.
      if (ModelRowName(typeId) != checkName) {
        const int row = ModelRowNamed(checkName);
        if (row >= 0)
          typeId = row;
      }
      // Row 0 also stands for an unusable id, so the type's own name gets a last chance to find a
      // row.
      if (typeId == 0) {
        const int row = ModelRowNamed(typeName);
        if (row >= 0)
          typeId = row;
      }
      // Holds a newly made type until AdoptType takes it over, and stays null when the type
      // already exists. Only a new type takes its expand state from the source.
      std::unique_ptr<CSLibraryType> made;
      CSLibraryType* type = TypeNamed(typeName, typeId, made);
      if (made) {
        if (const Json::Value* e = Member(typeObj, "expand"); e && e->isBool())
          made->expand = e->asBool() ? 1 : 0;
      }
      CSLibraryEntry* brandSide = brand->GetEntry(type);
      CSLibraryEntry* typeSide = type->GetEntry(brand);
      // Must come after the last use of made and before it goes out of scope: the brand already
      // holds the raw pointer, which would dangle if the type died here. The move leaves the
      // object's address unchanged.
      AdoptType(made);
      const Json::Value* models = ArrayMember(typeObj, "models");
      if (!models)
        continue;
      for (const Json::Value& modelObj : *models) {
        QString model;
        if (!ReadText(modelObj, "model", model))
          continue;
        // Searches this brand and type only, and with an empty libraryName accepts a driver of any
        // library.
        CSLibrary* found = brandSide->FindDriver(model, libraryName);
        if (found && !asCopy) {
          // The existing driver is updated in place, so pointers to it stay valid and the pair
          // gets no second entry of that model.
          found->LoadJson(modelObj, 0, true, headerOnly);
          continue;
        }
        // The clash is found within this pair, but the new name is made unique across the whole
        // library.
        if (asCopy && found)
          model = UniqueModelName(model);
        auto driver = std::make_unique<CSLibrary>();
        driver->LoadJson(modelObj, 0, false, headerOnly);
        // Set after loading, so that whatever the driver read as its model cannot replace the
        // unique name.
        if (asCopy)
          driver->model = model;
        FileDriver(std::move(driver), brand, type, brandSide, typeSide, libraryName);
      }
    }
  }
  return true;
}

CSLibraryBrand* CSLibraryManager::BrandNamed(const QString& brandName, bool make) {
  const int i = FindBrand(brandName);
  if (i >= 0)
    return brands[static_cast<size_t>(i)].get();
  if (!make)
    return nullptr;
  brands.push_back(std::make_unique<CSLibraryBrand>(brandName));
  return brands.back().get();
}

// A new type is handed over in made and is not yet in types; the caller must pass it to AdoptType.
// typeId matters only for a new type, since an existing one keeps its id.
CSLibraryType* CSLibraryManager::TypeNamed(const QString& typeName, int typeId, std::unique_ptr<CSLibraryType>& made) {
  const int j = FindType(typeName);
  if (j >= 0)
    return types[static_cast<size_t>(j)].get();
  made = std::make_unique<CSLibraryType>(typeId);
  // Assigned directly because SetName would replace the id chosen by the caller.
  made->name = typeName;
  return made.get();
}

void CSLibraryManager::AdoptType(std::unique_ptr<CSLibraryType>& made) {
  if (made)
    types.push_back(std::move(made));
}

// Takes ownership and links the driver on both sides. The two entries must belong to this same
// brand and type, as RemoveDriver finds them again through the driver's brand and type pointers.
CSLibrary* CSLibraryManager::FileDriver(std::unique_ptr<CSLibrary> driver, CSLibraryBrand* brand, CSLibraryType* type,
                                        CSLibraryEntry* brandSide, CSLibraryEntry* typeSide,
                                        const QString& libraryName) {
  CSLibrary* d = driver.get();
  drivers.push_back(std::move(driver));
  typeSide->AddDriver(d);
  brandSide->AddDriver(d);
  d->brand = brand;
  d->type = type;
  d->libraryName = libraryName;
  // Overrides whatever the driver loaded. The value is copied at filing, so a later change of
  // libraryType does not reach drivers already here.
  d->control = libraryType;
  return d;
}

// Finds or makes brand, type and both entries, so the out pointers are set on return. What it made
// stays in the library even if the caller files no driver.
bool CSLibraryManager::MakePair(const QString& brandName, const QString& typeName, CSLibraryBrand*& brand,
                                CSLibraryType*& type, CSLibraryEntry*& brandSide, CSLibraryEntry*& typeSide) {
  brand = BrandNamed(brandName, true);
  std::unique_ptr<CSLibraryType> made;
  type = TypeNamed(typeName, CableBoxTypeCode(typeName), made);
  brandSide = brand->GetEntry(type);
  typeSide = type->GetEntry(brand);
  AdoptType(made);
  return true;
}

// The copy holds what passes through the JSON form: check flags of brands and entries are not
// carried over, and the drivers are filed with an empty library name.
std::unique_ptr<CSLibraryManager> CSLibraryManager::Clone() const {
  Json::Value json(Json::objectValue);
  SaveJson(json, QString(), -1, true, false);
  auto copy = std::make_unique<CSLibraryManager>(ownerTag);
  copy->LoadJson(json, QString(), false, false, false);
  return copy;
}

// The JSON is complete before LoadJson clears this library, so other may even be this object.
// Earlier pointers to brands, types and drivers of this library are dead afterwards.
bool CSLibraryManager::CopyFrom(const CSLibraryManager* other) {
  if (!other)
    return false;
  Json::Value json(Json::objectValue);
  other->SaveJson(json, QString(), -1, true, false);
  return LoadJson(json, QString(), false, false, false);
}

int CSLibraryManager::FindBrand(const QString& brandName) const {
  for (size_t i = 0; i < brands.size(); ++i)
    if (brands[i]->name == brandName)
      return static_cast<int>(i);
  return -1;
}

int CSLibraryManager::FindType(const QString& typeName) const {
  for (size_t i = 0; i < types.size(); ++i)
    if (types[i]->name == typeName)
      return static_cast<int>(i);
  return -1;
}

// Types are unique by name, not by id: several may share one, such as 0 for names without a row,
// and the first is returned.
int CSLibraryManager::FindTypeById(int typeId) const {
  for (size_t i = 0; i < types.size(); ++i)
    if (types[i]->dtid == typeId)
      return static_cast<int>(i);
  return -1;
}

// Looks across all brands and types, which is why UniqueModelName yields names unique in the whole
// library.
int CSLibraryManager::FindModel(const QString& model) const {
  for (size_t i = 0; i < drivers.size(); ++i)
    if (drivers[i]->model == model)
      return static_cast<int>(i);
  return -1;
}

CSLibrary* CSLibraryManager::FindDriver(const QString& model, const QString& libraryName) const {
  for (const auto& d : drivers)
    if (d->model == model && (libraryName.isEmpty() || d->libraryName == libraryName))
      return d.get();
  return nullptr;
}

// One model name can occur under several brands, so the brand is compared as well; drivers without
// a brand are passed over.
CSLibrary* CSLibraryManager::FindBrandDriver(const QString& model, const QString& brandName,
                                             const QString& libraryName) const {
  for (const auto& d : drivers)
    if (d->model == model && (libraryName.isEmpty() || d->libraryName == libraryName) && d->brand &&
        d->brand->name == brandName)
      return d.get();
  return nullptr;
}

CSLibrary* CSLibraryManager::FindBrandTypeDriver(const QString& model, const QString& brandName,
                                                 const QString& typeName) const {
  for (const auto& d : drivers)
    if (d->model == model && d->brand && d->brand->name == brandName && d->type && d->type->name == typeName)
      return d.get();
  return nullptr;
}

QString CSLibraryManager::UniqueBrandName(const QString& text) const {
  return UniqueName(text, [this](const QString& c) { return FindBrand(c) >= 0; });
}

QString CSLibraryManager::UniqueTypeName(const QString& text) const {
  return UniqueName(text, [this](const QString& c) { return FindType(c) >= 0; });
}

QString CSLibraryManager::UniqueModelName(const QString& text) const {
  return UniqueName(text, [this](const QString& c) { return FindModel(c) >= 0; });
}

// Adds a driver on each call. Asking for model "TV" twice files "TV" and then "TV_copy01", even if
// the second is for another brand.
bool CSLibraryManager::AddNewDriver(const QString& brandName, const QString& typeName, const QString& model) {
  CSLibraryBrand* brand = nullptr;
  CSLibraryType* type = nullptr;
  CSLibraryEntry* brandSide = nullptr;
  CSLibraryEntry* typeSide = nullptr;
  if (!MakePair(brandName, typeName, brand, type, brandSide, typeSide))
    return false;
  auto driver = std::make_unique<CSLibrary>();
  driver->model = UniqueModelName(model);
  FileDriver(std::move(driver), brand, type, brandSide, typeSide, QString());
  return true;
}

// Frees the driver but leaves entries alone. Callers take it off both sides first, or drop the
// entries listing it straight afterwards.
void CSLibraryManager::DeleteDriver(CSLibrary* driver) {
  const auto it = std::find_if(drivers.begin(), drivers.end(), [driver](const auto& d) { return d.get() == driver; });
  if (it != drivers.end())
    drivers.erase(it);
}

// A type lives as long as some brand is linked to it, so the brand must be unlinked before this
// call.
void CSLibraryManager::DeleteTypeIfOrphan(CSLibraryType* type) {
  if (!type->brands.empty())
    return;
  const auto it = std::find_if(types.begin(), types.end(), [type](const auto& t) { return t.get() == type; });
  if (it != types.end())
    types.erase(it);
}

// Unlinks the driver from both sides, then frees it. If it was the last of its pair, the pair goes
// too, but brand and type themselves stay, even when empty.
bool CSLibraryManager::RemoveDriver(CSLibrary* driver) {
  // Only a driver of this library: its entries and its deletion are ours.
  if (!driver || std::none_of(drivers.begin(), drivers.end(), [driver](const auto& d) { return d.get() == driver; }))
    return false;
  CSLibraryBrand* b = driver->brand;
  CSLibraryType* t = driver->type;
  const int i = b ? b->IndexOfType(t) : -1;
  if (i >= 0) {
    CSLibraryEntry* brandSide = b->entries[static_cast<size_t>(i)].get();
    EraseValue(brandSide->drivers, driver);
    const int j = t->IndexOfBrand(b);
    if (!brandSide->drivers.empty()) {
      if (j >= 0)
        EraseValue(t->entries[static_cast<size_t>(j)]->drivers, driver);
    } else {
      // The type's two lists are cut at j and the brand's at i; the same pair generally sits at
      // different positions on the two sides.
      if (j >= 0) {
        t->entries.erase(t->entries.begin() + j);
        t->brands.erase(t->brands.begin() + j);
      }
      b->types.erase(b->types.begin() + i);
      b->entries.erase(b->entries.begin() + i);
    }
  }
  DeleteDriver(driver);
  return true;
}

// A pair that does not exist counts as success; false means a null argument. The brand stays even
// if this was its last type.
bool CSLibraryManager::RemoveBrandType(CSLibraryBrand* brand, CSLibraryType* type) {
  if (!brand || !type)
    return false;
  const int i = brand->IndexOfType(type);
  if (i < 0)
    return true;
  // DeleteDriver leaves the entry's list untouched, so the loop may walk it; RemoveDriver would
  // alter it underneath. The entry, now full of dead pointers, is dropped right after.
  for (CSLibrary* d : brand->entries[static_cast<size_t>(i)]->drivers)
    DeleteDriver(d);
  brand->types.erase(brand->types.begin() + i);
  brand->entries.erase(brand->entries.begin() + i);
  const int j = type->IndexOfBrand(brand);
  if (j >= 0) {
    type->entries.erase(type->entries.begin() + j);
    type->brands.erase(type->brands.begin() + j);
  }
  // May free the type, so the caller must not use its pointer after this call.
  DeleteTypeIfOrphan(type);
  return true;
}

// The brand is looked up among our own before it is dereferenced, so a pointer unknown to this
// library returns false without being read.
bool CSLibraryManager::RemoveBrand(CSLibraryBrand* brand) {
  if (!brand)
    return false;
  const auto it = std::find_if(brands.begin(), brands.end(), [brand](const auto& b) { return b.get() == brand; });
  if (it == brands.end())
    return false;
  for (size_t i = 0; i < brand->types.size(); ++i) {
    for (CSLibrary* d : brand->entries[i]->drivers)
      DeleteDriver(d);
    CSLibraryType* t = brand->types[i];
    const int j = t->IndexOfBrand(brand);
    if (j >= 0) {
      t->entries.erase(t->entries.begin() + j);
      t->brands.erase(t->brands.begin() + j);
    }
  }
  // A copy is needed because the brand's list is cleared next, while the types still have to be
  // checked. That check comes after every link from type to brand is gone.
  const std::vector<CSLibraryType*> held = brand->types;
  brand->entries.clear();
  brand->types.clear();
  for (CSLibraryType* t : held)
    DeleteTypeIfOrphan(t);
  brands.erase(std::find_if(brands.begin(), brands.end(), [brand](const auto& b) { return b.get() == brand; }));
  return true;
}

// Walks backwards because RemoveDriver erases from the list being walked: only positions already
// visited shift. The name must match exactly, so an empty one removes drivers without a library
// name, not all of them.
void CSLibraryManager::RemoveLibrary(const QString& libraryName) {
  for (size_t k = drivers.size(); k-- > 0;)
    if (k < drivers.size() && drivers[k]->libraryName == libraryName)
      RemoveDriver(drivers[k].get());
}

void CSLibraryManager::SetCheckedAll(bool value) {
  for (const auto& b : brands)
    b->SetChecked(value);
}

void CSLibraryManager::SetExpandAll(bool value) {
  for (const auto& b : brands)
    b->SetExpand(value);
  for (const auto& t : types)
    t->SetExpand(value);
}

// Years count from 1900 and months from 0: 5 March 2024 is stored as 124, 2, 5. The clock is read
// once so that all drivers get the same day.
void CSLibraryManager::StampDate() {
  const QDate today = qxms::Clock().LocalNow().date();
  for (const auto& d : drivers) {
    d->year = today.year() - 1900;
    d->mon = today.month() - 1;
    d->day = today.day();
  }
}

// Takes the date of the first driver of that library, or of the first driver at all for an empty
// name. Stored 124, 2, 5 reads "3.5.2024"; year 0 counts as no date and gives an empty text.
QString CSLibraryManager::GetLibraryDate(const QString& libraryName) const {
  if (drivers.empty())
    return QString();
  const CSLibrary* d = nullptr;
  if (libraryName.isEmpty()) {
    d = drivers.front().get();
  } else {
    for (const auto& each : drivers)
      if (each->libraryName == libraryName) {
        d = each.get();
        break;
      }
  }
  if (!d || d->year == 0)
    return QString();
  return QString::asprintf("%d.%d.%d", d->mon + 1, d->day, d->year + 1900);
}

// Only name and expand state are copied, and the clone is not added to this library; the caller
// owns it. CloneType does the same, with the type's id as well.
std::unique_ptr<CSLibraryBrand> CSLibraryManager::CloneBrand(const CSLibraryBrand* brand) const {
  return brand ? brand->Clone() : nullptr;
}

// Changes name and expand state in place without checking whether another brand already has that
// name.
bool CSLibraryManager::CopyBrand(CSLibraryBrand* target, const CSLibraryBrand* source) const {
  return target && source && target->CopyFrom(source);
}

std::unique_ptr<CSLibraryType> CSLibraryManager::CloneType(const CSLibraryType* type) const {
  return type ? type->Clone() : nullptr;
}

bool CSLibraryManager::CopyType(CSLibraryType* target, const CSLibraryType* source) const {
  return target && source && target->CopyFrom(source);
}
