/*
 * Keeps a tabbed collection of pages, elements or devices with their preview pictures, and reads
 * and writes it as a JSON file. Tab names, tab previews and slots run in parallel by tab index;
 * within a slot, objects, preview names and pictures are matched by position and must stay in
 * step. Load and Import turn JSON entries into live objects, which AddPreview then draws through
 * the project's shared scene. Save writes everything back, but only over the file last read, and a
 * finished save clears the modified mark.
 */
#include "project/library.h"

#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "pagemodel/element.h"
#include "pagemodel/elementkinds.h"
#include "pagemodel/imageelement.h"
#include "pagemodel/textelement.h"
#include "platform/filereader.h"
#include "platform/prompts.h"
#include "project/childview.h"
#include "project/estexture.h"
#include "project/libraryvocabulary.h"
#include "ui/questiondialogs.h"

#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr char kUnknownFormat[] = "Unknown format of '";

// The picture-list size of each size mode.
int IconSizeOf(int sizeMode) {
  // Modes outside 2 to 5 give 32 here, while ComputePreviewGeometry keeps the source's own size
  // for them; Insert then fits that picture into the 32 square.
  switch (sizeMode) {
    case 2: return 16;
    case 3: return 32;
    case 4: return 48;
    case 5: return 64;
    default: return 32;
  }
}

// An object named "lamp" gets "_lamp.bmp". Only this name goes into the library file; the picture
// stays in memory and is drawn again at each load.
QString PreviewNameOf(const QString& name) { return QStringLiteral("_") + name + QStringLiteral(".bmp"); }

// A missing text reads as an empty one, so a tab without a name is still accepted.
QString JsonText(const Json::Value& obj, const char* key) {
  const Json::Value* v = JsonGet(obj, key, Json::stringValue);
  return v ? QString::fromStdString(v->asString()) : QString();
}

const Json::Value* JsonArrayOrNull(const Json::Value& obj, const char* key) {
  return obj.isObject() ? JsonGet(obj, key, Json::arrayValue) : nullptr;
}

// The name prompt's caption by element kind.
QString NamePromptCaption(int kind) {
  switch (kind) {
    case kKindImage: return QStringLiteral("Image Element Name");
    case kKindText: return QStringLiteral("Text Element Name");
    case kKindButton: return QStringLiteral("Button Element Name");
    case kKindList: return QStringLiteral("List Element Name");
    case kKindSlider: return QStringLiteral("Slider Element Name");
    case kKindAnimation: return QStringLiteral("Animation Element Name");
    case kKindSpecial: return QStringLiteral("Spetial Element Name");
    default: return {};
  }
}

}  // namespace

// --- the picture list

int CLibraryImageList::Insert(int position, const QImage& picture, uint32_t maskColour) {
  // Stores the picture as a square of m_nSize, scaled with its proportions kept and centred. A 64
  // by 32 picture in a list of size 32 becomes 32 by 16 and is drawn at x 0, y 8. A null picture
  // gives a fully transparent square.
  QImage fitted(m_nSize, m_nSize, QImage::Format_ARGB32);
  fitted.fill(Qt::transparent);
  if (!picture.isNull() && m_nSize > 0) {
    QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    // The mask colour shows through.
    const QRgb mask = 0xFF000000u | maskColour;
    // Masking comes before scaling: smooth scaling would mix the mask colour into its neighbours,
    // and the exact comparison would then miss those pixels.
    for (int y = 0; y < source.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(source.scanLine(y));
      for (int x = 0; x < source.width(); ++x)
        if (line[x] == mask)
          line[x] = 0;
    }
    if (source.width() != m_nSize || source.height() != m_nSize)
      source = source.scaled(m_nSize, m_nSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&fitted);
    p.drawImage((m_nSize - source.width()) / 2, (m_nSize - source.height()) / 2, source);
  }
  // A position past the end appends and a negative one goes to the front; the caller gets back the
  // position really used.
  position = std::clamp(position, 0, Count());
  m_Images.insert(m_Images.begin() + position, std::move(fitted));
  return position;
}

// Holds the place of an object whose preview could not be drawn, so that the pictures after it
// keep matching their objects.
int CLibraryImageList::InsertBlank(int position) { return Insert(position, QImage(), 0); }

void CLibraryImageList::Remove(int position) {
  if (position >= 0 && position < Count())
    m_Images.erase(m_Images.begin() + position);
}

void CLibraryImageList::Swap(int a, int b) {
  if (a >= 0 && b >= 0 && a < Count() && b < Count())
    std::swap(m_Images[static_cast<size_t>(a)], m_Images[static_cast<size_t>(b)]);
}

// --- the library

const void* CLibrary::Object::Get() const {
  // The address doubles as the object's handle: FillList stores it in each list item and
  // RemoveObject compares against it. It is null when the object holds nothing.
  if (page)
    return page.get();
  if (element)
    return element.get();
  return device.get();
}

// Its previews are drawn in the call that shows each object.
CLibrary::CLibrary() { m_Project.Scene().SetPicturesInTurn(true); }

// Runs before any member is destroyed, so the objects go while m_Project and m_Page, which they
// were built on, still exist.
CLibrary::~CLibrary() { Clear(); }

// A null owner leaves the project with the texture cache it already had.
void CLibrary::SetOwner(ICanvasHost* owner) {
  m_pOwner = owner;
  if (owner)
    m_Project.SetTextureCache(owner->ImageStore());
}

void CLibrary::ClearSlot(Slot& slot) {
  // Elements first leave the scene they draw in; pages take their elements with them.
  slot.objects.clear();
  slot.previews.clear();
  // The list goes as a whole because its squares have a fixed size; MakeImageList builds the next
  // one for the size mode of that moment.
  slot.images.reset();
}

// Empties all slots, not only those with a tab name. The type, the subtype and the modified mark
// are left alone, so Load resets the mark itself and a file without a type keeps the present one.
void CLibrary::Clear() {
  for (Slot& slot : m_Slots)
    ClearSlot(slot);
  m_TabNames.clear();
  m_TabPreviews.clear();
  m_strName = QStringLiteral("common");
  m_strPath.clear();
  m_Read = {};
  m_nSizeMode = 5;
}

void CLibrary::MakeImageList(Slot& slot) { slot.images = std::make_unique<CLibraryImageList>(GetIconSize()); }

int CLibrary::GetIconSize() const { return IconSizeOf(m_nSizeMode); }

void CLibrary::ShowMessage(const QString& text) const { qxms::AppMessageBox(text, qxms::MB_OK); }

// An empty path means the library's present one. The result is false when there is no path at all
// or when the file was not written.
bool CLibrary::Save(const QString& path) {
  // A file under another name is not the one read: only a new file is written there.
  if (!path.isEmpty() && path != m_strPath) {
    m_strPath = path;
    m_Read = {};
  }
  if (m_strPath.isEmpty())
    return false;
  Json::Value root(Json::objectValue);
  root["name"] = m_strName.toStdString();
  root["type"] = libvocab::NodeKindName(m_nType).toStdString();
  root["subtype"] = ElementKindName(m_nSubtype);
  root["size"] = libvocab::SizeModeName(m_nSizeMode).toStdString();
  root["protect"] = 0;
  Json::Value tabs(Json::arrayValue);
  for (size_t t = 0; t < m_TabNames.size() && t < kSlots; ++t) {
    const Slot& slot = m_Slots[t];
    Json::Value tab(Json::objectValue);
    tab["name"] = m_TabNames[t].toStdString();
    tab["preview"] = m_TabPreviews[t].toStdString();
    Json::Value objects(Json::arrayValue);
    for (size_t j = 0; j < slot.objects.size(); ++j) {
      const int index = static_cast<int>(j);
      // Indexing past the end grows a JSON array, so the object's entry exists, with at least its
      // preview name, before SaveJson is given the same index. A tab without objects stays an
      // empty array.
      objects[static_cast<Json::ArrayIndex>(j)]["preview"] = slot.previews.value(index).toStdString();
      // Every element writes its content, also in a library without a subtype: a save after a
      // load must never cut elements down to their preview names.
      if (m_nType == kTypePage && slot.objects[j].page)
        slot.objects[j].page->SaveJson(objects, index, false);
      else if (m_nType == kTypeElement && slot.objects[j].element)
        slot.objects[j].element->SaveJson(objects, index, false);
    }
    tab["objects"] = objects;
    tabs.append(tab);
  }
  root["tabs"] = tabs;
  // A file that cannot be written whole, or that its load would refuse, keeps its old content,
  // and the library stays modified.
  // Another writer's file (changed since it was read, or come where none was) is kept as well.
  QString why;
  // A copy, because m_Read is also handed over by address to take the new file's identity, while
  // the old one is still needed for the comparison.
  const qxms::FileIdentity over = m_Read;
  if (SaveJsonTextOver(m_strPath, WriteStyledJson(root), qxms::kMaxDocumentFileBytes, over, &why, &m_Read) !=
      qxms::WriteResult::Written) {
    QString text = QStringLiteral("Library (") + m_strPath + QStringLiteral(") save failed!");
    if (!why.isEmpty())
      text += QLatin1Char('\n') + why;
    ShowMessage(text);
    return false;
  }
  m_nModified = 0;
  return true;
}

void CLibrary::SaveIfModified(const QString& path) {
  if (m_nModified)
    Save(path);
}

// Asks only when there are changes and a path to write them to. Any answer but yes leaves the
// library modified, so a later call asks again.
void CLibrary::AskSave() {
  if (!m_nModified || m_strPath.isEmpty())
    return;
  CDialogIsSave dialog(m_pPreviewWindow);
  dialog.m_nMode = 1;
  if (dialog.DoModal() == qxms::IDOK && !dialog.m_bNo)
    Save(m_strPath);
}

// Works in a fixed order: the file is checked, the old content is dropped, then type, subtype and
// size are read, and last the tabs, whose objects and previews depend on those three. A missing
// file also returns false, but by then the library is empty and has taken over the path.
bool CLibrary::Load(const QString& path) {
  if (path.isEmpty())
    return false;
  QByteArray bytes;
  // Taken before the read: if the file changes while it is being read, its later stamp no longer
  // matches this one, and the change does not pass for the content read here.
  const qxms::FileStamp before = qxms::StampOfFile(path);
  const qxms::WholeFileRead read = qxms::ReadWholeFile(path, qxms::kMaxDocumentFileBytes, bytes);
  if (const QString refused = qxms::FileRefusedText(read, path, qxms::kMaxDocumentFileBytes); !refused.isEmpty()) {
    // Refused before anything changes: the open library stays as it was.
    ShowMessage(refused);
    return false;
  }
  // A file that is there but no library (cut short, another kind of file) is refused before
  // anything changes too: the open library keeps its content and its path, so that a later
  // save does not write an empty library over the file. Only a missing file starts empty.
  Json::Value root;
  if (QFileInfo::exists(path)) {
    QString why;
    // A file that exists but gave no content counts as malformed, so that it cannot be taken for a
    // missing one and start an empty library.
    const JsonRead parsed = read == qxms::WholeFileRead::Read ? ReadJsonText(bytes.toStdString(), root, &why)
                                                               : JsonRead::Malformed;
    if (parsed == JsonRead::Refused) {
      ShowMessage(JsonFileRefusedText(path, why));
      return false;
    }
    if (parsed != JsonRead::Read || !root.isObject()) {
      ShowMessage(QString::fromLatin1(kUnknownFormat) + path + QStringLiteral("'"));
      return false;
    }
  }
  // Clear also empties the path and the read identity, so both have to be set after it.
  Clear();
  m_nModified = 0;
  m_strPath = path;
  // What a save may write over: the file read, while it is still that one; a missing file, nothing.
  m_Read = read == qxms::WholeFileRead::Read ? qxms::IdentityOfRead(before, bytes) : qxms::FileIdentity{};
  // Only a missing file gets here without an object. The path is already set, so a later save can
  // create the file.
  if (!root.isObject())
    return false;
  if (const Json::Value* v = JsonGet(root, "name", Json::stringValue))
    m_strName = QString::fromStdString(v->asString());
  // An absent or unknown type name changes nothing: the library keeps the type it had before the
  // load.
  if (const Json::Value* v = JsonGet(root, "type", Json::stringValue)) {
    const int kind = libvocab::FindNodeKind(QString::fromStdString(v->asString()));
    if (kind > 0)
      m_nType = kind;
  }
  if (const Json::Value* v = JsonGet(root, "subtype", Json::stringValue)) {
    const int kind = FindElementKind(QString::fromStdString(v->asString()));
    if (kind >= kKindImage && kind <= kKindGraphic)
      m_nSubtype = kind;
  }
  // Has to be read before the tabs, since the picture lists and previews made below take their
  // size from it.
  if (const Json::Value* v = JsonGet(root, "size", Json::stringValue)) {
    const int mode = libvocab::FindSizeMode(QString::fromStdString(v->asString()));
    if (mode >= 0)
      m_nSizeMode = mode;
  }
  const Json::Value* tabs = JsonArrayOrNull(root, "tabs");
  if (!tabs)
    return true;
  // Checked before any tab is read, because each one takes the next place in the fixed array of
  // slots.
  if (tabs->size() > kMaxFileTabs)
    return false;

  bool drewAny = false;
  for (const Json::Value& tab : *tabs) {
    if (!tab.isObject())
      continue;
    // Counts the tabs accepted so far, not the entries of the array, so a skipped entry leaves no
    // gap: of an object, a number and another object, the last one gets slot 1.
    const unsigned l = static_cast<unsigned>(m_TabNames.size());
    Slot& slot = m_Slots[l];
    m_TabNames.push_back(JsonText(tab, "name"));
    if (!slot.images)
      MakeImageList(slot);
    if (const Json::Value* objects = JsonArrayOrNull(tab, "objects")) {
      for (const Json::Value& entry : *objects) {
        if (!entry.isObject())
          continue;
        Object object;
        QString name;
        if (m_nType == kTypeDevice) {
          object.device = std::make_unique<CSDevice>();
        } else if (m_nType == kTypePage) {
          object.page = std::make_unique<CPage>(nullptr, &m_Project, &m_Page);
          object.page->LoadJson(entry, 0, false);
          name = object.page->GetName();
        } else if (m_nType == kTypeElement) {
          object.element = NewElement();
          object.element->LoadJson(entry, 0, false);
          // An element that names no kind takes the library's subtype; one with a kind of its own
          // keeps it.
          if (object.element->GetKind() == kKindNone)
            object.element->SetKind(m_nSubtype);
          name = object.element->GetName();
        } else {
          continue;
        }
        // The count before the append is the new object's position. The address taken next stays
        // good after the move, because moving a unique_ptr does not move what it owns.
        const unsigned position = static_cast<unsigned>(slot.objects.size());
        const void* pointer = object.Get();
        slot.objects.push_back(std::move(object));
        QString preview;
        // Devices are not drawn, but an empty preview name is still appended, so that names and
        // objects stay equally long.
        if (m_nType != kTypeDevice)
          preview = AddPreview(slot, position, pointer, name);
        drewAny = drewAny || !preview.isEmpty();
        slot.previews.append(preview);
      }
    }
    m_TabPreviews.push_back(QString());
  }
  // Drawing gave the objects their preview names, and this save puts them into the file at once.
  // It relies on m_Read having been set above, which allows writing over the file just read.
  // Without a drawn preview the file is left untouched.
  if (drewAny)
    Save(m_strPath);
  return true;
}

// Load, Import, AddObject and AddImageFile all get their elements here, so that each one hangs on
// the library's own page and project and carries the library mark.
std::unique_ptr<CElement> CLibrary::NewElement() {
  auto element = std::make_unique<CElement>(&m_Page, &m_Project, nullptr);
  element->SetLibraryMark(1);
  return element;
}

// Works out the picture's size, a single scale for both axes and the part of the scene to show.
// Width and height must be above zero, since modes 2 to 5 divide by them; RenderPreview checks
// this before it calls.
CLibrary::PreviewGeometry CLibrary::ComputePreviewGeometry(const PanelRect& source, int sizeMode) {
  PreviewGeometry g;
  const int W = source.Width(), H = source.Height();
  g.view = source;
  float sx = 1.0f, sy = 1.0f;
  if (sizeMode >= 2 && sizeMode <= 5) {
    const int n = IconSizeOf(sizeMode);
    sx = static_cast<float>(n) / static_cast<float>(W);
    sy = static_cast<float>(n) / static_cast<float>(H);
    g.picture = QSize(n, n);
  } else {
    g.picture = QSize(W, H);
  }
  // The smaller factor becomes the scale, so that the whole source fits, and the view is shifted
  // along the other axis by half the unused share. A 200 by 100 source in mode 3 gives sx 0.16 and
  // sy 0.32: the scale is 0.16, off is (1 - 0.5) / 2 = 0.25, and the view runs from top 25 to
  // bottom 125.
  if (sx != sy) {
    if (sy < sx) {
      g.scale = sy;
      const float off = (1.0f - sy / sx) / 2.0f;
      g.view = PanelRect{static_cast<int>(static_cast<float>(W) * off), g.view.top,
                         static_cast<int>(static_cast<float>(W) + static_cast<float>(W) * off), g.view.bottom};
    } else {
      g.scale = sx;
      const float off = (1.0f - sx / sy) / 2.0f;
      g.view = PanelRect{g.view.left, static_cast<int>(static_cast<float>(H) * off), g.view.right,
                         static_cast<int>(static_cast<float>(H) + static_cast<float>(H) * off)};
    }
  } else {
    // A square source scales like any other (the scale would otherwise stay 1 and draw an
    // unscaled corner of it).
    g.scale = sx;
  }
  return g;
}

bool CLibrary::RenderPreview(const void* object, QImage* bitmap, int sizeMode) {
  // The window is only tested for here, as the drawing itself goes to an image in memory. Without
  // a window AddPreview falls back to blank squares and empty preview names.
  if (!m_pPreviewWindow || !object || !bitmap)
    return false;
  // A void pointer carries no type, so the casts below depend on m_nType alone: the caller must
  // pass the address of a CPage in a page library and of a CElement in an element library.
  CPage* page = nullptr;
  CElement* element = nullptr;
  // The object is one of ours or the caller's; its sort follows the library's type.
  if (m_nType == kTypePage)
    page = static_cast<CPage*>(const_cast<void*>(object));
  else if (m_nType == kTypeElement)
    element = static_cast<CElement*>(const_cast<void*>(object));
  PanelRect source;
  // White is the ground for everything but text elements. Those get 0x404040 when their grey is
  // above 0.5 and 0xC0C0C0 otherwise.
  uint32_t background = 0xFFFFFF;
  if (page) {
    source = page->GetRect();
  } else if (element) {
    source = element->GetRect();
    if (element->HasBodyOfKind(kKindText))
      if (auto* text = dynamic_cast<CTextElement*>(element->GetAnyBody()))
        background = text->GetGrey() > 0.5 ? 0x404040 : 0xC0C0C0;
  }
  if (source.Width() <= 0 || source.Height() <= 0)
    return false;
  const PreviewGeometry g = ComputePreviewGeometry(source, sizeMode);
  QImage picture(g.picture, QImage::Format_RGB32);
  if (picture.isNull())
    return false;
  picture.fill(QColor::fromRgb(0xFF000000u | background));
  {
    // The painter has a block of its own so that it has ended before the picture is moved out; a
    // painter must not outlive the image it draws on.
    QPainter p(&picture);
    p.setBackgroundMode(Qt::TransparentMode);
    p.setPen(Qt::black);
    if (page) {
      // The scene is shared by the whole library, so an object is active only while it is drawn
      // and does not stay so when the next preview is made.
      page->Activate(0);
      m_Project.Scene().Draw(p, g.view, g.scale, 0);
      page->Deactivate();
    } else {
      element->Activate(0);
      m_Project.Scene().Draw(p, g.view, g.scale, 0);
      element->Deactivate();
    }
  }
  *bitmap = std::move(picture);
  return true;
}

// Adds exactly one picture in either case, a blank one when drawing fails, so the list keeps its
// length in step with the objects. The caller puts the object into the slot first and stores the
// returned name, empty on failure, at the same position.
QString CLibrary::AddPreview(Slot& slot, unsigned position, const void* object, const QString& name) {
  if (!slot.images)
    MakeImageList(slot);
  QImage picture;
  if (RenderPreview(object, &picture, m_nSizeMode)) {
    slot.images->Insert(static_cast<int>(position), picture, kMaskColour);
    return PreviewNameOf(name);
  }
  slot.images->InsertBlank(static_cast<int>(position));
  return {};
}

// A position past the end becomes the end: 9 in a slot of 3 objects gives 3. The callers add the
// result to begin(), which must not go beyond end().
unsigned CLibrary::InsertPosition(const Slot& slot, unsigned position) {
  return std::min<unsigned>(position, static_cast<unsigned>(slot.objects.size()));
}

// The comparison is exact, including upper and lower case, and covers one slot only, so the same
// name may appear again in another tab.
bool CLibrary::HasElementNamed(const Slot& slot, const QString& name) const {
  return std::any_of(slot.objects.begin(), slot.objects.end(),
                     [&](const Object& o) { return o.element && o.element->GetName() == name; });
}

// --- tabs

int CLibrary::AddTab(const QString& name) {
  // A name already in use gives back the existing tab and changes nothing, which is how Import
  // merges into a tab of the same name.
  for (size_t i = 0; i < m_TabNames.size(); ++i)
    if (m_TabNames[i] == name)
      return static_cast<int>(i);
  // Load and Import take at most 31 tabs: a library with more could not be read back.
  if (m_TabNames.size() >= kMaxFileTabs)
    return -1;
  // The number of tabs before the append is the index of the new one and of the slot that goes
  // with it.
  const int index = static_cast<int>(m_TabNames.size());
  MakeImageList(m_Slots[static_cast<size_t>(index)]);
  m_TabNames.push_back(name);
  m_TabPreviews.push_back(QString());
  m_nModified = 1;
  return index;
}

void CLibrary::RemoveTab(unsigned index) {
  if (!TabInRange(index))
    return;
  // The emptied slot travels to the end with the swaps: removing tab 0 of 3 swaps slots 0 and 1,
  // then 1 and 2, and leaves the empty one at 2, ready for the next AddTab.
  ClearSlot(m_Slots[index]);
  // Later tabs move down one slot with their objects, names and pictures.
  for (unsigned i = index + 1; i < m_TabNames.size(); ++i)
    std::swap(m_Slots[i - 1], m_Slots[i]);
  // Erased only after the loop, whose bound still has to count the removed tab; otherwise the last
  // slot would not move down.
  m_TabNames.erase(m_TabNames.begin() + index);
  m_TabPreviews.erase(m_TabPreviews.begin() + index);
  m_nModified = 1;
}

QString CLibrary::GetTabName(unsigned index) const { return index < m_TabNames.size() ? m_TabNames[index] : QString(); }

QString CLibrary::GetTabPreview(unsigned index) const {
  return index < m_TabPreviews.size() ? m_TabPreviews[index] : QString();
}

void CLibrary::MoveTabUp(unsigned index) {
  if (index < 1 || index >= m_TabNames.size())
    return;
  // All three change places together, since a tab's name, preview and objects are tied by nothing
  // but the index.
  std::swap(m_Slots[index - 1], m_Slots[index]);
  std::swap(m_TabNames[index - 1], m_TabNames[index]);
  std::swap(m_TabPreviews[index - 1], m_TabPreviews[index]);
  m_nModified = 1;
}

void CLibrary::MoveTabDown(unsigned index) {
  // Written as a sum because size() - 1 would wrap round to a huge number when there are no tabs.
  if (index + 1 >= m_TabNames.size())
    return;
  MoveTabUp(index + 1);
}

// --- objects

void CLibrary::AddObject(std::unique_ptr<CPage> page, unsigned tab, unsigned /*position*/) {
  // The page is taken over in every case: one that is not stored is destroyed when the call ends.
  // A stored page goes to the end of the tab, whatever position was asked for.
  if (!TabInRange(tab) || !page)
    return;
  if (m_nType == kTypePage) {
    Slot& slot = m_Slots[tab];
    const unsigned position = static_cast<unsigned>(slot.objects.size());
    const QString name = page->GetName();
    Object object;
    object.page = std::move(page);
    const void* pointer = object.page.get();
    slot.objects.push_back(std::move(object));
    slot.previews.append(AddPreview(slot, position, pointer, name));
  }
  m_nModified = 1;
}

void CLibrary::AddObject(CSDevice* device, unsigned tab, unsigned /*position*/) {
  if (!TabInRange(tab) || !device)
    return;
  m_nModified = 1;
}

// Stores a copy made through the element's JSON form, so the caller keeps its own element. The
// user is asked for the name first; an empty answer or a name already in the tab ends the call
// before anything has changed.
void CLibrary::AddObject(CElement* element, unsigned tab, unsigned position) {
  if (!TabInRange(tab) || !element)
    return;
  if (m_nType != kTypeElement) {
    m_nModified = 1;
    return;
  }
  Slot& slot = m_Slots[tab];
  position = InsertPosition(slot, position);

  QString initial = element->GetName();
  // An image element is offered under its picture's name without the extension: "lamp.png" becomes
  // "lamp". Only the fourth character from the end is looked at, so "lamp.jpeg" is offered whole.
  if (element->HasBodyOfKind(kKindImage)) {
    initial = static_cast<CImageElement*>(element->GetAnyBody())->GetPicture();
    if (initial.size() >= 4 && initial[initial.size() - 4] == QLatin1Char('.'))
      initial.chop(4);
  }
  const QString name =
      qxms::Prompts().GetText(m_pPreviewWindow, NamePromptCaption(element->GetKind()), initial, false);
  if (name.isEmpty())
    return;
  if (HasElementNamed(slot, name)) {
    ShowMessage(QStringLiteral("Element already exist in Library!"));
    return;
  }

  Json::Value json(Json::objectValue);
  element->SaveJson(json, -1, false);
  element->ReloadImages();
  std::unique_ptr<CElement> copy = NewElement();
  copy->LoadJson(json, 0, false);
  copy->SetLibraryMark(1);
  copy->SetName(name);
  copy->SetRuntimeRect(copy->GetRect());
  // The place on the page it came from means nothing in a library, so the copy starts at 0, 0.
  copy->SetProperty(QStringLiteral("x"), QStringLiteral("0"), 0);
  copy->SetProperty(QStringLiteral("y"), QStringLiteral("0"), 0);

  CElement* added = copy.get();
  Object object;
  object.element = std::move(copy);
  slot.objects.insert(slot.objects.begin() + position, std::move(object));
  // These calls come before AddPreview, which draws what they set up. The element is reached
  // through the plain pointer, because the slot owns it by now.
  added->CreateRenderObjects();
  added->ResetDisplay();
  slot.previews.insert(static_cast<int>(position), AddPreview(slot, position, added, name));
  m_nModified = 1;
}

void CLibrary::AddImageFile(const QString& fileName, unsigned tab, unsigned position) {
  if (!TabInRange(tab) || fileName.isEmpty())
    return;
  if (m_nType == kTypeElement) {
    Slot& slot = m_Slots[tab];
    position = InsertPosition(slot, position);
    // Takes off a dot and a three-letter extension: "lamp.png" gives "lamp". This name has to be
    // free in the tab before the picture is loaded at all.
    const QString name = fileName.left(fileName.size() - 4);
    if (HasElementNamed(slot, name)) {
      ShowMessage(QStringLiteral("Element already exist in Library!"));
      return;
    }
    int w = 0, h = 0;
    {
      // Loaded only to learn the picture's width and height, and dropped at the end of the block.
      // A picture that does not load leaves the library as it was.
      ESTexture texture(fileName, QString());
      if (!texture.Load())
        return;
      w = texture.GetSize().width();
      h = texture.GetSize().height();
    }
    std::unique_ptr<CElement> element = NewElement();
    auto body = std::make_unique<CImageElement>(*element, &m_Page, &m_Project);
    // The element owns the body once SetBody has it; the plain pointer is kept for the calls that
    // follow.
    CImageElement* image = body.get();
    element->SetBody(kKindImage, std::move(body));
    image->SetPicture(fileName);
    element->SetName(name);
    element->SetKind(kKindImage);
    element->SetRectAll(0, 0, w, h);
    // The body asks the project for the picture's render object and hands it to the element.
    image->CreateRenderObjects();

    CElement* added = element.get();
    Object object;
    object.element = std::move(element);
    slot.objects.insert(slot.objects.begin() + position, std::move(object));
    added->ApplyChanges(0x400, false);
    slot.previews.insert(static_cast<int>(position), AddPreview(slot, position, added, name));
  }
  // The empty argument keeps the library's own path, so the new picture element is written to its
  // file straight away.
  Save(QString());
}

// A page or a device is handed back and belongs to the caller from then on, while an element is
// destroyed at the end of the call. An object out of range gives back an empty result.
CLibrary::Removed CLibrary::RemoveObjectAt(unsigned position, unsigned tab) {
  Removed removed;
  if (!TabInRange(tab))
    return removed;
  Slot& slot = m_Slots[tab];
  if (position >= slot.objects.size())
    return removed;
  Object object = std::move(slot.objects[position]);
  slot.objects.erase(slot.objects.begin() + position);
  slot.previews.removeAt(static_cast<int>(position));
  if (slot.images)
    slot.images->Remove(static_cast<int>(position));
  removed.page = std::move(object.page);
  removed.device = std::move(object.device);
  m_nModified = 1;
  return removed;  // the element, if any, goes with `object`
}

CLibrary::Removed CLibrary::RemoveObject(const void* object, unsigned tab) {
  if (!TabInRange(tab) || !object)
    return {};
  Slot& slot = m_Slots[tab];
  // The pointer is only compared and never followed, so an address taken from a list item is
  // enough to find the object.
  for (size_t i = 0; i < slot.objects.size(); ++i)
    if (slot.objects[i].Get() == object)
      return RemoveObjectAt(static_cast<unsigned>(i), tab);
  m_nModified = 1;
  return {};
}

void CLibrary::MoveObjectUp(unsigned position, unsigned tab) {
  if (!TabInRange(tab))
    return;
  Slot& slot = m_Slots[tab];
  if (position < 1 || position >= slot.objects.size())
    return;
  // Object, preview name and picture change places together, or the list would show an element
  // under its neighbour's picture.
  if (m_nType == kTypeElement) {
    std::swap(slot.objects[position - 1], slot.objects[position]);
    slot.previews.swapItemsAt(static_cast<int>(position - 1), static_cast<int>(position));
    if (slot.images)
      slot.images->Swap(static_cast<int>(position - 1), static_cast<int>(position));
  }
  m_nModified = 1;
}

void CLibrary::MoveObjectDown(unsigned position, unsigned tab) {
  if (!TabInRange(tab) || position + 1 >= m_Slots[tab].objects.size())
    return;
  // Moving down is the next object moving up, so position 2 asks for position 3 to go up and the
  // swap is written only once.
  MoveObjectUp(position + 1, tab);
}

QString CLibrary::GetObjectName(unsigned tab, unsigned position) const {
  if (!TabInRange(tab) || position >= m_Slots[tab].objects.size())
    return {};
  const Object& o = m_Slots[tab].objects[position];
  if (m_nType == kTypeDevice && o.device)
    return o.device->m_Edit.m_strName;
  if (m_nType == kTypePage && o.page)
    return o.page->GetName();
  if (m_nType == kTypeElement && o.element)
    return o.element->GetName();
  return {};
}

// Takes the position before the tab, the other way round from GetObjectName, so the two arguments
// change places in the call.
QString CLibrary::GetElementName(unsigned position, unsigned tab) const {
  return m_nType == kTypeElement ? GetObjectName(tab, position) : QString();
}

void CLibrary::RenameElement(const QString& name, unsigned position, unsigned tab) {
  if (!TabInRange(tab) || position >= m_Slots[tab].objects.size())
    return;
  if (m_nType == kTypeElement && m_Slots[tab].objects[position].element)
    m_Slots[tab].objects[position].element->SetName(name);
  m_nModified = 1;
}

// The element still belongs to the library: the pointer is good until the element or its tab is
// removed or the library is cleared.
CElement* CLibrary::FindElement(const QString& tabName, const QString& elementName) const {
  if (m_nType != kTypeElement)
    return nullptr;
  for (size_t t = 0; t < m_TabNames.size() && t < kSlots; ++t) {
    if (m_TabNames[t] != tabName)
      continue;
    for (const Object& o : m_Slots[t].objects)
      if (o.element && o.element->GetName() == elementName)
        return o.element.get();
    return nullptr;  // only the first tab of that name
  }
  return nullptr;
}

void CLibrary::FillList(QListWidget* list, unsigned tab) const {
  // Items are added to whatever the list already shows; emptying it first is up to the caller.
  if (!list || !TabInRange(tab))
    return;
  const Slot& slot = m_Slots[tab];
  if (slot.images)
    list->setIconSize(QSize(slot.images->Size(), slot.images->Size()));
  for (size_t j = 0; j < slot.objects.size(); ++j) {
    const Object& o = slot.objects[j];
    int image = static_cast<int>(j);
    if (m_nType == kTypeDevice && o.device)
      image = DeviceModel(o.device->m_nKind).treeImage;
    // Giving the list as parent adds the item to it at once, and the list then owns and deletes
    // it.
    auto* item = new QListWidgetItem(GetObjectName(tab, static_cast<unsigned>(j)), list);
    if (slot.images && image >= 0 && image < slot.images->Count())
      item->setIcon(QIcon(QPixmap::fromImage(slot.images->At(image))));
    // The object's address as a number, from which the list's user gets back to the object. It
    // holds only as long as the object stays in the library, so the list has to be filled again
    // after a removal.
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(o.Get())));
  }
}

bool CLibrary::LoadTextures(QIODevice* packFile, ITextureCache* cache) {
  if (m_nType != kTypeElement)
    return true;
  // A failure is remembered but does not end the loop, so one missing picture does not keep the
  // others from loading.
  bool all = true;
  for (size_t t = 0; t < m_TabNames.size() && t < kSlots; ++t)
    for (const Object& o : m_Slots[t].objects)
      if (o.element && !o.element->LoadTextures(packFile, cache))
        all = false;
  return all;
}

// --- files: merging and packing

bool CLibrary::Import(const char* text, int64_t length) {
  // Merges the text of another library into this one and saves the result, which is why a path is
  // needed. Empty text has nothing to merge and succeeds even without one.
  if (length == 0)
    return true;
  if (m_strPath.isEmpty() || !text || length < 0)
    return false;
  Json::Value root;
  QString why;
  const JsonRead parsed = ReadJsonText(std::string(text, static_cast<size_t>(length)), root, &why);
  if (parsed == JsonRead::Refused)
    ShowMessage(JsonFileRefusedText(m_strPath, why));
  if (parsed != JsonRead::Read || !root.isObject())
    return false;
  // Only the tabs are merged; the name, type and size in the text are not looked at, and the
  // library keeps its own.
  if (const Json::Value* tabs = JsonArrayOrNull(root, "tabs")) {
    if (tabs->size() > kMaxFileTabs)
      return false;
    for (const Json::Value& tabJson : *tabs) {
      if (!tabJson.isObject())
        continue;
      const int tab = AddTab(JsonText(tabJson, "name"));
      // AddTab gives -1 when the library is full, and that tab is left out while the rest go on:
      // with 30 tabs present, the first of five new ones fits and the other four are skipped. A
      // library of pages or devices gets the tabs without their objects.
      if (tab < 0 || m_nType != kTypeElement)
        continue;
      Slot& slot = m_Slots[static_cast<size_t>(tab)];
      const Json::Value* objects = JsonArrayOrNull(tabJson, "objects");
      if (!objects)
        continue;
      for (const Json::Value& entry : *objects) {
        if (!entry.isObject())
          continue;
        std::unique_ptr<CElement> element = NewElement();
        element->LoadJson(entry, 0, false);
        // The name is known only after LoadJson. An element already in the tab wins over the
        // imported one, so importing the same text twice adds its named elements once.
        if (HasElementNamed(slot, element->GetName()))
          continue;
        CElement* added = element.get();
        const unsigned position = static_cast<unsigned>(slot.objects.size());
        Object object;
        object.element = std::move(element);
        slot.objects.push_back(std::move(object));
        added->CreateRenderObjects();
        added->ResetDisplay();
        slot.previews.append(AddPreview(slot, position, added, added->GetName()));
      }
    }
  }
  Save(m_strPath);
  return true;
}

bool CLibrary::ExportToPack(QIODevice& packFile, const QString& entryName) {
  if (m_strPath.isEmpty())
    return false;
  // The pack entry is a copy of the file's bytes, not of the objects in memory, so changes have to
  // reach the file first.
  Save(m_strPath);
  QByteArray bytes;
  // Only a complete read leaves the switch; the other outcomes tell the user why and return, so
  // nothing is written to the pack for them.
  switch (qxms::ReadWholeFile(m_strPath, qxms::kMaxDocumentFileBytes, bytes)) {
  case qxms::WholeFileRead::CannotRead:
    ShowMessage(QStringLiteral("Library export failed!"));
    return false;
  case qxms::WholeFileRead::TooLarge:
    ShowMessage(QStringLiteral("Library export failed!\n") + qxms::FileTooLargeText(m_strPath, qxms::kMaxDocumentFileBytes));
    return false;
  case qxms::WholeFileRead::NotRegular:
    ShowMessage(QStringLiteral("Library export failed!\n") + qxms::FileNotRegularText(m_strPath));
    return false;
  case qxms::WholeFileRead::Read:
    break;
  }
  return WritePackEntry(packFile, entryName, bytes);
}

// --- read back

int CLibrary::GetObjectCount(unsigned tab) const {
  // Checked against the number of slots rather than of tabs: a slot without a tab is empty and
  // counts 0.
  return tab < kSlots ? static_cast<int>(m_Slots[tab].objects.size()) : 0;
}

const void* CLibrary::GetObject(unsigned tab, unsigned position) const {
  if (tab >= kSlots || position >= m_Slots[tab].objects.size())
    return nullptr;
  return m_Slots[tab].objects[position].Get();
}

CElement* CLibrary::GetElement(unsigned tab, unsigned position) const {
  // Also null when the object there is a page or a device, since an object holds just one of the
  // three.
  if (tab >= kSlots || position >= m_Slots[tab].objects.size())
    return nullptr;
  return m_Slots[tab].objects[position].element.get();
}

CPage* CLibrary::GetPage(unsigned tab, unsigned position) const {
  if (tab >= kSlots || position >= m_Slots[tab].objects.size())
    return nullptr;
  return m_Slots[tab].objects[position].page.get();
}

QString CLibrary::GetPreviewName(unsigned tab, unsigned position) const {
  // A position without a preview name gives an empty text, because value() falls back to a default
  // instead of failing.
  return tab < kSlots ? m_Slots[tab].previews.value(static_cast<int>(position)) : QString();
}

const CLibraryImageList* CLibrary::GetImageList(unsigned tab) const {
  // The list stays the library's own and goes when its slot is cleared; a slot that has had no tab
  // yet gives null.
  return tab < kSlots ? m_Slots[tab].images.get() : nullptr;
}
