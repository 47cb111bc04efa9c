/*
 * A screen owns its top-level pages and passes loading, saving, tree building, navigation and
 * element lookups on to them in m_Pages order. The shown page is a plain pointer into that list,
 * so it is cleared before the pages are dropped. Loading starts with LoadOwnJson, which resets the
 * screen; pages are added after it, by LoadJson or through AddLoadedPage.
 */
#include "pagemodel/screen.h"

#include "core/texthelpers.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "pagemodel/pagejson.h"

namespace {
constexpr ScreenOrientation kOrientations[3] = {
    {"portrait", {0, 0, 320, 480}},
    {"landscape", {0, 0, 480, 320}},
    {"unknown", {0, 0, 320, 480}},
};
constexpr int kPortraitTreeImage = 30;
constexpr int kLandscapeTreeImage = 31;
}  // namespace

const ScreenOrientation& ScreenOrientationOf(int orientation) {
  // Any value but 0 and 1, negative ones included, takes the last entry: -1 gives "unknown" with
  // 320 x 480.
  return kOrientations[orientation == 0 || orientation == 1 ? orientation : 2];
}

CScreen::CScreen(IPanelProject* project, int orientation)
    : m_strName(QString::fromUtf8(ScreenOrientationOf(orientation).name)),
      m_nOrientation(orientation),
      m_rcScreen(ScreenOrientationOf(orientation).rect),
      m_pProject(project) {}

// The pages move to a local that dies at the end of the body, so while they are destroyed the
// screen already shows an empty list and no shown page.
CScreen::~CScreen() {
  m_pShownPage = nullptr;
  std::vector<std::unique_ptr<CPage>> pages = std::move(m_Pages);
  m_Pages.clear();
}

CPage* CScreen::GetPage(int i) const {
  return i >= 0 && i < PageCount() ? m_Pages[static_cast<size_t>(i)].get() : nullptr;
}

// Returns the screen to its constructed name and rectangle while keeping its orientation and
// project. The old pages are destroyed here, before the name and rectangle change, so pointers to
// them end with this call. The tree handle is only forgotten; no tree is touched.
void CScreen::Reset() {
  m_nFixType = 0;
  m_pShownPage = nullptr;
  std::vector<std::unique_ptr<CPage>> pages = std::move(m_Pages);
  m_Pages.clear();
  pages.clear();
  m_strName = QString::fromUtf8(ScreenOrientationOf(m_nOrientation).name);
  m_rcScreen = ScreenOrientationOf(m_nOrientation).rect;
  m_hItem = nullptr;
  m_nExpand = 1;
}

bool CScreen::LoadJson(const Json::Value& source, int /*index*/, bool loadFlag) {
  if (!LoadOwnJson(source))
    return false;
  const Json::Value* pages = pagejson::ArrayMember(source, "mainPages");
  // A screen without a "mainPages" array is valid and simply has no pages.
  if (!pages)
    return true;
  for (const Json::Value& entry : *pages) {
    auto page = std::make_unique<CPage>(this, m_pProject, nullptr);
    page->LoadJson(entry, 0, loadFlag);
    // Every array entry becomes one page in file order, and it joins the list only after its own
    // load has run.
    m_Pages.push_back(std::move(page));
  }
  return true;
}

// Takes ownership and appends. Call it after LoadOwnJson, whose reset would drop pages added
// earlier.
void CScreen::AddLoadedPage(std::unique_ptr<CPage> page) { m_Pages.push_back(std::move(page)); }

bool CScreen::LoadOwnJson(const Json::Value& source) {
  QString name;
  // The name is the one required member. It is read before the reset, so a source without it
  // leaves the screen and its pages as they were.
  if (!pagejson::ReadEscaped(source, "name", name))
    return false;
  Reset();
  m_strName = name;
  // Each size falls back on its own: a source with width 800 and no height gives 0,0,800,480.
  int width = 320, height = 480;
  pagejson::ReadInt(source, "width", width);
  pagejson::ReadInt(source, "height", height);
  m_rcScreen = PanelRect{0, 0, width, height};
  // When the member is missing, the 1 set by Reset stays.
  pagejson::ReadFlag(source, "expand", m_nExpand);
  pagejson::ReadInt(source, "fixtype", m_nFixType);
  // 3 is the only non-zero value kept; a 1 or 2 from the source becomes 0.
  if (m_nFixType != 3)
    m_nFixType = 0;
  return true;
}

void CScreen::SaveJson(Json::Value& target, int /*index*/) {
  // Member access needs an object, and a null value turns into one on first use; any other kind is
  // left untouched.
  if (!target.isNull() && !target.isObject())
    return;
  target["fixtype"] = m_nFixType;
  target["name"] = pagejson::Escaped(m_strName);
  target["type"] = "normal";
  target["width"] = m_rcScreen.Width();
  target["height"] = m_rcScreen.Height();
  target["expand"] = m_nExpand ? 1 : 0;
  // Assigning a fresh array drops entries the target already had and writes an empty list for a
  // screen without pages. Each page then gets the array together with its own position.
  Json::Value& pages = target["mainPages"] = Json::Value(Json::arrayValue);
  for (size_t i = 0; i < m_Pages.size(); ++i)
    m_Pages[i]->SaveJson(pages, static_cast<int>(i), false);
}

void CScreen::Serialize(QString& name, bool storing) {
  if (storing)
    name = m_strName;
  else
    m_strName = name;
}

TreeItemHandle CScreen::InsertIntoTree(ITreeSink& tree, TreeItemHandle parent) {
  // Only orientation 0 gets the portrait image; the unknown orientation shares the landscape one.
  const int image = m_nOrientation == 0 ? kPortraitTreeImage : kLandscapeTreeImage;
  TreeItemHandle item = tree.InsertItem(m_strName, image, image, parent);
  if (item)
    tree.SetItemState(item, 0x2000u, 0xF000u);
  m_hItem = item;
  for (const auto& page : m_Pages)
    page->InsertIntoTree(tree, item);  // without a screen node the pages go to the root
  // Expansion comes after the pages are inserted, so the node already has its children when the
  // stored state is applied.
  if (item)
    tree.Expand(item, m_nExpand == 1);
  return item;
}

void CScreen::ExpandAll() {
  // The flag is what InsertIntoTree applies and SaveJson writes; no tree is called from here.
  m_nExpand = 1;
  for (const auto& page : m_Pages)
    page->ExpandAll();
}

void CScreen::CollapseAll() {
  m_nExpand = 0;
  for (const auto& page : m_Pages)
    page->CollapseAll();
}

// --- navigation

void CScreen::ShowPage(const QString& page, const QString& subPage, const QString& third) {
  // An empty page name means the first page, and the two deeper names are then ignored. A name
  // that matches no top-level page changes nothing, so the current page stays shown.
  if (m_Pages.empty())
    return;
  CPage* target = nullptr;
  if (page.isEmpty()) {
    target = m_Pages.front().get();
  } else {
    for (const auto& p : m_Pages) {
      if (IsSameString(p->GetName(), page)) {
        target = p.get();
        break;
      }
    }
    if (!target)
      return;
  }
  // The old page is hidden only on a real change; asking for the page already shown just moves to
  // another sub-page path within it.
  if (target != m_pShownPage) {
    if (m_pShownPage)
      m_pShownPage->HideTree();
    m_pShownPage = target;
  }
  if (page.isEmpty())
    target->ShowSubPagePath(QString(), QString());
  else
    target->ShowSubPagePath(subPage, third);
}

// Clearing the pointer as well makes the next ShowPage treat its target as new, with nothing to
// hide first.
void CScreen::ClearNavigation() {
  if (m_pShownPage)
    m_pShownPage->HideTree();
  m_pShownPage = nullptr;
}

// --- lookups

bool CScreen::SetElementProperty(int flag, const QString& page, const QString& subPage, const QString& third,
                                 const QString& element, const QString& property, const QString& value) {
  // There is no stop at the first match: every top-level page of that name receives the value. The
  // result is true even when no page matched.
  for (const auto& p : m_Pages)
    if (IsSameString(p->GetName(), page))
      p->SetElementProperty(flag, subPage, third, element, property, value, 0);
  return true;
}

// Searches only pages of the given name, and goes on to the next one of the same name when the
// first does not have the element.
CElement* CScreen::ElementToSet(const QString& page, const QString& subPage, const QString& third,
                                const QString& element) {
  for (const auto& p : m_Pages)
    if (IsSameString(p->GetName(), page))
      if (CElement* found = p->ElementToSet(subPage, third, element, 0))
        return found;
  return nullptr;
}

CElement* CScreen::FindElement(const QString& element, const QString& page, const QString& subPage,
                               const QString& third) {
  // No name test here: each page gets the full path to match itself, and the first page with an
  // answer wins.
  for (const auto& p : m_Pages)
    if (CElement* found = p->FindElement(element, page, subPage, third))
      return found;
  return nullptr;
}

void CScreen::RenameElement(const QString& newName, const QString& oldName, const QString& page,
                            const QString& subPage, const QString& third) {
  for (const auto& p : m_Pages)
    p->RenameElement(newName, oldName, page, subPage, third);
}

CPage* CScreen::FindTopPage(const char* name) const {
  const QString n = QString::fromUtf8(name);
  for (const auto& p : m_Pages)
    if (IsSameString(p->GetName(), n))
      return p.get();
  return nullptr;
}

CPage* CScreen::FindMainPage() const {
  // Falls back to the first page when none has the name, so null means the screen has no pages.
  // FindRemotePage has no such fallback and returns null for a missing page.
  if (CPage* main = FindTopPage("Main_Page"))
    return main;
  return m_Pages.empty() ? nullptr : m_Pages.front().get();
}

CPage* CScreen::FindRemotePage() const { return FindTopPage("Remote_Page"); }

void CScreen::RestoreBodyStates() {
  for (const auto& p : m_Pages)
    p->RestoreBodyStates();
}
