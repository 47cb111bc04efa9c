/*
 * Loads, saves, shows and searches one page of a page tree, with the elements and sub-pages it
 * owns. A load empties the page before it reads the page's own keys, so children may be added only
 * after that step. Showing a path activates a page, then its chosen sub-page, and so on down,
 * while m_pShownSubPage records the choice so that the same chain can be hidden later. Lookups by
 * path recurse in the same way and use up one name per level. The plain pointers to the last added
 * element and the shown sub-page refer to objects owned elsewhere and are cleared when these
 * leave.
 */
#include "pagemodel/page.h"

#include "core/texthelpers.h"
#include "pagemodel/element.h"
#include "pagemodel/pagejson.h"
#include "pagemodel/pagetables.h"
#include "pagemodel/screen.h"

#include <algorithm>

// The new page is in no list yet, even when a parent is given: the caller has to add it. Without a
// screen it measures 320 by 480 until a load or SetContext sets another rectangle.
CPage::CPage(CScreen* screen, IPanelProject* project, CPage* parent)
    : m_nIcon(kDefaultPageIcon),
      m_rcPage(screen ? screen->GetRect() : PanelRect{0, 0, 320, 480}),
      m_strCategory(QString::fromUtf8(kPageCategories[0])),
      m_pParent(parent),
      m_pProject(project),
      m_pScreen(screen) {}

CPage::~CPage() { Reset(); }

// Type, animation type, rectangle, category, module fields, activation and the links to screen,
// project and parent keep their values. A load that starts here therefore falls back on them for
// keys it doesn't find.
void CPage::Reset() {
  m_nFixType = 0;
  m_strName = QStringLiteral("New Page");
  // Taken out of the list before deletion, so no walk from a dying element finds it.
  std::vector<std::unique_ptr<CElement>> elements = std::move(m_Elements);
  m_Elements.clear();
  m_pLastAdded = nullptr;
  elements.clear();
  m_pInserted.reset();
  // It points into m_SubPages, so it is cleared before those pages are destroyed.
  m_pShownSubPage = nullptr;
  std::vector<std::unique_ptr<CPage>> pages = std::move(m_SubPages);
  m_SubPages.clear();
  pages.clear();
  m_hPageItem = nullptr;
  m_hElementsItem = nullptr;
  m_nExpand = 1;
  m_nHbExpand = 0;
  m_nIcon = 0;
  m_strPathEventNames[0].clear();
  m_strPathEventNames[1].clear();
  m_bPathEventPending = false;
  m_nRemote = 0;
}

CElement* CPage::GetElement(int i) const {
  return i >= 0 && i < ElementCount() ? m_Elements[static_cast<size_t>(i)].get() : nullptr;
}

CPage* CPage::GetSubPage(int i) const {
  return i >= 0 && i < SubPageCount() ? m_SubPages[static_cast<size_t>(i)].get() : nullptr;
}

// --- JSON

bool CPage::LoadJson(const Json::Value& source, int /*index*/, bool loadFlag) {
  // This has to come first because it resets the page; elements or sub-pages added earlier would
  // be deleted by it.
  if (!LoadOwnJson(source))
    return false;
  // An entry that cannot be read still adds a default element or page.
  if (const Json::Value* elements = pagejson::ArrayMember(source, "elements")) {
    for (const Json::Value& entry : *elements) {
      auto element = std::make_unique<CElement>(this, m_pProject, nullptr);
      element->LoadJson(entry, 0, loadFlag);
      m_Elements.push_back(std::move(element));
    }
  }
  if (const Json::Value* pages = pagejson::ArrayMember(source, "pages")) {
    for (const Json::Value& entry : *pages) {
      // With `this` as its parent, a sub-page loaded without a screen takes its default rectangle
      // from this page, whose own keys have been read by now.
      auto page = std::make_unique<CPage>(m_pScreen, m_pProject, this);
      page->LoadJson(entry, 0, loadFlag);
      m_SubPages.push_back(std::move(page));
    }
  }
  return true;
}

// Appends without binding or activating, unlike InsertElement, so the element must already have
// been made for this page.
void CPage::AddLoadedElement(std::unique_ptr<CElement> element) { m_Elements.push_back(std::move(element)); }

void CPage::AddLoadedSubPage(std::unique_ptr<CPage> page) { m_SubPages.push_back(std::move(page)); }

bool CPage::LoadOwnJson(const Json::Value& source) {
  QString name;
  // The name is read into a local first: when it is missing, the page is left before Reset and
  // keeps its contents.
  if (!pagejson::ReadEscaped(source, "name", name))
    return false;
  Reset();
  m_strName = name;

  // A readable "dmod" is what makes a module page. SaveJson writes that key for module pages only,
  // so the flag needs no key of its own.
  m_nModule = 0;
  if (pagejson::ReadEscaped(source, "dmod", m_strModuleName))
    m_nModule = 1;
  pagejson::ReadPlain(source, "category", m_strCategory);
  pagejson::ReadInt(source, "remote", m_nRemote);
  pagejson::ReadInt(source, "icon", m_nIcon);

  // Keys missing from the source take their value from the screen's rectangle, else the parent's,
  // else zero.
  PanelRect from{};
  if (m_pScreen)
    from = m_pScreen->GetRect();
  else if (m_pParent)
    from = m_pParent->m_rcPage;
  int x = from.left, y = from.top, width = from.Width(), height = from.Height();
  pagejson::ReadInt(source, "x", x);
  pagejson::ReadInt(source, "y", y);
  pagejson::ReadInt(source, "width", width);
  pagejson::ReadInt(source, "height", height);

  // Of the fix types only 3 survives a load; any other number becomes 0.
  pagejson::ReadInt(source, "fixtype", m_nFixType);
  if (m_nFixType != 3)
    m_nFixType = 0;
  // The edges are stored, not the size: x 10 and width 300 give a right edge of 310.
  m_rcPage = PanelRect{x, y, WrapAdd(x, width), WrapAdd(y, height)};

  pagejson::ReadFlag(source, "expand", m_nExpand);
  pagejson::ReadFlag(source, "hbexpand", m_nHbExpand);

  QString text;
  if (pagejson::ReadPlain(source, "type", text)) {
    // A text that isn't in the table leaves the type as it was. Reset doesn't touch the type, so
    // on a new page that is 0.
    const int i = FindTableEntry(kPageTypes, kPageTypeCount, text);
    if (i >= 0)
      m_nType = i;
  }
  if (pagejson::ReadPlain(source, "anmType", text)) {
    const int i = FindTableEntry(kPageAnimationTypes, kPageAnimationTypeCount, text);
    if (i >= 0)
      m_nAnimationType = i;
  }
  return true;
}

// Activation is not written, so a page read back from this starts inactive if it is new.
void CPage::SaveJson(Json::Value& target, int index, bool ownKeysOnly) {
  Json::Value* out = pagejson::WriteTarget(target, index);
  if (!out)
    return;
  Json::Value& v = *out;
  v["fixtype"] = m_nFixType;
  v["name"] = pagejson::Escaped(m_strName);
  v["type"] = TableEntry(kPageTypes, kPageTypeCount, m_nType);
  v["icon"] = m_nIcon;
  v["anmType"] = TableEntry(kPageAnimationTypes, kPageAnimationTypeCount, m_nAnimationType);
  v["x"] = m_rcPage.left;
  v["y"] = m_rcPage.top;
  v["width"] = m_rcPage.Width();
  v["height"] = m_rcPage.Height();
  v["expand"] = m_nExpand ? 1 : 0;
  v["hbexpand"] = m_nHbExpand;
  // Remote and category go out with module pages only. Any other page read back into a new one has
  // remote 0 and the constructor's category.
  if (m_nModule) {
    v["dmod"] = pagejson::Escaped(m_strModuleName);
    v["remote"] = m_nRemote;
    v["category"] = pagejson::Plain(m_strCategory);
  }
  if (ownKeysOnly)
    return;
  // Written in place: copying each level's finished array would make deep trees quadratic.
  Json::Value& elements = v["elements"] = Json::Value(Json::arrayValue);
  for (size_t i = 0; i < m_Elements.size(); ++i)
    m_Elements[i]->SaveJson(elements, static_cast<int>(i), false);
  Json::Value& pages = v["pages"] = Json::Value(Json::arrayValue);
  for (size_t n = 0; n < m_SubPages.size(); ++n)
    m_SubPages[n]->SaveJson(pages, static_cast<int>(n), false);
}

void CPage::Serialize(QString& name, bool storing) {
  if (storing)
    name = m_strName;
  else
    m_strName = name;
}

// --- tree nodes

TreeItemHandle CPage::InsertIntoTree(ITreeSink& tree, TreeItemHandle parent) {
  TreeItemHandle item = tree.InsertItem(m_strName, m_nIcon, m_nIcon, parent);
  // Stored even when the insertion failed, so that no handle from an earlier tree stays behind.
  m_hPageItem = item;
  if (!item)
    return nullptr;
  for (const auto& page : m_SubPages)
    page->InsertIntoTree(tree, item);
  tree.Expand(item, m_nExpand == 1);
  tree.SetItemPage(item, this);
  if (m_nFixType != 0)
    tree.SetItemState(item, 0x2000u, 0xF000u);
  return item;
}

TreeItemHandle CPage::InsertElementsIntoTree(ITreeSink& tree, TreeItemHandle parent) {
  TreeItemHandle item = tree.InsertItem(m_strName, 0, 0, parent);
  m_hElementsItem = item;
  if (!item)
    return nullptr;
  for (const auto& element : m_Elements)
    element->InsertIntoTree(tree, item, -1);
  tree.Expand(item, true);
  return item;
}

void CPage::ExpandElements() {
  for (const auto& element : m_Elements)
    element->Expand();
}

void CPage::CollapseElements() {
  for (const auto& element : m_Elements)
    element->Collapse();
}

// Changes the stored flags only. InsertIntoTree applies them when it next builds the items, and it
// expands an item only for the value 1.
void CPage::ExpandAll() {
  m_nExpand = 1;
  for (const auto& page : m_SubPages)
    page->ExpandAll();
}

void CPage::CollapseAll() {
  m_nExpand = 0;
  for (const auto& page : m_SubPages)
    page->CollapseAll();
}

void CPage::SetFixType(int fixType, bool deep) {
  m_nFixType = fixType;
  if (!deep)
    return;
  for (const auto& element : m_Elements)
    element->SetFixType(fixType, true);
  for (const auto& page : m_SubPages)
    page->SetFixType(fixType, true);
}

// --- activation and navigation

void CPage::Activate(ActivationContext value) {
  // A page that is already active ignores a new value; it takes one only after Deactivate.
  if (m_nActive)
    return;
  for (const auto& element : m_Elements)
    element->Activate(value);
  m_nActive = 1;
  m_nActivationValue = value;
}

// Has no check for an inactive page, so the elements are told each time. Sub-pages are left alone;
// HideWithSubPages and HideTree deal with those.
void CPage::Deactivate() {
  for (const auto& element : m_Elements)
    element->Deactivate();
  m_nActive = 0;
  m_nActivationValue = 0;
}

// With "A" and "B" this page is activated and opens A, A opens B, and B opens its first sub-page,
// and so on until a page has none.
void CPage::ShowSubPagePath(const QString& name, const QString& rest) {
  Activate(1);
  if (m_SubPages.empty())
    return;
  CPage* target = nullptr;
  if (name.isEmpty()) {
    target = m_SubPages.front().get();
  } else {
    for (const auto& page : m_SubPages) {
      if (IsSameString(page->m_strName, name)) {
        target = page.get();
        break;
      }
    }
    // An unknown name leaves the sub-page shown so far in place, although this page has been
    // activated.
    if (!target)
      return;
  }
  // The old chain is hidden before the new one opens. When the target is shown already, nothing is
  // hidden and its active elements carry on undisturbed.
  if (target != m_pShownSubPage) {
    if (m_pShownSubPage)
      m_pShownSubPage->HideTree();
    m_pShownSubPage = target;
  }
  if (name.isEmpty())
    target->ShowSubPagePath(QString(), QString());
  else
    target->ShowSubPagePath(rest, QString());
}

// Reaches one level down only.
void CPage::HideWithSubPages() {
  for (const auto& page : m_SubPages)
    page->Deactivate();
  Deactivate();
}

void CPage::HideTree() {
  HideWithSubPages();
  // HideWithSubPages stopped at the direct sub-pages, so the deeper levels are reached along the
  // chain of shown pages, each of which forgets its choice on the way.
  if (m_pShownSubPage)
    m_pShownSubPage->HideTree();
  m_pShownSubPage = nullptr;
}

// --- elements

std::unique_ptr<CElement> CPage::TakeLastElement() {
  if (m_Elements.empty())
    return nullptr;
  std::unique_ptr<CElement> last = std::move(m_Elements.back());
  m_Elements.pop_back();
  if (m_pLastAdded == last.get())
    m_pLastAdded = nullptr;
  return last;
}

bool CPage::InsertElement(std::unique_ptr<CElement>& element, int index) {
  if (!element || index > ElementCount())
    return false;
  if (index < 0)
    index = ElementCount();
  // The caller's pointer is empty after the insertion, so the element is reached through this one.
  CElement* e = element.get();
  m_Elements.insert(m_Elements.begin() + index, std::move(element));
  e->SetContext(this, m_pProject, nullptr, true);
  e->SetOrigin(0, 0);
  // An element may arrive with the activation of another page. It is switched off first and then
  // takes this page's state and value.
  e->Deactivate();
  if (m_nActive)
    e->Activate(m_nActivationValue);
  return true;
}

// Inserting and taking elements don't renumber the list, so the places are out of date until this
// runs.
void CPage::NumberElements() {
  for (size_t i = 0; i < m_Elements.size(); ++i)
    m_Elements[i]->SetPlace(static_cast<int>(i), -2);
}

int CPage::TakeElement(CElement* element, std::unique_ptr<CElement>& taken) {
  const auto it = std::find_if(m_Elements.begin(), m_Elements.end(),
                               [&](const std::unique_ptr<CElement>& e) { return e.get() == element; });
  if (!element || it == m_Elements.end())
    return -1;
  const int index = static_cast<int>(it - m_Elements.begin());
  // The selection moves while the element is still in the list: taking index 3 selects index 2,
  // and taking index 0 selects nothing.
  if (element->IsActive()) {
    element->Deselect();
    if (index > 0) {
      CElement* before = m_Elements[static_cast<size_t>(index) - 1].get();
      before->Select();
      before->NotifyChanged();
    }
  }
  if (m_pLastAdded == element)
    m_pLastAdded = nullptr;
  taken = std::move(m_Elements[static_cast<size_t>(index)]);
  m_Elements.erase(m_Elements.begin() + index);
  return index;
}

void CPage::AdoptInsertedElement(std::unique_ptr<CElement> element) {
  // Read before the move empties the parameter, and set before the former inserted element is
  // destroyed, so it doesn't point at a deleted one.
  m_pLastAdded = element.get();
  m_pInserted = std::move(element);
}

// Covers this page's elements, not its sub-pages, and answers 1 for an empty page.
unsigned CPage::GetMaxDepth() const {
  unsigned depth = 1;
  for (const auto& element : m_Elements)
    depth = std::max(depth, element->GetDepth());
  return depth;
}

// With "A" and "B" the search goes to sub-page A, then to B, which answers itself because no name
// is left. The first page named A decides: if it has no B, a later A isn't tried.
CPage* CPage::PageToSet(const QString& first, const QString& second) {
  if (first.isEmpty())
    return this;
  for (const auto& page : m_SubPages)
    if (IsSameString(page->m_strName, first))
      return page->PageToSet(second, QString());
  return nullptr;
}

bool CPage::SetElementProperty(int flag, const QString& first, const QString& second, const QString& element,
                               const QString& property, const QString& value, int extra) {
  CPage* page = PageToSet(first, second);
  if (!page)
    return false;
  // Each element is tried by its own name and then by its parts before the next one, so a part of
  // an earlier element wins over a later element of that name.
  for (const auto& e : page->m_Elements) {
    if (IsSameString(e->GetName(), element)) {
      e->SetProperty(property, value, flag);
      return true;
    }
    if (e->SetSubElementProperty(flag, element, property, value, extra))
      return true;
  }
  return false;
}

CElement* CPage::ElementToSet(const QString& first, const QString& second, const QString& element, int extra) {
  CPage* page = PageToSet(first, second);
  if (!page)
    return nullptr;
  // Keep this walk in step with SetElementProperty: it has to answer the element that a write with
  // the same names would reach.
  for (const auto& e : page->m_Elements) {
    if (IsSameString(e->GetName(), element))
      return e.get();
    if (CElement* part = e->SubElementToSet(element, extra))
      return part;
  }
  return nullptr;
}

// Unlike PageToSet, the path begins with this page's own name. For "Main", "Sub" the page Main
// asks its elements first, then calls its sub-pages with "Sub" as their own name.
CElement* CPage::FindElement(const QString& element, const QString& page, const QString& second,
                             const QString& third) {
  if (!IsSameString(m_strName, page))
    return nullptr;
  for (const auto& e : m_Elements)
    if (CElement* found = e->FindElement(element, page, second, third))
      return found;
  for (const auto& sub : m_SubPages)
    if (CElement* found = sub->FindElement(element, second, third, QString()))
      return found;
  return nullptr;
}

void CPage::RenameElement(const QString& newName, const QString& oldName, const QString& page,
                          const QString& second, const QString& third) {
  if (!IsSameString(m_strName, page))
    return;
  // The walk doesn't stop at a first match, so each element on the path gets the call, in all
  // sub-pages that share the name.
  for (const auto& e : m_Elements)
    e->RenameElement(newName, oldName, page, second, third);
  for (const auto& sub : m_SubPages)
    sub->RenameElement(newName, oldName, second, third, QString());
}

void CPage::RestoreBodyStates() {
  for (const auto& e : m_Elements)
    e->RestoreBodyState();
  for (const auto& sub : m_SubPages)
    sub->RestoreBodyStates();
}

CSDevice* CPage::GetControllingDevice() const {
  return m_pProject ? m_pProject->GetControllingDevice() : nullptr;
}
