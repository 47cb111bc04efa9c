/*
 * Holds one device's user interface as a portrait and a landscape screen, and tracks which page is
 * current, which pages surround it and which overlay them. SetCurrentPage and SetOverlayPage fill
 * raw page slots, and ShowPages and HidePages turn layer flags into Activate and Deactivate calls
 * on those slots. The screens own the pages, so a slot must not be used once its page is gone.
 * Requests by name are handed to the screens, while presses from elements go out to the device
 * unless the host holds them for a new panel.
 */
#include "project/deviceproject.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"
#include "project/childview.h"
#include "project/esobject.h"
#include "project/formatargs.h"
#include "project/projectload.h"

#include <utility>

namespace {

constexpr int kProjectImageBase = 24;   // tree image 24 + device kind
constexpr int kProjectImageNoDevice = 23;
constexpr int kDeviceManagerImage = 29;
constexpr int kNoHit = 32767;           // the point hit tests get when there is none
// m_pOverlay holds two such sets: slots 0 to 2 for portrait and 3 to 5 for landscape.
constexpr int kOverlaySlotsPerSet = 3;  // overlay, its level-0 and level-1 ancestors

QString JsonText(const Json::Value& v) { return QString::fromUtf8(v.asCString()); }

}  // namespace

// --- CSDeviceDefinition

CSDeviceDefinition::~CSDeviceDefinition() = default;

void CSDeviceDefinition::SaveJson(Json::Value&, int) {}

// Needs the project and the manager to be set, and an object with a string name. These checks come
// before Reset(), so refused input leaves the definition as it was.
bool CSDeviceDefinition::LoadJson(const Json::Value& in, int) {
  if (!m_pProject || !m_pManager || !in.isObject() || !in["name"].isString()) return false;
  Reset();
  m_strName = JsonText(in["name"]);
  if (in["master"].isString()) m_strMaster = JsonText(in["master"]);
  if (in["type"].isString()) {
    const QString type = JsonText(in["type"]);
    // A type that matches no entry leaves m_nPlacement at the 0 set by Reset(), which is also the
    // index of the first name.
    for (int i = 0; i < static_cast<int>(std::size(DevicePlacementNames)); ++i) {
      if (type == QLatin1String(DevicePlacementNames[i])) {
        m_nPlacement = i;
        break;
      }
    }
  }
  return true;
}

TreeItemHandle CSDeviceDefinition::InsertIntoTree(ITreeSink& tree, TreeItemHandle parent) {
  return tree.InsertItem(m_strName, 0, 0, parent);
}

void CSDeviceDefinition::Reset() {
  m_strName.clear();
  m_strMaster.clear();
  m_nPlacement = 0;
  m_nSpare = 0;
  m_pDevice.reset();
}

// --- CSDeviceManager

TreeItemHandle CSDeviceManager::InsertIntoTree(ITreeSink& tree, TreeItemHandle parent) {
  m_hItem = tree.InsertItem(QStringLiteral("aaaa"), kDeviceManagerImage, kDeviceManagerImage, parent);
  // Without an item of its own the manager adds no definitions, as they would have no parent to
  // hang from.
  if (!m_hItem) return 0;
  for (auto& d : m_Definitions) d->InsertIntoTree(tree, m_hItem);
  tree.Expand(m_hItem, m_nExpand != 0);
  return m_hItem;
}

// Forgets the tree handle along with the definitions; the item in the tree is not removed here.
void CSDeviceManager::Clear() {
  m_hItem = 0;
  m_nExpand = 0;
  m_Definitions.clear();
}

// Returns how many definitions were asked to update, not how many changed.
int CSDeviceManager::UpdateDefinitions() {
  for (auto& d : m_Definitions) d->Update();
  return static_cast<int>(m_Definitions.size());
}

// --- CDeviceProject: record and JSON form

CDeviceProject::CDeviceProject(CSDevice* controllingDevice, ICanvasHost* owner)
    : m_pDevice(controllingDevice), m_pOwner(owner) {
  // Device and owner are both optional, so each use of them in the project's methods tests for
  // null first.
  if (m_pDevice) m_strUiName = m_pDevice->m_Edit.m_strName;
  if (m_pOwner) m_pTextureCache = m_pOwner->ImageStore();
  m_Scene.SetTextureCache(m_pTextureCache);
}

CDeviceProject::~CDeviceProject() {
  m_Scene.BeginTeardown();  // the elements' render objects then go one by one without the tree
  // Clearing here destroys the screens while m_Scene still exists, because members are destroyed
  // only after the destructor body has run. Render objects that go through DestroyRenderObject()
  // still need the scene.
  Clear();
}

// An element of the page's tree, its sub-pages' first.
static std::unique_ptr<CElement> TakeElementOf(CPage* page) {
  // The recursion goes down before it takes anything: with sub-page S below page P, the elements
  // of S come out before those of P.
  for (const auto& sub : page->SubPages())
    if (std::unique_ptr<CElement> element = TakeElementOf(sub.get()))
      return element;
  return page->TakeLastElement();
}

// Gives up one element per call, landscape before portrait, and passes its ownership to the
// caller. Repeated calls work through the project until nullptr comes back.
std::unique_ptr<CElement> CDeviceProject::TakeTopElement() {
  for (CScreen* screen : {m_pLandscape.get(), m_pPortrait.get()})
    if (screen)
      for (const auto& page : screen->Pages())
        if (std::unique_ptr<CElement> element = TakeElementOf(page.get()))
          return element;
  return nullptr;
}

// The action thread is stopped before the screens are destroyed, so it is not running while their
// pages go away. The name, comment and zoom fields keep their values.
void CDeviceProject::Clear() {
  m_nFixType = 0;
  m_Actions.StopActionThread();
  m_pPortrait.reset();
  m_pLandscape.reset();
  m_pDeviceManager.reset();
  m_pCurrentPage = nullptr;
  // The pages are already destroyed at this point, so the slots are emptied without calling
  // Deactivate() through them.
  ForgetLayers(false);
  ForgetOverlays(false);
  m_hItem = 0;
  m_nExpand = 0;
  m_Actions.DeleteAll();
  m_nGuiType = 0;
  m_nVersion = 1;
}

// Takes ownership of the screen and replaces the one held for the same orientation. 1280 by 800
// goes to landscape and 800 by 1280 to portrait; a square such as 800 by 800 counts as portrait,
// which matches IsPortraitPage().
bool CDeviceProject::AddScreen(CScreen* screen) {
  if (!screen) return false;
  const PanelRect& r = screen->GetRect();
  if (r.Width() > r.Height()) {
    m_pLandscape.reset(screen);
  } else {
    m_pPortrait.reset(screen);
  }
  return true;
}

// Releases the screen to the caller, who has to own it from then on. Null, or a screen that is
// neither of the two, gives false and changes nothing.
bool CDeviceProject::DetachScreen(CScreen* screen) {
  std::unique_ptr<CScreen>* slot = nullptr;
  if (screen && screen == m_pPortrait.get()) slot = &m_pPortrait;
  else if (screen && screen == m_pLandscape.get()) slot = &m_pLandscape;
  if (!slot) return false;
  // Its pages leave the project with it: no navigation slot may keep one.
  for (const auto& page : screen->Pages()) {
    // This runs before the release because SetCurrentPage() calls Deactivate() on the page it
    // leaves. It empties the layer slots as well, and ForgetPage() then deals with the overlays.
    if (m_pCurrentPage && page->Holds(m_pCurrentPage)) SetCurrentPage(nullptr, true);
    ForgetPage(page.get());
  }
  (void)slot->release();
  return true;
}

int CDeviceProject::GetDeviceKind() const { return m_pDevice ? m_pDevice->m_nKind : 0; }

void CDeviceProject::UpdateDeviceDefinitions() {
  if (m_pDeviceManager) m_pDeviceManager->UpdateDefinitions();
}

// The device, control system, screens and device manager are written only when present, so a
// reader has to accept missing keys. The version written is the constant kSavedVersion, not
// m_nVersion.
void CDeviceProject::SaveJson(Json::Value& out, int) {
  auto text = [](const QString& s) { return Json::Value(s.toStdString()); };
  out["fixtype"] = m_nFixType;
  out["uiName"] = text(m_strUiName);
  out["createdBy"] = text(m_strCreatedBy);
  out["comments"] = text(m_strComments);
  out["uiType"] = text(m_strUiType);
  out["expand"] = m_nExpand ? 1 : 0;
  out["version"] = kSavedVersion;
  out["protect"] = 0;
  // The mask keeps the index between 0 and 255; a code of 0x105 picks entry 5.
  out["ctrl_proj_type"] = ProjectTypeTable[GetProjectTypeCode() & 0xFF];
  if (m_pDevice) {
    out["deviceName"] = text(m_pDevice->m_Edit.m_strName);
    out["remoteDeviceType"] = text(DeviceModelText(m_pDevice->m_nKind));
  }
  if (m_pControlSystem) {
    out["controlSystemBrand"] = "Tessaly";
    out["controlSystemModel"] = "Small";
  }
  out["zoom"] = m_nZoom;
  out["gui_type"] = m_nGuiType;
  out["ztp"] = m_nZtp;
  if (m_pPortrait) {
    Json::Value v(Json::objectValue);
    m_pPortrait->SaveJson(v, -1);
    out["portraitView"] = std::move(v);
  }
  if (m_pLandscape) {
    Json::Value v(Json::objectValue);
    m_pLandscape->SaveJson(v, -1);
    out["landscapeView"] = std::move(v);
  }
  if (m_pDeviceManager) {
    // The manager's pointer is refreshed right before saving, since AttachControlSystem() changes
    // only the project's own.
    m_pDeviceManager->m_pControlSystem = m_pControlSystem;
    Json::Value v(Json::objectValue);
    m_pDeviceManager->SaveJson(v, 0);
    out["deviceManager"] = std::move(v);
  }
}

// The reading is done by CProjectLoad. When Begin() refuses the input, Finish() is not run and the
// caller gets false.
bool CDeviceProject::LoadJson(const Json::Value& in, int, bool noRender) {
  CProjectLoad load(*this, in, noRender);
  if (!load.Begin()) return false;
  load.Finish();
  return true;
}

TreeItemHandle CDeviceProject::InsertIntoTree(ITreeSink& tree, TreeItemHandle parent) {
  // A device of kind 3 gets image 27. With kinds from 0 up, the sum cannot meet 23, the image for
  // a project without a device.
  const int image = m_pDevice ? kProjectImageBase + GetDeviceKind() : kProjectImageNoDevice;
  m_hItem = tree.InsertItem(m_strUiName, image, image, parent);
  if (m_pPortrait) m_pPortrait->InsertIntoTree(tree, m_hItem);
  if (m_pLandscape) m_pLandscape->InsertIntoTree(tree, m_hItem);
  tree.Expand(m_hItem, true);
  return m_hItem;
}

TreeItemHandle CDeviceProject::InsertElementsIntoTree(ITreeSink& tree, TreeItemHandle parent) {
  return m_pCurrentPage ? m_pCurrentPage->InsertElementsIntoTree(tree, parent) : 0;
}

void CDeviceProject::ExpandAll() {
  if (m_pPortrait) m_pPortrait->ExpandAll();
  if (m_pLandscape) m_pLandscape->ExpandAll();
}

void CDeviceProject::CollapseAll() {
  if (m_pPortrait) m_pPortrait->CollapseAll();
  if (m_pLandscape) m_pLandscape->CollapseAll();
}

// --- navigation

bool CDeviceProject::IsPortraitPage(const CPage* page) {
  return page->GetRect().Height() >= page->GetRect().Width();
}

// Falls back to the landscape screen when portrait is active but missing; there is no fallback the
// other way, so the result can be null. With only a landscape screen and m_nPortraitActive at 1,
// this returns that screen while StrictActiveScreen() returns null.
CScreen* CDeviceProject::ActiveScreen() const {
  if (m_nPortraitActive && m_pPortrait) return m_pPortrait.get();
  return m_pLandscape.get();
}

// RenameInPages(), RenamePage() and BroadcastEvent() use this one, so they do nothing when the
// active orientation has no screen.
CScreen* CDeviceProject::StrictActiveScreen() const {
  return m_nPortraitActive ? m_pPortrait.get() : m_pLandscape.get();
}

// Pass true only while the pages are alive, as it calls Deactivate() through each filled slot.
// With false the pointers are cleared without being followed.
void CDeviceProject::ForgetLayers(bool deactivate) {
  for (CPage*& p : m_pLayer) {
    if (deactivate && p) p->Deactivate();
    p = nullptr;
  }
}

// Works on the portrait and landscape sets together, under the same rule for the argument as
// ForgetLayers().
void CDeviceProject::ForgetOverlays(bool deactivate) {
  for (CPage*& p : m_pOverlay) {
    if (deactivate && p) p->Deactivate();
    p = nullptr;
  }
}

void CDeviceProject::SetCurrentPage(CPage* page, bool force) {
  // With force, the same page is left and entered again, which also rebuilds the layer slots.
  if (page == m_pCurrentPage && !force) return;
  if (m_pCurrentPage) m_pCurrentPage->Deactivate();
  ForgetLayers(true);
  m_pCurrentPage = page;
  if (page) {
    // The slots stand for levels 0 to 2 of the page tree, and the current page's own level stays
    // empty because m_pCurrentPage covers it. For a chain of first sub-pages A, B, C, current A
    // gives (null, B, C), current B gives (A, null, C) and current C gives (A, B, null).
    CPage* parent = page->GetParent();
    CPage* grandparent = parent ? parent->GetParent() : nullptr;
    if (grandparent) {
      m_pLayer[0] = grandparent;
      m_pLayer[1] = parent;
    } else if (parent) {
      m_pLayer[0] = parent;
      m_pLayer[2] = page->GetFirstSubPage();
    } else {
      m_pLayer[1] = page->GetFirstSubPage();
      if (m_pLayer[1]) m_pLayer[2] = m_pLayer[1]->GetFirstSubPage();
    }
  }
  // Without kLayerCurrent in the stored flags the slots are filled but nothing is shown until a
  // later ShowPages() call.
  if ((m_nLayerFlags & kLayerCurrent) && m_pCurrentPage) ShowPages(m_nLayerFlags);
  if (page) m_nPortraitActive = IsPortraitPage(page) ? 1 : 0;
}

// Sets the full state of the slots it handles: a page whose bit is missing is deactivated, not
// just left alone. The flags are stored so that SetCurrentPage() and SetOverlayPage() can repeat
// the call with new pages.
void CDeviceProject::ShowPages(int flags) {
  auto show = [flags](CPage* page, int bit, bool current) {
    if (!page) return;
    if (flags & bit) page->Activate(current ? 1 : 0);
    else page->Deactivate();
  };
  show(m_pCurrentPage, kLayerCurrent, true);
  show(m_pLayer[0], kLayerLevel0, false);
  show(m_pLayer[1], kLayerLevel1, false);
  show(m_pLayer[2], kLayerLevel2, false);
  // Only the set of the active orientation is touched. The overlay's ancestors share the level 0
  // and level 1 bits with those of the current page, so one flag switches both.
  const int set = m_nPortraitActive ? 0 : kOverlaySlotsPerSet;
  show(m_pOverlay[set], kLayerOverlay, false);
  show(m_pOverlay[set + 1], kLayerLevel0, false);
  show(m_pOverlay[set + 2], kLayerLevel1, false);
  m_nLayerFlags = flags;
}

// Unlike ShowPages(), this leaves pages outside the given flags as they are and covers both
// overlay sets. The bits are also removed from the stored flags, so 7 with flags 2 leaves 5, and
// the next page change does not bring that layer back.
int CDeviceProject::HidePages(int flags) {
  auto hide = [flags](CPage* page, int bit) {
    if (page && (flags & bit)) page->Deactivate();
  };
  hide(m_pCurrentPage, kLayerCurrent);
  hide(m_pLayer[0], kLayerLevel0);
  hide(m_pLayer[1], kLayerLevel1);
  hide(m_pLayer[2], kLayerLevel2);
  for (int set = 0; set < 6; set += kOverlaySlotsPerSet) {
    hide(m_pOverlay[set], kLayerOverlay);
    hide(m_pOverlay[set + 1], kLayerLevel0);
    hide(m_pOverlay[set + 2], kLayerLevel1);
  }
  m_nLayerFlags &= ~flags;
  return m_nLayerFlags;
}

void CDeviceProject::SetOverlayPage(CPage* page) {
  if (!page) {
    ForgetOverlays(true);
    return;
  }
  // The page's own shape picks the set, not the active orientation. A landscape overlay can
  // therefore be stored while portrait is active, and ShowPages() passes over it until the
  // orientation changes.
  CPage** set = m_pOverlay + (IsPortraitPage(page) ? 0 : kOverlaySlotsPerSet);
  if (set[0] == page) return;
  for (int i = 0; i < kOverlaySlotsPerSet; ++i) {
    if (set[i]) set[i]->Deactivate();
    set[i] = nullptr;
  }
  set[0] = page;
  // The parent is first put at level 0 and moves to level 1 if it has a parent itself. For overlay
  // C under B under A the set becomes (C, A, B).
  if (CPage* parent = page->GetParent()) {
    set[1] = parent;
    if (CPage* grandparent = parent->GetParent()) {
      set[2] = parent;
      set[1] = grandparent;
    }
  }
  if (m_nLayerFlags & kLayerOverlay) ShowPages(m_nLayerFlags);
}

// Does nothing while a page is current. Portrait is tried first, and a screen without pages is
// passed over.
void CDeviceProject::ShowFirstPage() {
  if (m_pCurrentPage) return;
  ForgetLayers(true);
  if (m_pPortrait && m_pPortrait->PageCount() > 0) SetCurrentPage(m_pPortrait->GetPage(0), true);
  else if (m_pLandscape && m_pLandscape->PageCount() > 0) SetCurrentPage(m_pLandscape->GetPage(0), true);
}

void CDeviceProject::LeavePage() {
  if (m_pCurrentPage) ForgetLayers(false);
}

// Deactivates the overlays, the current page and its layers, then rebuilds the page's path as
// names from level 0 down and has the active screen show it.
void CDeviceProject::ReshowCurrentPage() {
  ForgetOverlays(true);
  if (m_pCurrentPage) m_pCurrentPage->Deactivate();
  for (CPage* p : m_pLayer) {
    if (p) p->Deactivate();
  }
  CPage* page = m_pCurrentPage;
  // With no current page the active screen's first page is used. If there is none either, three
  // empty names go to ShowPage().
  if (!page) {
    CScreen* screen = ActiveScreen();
    page = screen && screen->PageCount() > 0 ? screen->GetPage(0) : nullptr;
  }
  auto name = [](const CPage* p) { return p ? p->GetName() : QString(); };
  QString n[3];
  if (page) {
    CPage* parent = page->GetParent();
    CPage* grandparent = parent ? parent->GetParent() : nullptr;
    // The depth of the page decides where its name goes, and first sub-pages fill the levels
    // below. For a chain of first sub-pages A, B, C the names are A, B, C whichever of the three
    // is current.
    if (grandparent) {
      n[0] = name(grandparent), n[1] = name(parent), n[2] = name(page);
    } else if (parent) {
      n[0] = name(parent), n[1] = name(page), n[2] = name(page->GetFirstSubPage());
    } else {
      CPage* sub = page->GetFirstSubPage();
      n[0] = name(page), n[1] = name(sub), n[2] = name(sub ? sub->GetFirstSubPage() : nullptr);
    }
  }
  ShowPage(n[0], n[1], n[2]);
}

void CDeviceProject::ShowPage(const QString& page, const QString& subPage, const QString& subSubPage) {
  if (CScreen* screen = ActiveScreen()) screen->ShowPage(page, subPage, subSubPage);
}

// Returns true even when there is no active screen to take the request, so the result does not
// tell whether a page was shown.
bool CDeviceProject::GoToPage(const QString& page, const QString& subPage, const QString& subSubPage) {
  ShowPage(page, subPage, subSubPage);
  return true;
}

void CDeviceProject::Restart() {
  m_Actions.StopActions();
  if (CScreen* screen = ActiveScreen()) screen->ClearNavigation();
}

void CDeviceProject::ResetRuntime() {
  m_Actions.ResetRuntime();
  // Both hit tests run before the body states are restored, so a state they change is not left on
  // top of the restored ones.
  OnMoveHitTest(kNoHit, kNoHit, 0);
  OnHitTest(kNoHit, kNoHit, 0);
  if (m_pPortrait) m_pPortrait->RestoreBodyStates();
  if (m_pLandscape) m_pLandscape->RestoreBodyStates();
}

bool CDeviceProject::IsAttached() const { return m_pOwner && m_pOwner->IsCanvasOwner(); }

void CDeviceProject::RedrawCanvas() {
  if (m_Redraw) m_Redraw();
}

// --- element routing

bool CDeviceProject::SetElementProperty(int flag, const QString& page, const QString& subPage,
                                        const QString& group, const QString& element,
                                        const QString& property, const QString& value) {
  if (CScreen* screen = ActiveScreen()) screen->SetElementProperty(flag, page, subPage, group, element, property, value);
  return true;
}

CElement* CDeviceProject::ElementToSet(const QString& page, const QString& subPage, const QString& group,
                                       const QString& element) {
  CScreen* screen = ActiveScreen();
  return screen ? screen->ElementToSet(page, subPage, group, element) : nullptr;
}

CElement* CDeviceProject::FindElement(const QString& element, const QString& page, const QString& subPage,
                                      const QString& subSubPage) {
  if (element.isEmpty() || !m_pLandscape) return nullptr;
  return m_pLandscape->FindElement(element, page, subPage, subSubPage);
}

// Renames in the active orientation's screen only; an empty page or name, or a new name that
// equals the old one, ends the call early.
void CDeviceProject::RenameInPages(const QString& newName, const QString& oldName, const QString& page,
                                   const QString& parent, const QString& grandparent) {
  if (page.isEmpty() || oldName.isEmpty() || newName.isEmpty() || IsSameString(newName, oldName)) return;
  CScreen* screen = StrictActiveScreen();
  if (!screen) return;
  screen->RenameElement(newName, oldName, page, parent, grandparent);
  const QString module = QStringLiteral("#module");
  // Elements of the remote or main page are renamed a second time under "#module". If page "P" is
  // the main page but not the remote one, the rename runs once for "P" and once for "#module".
  for (CPage* p : {screen->FindRemotePage(), screen->FindMainPage()}) {
    if (p && page == p->GetName()) screen->RenameElement(newName, oldName, module, parent, grandparent);
  }
}

void CDeviceProject::RenamePage(const QString& newName, const QString& oldName, const QString& parent,
                                const QString& grandparent) {
  if (oldName.isEmpty() || newName.isEmpty()) return;
  CScreen* screen = StrictActiveScreen();
  if (!screen) return;
  screen->RenamePage(newName, oldName, parent, grandparent);
  // Module pages refer to the pages below these two under "#module".
  const QString module = QStringLiteral("#module");
  for (CPage* p : {screen->FindRemotePage(), screen->FindMainPage()}) {
    if (p && IsSameString(oldName, p->GetName())) screen->RenamePage(newName, module, parent, grandparent);
  }
}

// The first and fourth texts are required; the other four are passed on as they are, even when
// empty.
void CDeviceProject::BroadcastEvent(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                                    const QString& t5, const QString& t6) {
  if (t1.isEmpty() || t4.isEmpty()) return;
  if (CScreen* screen = StrictActiveScreen()) screen->BroadcastEvent6(t1, t2, t3, t4, t5, t6);
}

// Must run while the page is alive, since it asks Holds() and deactivates what it finds. It leaves
// m_pCurrentPage alone, so a caller has to leave that page itself, as DetachScreen() does.
void CDeviceProject::ForgetPage(CPage* page) {
  if (!page) return;
  for (CPage*& slot : m_pLayer) {
    if (slot && page->Holds(slot)) {
      slot->Deactivate();
      slot = nullptr;
    }
  }
  for (CPage*& slot : m_pOverlay) {
    if (slot && page->Holds(slot)) {
      slot->Deactivate();
      slot = nullptr;
    }
  }
}

// --- page tree maintenance

void CDeviceProject::BroadcastNameChange(const QString& first, const QString& second) {
  if (first.isEmpty() || second.isEmpty() || IsSameString(first, second)) return;
  if (m_pPortrait) m_pPortrait->BroadcastEvent2(first, second);
  if (m_pLandscape) m_pLandscape->BroadcastEvent2(first, second);
}

void CDeviceProject::RenameModule(const QString& newName, const QString& oldName) {
  if (newName.isEmpty() || oldName.isEmpty() || IsSameString(newName, oldName)) return;
  if (m_pPortrait) m_pPortrait->SetModuleName(newName, oldName);
  if (m_pLandscape) m_pLandscape->SetModuleName(newName, oldName);
}

// Both screens feed the same sink, portrait first, so a name used in both can be offered twice.
void CDeviceProject::EnumElementNames(INameListSink& list, const QString& page, const QString& subPage,
                                      const QString& subSubPage, uint16_t flags) {
  if (m_pPortrait) m_pPortrait->EnumElementNames(list, page, subPage, subSubPage, flags);
  if (m_pLandscape) m_pLandscape->EnumElementNames(list, page, subPage, subSubPage, flags);
}

void CDeviceProject::EnumPageNames(INameListSink& list, const QString& page, const QString& subPage) {
  if (m_pPortrait) m_pPortrait->EnumPageNames(list, page, subPage);
  if (m_pLandscape) m_pLandscape->EnumPageNames(list, page, subPage);
}

void CDeviceProject::RemovePage(const QString& name) {
  SetCurrentPage(nullptr, false);
  if (m_pPortrait) m_pPortrait->RemovePage(name);
  if (m_pLandscape) m_pLandscape->RemovePage(name);
}

void CDeviceProject::SetFixed(bool fixed) {
  const int fixType = fixed ? 1 : 0;
  if (m_pPortrait) m_pPortrait->SetFixType(fixType, true);
  if (m_pLandscape) m_pLandscape->SetFixType(fixType, true);
}

// Render objects are released before the cache is switched and created again afterwards, so the
// new ones are built with the new cache. Changing the order would mix objects from both caches in
// one scene.
void CDeviceProject::AttachControlSystem(CSProject* project, ESTextureCache* cache) {
  if (m_pPortrait) m_pPortrait->ReleaseRenderObjects();
  if (m_pLandscape) m_pLandscape->ReleaseRenderObjects();
  m_pControlSystem = project;
  m_pTextureCache = cache;
  m_Scene.SetTextureCache(cache);
  if (m_pPortrait) m_pPortrait->CreateRenderObjects();
  if (m_pLandscape) m_pLandscape->CreateRenderObjects();
}

QString CDeviceProject::FormatText(const QString& format, const QString& a1, const QString& a2,
                                   const QString& a3, const QString& a4) {
  return FormatArgs(format, a1, a2, a3, a4);
}

// --- render objects

IRenderObject* CDeviceProject::CreateRenderObject(CElement* element) { return m_Scene.Add(element); }

IRenderObject* CDeviceProject::CreateImageRenderObject(CElement* element, const QString& picture) {
  return m_Scene.AddImage(element, picture);
}

void CDeviceProject::DestroyRenderObject(IRenderObject* object) {
  // Every render object of this project came from its own scene.
  if (object) m_Scene.Remove(static_cast<ESObject*>(object));
}

// --- element events

// A panel about to be replaced by its device's new one passes its presses on to that one.
bool CDeviceProject::HeldForNewPanel(std::function<void(CDeviceProject&)> press) {
  return m_pDevice && m_pOwner && m_pOwner->HoldPanelPress(this, std::move(press));
}

void CDeviceProject::OnButtonPressed(const QString& element) {
  // The name is captured by value because the callback may run after this call has returned.
  // Logging comes after the check, so a held press is not logged here but when it gets through on
  // the other panel.
  if (HeldForNewPanel([element](CDeviceProject& panel) { panel.OnButtonPressed(element); }))
    return;
  if (m_pOwner) m_pOwner->LogButtonPressed(element);
  if (m_pDevice) m_pDevice->OnPanelEvent(element, this);
}

void CDeviceProject::OnSliderChanged(const QString& element, const QString& value) {
  // The value is captured together with the name, so a replay carries the value from the time of
  // the change.
  if (HeldForNewPanel([element, value](CDeviceProject& panel) { panel.OnSliderChanged(element, value); }))
    return;
  if (m_pDevice) m_pDevice->OnPanelSlider(element, value, this);
}

void CDeviceProject::OnTouchPadDown(const QString& element, int x, int y) {
  // Down, drag and up each ask for the hold on their own, so a hold that starts in the middle of a
  // gesture affects only the rest of it.
  if (HeldForNewPanel([element, x, y](CDeviceProject& panel) { panel.OnTouchPadDown(element, x, y); }))
    return;
  if (m_pDevice) m_pDevice->OnVideoWallTouchDown(element, x, y, this);
}

void CDeviceProject::OnTouchPadDrag(const QString& element, int x, int y) {
  if (HeldForNewPanel([element, x, y](CDeviceProject& panel) { panel.OnTouchPadDrag(element, x, y); }))
    return;
  if (m_pDevice) m_pDevice->OnVideoWallTouchDrag(element, x, y, this);
}

void CDeviceProject::OnTouchPadUp(const QString& element, int x, int y) {
  if (HeldForNewPanel([element, x, y](CDeviceProject& panel) { panel.OnTouchPadUp(element, x, y); }))
    return;
  // The point reaches the device as received, with no conversion here, together with the panel it
  // came from.
  if (m_pDevice) m_pDevice->OnVideoWallTouchUp(element, x, y, this);
}
