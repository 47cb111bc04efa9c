// Editing page trees and walking them, on screens written in a short form: "A(B C) D" is the
// top-level pages A and D, with B and C under A.
#include "common/fakepanelproject.h"
#include "core/jsonfile.h"
#include "pagemodel/element.h"
#include "pagemodel/graphicelement.h"
#include "pagemodel/namelistsink.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"

#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <set>

namespace {

// Reports unreadable text without stopping the test, and returns the value in whatever state the
// parser left it.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, v)) << text;
  return v;
}

// "A(B C) D" as a JSON array of pages.
Json::Value PagesOf(const QString& text, int& at) {
  // Created as an array, so that an empty text gives an empty list of pages instead of a JSON
  // null.
  Json::Value pages(Json::arrayValue);
  // The position is shared by all levels of the recursion. An inner call stops on the closing
  // bracket without stepping over it; the caller does that. In "A(B C) D" the inner call starts at
  // 2 and stops at 5, and the outer one goes on at 6.
  while (at < text.size() && text[at] != ')') {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    // A space or bracket ends a name, so names containing them, such as the default "New Page",
    // cannot be written in the short form.
    QString name;
    while (at < text.size() && text[at] != ' ' && text[at] != '(' && text[at] != ')')
      name += text[at++];
    Json::Value page(Json::objectValue);
    page["name"] = name.toStdString();
    if (at < text.size() && text[at] == '(') {
      ++at;
      page["pages"] = PagesOf(text, at);
      ++at;  // ')'
    }
    pages.append(page);
  }
  return pages;
}

// Builds a 480 by 320 screen. The pages come from the text with nothing but their names, so their
// geometry is left to the load. The project may be null, in which case no render objects are
// recorded.
std::unique_ptr<CScreen> MakeScreen(IPanelProject* project, const QString& tree) {
  auto screen = std::make_unique<CScreen>(project, 1);
  Json::Value v = Parse(R"({"name":"landscape","width":480,"height":320})");
  int at = 0;
  v["mainPages"] = PagesOf(tree, at);
  EXPECT_TRUE(screen->LoadJson(v, 0, false));
  return screen;
}

// The reverse of PagesOf: a page without sub-pages is written without brackets, so an unchanged
// tree gives back exactly the text it was made from.
QString Tree(const CPage& page) {
  QString out = page.GetName();
  if (page.SubPageCount() == 0)
    return out;
  QStringList subs;
  for (const auto& sub : page.SubPages())
    subs << Tree(*sub);
  return out + "(" + subs.join(' ') + ")";
}

// One comparison with this text covers names, order and nesting of the whole screen.
QString Tree(const CScreen& screen) {
  QStringList pages;
  for (const auto& page : screen.Pages())
    pages << Tree(*page);
  return pages.join(' ');
}

// Keeps names in the order they are reported and does not remove duplicates, so a test also sees a
// name that was added twice.
class ListSink : public INameListSink {
public:
  void AddString(const QString& name) override { names << name; }
  QStringList names;
};

}  // namespace

// A free name is returned as it is. A taken name loses its "_copy" number and counting starts from
// that number: "Page_copy07" tries 07, which is taken, and gives 08, while "Page_copy+7" also
// tries 07, finds it free and gives 07. "X_copyAB" has no number to read, so the whole text serves
// as the base.
TEST(PageEdit, MakeUniqueCopyName) {
  QString pages99 = "Page";
  // Fills every two-digit number, leaving no free "Page_copyNN".
  for (int i = 1; i <= 99; ++i)
    pages99 += QString::asprintf(" Page_copy%02d", i);
  const struct {
    const char* tree;
    const char* name;
    const char* expected;
  } cases[] = {
      {"A(A_copy01)", "A", "A_copy02"},  // a sub-page's name counts too
      {"A(A_copy01)", "A_copy01", "A_copy02"},
      {"A(A_copy01)", "B", "B"},
      {"X_copyAB", "X_copyAB", "X_copyAB_copy01"},
      {"Page_copy07", "Page_copy07", "Page_copy08"},
      {"Page_copy+7", "Page_copy+7", "Page_copy07"},  // a stream read takes the sign
      {"", "Page", "Page"},
  };
  for (const auto& c : cases) {
    auto screen = MakeScreen(nullptr, c.tree);
    EXPECT_EQ(screen->MakeUniqueCopyName(c.name), c.expected) << c.tree << " / " << c.name;
  }
  // After 99 the counter starts again, one "_copy01" deeper.
  auto full = MakeScreen(nullptr, pages99);
  // Guards the setup: with a page missing, a number would still be free and the next check would
  // mean nothing.
  ASSERT_EQ(full->PageCount(), 100);
  EXPECT_EQ(full->MakeUniqueCopyName("Page"), "Page_copy01_copy01");
}

TEST(PageEdit, NavigationQueries) {
  auto screen = MakeScreen(nullptr, "M(A(A1(A2(A3))) B) N");
  CPage* m = screen->FindPage("M", "", "");
  CPage* a = screen->FindPage("M", "A", "");
  // A path has room for three names, so a page on the fourth level is reached by searching on from
  // the third.
  CPage* a2 = screen->FindPage("M", "A", "A1")->FindSubPage("A2", "");
  ASSERT_TRUE(m && a && a2);
  EXPECT_EQ(screen->FindPage("M", "A", "A1"), a->GetFirstSubPage());
  // A1 exists, but not under B; a path that fails at a later name gives null, not the part that
  // was found.
  EXPECT_EQ(screen->FindPage("M", "B", "A1"), nullptr);
  EXPECT_EQ(screen->FindPage("X", "", ""), nullptr);
  // Top-level pages have no parent, so their neighbours and index come from the screen's list.
  EXPECT_EQ(m->GetNextSibling(), screen->GetPage(1));
  EXPECT_EQ(screen->GetPage(1)->GetNextSibling(), nullptr);
  EXPECT_EQ(a->GetNextSibling(), m->GetLastSubPage());
  EXPECT_EQ(m->GetLevel(), 0);
  EXPECT_EQ(a->GetLevel(), 1);
  EXPECT_EQ(a2->GetLevel(), 2);
  EXPECT_EQ(a2->GetFirstSubPage()->GetLevel(), 2);  // deeper pages answer 2 too
  EXPECT_EQ(m->GetLastSubPage()->GetIndexInParent(), 1);
  // For a page still in its place the former index equals the current one.
  EXPECT_EQ(m->GetLastSubPage()->GetFormerIndex(), 1);
  EXPECT_EQ(screen->GetPage(1)->GetIndexInParent(), 1);
  // The search covers the whole subtree and finds A3 four levels down, whereas IndexOfSubPage
  // knows direct sub-pages only and gives -1 for A2.
  EXPECT_TRUE(m->ContainsPageName("A3"));
  EXPECT_FALSE(m->ContainsPageName("N"));
  EXPECT_EQ(m->IndexOfSubPage(a2), -1);
  // With neither parent nor screen there is no list to look in, so the answers are null and -1.
  CPage loose(nullptr, nullptr, nullptr);
  EXPECT_EQ(loose.GetNextSibling(), nullptr);
  EXPECT_EQ(loose.GetIndexInParent(), -1);
}

TEST(PageEdit, InsertAndPlace) {
  RecordingProject project;
  auto screen = MakeScreen(&project, "M(A B) N");
  CPage* m = screen->GetPage(0);
  CPage* a = m->GetSubPage(0);

  // A page already among the sub-pages: true, nothing changes, and the list stays its holder.
  const PanelRect rect = a->GetRect();
  std::unique_ptr<CPage> again(a);
  // For a moment both the pointer and the list hold A. The call must release the pointer without
  // deleting the page, or A would be deleted twice at the end of the test. The index 1 is ignored
  // too: A stays in front of B.
  EXPECT_TRUE(m->InsertSubPage(again, 1));
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(Tree(*screen), "M(A B) N");
  EXPECT_EQ(a->GetRect(), rect);
  std::unique_ptr<CPage> top(screen->GetPage(1));
  EXPECT_TRUE(screen->InsertPage(top, 0));
  EXPECT_EQ(top, nullptr);
  EXPECT_EQ(Tree(*screen), "M(A B) N");

  // Past the end refuses and the caller keeps the page; a taken name gets a copy name.
  auto page = std::make_unique<CPage>(nullptr, nullptr, nullptr);
  page->SetName("A");
  // M has two sub-pages, so index 2 would append and 3 is past the end.
  EXPECT_FALSE(m->InsertSubPage(page, 3));
  ASSERT_NE(page, nullptr);
  CPage* p = page.get();
  EXPECT_TRUE(m->InsertSubPage(page, -1));
  EXPECT_EQ(Tree(*screen), "M(A B A_copy01) N");
  // Insertion ties the page to its new surroundings: parent, screen and project are set, and the
  // rectangle turns from the constructor's 320 by 480 to the screen's 480 by 320.
  EXPECT_EQ(p->GetParent(), m);
  EXPECT_EQ(p->GetScreen(), screen.get());
  EXPECT_EQ(p->GetProject(), &project);
  EXPECT_EQ(p->GetRect(), (PanelRect{0, 0, 480, 320}));

  // Placements 1, 2 and 4: before, after and under; any other answers false.
  const struct {
    const char* target;
    // The index matters only for placement 4. B has no sub-pages, so index 0 is accepted and 1 is
    // refused.
    int placement, index;
    bool done;
    const char* tree;
  } cases[] = {
      {"B", 1, 0, true, "M(A P B A_copy01) N"},
      {"B", 2, 0, true, "M(A B P A_copy01) N"},
      {"B", 4, 0, true, "M(A B(P) A_copy01) N"},
      {"N", 1, 0, true, "M(A B A_copy01) P N"},
      {"N", 2, 0, true, "M(A B A_copy01) N P"},
      {"B", 4, 1, false, "M(A B A_copy01) N"},
      {"B", 0, 0, false, "M(A B A_copy01) N"},
      {"B", 3, 0, false, "M(A B A_copy01) N"},
      {"B", 8, 0, false, "M(A B A_copy01) N"},
  };
  for (const auto& c : cases) {
    auto placed = std::make_unique<CPage>(nullptr, nullptr, nullptr);
    placed->SetName("P");
    CPage* raw = placed.get();
    CPage* target = screen->FindPage(c.target, "", "");
    // A single name reaches only top-level pages; B has to be looked up under M.
    if (!target)
      target = m->FindSubPage(c.target, "");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->PlacePage(placed, c.placement, c.index), c.done) << c.tree;
    EXPECT_EQ(Tree(*screen), c.tree);
    // Ownership has to follow the answer: the pointer is empty exactly when the page was placed.
    EXPECT_EQ(placed == nullptr, c.done);
    if (c.done) {
      // Taking P out again restores the tree, so each row starts from the same state. A page
      // without a place has the former index -1.
      std::unique_ptr<CPage> back = raw->RemoveFromParent();
      EXPECT_EQ(back.get(), raw);
      EXPECT_EQ(raw->GetFormerIndex(), -1);
    }
  }

  // A page under its own sub-page would own itself: refused.
  std::unique_ptr<CPage> b = m->GetSubPage(1)->RemoveFromParent();
  ASSERT_NE(b, nullptr);
  std::unique_ptr<CPage> child = std::make_unique<CPage>(nullptr, nullptr, nullptr);
  CPage* c = child.get();
  ASSERT_TRUE(b->InsertSubPage(child, 0));
  // Were this accepted, b and its child would own each other and neither would ever be freed. The
  // refusal must also leave b with the caller.
  EXPECT_FALSE(c->InsertSubPage(b, 0));
  ASSERT_NE(b, nullptr);
}

TEST(PageEdit, TakesMoveTheCurrentPageOff) {
  RecordingProject project;
  auto screen = MakeScreen(&project, "M(A(A1) B) N");
  CPage* m = screen->GetPage(0);
  CPage* a = m->GetSubPage(0);
  CPage* b = m->GetSubPage(1);
  std::unique_ptr<CPage> taken;

  // N belongs to the screen, not to M, so the call gives -1 and does not touch the output pointer.
  EXPECT_EQ(m->TakeSubPage(screen->GetPage(1), taken), -1);  // not a sub-page: nothing
  EXPECT_EQ(taken, nullptr);

  project.currentPage = b;  // sub-page 1: the one before becomes current
  EXPECT_EQ(m->TakeSubPage(b, taken), 1);
  EXPECT_EQ(project.currentPage, a);
  EXPECT_EQ(taken.get(), b);
  // The project is told about each page that leaves, so that it can drop what it keeps about it.
  EXPECT_EQ(project.forgotten.back(), b);

  project.currentPage = a;  // sub-page 0: its parent
  // Storing A in the same pointer deletes B, which is possible because the current page has
  // already moved on to A.
  taken = a->RemoveFromParent();
  EXPECT_EQ(project.currentPage, m);
  EXPECT_EQ(taken->GetParent(), nullptr) << "a taken page points into no tree";
  // Only the link to the parent is cut; the screen is still remembered.
  EXPECT_EQ(taken->GetScreen(), screen.get());

  // Both sub-pages are gone by now, so this sets null; the check confirms that M is empty before
  // the top-level case.
  project.currentPage = m->GetFirstSubPage();
  ASSERT_EQ(project.currentPage, nullptr);
  project.currentPage = m;  // top-level page 0: none
  EXPECT_EQ(screen->TakePage(m, taken), 0);
  EXPECT_EQ(project.currentPage, nullptr);
  EXPECT_EQ(Tree(*screen), "N");

  // A current page below the taken one moves off as well.
  auto screen2 = MakeScreen(&project, "X Y(Y1(Y2))");
  // Y2 lies two levels below Y. Taking Y, which is page 1, has to notice that and move to the page
  // before it, X.
  project.currentPage = screen2->FindPage("Y", "Y1", "Y2");
  EXPECT_EQ(screen2->TakePage(screen2->GetPage(1), taken), 1);
  EXPECT_EQ(project.currentPage, screen2->GetPage(0));
}

// A taken page outlives the parent it came from: nothing it does afterwards reads the freed
// parent (the sanitizer build reports any such read).
TEST(PageEdit, ATakenPageOutlivesItsFormerParent) {
  auto screen = MakeScreen(nullptr, "M(A(A1) B) N");
  // A is taken first and kept, then M is taken and deleted together with B, so that any link from
  // A back to M would now point to freed memory.
  std::unique_ptr<CPage> a = screen->FindPage("M", "A", "")->RemoveFromParent();
  ASSERT_NE(a, nullptr);
  std::unique_ptr<CPage> m;
  ASSERT_EQ(screen->TakePage(screen->GetPage(0), m), 0);
  m.reset();
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(a->GetFirstSubPage()->GetParent(), a.get()) << "its own sub-pages stay under it";
  EXPECT_EQ(a->GetNextSibling(), nullptr);
  // A shallow copy takes over the parent link of its source, so copying here must give null and
  // not the deleted M.
  std::unique_ptr<CPage> copy = a->ShallowCopy();
  EXPECT_EQ(copy->GetParent(), nullptr);
  EXPECT_EQ(a->GetFormerIndex(), -1);
  auto placed = std::make_unique<CPage>(nullptr, nullptr, nullptr);
  placed->SetName("P");
  // Placing before or after needs a list to insert into. A still knows its screen but is not in
  // its list, so the call is refused; placing under A needs no such list and works.
  EXPECT_FALSE(a->PlacePage(placed, 1, 0)) << "no parent and not among the screen's pages";
  EXPECT_NE(placed, nullptr);
  EXPECT_TRUE(a->PlacePage(placed, 4, 0));
  EXPECT_EQ(Tree(*a), "A(P A1)");
  // Put back on the screen, it has a place again.
  CPage* raw = a.get();
  // Insertion empties the pointer, hence the raw address. N moves from index 0 to 1 and becomes
  // the next sibling.
  ASSERT_TRUE(screen->InsertPage(a, 0));
  EXPECT_EQ(raw->GetNextSibling(), screen->GetPage(1));
}

TEST(PageEdit, TakingTheShownPageHidesItAndForgetsIt) {
  auto screen = MakeScreen(nullptr, "M(A(A1) B)");
  // Opens the chain M, A, A1 and makes all three active, with A remembered by M as its shown
  // sub-page.
  screen->ShowPage("M", "A", "A1");
  CPage* m = screen->GetPage(0);
  CPage* a = m->GetSubPage(0);
  ASSERT_EQ(m->GetShownSubPage(), a);
  ASSERT_TRUE(a->IsActive() && a->GetFirstSubPage()->IsActive());
  std::unique_ptr<CPage> taken = a->RemoveFromParent();
  EXPECT_EQ(m->GetShownSubPage(), nullptr);
  // The whole subtree is switched off, not just the page that was taken.
  EXPECT_FALSE(a->IsActive() || a->GetFirstSubPage()->IsActive());
  // Deleting A before the next call matters: had M kept it as its shown sub-page, opening B would
  // have to close a deleted page.
  taken.reset();
  screen->ShowPage("M", "B", "");  // walks nothing deleted
  // The same call works for a top-level page; here it is the screen that has to forget the shown
  // page.
  std::unique_ptr<CPage> top = m->RemoveFromParent();
  EXPECT_EQ(screen->GetShownPage(), nullptr);
  EXPECT_FALSE(m->IsActive());
}

TEST(PageEdit, RemovalByName) {
  RecordingProject project;
  // X under the first sub-page and the second sub-page X go; X below that one goes with it,
  // and the later sibling's X is not searched.
  auto screen = MakeScreen(&project, "M(S1(X Y X) X(X) S3(X)) N(X)");
  CPage* removed = screen->FindPage("M", "X", "");
  project.currentPage = removed;
  // Within M the search enters S1 first and removes the first X there, leaving the second. It then
  // meets the X beside S1, removes it and stops, so S3 keeps its own. N is a top-level page of its
  // own and loses its X as well.
  screen->RemovePage("X");
  EXPECT_EQ(Tree(*screen), "M(S1(Y X) S3(X)) N");
  EXPECT_NE(project.currentPage, removed);
  // The removed page stood at index 1, so the one before it becomes current.
  EXPECT_EQ(project.currentPage, screen->FindPage("M", "S1", ""));

  screen->GetPage(0)->RemoveDirectSubPage("S3");
  // Y lies under S1, so asking M to remove it does nothing.
  screen->GetPage(0)->RemoveDirectSubPage("Y");  // not a direct sub-page
  screen->RemovePage("M");                        // top-level pages never go
  EXPECT_EQ(Tree(*screen), "M(S1(Y X)) N");
}

TEST(PageEdit, CopiesAndRestore) {
  RecordingProject project;
  auto screen = MakeScreen(&project, "M(A(A1) B) N");
  CPage* m = screen->GetPage(0);
  Json::Value withElement = Parse(R"({"name":"T","type":"text","x":4,"y":5,"width":60,"height":20,
      "body":{"value":"Hello","font":"DejaVu Sans","size":12}})");
  std::unique_ptr<CElement> e = std::make_unique<CElement>(m, &project, nullptr);
  ASSERT_TRUE(e->LoadJson(withElement, 0, false));
  ASSERT_TRUE(m->InsertElement(e, -1));

  Json::Value original, copied;
  m->SaveJson(original, -1, false);
  // Written JSON is compared rather than fields, which takes in the added element and the
  // sub-pages at all depths.
  std::unique_ptr<CPage> clone = m->Clone();
  clone->SaveJson(copied, -1, false);
  EXPECT_EQ(WriteStyledJson(copied), WriteStyledJson(original));
  EXPECT_EQ(clone->GetParent(), nullptr);
  EXPECT_EQ(clone->GetScreen(), screen.get());

  // The head is the page alone, without elements or sub-pages.
  std::unique_ptr<CPage> head = m->CloneHead();
  EXPECT_EQ(head->GetName(), "M");
  EXPECT_EQ(head->ElementCount(), 0);
  EXPECT_EQ(head->SubPageCount(), 0);

  CPage* b = m->GetSubPage(1);
  b->Activate(7);
  // A shallow copy looks as if it stood in the original's place: it has the same parent, former
  // index and activation, although M's list does not contain it. The value 7 is unusual enough to
  // show that it was copied.
  std::unique_ptr<CPage> shallow = b->ShallowCopy();
  EXPECT_EQ(shallow->GetName(), "B");
  EXPECT_EQ(shallow->GetParent(), m);
  EXPECT_EQ(shallow->GetFormerIndex(), 1);
  EXPECT_EQ(b->GetFormerIndex(), 1);
  EXPECT_TRUE(shallow->IsActive());
  EXPECT_EQ(shallow->GetActivationValue(), 7u);

  // A new name is announced with the old path before anything changes.
  CPage* a1 = m->FindSubPage("A", "A1");
  shallow->SetName("Renamed");
  // Name and activation both come from the copy. In the event below, the new name is followed by
  // the path with the old names, which could no longer be read from the page after the change.
  EXPECT_TRUE(a1->RestoreFrom(shallow.get()));
  EXPECT_EQ(project.events, QStringList{"rename-page:Renamed|M|A|A1"});
  EXPECT_EQ(a1->GetName(), "Renamed");
  EXPECT_TRUE(a1->IsActive());
  EXPECT_EQ(a1->GetActivationValue(), 7u);
  EXPECT_TRUE(a1->RestoreFrom(head.get()));  // an inactive page deactivates
  EXPECT_FALSE(a1->IsActive());
  // Null is refused, and the screen's CopyFrom at the end answers the same way.
  EXPECT_FALSE(a1->RestoreFrom(nullptr));

  std::unique_ptr<CScreen> screenClone = screen->Clone();
  EXPECT_EQ(Tree(*screenClone), Tree(*screen));
  // The screen's shallow copy keeps its own data, such as the rectangle, but no pages.
  std::unique_ptr<CScreen> bare = screen->ShallowCopy();
  EXPECT_EQ(bare->PageCount(), 0);
  EXPECT_EQ(bare->GetRect(), screen->GetRect());
  EXPECT_FALSE(bare->CopyFrom(nullptr));
}

// The last name that is not empty decides the level and what to look for; the names before it are
// not compared. With "X", "Q", "Q" the Q under P/Q is renamed, although X/Q has no sub-pages at
// all.
TEST(PageEdit, RenamePageByLevel) {
  const struct {
    const char* start;
    const char* first;
    const char* second;
    const char* third;
    const char* tree;
  } cases[] = {
      {"P(Q(Q)) X(Q) P", "P", "", "", "R(Q(Q)) X(Q) R"},
      {"P(Q(Q)) X(Q) P", "P", "Q", "", "P(R(Q)) X(R) P"},   // every level-1 Q, whatever its parent
      {"P(Q(Q)) X(Q) P", "X", "Q", "Q", "P(Q(R)) X(Q) P"},  // every level-2 Q
      {"P(Q(Q(Z)))", "P", "Q", "Z", "P(Q(Q(Z)))"},          // nothing below level 2 is visited
  };
  for (const auto& c : cases) {
    auto screen = MakeScreen(nullptr, c.start);
    screen->RenamePage("R", c.first, c.second, c.third);
    EXPECT_EQ(Tree(*screen), c.tree) << c.first << "/" << c.second << "/" << c.third;
  }
}

namespace {

// A text T, a group G with a child G1 and a list L with rows R1, R2.
constexpr const char* kNamedElements = R"([
  {"name":"T","type":"text","body":{"value":"t"}},
  {"name":"G","type":"group","body":{"value":1,"elements":[{"name":"G1","type":"text","body":{"value":"g"}}]}},
  {"name":"L","type":"list","body":{"value":1,"groups":[
    {"name":"R1","type":"group","body":{"value":1}},{"name":"R2","type":"group","body":{"value":1}}]}}])";

// A failed ASSERT leaves only this helper, not the test that called it, so the caller would go on
// with fewer elements.
void AddElements(CPage* page, const char* json) {
  // The range expression keeps the parsed value alive for the whole loop, so the reference to each
  // entry stays valid.
  for (const Json::Value& entry : Parse(json)) {
    auto e = std::make_unique<CElement>(page, page->GetProject(), nullptr);
    ASSERT_TRUE(e->LoadJson(entry, 0, false));
    // Appending keeps the elements in the order of the text, which the name lists rely on.
    ASSERT_TRUE(page->InsertElement(e, -1));
  }
}

}  // namespace

TEST(PageEdit, NameLists) {
  RecordingProject project;
  // Two top-level pages are called A, and S1 exists under both A and B. This shows where a search
  // ends at the first match and where it goes through all pages.
  auto screen = MakeScreen(&project, "A(S1 S2) B(S1(T1)) A(S3)");
  AddElements(screen->FindPage("A", "S1", ""), kNamedElements);
  AddElements(screen->FindPage("A", "S2", ""), R"([{"name":"a2","type":"text","body":{"value":"x"}}])");
  AddElements(screen->FindPage("B", "S1", ""), R"([{"name":"b1","type":"text","body":{"value":"x"}}])");

  const struct {
    // "_#Variable" stands for any page at its level: in first place it brings in b1 from B/S1, in
    // second place a2 from A/S2.
    const char* page;
    const char* sub;
    uint16_t flags;
    const char* names;
  } cases[] = {
      {"A", "S1", 0xFF, "T G G1 L R1 R2"},
      {"A", "S1", 0x2, "T G L R1 R2"},  // a group adds its children only for 0xFF
      {"A", "S1", 0x1, ""},             // no names of the page's own, and no body adds any
      {"_#Variable", "S1", 0x2, "T G L R1 R2 b1"},
      {"A", "_#Variable", 0x2, "T G L R1 R2 a2"},
      {"A", "S3", 0x2, ""},  // the first A answers false; the second A has no elements on S3
      {"C", "S1", 0x2, ""},
  };
  for (const auto& c : cases) {
    ListSink list;
    screen->EnumElementNames(list, c.page, c.sub, "", c.flags);
    EXPECT_EQ(list.names.join(' '), c.names) << c.page << "/" << c.sub << " " << c.flags;
  }

  const struct {
    // With no names the top-level pages are listed, with one name the sub-pages of that page, with
    // two the level below. For "_#Variable" and "S1" only B's S1 has a sub-page, so T1 is all
    // there is.
    const char* page;
    const char* sub;
    const char* names;
  } pageCases[] = {
      {"", "", "A B A"},
      {"A", "", "S1 S2"},  // the first A only
      {"B", "S1", "T1"},
      {"_#Variable", "", "S1 S2 S1 S3"},
      {"_#Variable", "S1", "T1"},
      {"A", "_#Variable", ""},
  };
  for (const auto& c : pageCases) {
    // A new sink for each row, since names only ever accumulate in it.
    ListSink list;
    screen->EnumPageNames(list, c.page, c.sub);
    EXPECT_EQ(list.names.join(' '), c.names) << c.page << "/" << c.sub;
  }
}

TEST(PageEdit, RetargetMovesElementsWhole) {
  RecordingProject project;
  auto screen = MakeScreen(&project, "M(S)");
  CPage* m = screen->GetPage(0);
  AddElements(m, R"([{"name":"I","type":"image","x":0,"y":0,"width":100,"height":50,"body":{"value":""}},
      {"name":"G","type":"graphic","x":10,"y":10,"width":100,"height":50,"body":{"value":"","n_corners":3,
       "points":[{"x":0,"y":0},{"x":100,"y":0},{"x":50,"y":50}]}}])");
  AddElements(m->GetSubPage(0), R"([{"name":"J","type":"image","x":5,"y":5,"width":10,"height":10,"body":{"value":""}}])");
  auto* graphic = dynamic_cast<CGraphicElement*>(m->GetElement(1)->GetBody());
  ASSERT_NE(graphic, nullptr);
  // With one vertex selected, a move that acted on the vertex instead of the element would show up
  // in the saved points below.
  graphic->SetSelectedVertex(1);
  Json::Value before;
  m->GetElement(1)->SaveJson(before, -1, false);
  // Read from the element rather than written out, so the check does not depend on how the graphic
  // body treats its rectangle while loading.
  const PanelRect graphicRect = m->GetElement(1)->GetRect();

  m->RetargetTo540x960();
  EXPECT_EQ(m->GetRect(), (PanelRect{0, 0, 540, 960}));
  // The element is shifted by 63 and 93 and keeps its size: the right edge goes from 100 to 163,
  // the bottom from 50 to 143.
  EXPECT_EQ(m->GetElement(0)->GetRect(), (PanelRect{63, 93, 163, 143}));
  EXPECT_EQ(m->GetElement(1)->GetRect(), graphicRect.MoveEdges(63, 93, 63, 93));
  Json::Value after;
  m->GetElement(1)->SaveJson(after, -1, false);
  // The points must come out unchanged, because the element's rectangle alone carries the move.
  EXPECT_EQ(WriteStyledJson(after["body"]["points"]), WriteStyledJson(before["body"]["points"]));
  EXPECT_EQ(m->GetSubPage(0)->GetRect(), (PanelRect{0, 0, 540, 960}));
  // Elements on sub-pages shift by the same amounts: 5 + 63 = 68 and 5 + 93 = 98, still 10 by 10.
  EXPECT_EQ(m->GetSubPage(0)->GetElement(0)->GetRect(), (PanelRect{68, 98, 78, 108}));

  m->RetargetTo1280x800();
  EXPECT_EQ(m->GetRect(), (PanelRect{0, 0, 1280, 800}));
  // The second move starts from the result of the first: 63 + 128 = 191 and 93 + 9 = 102.
  EXPECT_EQ(m->GetElement(0)->GetRect(), (PanelRect{191, 102, 291, 152}));
}

TEST(PageEdit, MoveAnnouncementAndRenderObjects) {
  RecordingProject project;
  auto screen = MakeScreen(&project, "M(A(P)) O");
  CPage* p = screen->FindPage("M", "A", "P");
  AddElements(p, R"([{"name":"I","type":"image","body":{"value":""}}])");
  ASSERT_EQ(project.live.size(), 1u);

  // The old path has to be recorded before the page is taken out, as M and A can no longer be
  // reached from it afterwards.
  p->QueuePathEvent();
  std::unique_ptr<CPage> moving = p->RemoveFromParent();
  ASSERT_TRUE(screen->FindPage("O", "", "")->PlacePage(moving, 4, 0));
  p->ReleaseRenderObjects();
  EXPECT_TRUE(project.live.empty());
  p->CreateRenderObjects();
  EXPECT_EQ(project.live.size(), 1u);
  // Nothing is sent until the render objects are made again. The event then holds the new path and
  // the old one, three names each, with an empty place for the level that O/P lacks.
  EXPECT_EQ(project.events, QStringList{"broadcast:O|P||M|A|P"});
  p->CreateRenderObjects();  // announced once
  EXPECT_EQ(project.events.size(), 1);

  // A top-level page records nothing before its own name.
  CPage* o = screen->FindPage("O", "", "");
  o->QueuePathEvent();
  screen->CreateRenderObjects();
  // Old and new path are both O with two empty places, as the page did not move.
  EXPECT_EQ(project.events.last(), "broadcast:O|||O||");

  // Detaching releases every render object; module pages are rebound with their subtree.
  screen->DetachAll();
  EXPECT_TRUE(project.live.empty());
  EXPECT_EQ(screen->GetProject(), nullptr);
  EXPECT_EQ(o->GetScreen(), nullptr);
  // The screen has no project any more, so a further detach has nothing to do and answers false.
  EXPECT_FALSE(screen->DetachFromProject());
}

TEST(PageEdit, ModulePagesRebindAndRename) {
  RecordingProject project;
  auto screen = MakeScreen(nullptr, "M(A(B))");
  CPage* a = screen->FindPage("M", "A", "");
  // The "dmod" key is what makes A a module page. B is listed again because loading replaces the
  // sub-pages.
  Json::Value module = Parse(R"({"name":"A","dmod":"Mod","pages":[{"name":"B"}]})");
  ASSERT_TRUE(a->LoadJson(module, 0, false));
  AddElements(a->GetFirstSubPage(), R"([{"name":"I","type":"image","body":{"value":""}}])");
  // Without a project the element was loaded and inserted, but no render object could be made for
  // it.
  EXPECT_TRUE(project.live.empty());

  screen->RebindModulePages(&project);
  EXPECT_EQ(a->GetProject(), &project);
  EXPECT_EQ(a->GetFirstSubPage()->GetProject(), &project);
  EXPECT_EQ(screen->GetPage(0)->GetProject(), nullptr);  // only module pages below the top
  // Binding the subtree to a project is what creates the render object for I.
  EXPECT_EQ(project.live.size(), 1u);

  // The new name comes first and the old one second; only pages whose module name equals the old
  // one are changed, so "Other" has no effect.
  screen->SetModuleName("New", "Other");
  EXPECT_EQ(a->GetModuleName(), "Mod");
  screen->SetModuleName("New", "Mod");
  EXPECT_EQ(a->GetModuleName(), "New");
  EXPECT_EQ(a->GetModuleFlag(), 1);
  // Unlike the call above, this one sets the name without comparing: "x" is not the current name
  // "New".
  a->AssignModuleName("Given", "x");
  EXPECT_EQ(a->GetModuleName(), "Given");
  a->Detach();
  EXPECT_TRUE(project.live.empty());
}

namespace {

// Every page of the tree once, with the parent, screen and project it lies under; no loose
// page in it; the project's current page and the shown pages inside it.
void CheckTree(CScreen& screen, RecordingProject& project, const std::vector<std::unique_ptr<CPage>>& loose) {
  // The same set serves the tree and the loose pages, so a page held in both places is caught as
  // well as one held twice in the tree.
  std::set<const CPage*> seen;
  // The lambda calls itself, which needs a std::function with a name. An ASSERT in it ends only
  // that one call, so the loop in the test checks for fatal failures itself.
  std::function<void(CPage*, CPage*, bool)> walk = [&](CPage* page, CPage* parent, bool inTree) {
    ASSERT_TRUE(seen.insert(page).second) << "a page held twice: " << page->GetName().toStdString();
    // Loose pages are exempt: a shallow copy, for example, still names a parent that does not hold
    // it.
    if (inTree) {
      EXPECT_EQ(page->GetParent(), parent);
      EXPECT_EQ(page->GetScreen(), &screen);
      EXPECT_EQ(page->GetProject(), &project);
    }
    if (CPage* shown = page->GetShownSubPage()) {
      EXPECT_GE(page->IndexOfSubPage(shown), 0);
    }
    for (const auto& sub : page->SubPages())
      walk(sub.get(), page, inTree);
  };
  for (const auto& page : screen.Pages())
    walk(page.get(), nullptr, true);
  // Copied before the loose pages are added, because the current page must lie in the tree itself;
  // a loose one would not do.
  const std::set<const CPage*> tree = seen;
  for (const auto& page : loose)
    walk(page.get(), nullptr, false);
  EXPECT_TRUE(!project.currentPage || tree.count(project.currentPage));
  EXPECT_TRUE(!screen.GetShownPage() || screen.IndexOfPage(screen.GetShownPage()) >= 0);
}

// Parent first, then its sub-pages. The pointers do not own anything and are valid only until the
// next edit.
void CollectPages(CPage* page, std::vector<CPage*>& out) {
  out.push_back(page);
  for (const auto& sub : page->SubPages())
    CollectPages(sub.get(), out);
}

}  // namespace

// Makes thousands of random edits and checks after each that every page has exactly one holder and
// that no remembered page lies outside the tree.
TEST(PageEdit, RandomEditsKeepOneHolderPerPage) {
  RecordingProject project;
  auto screen = MakeScreen(&project, "M(A(A1 A2) B(B1)) N(C) O");
  AddElements(screen->GetPage(0), R"([{"name":"I","type":"image","body":{"value":""}}])");
  AddElements(screen->FindPage("M", "A", "A1"), kNamedElements);
  std::vector<std::unique_ptr<CPage>> loose;
  // The seed is fixed and the generator is defined by the standard, so every run gives the same
  // numbers and a failing step can be repeated.
  std::mt19937 random(58);
  // Gives 0 to n - 1. The lower bound of 1 avoids a division by zero when a list is empty.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(std::max(1, n))); };
  const QStringList names = {"M", "A", "A1", "B", "B1", "C", "N", "A_copy01", "New Page"};

  for (int step = 0; step < 3000; ++step) {
    // Collected anew for each step, as the previous edit may have deleted or moved any of these
    // pages.
    std::vector<CPage*> tree;
    for (const auto& page : screen->Pages())
      CollectPages(page.get(), tree);
    CPage* target = tree.empty() ? nullptr : tree[static_cast<size_t>(pick(static_cast<int>(tree.size())))];
    // An operation whose condition does not hold, such as taking from an empty tree, falls through
    // all branches, and the step only checks the state again.
    const int op = pick(10);
    SCOPED_TRACE(step);
    if (op == 0 && target) {
      project.currentPage = target;
    } else if (op == 1 && target) {
      if (auto taken = target->RemoveFromParent())
        loose.push_back(std::move(taken));
    } else if (op == 2 && !loose.empty()) {
      const size_t i = static_cast<size_t>(pick(static_cast<int>(loose.size())));
      bool done;
      // Two times out of three a page is placed relative to the target, otherwise on the screen.
      // Placements run from 0 to 5, so refused ones occur too, and indexes run from -1 to the
      // number of pages, which covers appending in both ways.
      if (target && pick(3))
        done = target->PlacePage(loose[i], pick(6), pick(target->SubPageCount() + 2) - 1);
      else
        done = screen->InsertPage(loose[i], pick(screen->PageCount() + 2) - 1);
      // After a refusal the page stays in its slot; after success the slot is empty and has to go,
      // or the next check would walk a null page.
      if (done) {
        EXPECT_EQ(loose[i], nullptr);
        loose.erase(loose.begin() + static_cast<long>(i));
      }
    } else if (op == 3 && loose.size() > 1) {
      // Into a page of another loose subtree, or of its own (refused).
      std::vector<CPage*> inside;
      CollectPages(loose[static_cast<size_t>(pick(static_cast<int>(loose.size())))].get(), inside);
      // Drawn independently of the subtree chosen above, so both can be the same one; that is how
      // the refused case comes about.
      const size_t i = static_cast<size_t>(pick(static_cast<int>(loose.size())));
      CPage* into = inside[static_cast<size_t>(pick(static_cast<int>(inside.size())))];
      if (into->InsertSubPage(loose[i], -1))
        loose.erase(loose.begin() + static_cast<long>(i));
    } else if (op == 4) {
      screen->RemovePage(names[pick(static_cast<int>(names.size()))]);
    } else if (op == 5 && target) {
      target->RemoveDirectSubPage(names[pick(static_cast<int>(names.size()))]);
    } else if (op == 6 && target && loose.size() < 12) {
      // Copies are limited to a dozen loose pages so that repeated cloning does not let the trees
      // grow without end.
      const int kind = pick(3);
      loose.push_back(kind == 0 ? target->Clone() : kind == 1 ? target->CloneHead() : target->ShallowCopy());
    } else if (op == 7 && !loose.empty()) {
      // Deletes a loose page with everything under it, which would expose any link left in the
      // tree.
      loose.erase(loose.begin() + pick(static_cast<int>(loose.size())));
    } else if (op == 8 && target) {
      const QString path[3] = {target->GetName(), QString(), QString()};
      // The name may belong to a page further down and so match no top-level page; half of the
      // time it is empty.
      screen->ShowPage(pick(2) ? path[0] : QString(), QString(), QString());
    } else if (op == 9 && screen->PageCount() < 3) {
      // Other steps keep taking pages off the screen, so new ones are added whenever fewer than
      // three are left.
      auto page = std::make_unique<CPage>(screen.get(), &project, nullptr);
      page->SetName(names[pick(static_cast<int>(names.size()))]);
      ASSERT_TRUE(screen->InsertPage(page, -1));
    }
    CheckTree(*screen, project, loose);
    if (HasFatalFailure())
      return;
  }
  // Loose pages and screen are released while the project still exists, so it can record the end
  // of every render object. None may be left over, and none may be destroyed that the project does
  // not know.
  loose.clear();
  screen.reset();
  EXPECT_TRUE(project.live.empty());
  EXPECT_EQ(project.unknownDestroys, 0);
}
