/*
 * Moves a driver reference to and from JSON and turns it into a driver of the library. Loading
 * starts with a reset that also unbinds the driver, so the lookup has to run again, and its result
 * be assigned, before the tree calls return anything. FindOrAddReference searches the existing
 * entries first and hands over to AddReference, which makes the brand, type and driver that are
 * absent.
 */
#include "library/cslibrarydefinition.h"

#include "core/texthelpers.h"
#include "device/devicetables.h"
#include "library/cslibrarymanager.h"
#include "library/drivervocabulary.h"
#include "platform/text8.h"

namespace {

// A missing key or a value that is not a string returns false and leaves out untouched, so
// defaults set beforehand survive.
bool ReadText(const Json::Value& obj, const char* key, QString& out) {
  const Json::Value* v = obj.isObject() ? obj.find(key, key + strlen(key)) : nullptr;
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!v || !v->getString(&begin, &end))
    return false;
  out = qxms::FromEightBit(begin, static_cast<size_t>(end - begin));
  return true;
}

}  // namespace

// The owner tag and spareText are kept.
void CSLibraryDefinition::Reset() {
  name.clear();
  dtype.clear();
  brand.clear();
  device.clear();
  portType = kPortTypeOther;
  dtid = 0;
  spareValue = 0;
  driver = nullptr;
}

// A negative index writes into target itself, any other into that array element. A target of the
// wrong kind is left alone, since JsonCpp's operator[] would fail on it. dtid is not written;
// LoadJson derives it from dtype.
void CSLibraryDefinition::SaveJson(Json::Value& target, int index) const {
  Json::Value* out = nullptr;
  if (index < 0 && (target.isNull() || target.isObject()))
    out = &target;
  else if (index >= 0 && (target.isNull() || target.isArray()))
    out = &target[static_cast<Json::ArrayIndex>(index)];
  if (!out)
    return;
  (*out)["name"] = CStringToStdString(name);
  (*out)["brand"] = CStringToStdString(brand);
  (*out)["type"] = CStringToStdString(PortTypeName(portType));
  (*out)["dtype"] = CStringToStdString(dtype);
  (*out)["device"] = CStringToStdString(device);
}

bool CSLibraryDefinition::LoadJson(const Json::Value& source, int /*unused*/) {
  Reset();
  ReadText(source, "name", name);
  ReadText(source, "brand", brand);
  // "device" wins; "model" is consulted only when the former is absent or not a string.
  if (!ReadText(source, "device", device))
    ReadText(source, "model", device);
  QString text;
  if (ReadText(source, "type", text))
    portType = PortTypeFromName(text, portType);
  if (ReadText(source, "dtype", dtype)) {
    dtid = 0;
    // The first row with this text wins; without a match dtid stays 0.
    for (int row = 0; row < kDeviceKindCount; ++row)
      if (DeviceModelText(row) == dtype) {
        dtid = row;
        break;
      }
  }
  return true;
}

LibraryTreeItem CSLibraryDefinition::InsertIntoTree(IDeviceTree* tree, LibraryTreeItem parent, bool expand,
                                                    bool ordered) {
  return driver ? driver->InsertIntoTree(tree, parent, expand, false, ordered, false) : nullptr;
}

LibraryTreeItem CSLibraryDefinition::GetCommandItem(const QString& commandName) const {
  return driver ? driver->GetCommandItem(commandName) : nullptr;
}

// ---- the library's side

CSLibrary* CSLibraryManager::AddReference(const CSLibraryDefinition* reference) {
  if (!reference)
    return nullptr;
  CSLibraryBrand* b = nullptr;
  CSLibraryType* t = nullptr;
  CSLibraryEntry* brandSide = nullptr;
  CSLibraryEntry* typeSide = nullptr;
  if (!MakePair(reference->brand, reference->dtype, b, t, brandSide, typeSide))
    return nullptr;
  if (CSLibrary* found = brandSide->FindDriver(reference->device, reference->name))
    return found;
  return FileDriver(std::make_unique<CSLibrary>(), b, t, brandSide, typeSide, reference->name);
}

CSLibrary* CSLibraryManager::FindOrAddReference(const CSLibraryDefinition* reference) {
  if (!reference)
    return nullptr;
  for (const auto& b : brands) {
    if (b->name != reference->brand)
      continue;
    for (size_t i = 0; i < b->types.size(); ++i) {
      if (b->types[i]->name != reference->dtype)
        continue;
      for (CSLibrary* d : b->entries[i]->drivers)
        if (d && d->model == reference->device) {
          if (d->libraryName == reference->name)
            return d;
          // The first driver of this model belongs to another library, so this entry is given up.
          // AddReference then looks past it for a later one with the right library name.
          break;
        }
    }
  }
  return AddReference(reference);
}
