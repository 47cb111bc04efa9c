// Editing a screen's page list and walking all its pages: the screen side of the page tree's
// editing and maintenance operations.
#include "core/texthelpers.h"
#include "pagemodel/namelistsink.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"
#include "pagemodel/projectseam.h"

namespace {

// A stream read of a decimal integer: leading blanks skipped, a sign allowed, digits up to the
// first other character; false when no digit starts the number.
bool ReadLeadingInt(const QString& text, int& value) {
  int i = 0;
  while (i < text.size() && text[i].isSpace())
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  int digits = 0, v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9; ++i, ++digits)
    v = v * 10 + (text[i].unicode() - '0');
  if (!digits)
    return false;
  value = negative ? -v : v;
  return true;
}

}  // namespace

// --- binding and render objects

void CScreen::RebindModulePages(IPanelProject* project) {
  // Each page is told this screen and a null third argument, the same top-level form that
  // InsertPage uses with SetContext.
  for (const auto& page : m_Pages)
    page->RebindModulePages(project, this, nullptr);
}

// The screen drops its own project pointer before the pages are detached, so from here on
// DetachFromProject answers false.
void CScreen::DetachAll() {
  m_pProject = nullptr;
  for (const auto& page : m_Pages)
    page->Detach();
}

bool CScreen::DetachFromProject() { return m_pProject && m_pProject->DetachScreen(this); }

void CScreen::ReleaseRenderObjects() {
  for (const auto& page : m_Pages)
    page->ReleaseRenderObjects();
}

void CScreen::CreateRenderObjects() {
  for (const auto& page : m_Pages)
    page->CreateRenderObjects();
}

// --- the tree

int CScreen::IndexOfPage(const CPage* page) const {
  // Pages are compared by address, not by name. InsertPage uses the answer to spot a page it
  // already holds, and TakePage passes the -1 on to its caller.
  for (size_t i = 0; i < m_Pages.size(); ++i)
    if (m_Pages[i].get() == page)
      return static_cast<int>(i);
  return -1;
}

CPage* CScreen::FindPage(const QString& page, const QString& subPage, const QString& third) const {
  for (const auto& p : m_Pages) {
    // The first page of the name decides: if its sub-page search finds nothing, a later page of
    // the same name is not tried. With an empty subPage, third is ignored.
    if (IsSameString(p->GetName(), page))
      return subPage.isEmpty() ? p.get() : p->FindSubPage(subPage, third);
  }
  return nullptr;
}

QString CScreen::MakeUniqueCopyName(const QString& name) const {
  auto taken = [this](const QString& candidate) {
    for (const auto& p : m_Pages)
      if (p->ContainsPageName(candidate))
        return true;
    return false;
  };
  QString result = name, candidate = name, base = name + QStringLiteral("_copy");
  int counter = 1;
  // A name that already ends in "_copyNN" counts on from NN.
  const QString tail = name.right(7);
  int number = 0;
  // For "Page_copy07" the tail is "_copy07", so base becomes "Page_copy" and counter 7. The loop
  // then tries 07 once more and goes on to "Page_copy08". A free name never gets that far, since
  // the name itself is tested first.
  if (tail.left(5) == QLatin1String("_copy") && ReadLeadingInt(tail.right(2), number)) {
    base = name.left(name.size() - 7) + QStringLiteral("_copy");
    counter = number;
  }
  for (;;) {
    if (!taken(candidate))
      return candidate;
    // After 99 the copies go one level deeper: Page_copy01_copy01 and on.
    if (counter == 100) {
      // result carries the stem of the next level: when "Page_copy07" has run out at 99, base
      // becomes "Page_copy07_copy" and the next candidate is "Page_copy07_copy01".
      base = result + QStringLiteral("_copy");
      result += QStringLiteral("_copy01");
      counter = 1;
    }
    candidate = base + QString::asprintf("%02d", counter);
    ++counter;
  }
}

// An index equal to PageCount() or below zero appends; a larger one is refused and the caller
// keeps the page.
bool CScreen::InsertPage(std::unique_ptr<CPage>& page, int index) {
  if (!page || index > PageCount())
    return false;
  if (index < 0)
    index = PageCount();
  // Two unique_ptrs would now own one page. The caller's is released without deleting, because the
  // list's pointer will delete it.
  if (IndexOfPage(page.get()) >= 0) {
    (void)page.release();  // the list holds it already
    return true;
  }
  // The name is settled while the page is still outside m_Pages; once inside, its own name would
  // count as taken and it would be renamed needlessly.
  page->SetName(MakeUniqueCopyName(page->GetName()));
  // The raw pointer is taken first, because the move into the list leaves `page` empty.
  CPage* p = page.get();
  m_Pages.insert(m_Pages.begin() + index, std::move(page));
  p->SetContext(this, m_pProject, nullptr);
  p->m_rcPage = m_rcScreen;
  return true;
}

// A page that is not in the list gives -1 and leaves `taken` as it was; otherwise the answer is
// the index the page had.
int CScreen::TakePage(CPage* page, std::unique_ptr<CPage>& taken) {
  const int index = IndexOfPage(page);
  if (index < 0)
    return index;
  CPage::LeaveProject(m_pProject, page, index > 0 ? m_Pages[static_cast<size_t>(index) - 1].get() : nullptr);
  // m_pShownPage may point only at a page in m_Pages, so a shown page is hidden and forgotten
  // before it is handed over.
  if (m_pShownPage == page) {
    page->HideTree();
    m_pShownPage = nullptr;
  }
  // The page is moved out before the erase, which would otherwise delete it.
  taken = std::move(m_Pages[static_cast<size_t>(index)]);
  m_Pages.erase(m_Pages.begin() + index);
  return index;
}

void CScreen::RemovePage(const QString& name) {
  for (const auto& page : m_Pages)
    page->RemoveSubPage(name);
}

std::unique_ptr<CScreen> CScreen::ShallowCopy() const {
  auto copy = std::make_unique<CScreen>(m_pProject, m_nOrientation);
  copy->CopyFrom(this);
  return copy;
}

// The copy goes through JSON, so it gets what SaveJson writes and its pages are new objects;
// anything left out of the JSON starts at its default.
std::unique_ptr<CScreen> CScreen::Clone() {
  Json::Value object(Json::objectValue);
  SaveJson(object, -1);
  auto copy = std::make_unique<CScreen>(m_pProject, m_nOrientation);
  copy->LoadJson(object, 0, true);
  return copy;
}

// Pages, orientation, project, tree item and shown page stay this screen's own; ShallowCopy relies
// on that. A null source changes nothing.
bool CScreen::CopyFrom(const CScreen* other) {
  if (!other)
    return false;
  m_strName = other->m_strName;
  m_rcScreen = other->m_rcScreen;
  m_nExpand = other->m_nExpand;
  m_nFixType = other->m_nFixType;
  return true;
}

void CScreen::SetFixType(int fixType, bool deep) {
  m_nFixType = fixType;
  if (!deep)
    return;
  for (const auto& page : m_Pages)
    page->SetFixType(fixType, true);
}

// --- walks

void CScreen::RestoreRuntimeStates() {
  for (const auto& page : m_Pages)
    page->RestoreRuntimeStates();
}

void CScreen::RenamePage(const QString& newName, const QString& first, const QString& second,
                         const QString& third) {
  for (const auto& page : m_Pages)
    page->RenamePage(0, newName, first, second, third);
}

void CScreen::SetModuleName(const QString& newName, const QString& oldName) {
  for (const auto& page : m_Pages)
    page->SetModuleName(newName, oldName);
}

void CScreen::BroadcastEvent6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                              const QString& t5, const QString& t6) {
  for (const auto& page : m_Pages)
    page->BroadcastEvent6(t1, t2, t3, t4, t5, t6);
}

void CScreen::BroadcastEvent2(const QString& t1, const QString& t2) {
  for (const auto& page : m_Pages)
    page->BroadcastEvent2(t1, t2);
}

void CScreen::EnumElementNames(INameListSink& list, const QString& page, const QString& subPage,
                               const QString& third, uint16_t flags) {
  // With the any-page name every page is asked and the answers are ignored. With a real name, a
  // page that answers false lets the next page of that name try.
  const bool any = page == QLatin1String(kAnyPageName);
  for (const auto& p : m_Pages) {
    if (any)
      p->EnumElementNames(list, subPage, third, flags);
    else if (IsSameString(p->GetName(), page) && p->EnumElementNames(list, subPage, third, flags))
      return;
  }
}

void CScreen::EnumPageNames(INameListSink& list, const QString& page, const QString& subPage) {
  // An empty page name lists the top-level pages themselves; otherwise sub-pages are listed, and
  // the first page of the name ends the walk.
  if (page.isEmpty()) {
    for (const auto& p : m_Pages)
      list.AddString(p->GetName());
    return;
  }
  const bool any = page == QLatin1String(kAnyPageName);
  for (const auto& p : m_Pages) {
    if (any) {
      p->EnumSubPageNames(list, subPage);
    } else if (IsSameString(p->GetName(), page)) {
      p->EnumSubPageNames(list, subPage);
      return;
    }
  }
}
