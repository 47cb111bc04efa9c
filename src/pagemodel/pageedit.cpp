// Editing a page tree and walking it: binding pages to a screen and project, making render
// objects again, finding pages by position and name, inserting, placing, taking out and
// copying pages, and the maintenance walks (renames, module names, name lists, fittings).
#include "core/texthelpers.h"
#include "pagemodel/element.h"
#include "pagemodel/namelistsink.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"

namespace {

// The fixed resolutions: page size and the edge offsets every element moves by.
constexpr CPage::PageFitting k375x667{375, 667, 27, 27, 27, 27};
constexpr CPage::PageFitting k414x736{414, 736, 47, 47, 47, 47};
// Left and right offsets are equal in each of these fittings, and so are top and bottom, which
// makes the change a shift and not a stretch.
constexpr CPage::PageFitting k540x960{540, 960, 63, 93, 63, 93};
constexpr CPage::PageFitting k1280x800{1280, 800, 128, 9, 128, 9};
constexpr CPage::PageFitting k480x854{480, 854, 33, 40, 33, 40};
constexpr CPage::PageFitting k1366x1024{1366, 1024, 171, 128, 171, 128};

}  // namespace

// --- binding and render objects

void CPage::SetContext(CScreen* screen, IPanelProject* project, CPage* parent) {
  // Has to happen before the new links are stored, while the page and its elements are still bound
  // to the old project.
  if (!project)
    ReleaseRenderObjects();
  m_pScreen = screen;
  m_pProject = project;
  m_pParent = parent;
  // Set before the walk below, so one rectangle passes down through the whole subtree. A top-level
  // page keeps its own.
  if (parent)
    m_rcPage = parent->m_rcPage;
  for (const auto& page : m_SubPages)
    page->SetContext(screen, project, this);
  for (const auto& element : m_Elements)
    element->SetContext(this, project, nullptr, false);
}

// Clears the links of this page alone; its sub-pages and elements keep theirs. The render objects
// go first, while the project is still set.
void CPage::Detach() {
  ReleaseRenderObjects();
  m_pProject = nullptr;
  m_pScreen = nullptr;
  m_pParent = nullptr;
}

void CPage::RebindModulePages(IPanelProject* project, CScreen* screen, CPage* parent) {
  // A page called without a parent is only walked through, even when it is a module page itself.
  // Once a module page is found, the calls below cover its subtree, so the walk ends there.
  if (parent && m_nModule) {
    // SetContext releases render objects only for a null project, so the old ones must be released
    // here before new ones are made.
    ReleaseRenderObjects();
    SetContext(screen, project, parent);
    CreateRenderObjects();
    return;
  }
  for (const auto& page : m_SubPages)
    page->RebindModulePages(project, screen, this);
}

void CPage::ReleaseRenderObjects() {
  for (const auto& page : m_SubPages)
    page->ReleaseRenderObjects();
  for (const auto& element : m_Elements)
    element->ReleaseRenderObjects();
}

void CPage::CreateRenderObjects() {
  for (const auto& page : m_SubPages)
    page->CreateRenderObjects();
  for (const auto& element : m_Elements) {
    element->CreateRenderObjects();
    element->ResetDisplay();
  }
  // Without a project the move stays queued and is announced by a later call, once the page is
  // bound.
  if (!m_bPathEventPending || !m_pProject)
    return;
  QString current[3];
  GetPath(current);
  // The recorded path ends with the page's own name, in the first slot still free.
  QString recorded[3] = {m_strPathEventNames[0], m_strPathEventNames[1], QString()};
  if (recorded[0].isEmpty())
    recorded[0] = m_strName;
  else if (recorded[1].isEmpty())
    recorded[1] = m_strName;
  else
    recorded[2] = m_strName;
  // The new path goes first, the old one second. A page P moved from under A to the top level
  // announces P and two empty names, then A, P and an empty name.
  m_pProject->BroadcastEvent(current[0], current[1], current[2], recorded[0], recorded[1], recorded[2]);
  // Cleared so that making the render objects again doesn't announce the same move twice.
  m_strPathEventNames[0].clear();
  m_strPathEventNames[1].clear();
  m_bPathEventPending = false;
}

// Call it while the page still has its old parent: TakeSubPage clears that pointer, and the old
// path could no longer be read.
void CPage::QueuePathEvent() {
  m_strPathEventNames[0].clear();
  m_strPathEventNames[1].clear();
  if (m_pParent) {
    m_strPathEventNames[0] = m_pParent->m_strName;
    // For a page under B under A, the first slot holds B for a moment, then B moves to the second
    // slot and A takes the first.
    if (CPage* grandparent = m_pParent->m_pParent) {
      m_strPathEventNames[1] = m_pParent->m_strName;
      m_strPathEventNames[0] = grandparent->m_strName;
    }
  }
  m_bPathEventPending = true;
}

// Ancestors above the grandparent are left out: page C under B under A under X gives A, B, C.
void CPage::GetPath(QString path[3]) const {
  path[0] = m_strName;
  path[1].clear();
  path[2].clear();
  if (!m_pParent)
    return;
  path[0] = m_pParent->m_strName;
  path[1] = m_strName;
  if (CPage* grandparent = m_pParent->m_pParent) {
    path[0] = grandparent->m_strName;
    path[1] = m_pParent->m_strName;
    path[2] = m_strName;
  }
}

// --- navigation inside the tree

CPage* CPage::GetNextSibling() const {
  // A top-level page has its siblings in the screen's list. A copy that shares a parent but is in
  // no list finds no sibling and gets null.
  const std::vector<std::unique_ptr<CPage>>* list = nullptr;
  if (m_pParent)
    list = &m_pParent->m_SubPages;
  else if (m_pScreen)
    list = &m_pScreen->Pages();
  if (!list)
    return nullptr;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].get() == this)
      return i + 1 < list->size() ? (*list)[i + 1].get() : nullptr;
  return nullptr;
}

// Stops counting at 2, the last of the three levels that a path from GetPath can name.
int CPage::GetLevel() const {
  if (!m_pParent)
    return 0;
  return m_pParent->m_pParent ? 2 : 1;
}

int CPage::IndexOfSubPage(const CPage* page) const {
  for (size_t i = 0; i < m_SubPages.size(); ++i)
    if (m_SubPages[i].get() == page)
      return static_cast<int>(i);
  return -1;
}

// Not const, because the answer is also stored. It is -1 for a page with neither parent nor
// screen, and for a copy that its parent's list doesn't hold.
int CPage::GetIndexInParent() {
  if (m_pParent)
    m_nFormerIndex = m_pParent->IndexOfSubPage(this);
  else if (m_pScreen)
    m_nFormerIndex = m_pScreen->IndexOfPage(this);
  else
    m_nFormerIndex = -1;
  return m_nFormerIndex;
}

// With "A" and "B" only the first sub-page named A is searched for B, so the answer is null if
// that one lacks it. Only direct sub-pages are compared at each step.
CPage* CPage::FindSubPage(const QString& name, const QString& second) const {
  for (const auto& page : m_SubPages) {
    if (!IsSameString(page->m_strName, name))
      continue;
    // Later sub-pages of the same name are not tried.
    return second.isEmpty() ? page.get() : page->FindSubPage(second, QString());
  }
  return nullptr;
}

CElement* CPage::FindElementByName(const QString& name) const {
  for (const auto& element : m_Elements)
    if (IsSameString(element->GetName(), name))
      return element.get();
  return nullptr;
}

bool CPage::ContainsPageName(const QString& name) const {
  if (IsSameString(m_strName, name))
    return true;
  for (const auto& page : m_SubPages)
    if (page->ContainsPageName(name))
      return true;
  return false;
}

// Compares addresses and never reads through `page`, so null simply gives false.
bool CPage::Holds(const CPage* page) const {
  // Downwards: a page held by a caller keeps parent pointers into a tree it left.
  if (page == this)
    return true;
  for (const auto& sub : m_SubPages)
    if (sub->Holds(page))
      return true;
  return false;
}

// --- editing

bool CPage::InsertSubPage(std::unique_ptr<CPage>& page, int index) {
  if (!page || index > SubPageCount())
    return false;
  if (index < 0)
    index = SubPageCount();
  // Two owners would delete the page twice, so the caller's pointer lets go. The page stays at its
  // old position whatever `index` says.
  if (IndexOfSubPage(page.get()) >= 0) {
    (void)page.release();  // the list holds it already
    return true;
  }
  // A page under itself would own itself.
  if (page->Holds(this))
    return false;
  // The name is settled while the page is still outside the list. On a screen the inserted page
  // may therefore end up with another name than the caller gave it.
  if (m_pScreen)
    page->m_strName = m_pScreen->MakeUniqueCopyName(page->m_strName);
  CPage* p = page.get();
  m_SubPages.insert(m_SubPages.begin() + index, std::move(page));
  p->SetContext(m_pScreen, m_pProject, this);
  // SetContext has just passed this page's rectangle down the inserted subtree. With a screen, the
  // inserted page itself takes the screen's rectangle instead; its sub-pages keep the one passed
  // down.
  p->m_rcPage = m_pScreen ? m_pScreen->GetRect() : m_rcPage;
  return true;
}

bool CPage::PlacePage(std::unique_ptr<CPage>& page, int placement, int index) {
  if (!page)
    return false;
  // A successful insertion empties `page`, so the plain pointer is kept for the steps after it.
  CPage* placed = page.get();
  bool done = false;
  if (placement == 1 || placement == 2) {
    // If this page is at index 2, placement 1 inserts at 2 and pushes this page to 3, while
    // placement 2 inserts at 3. A placement other than 1, 2 or 4 answers false and the caller
    // keeps the page.
    const int after = placement == 2 ? 1 : 0;
    if (m_pParent) {
      const int at = m_pParent->IndexOfSubPage(this);
      done = at >= 0 && m_pParent->InsertSubPage(page, at + after);
    } else if (m_pScreen) {
      const int at = m_pScreen->IndexOfPage(this);
      done = at >= 0 && m_pScreen->InsertPage(page, at + after);
    }
  } else if (placement == 4) {
    done = InsertSubPage(page, index);
    // This second binding gives the placed page this page's rectangle, in place of the screen's
    // that InsertSubPage had set.
    if (done)
      placed->SetContext(m_pScreen, m_pProject, this);
  }
  // A page that was current before it was placed is made current again from its new position.
  if (done && m_pProject && placed == m_pProject->GetCurrentPage())
    m_pProject->SetCurrentPage(placed, true);
  return done;
}

// Must run while `page` is still in its list and alive. The project gets its replacement before it
// is told to forget the page.
void CPage::LeaveProject(IPanelProject* project, CPage* page, CPage* replacement) {
  if (!project)
    return;
  // A current page below the leaving one would be left outside the screens as well.
  CPage* current = project->GetCurrentPage();
  if (current && page->Holds(current))
    project->SetCurrentPage(replacement, true);
  project->ForgetPage(page);
}

int CPage::TakeSubPage(CPage* page, std::unique_ptr<CPage>& taken) {
  const int index = IndexOfSubPage(page);
  if (index < 0)
    return index;
  // The sub-page before the leaving one becomes current, or this page when the first sub-page
  // leaves: taking index 2 offers index 1, taking index 0 offers the parent.
  LeaveProject(m_pProject, page, index > 0 ? m_SubPages[static_cast<size_t>(index) - 1].get() : this);
  // Hidden while it is still owned here, and the pointer is cleared because it may only refer to a
  // page in m_SubPages.
  if (m_pShownSubPage == page) {
    page->HideTree();
    m_pShownSubPage = nullptr;
  }
  // Ownership moves out first, so erasing the slot doesn't delete the page. Its screen and project
  // links stay as they were.
  taken = std::move(m_SubPages[static_cast<size_t>(index)]);
  m_SubPages.erase(m_SubPages.begin() + index);
  // The holder may keep the page longer than this page lives: no pointer back into the tree.
  taken->m_pParent = nullptr;
  return index;
}

// The returned pointer owns the very page this runs on, so letting it go deletes that page.
std::unique_ptr<CPage> CPage::RemoveFromParent() {
  m_nFormerIndex = -1;
  std::unique_ptr<CPage> taken;
  if (m_pParent)
    m_pParent->TakeSubPage(this, taken);
  else if (m_pScreen)
    m_pScreen->TakePage(this, taken);
  return taken;
}

void CPage::RemoveDirectSubPage(const QString& name) {
  for (const auto& page : m_SubPages) {
    if (IsSameString(page->m_strName, name)) {
      std::unique_ptr<CPage> taken;
      TakeSubPage(page.get(), taken);
      // The loop can't go on after a removal: erasing invalidates its iterator and the reference
      // `page`.
      return;
    }
  }
}

// With sub-pages A (holding an X), X and X, the X inside A is deleted, then the first direct X,
// and the search ends there; the last X stays.
void CPage::RemoveSubPage(const QString& name) {
  for (size_t i = 0; i < m_SubPages.size(); ++i) {
    CPage* page = m_SubPages[i].get();
    if (IsSameString(page->m_strName, name)) {
      std::unique_ptr<CPage> taken;
      TakeSubPage(page, taken);
      return;
    }
    // Changes only lists further down, so the index into this list still holds.
    page->RemoveSubPage(name);
  }
}

// Copies fields only, no elements or sub-pages. The active flag is copied as it is, without a call
// to Activate, since the copy has nothing to activate.
std::unique_ptr<CPage> CPage::ShallowCopy() {
  auto copy = std::make_unique<CPage>(m_pScreen, m_pProject, m_pParent);
  copy->m_strName = m_strName;
  copy->m_nType = m_nType;
  copy->m_nIcon = m_nIcon;
  copy->m_nAnimationType = m_nAnimationType;
  copy->m_rcPage = m_rcPage;
  copy->m_nFixType = m_nFixType;
  copy->m_nExpand = m_nExpand;
  copy->m_nActive = m_nActive;
  copy->m_nActivationValue = m_nActivationValue;
  copy->m_nModule = m_nModule;
  copy->m_strModuleName = m_strModuleName;
  copy->m_strCategory = m_strCategory;
  copy->m_nRemote = m_nRemote;
  // The present position is stored in both pages, so the copy still knows where the original stood
  // after that one has left the list.
  if (m_pParent)
    m_nFormerIndex = m_pParent->IndexOfSubPage(this);
  else if (m_pScreen)
    m_nFormerIndex = m_pScreen->IndexOfPage(this);
  else
    m_nFormerIndex = -1;
  copy->m_nFormerIndex = m_nFormerIndex;
  return copy;
}

// The copy passes through JSON, so it follows the rules of a load: it starts inactive, and a fix
// type other than 3 becomes 0. ShallowCopy keeps both as they are.
std::unique_ptr<CPage> CPage::CloneHead() {
  Json::Value object(Json::objectValue);
  SaveJson(object, -1, true);
  auto copy = std::make_unique<CPage>(m_pScreen, m_pProject, m_pParent);
  copy->LoadJson(object, 0, true);
  return copy;
}

// As CloneHead, but with elements and sub-pages. These are made anew by the load and belong to the
// copy.
std::unique_ptr<CPage> CPage::Clone() {
  Json::Value object(Json::objectValue);
  SaveJson(object, -1, false);
  auto copy = std::make_unique<CPage>(m_pScreen, m_pProject, m_pParent);
  copy->LoadJson(object, 0, true);
  return copy;
}

bool CPage::RestoreFrom(const CPage* other) {
  if (!other)
    return false;
  // Announced before the name changes, because GetPath must still give the path under which the
  // page is known to the project.
  if (!IsSameString(other->m_strName, m_strName) && m_pProject) {
    QString path[3];
    GetPath(path);
    m_pProject->RenamePage(other->m_strName, path[0], path[1], path[2]);
  }
  m_strName = other->m_strName;
  m_nType = other->m_nType;
  m_nIcon = other->m_nIcon;
  m_nAnimationType = other->m_nAnimationType;
  m_rcPage = other->m_rcPage;
  m_nFixType = other->m_nFixType;
  m_nExpand = other->m_nExpand;
  m_nActivationValue = other->m_nActivationValue;
  m_nModule = other->m_nModule;
  m_strModuleName = other->m_strModuleName;
  m_strCategory = other->m_strCategory;
  m_nRemote = other->m_nRemote;
  // Activation comes last, after the fields are in place. Deactivate sets the value copied above
  // back to 0.
  if (other->m_nActive)
    Activate(m_nActivationValue);
  else
    Deactivate();
  return true;
}

// --- walks

void CPage::RestoreRuntimeStates() {
  for (const auto& element : m_Elements)
    element->RestoreRuntimeState();
  for (const auto& page : m_SubPages)
    page->RestoreRuntimeStates();
}

bool CPage::LoadTextures(QIODevice* packFile, ITextureCache* cache) {
  for (const auto& element : m_Elements)
    element->LoadTextures(packFile, cache);
  for (const auto& page : m_SubPages)
    page->LoadTextures(packFile, cache);
  // Results from the elements and sub-pages aren't looked at, so the answer is true in every case.
  return true;
}

void CPage::RenamePage(int level, const QString& newName, const QString& first, const QString& second,
                       const QString& third) {
  // Only the level decides, not the names of the ancestors.
  const bool named = (level == 0 && IsSameString(m_strName, first) && second.isEmpty()) ||
                     (level == 1 && IsSameString(m_strName, second) && third.isEmpty()) ||
                     (level == 2 && IsSameString(m_strName, third));
  // For the path "Main", "Sub" and an empty third name, a level 1 page named Sub is renamed. Main
  // is not, because the second name isn't empty.
  if (named)
    m_strName = newName;
  for (const auto& element : m_Elements)
    element->RenamePage(newName, first, second, third);
  // A path has three names at most, so neither the pages below level 2 nor their elements are
  // visited.
  if (level >= 2)
    return;
  for (const auto& page : m_SubPages)
    page->RenamePage(level + 1, newName, first, second, third);
}

void CPage::SetModuleName(const QString& newName, const QString& oldName) {
  // Only pages that bear the old name change, but the walk goes on below the others too. The
  // module flag is left alone.
  if (IsSameString(m_strModuleName, oldName))
    m_strModuleName = newName;
  for (const auto& element : m_Elements)
    element->SetModuleName(newName, oldName);
  for (const auto& page : m_SubPages)
    page->SetModuleName(newName, oldName);
}

void CPage::AssignModuleName(const QString& newName, const QString& oldName) {
  // This page takes the new name whatever it had before. Below it the old name has to match, as in
  // SetModuleName.
  m_strModuleName = newName;
  for (const auto& element : m_Elements)
    element->SetModuleName(newName, oldName);
  for (const auto& page : m_SubPages)
    page->SetModuleName(newName, oldName);
}

void CPage::BroadcastEvent6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                            const QString& t5, const QString& t6) {
  for (const auto& element : m_Elements)
    element->BroadcastEvent6(t1, t2, t3, t4, t5, t6);
  for (const auto& page : m_SubPages)
    page->BroadcastEvent6(t1, t2, t3, t4, t5, t6);
}

void CPage::BroadcastEvent2(const QString& t1, const QString& t2) {
  for (const auto& element : m_Elements)
    element->BroadcastEvent2(t1, t2);
  for (const auto& page : m_SubPages)
    page->BroadcastEvent2(t1, t2);
}

bool CPage::EnumElementNames(INameListSink& list, const QString& path, const QString& rest, uint16_t flags) {
  // An empty path means the walk has arrived. With "A" and "_#Variable", sub-page A is entered
  // first and then each of its sub-pages lists its elements.
  if (path.isEmpty()) {
    for (const auto& element : m_Elements) {
      if (flags & 0x2)
        list.AddString(element->GetName());
      QStringList parts;
      element->CollectNames(parts, flags);
      for (const QString& name : parts)
        list.AddString(name);
    }
    return true;
  }
  const bool any = path == QLatin1String(kAnyPageName);
  for (const auto& page : m_SubPages) {
    if (any)
      page->EnumElementNames(list, rest, QString(), flags);
    else if (IsSameString(page->m_strName, path))
      return page->EnumElementNames(list, rest, QString(), flags);
  }
  // Also reached after a walk over every page at the level, so false doesn't mean that the list
  // got no names.
  return false;
}

void CPage::EnumSubPageNames(INameListSink& list, const QString& name) {
  if (name.isEmpty()) {
    for (const auto& page : m_SubPages)
      list.AddString(page->m_strName);
    return;
  }
  const bool any = name == QLatin1String(kAnyPageName);
  for (const auto& page : m_SubPages) {
    // Goes exactly one level down: the names added are those of the sub-pages' own sub-pages, not
    // of the pages matched here.
    if (any) {
      page->EnumSubPageNames(list, QString());
    } else if (IsSameString(page->m_strName, name)) {
      page->EnumSubPageNames(list, QString());
      return;
    }
  }
}

// Fitting to 540 by 960 sets the rectangle to 0, 0, 540, 960 on this page and all pages below. The
// elements move by 63 across and 93 down from where they are, so a second run moves them again.
void CPage::Retarget(const PageFitting& f) {
  m_rcPage = PanelRect{0, 0, f.width, f.height};
  // Mode 0 moves a graphic whole, even one with a selected vertex.
  for (const auto& element : m_Elements)
    element->ResizeTo(f.dl, f.dt, f.dr, f.db, true, 0);
  for (const auto& page : m_SubPages)
    page->Retarget(f);
}

void CPage::RetargetTo375x667() { Retarget(k375x667); }
void CPage::RetargetTo414x736() { Retarget(k414x736); }
void CPage::RetargetTo540x960() { Retarget(k540x960); }
void CPage::RetargetTo1280x800() { Retarget(k1280x800); }
void CPage::RetargetTo480x854() { Retarget(k480x854); }
void CPage::RetargetTo1366x1024() { Retarget(k1366x1024); }
