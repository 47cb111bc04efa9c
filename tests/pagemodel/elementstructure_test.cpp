// Element structure: place among parts, insertion and removal with one owner at a time, names,
// the walk up to enclosing lists, and the designer's marks.
#include "common/fakepanelproject.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "probebody.h"

#include <gtest/gtest.h>

namespace {

// The reader's verdict is dropped, so a typo in a JSON literal shows up only later, as missing
// keys in whichever test uses it.
Json::Value Parse(const char* text) {
  Json::Value v;
  Json::Reader().parse(text, v);
  return v;
}

// Builds an element from the smallest JSON that loads and gives it a render object, but puts it in
// no list. The caller owns the result, and `parent` is only handed to the constructor: the
// parent's body knows nothing of the part until it is inserted.
std::unique_ptr<CElement> Drawn(CPage* page, RecordingProject& project, const char* type, const char* name = "E",
                                CElement* parent = nullptr) {
  auto e = std::make_unique<CElement>(page, &project, parent);
  Json::Value v = Parse(R"({"body":{}})");
  v["type"] = type;
  v["name"] = name;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
  // stand in a function that answers one.
  EXPECT_TRUE(e->LoadJson(v, 0, false));
  e->CreateRenderObjects();
  return e;
}

// Gives `part` to `parent`'s test body and answers it.
CElement* AddPart(CElement& parent, std::unique_ptr<CElement> part) {
  // Taken before the insertion, which empties `part` when it succeeds; afterwards this pointer is
  // the caller's only handle.
  CElement* raw = part.get();
  EXPECT_TRUE(BodyOf(&parent)->InsertPart(part, -1, -1));
  return raw;
}

// The cast is unchecked, so it holds only for elements whose project makes FakeRenderObject
// instances.
FakeRenderObject* RenderOf(const CElement& e) { return static_cast<FakeRenderObject*>(e.GetRenderObject()); }

}  // namespace

TEST(ElementStructure, PlaceOnPageAndInParts) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CElement loose(nullptr, nullptr, nullptr);
  // Starting at 7 proves that a failed lookup still writes both outputs, rather than leaving the
  // caller's values in place.
  int index = 7, subIndex = 7;
  EXPECT_FALSE(loose.GetPlace(index, subIndex));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(subIndex, -1);

  CPage page(nullptr, &project, nullptr);
  for (const char* name : {"A", "B", "C"}) {
    auto e = Drawn(&page, project, "group", name);
    // Index -1 appends, so A, B and C end up at 0, 1 and 2.
    ASSERT_TRUE(page.InsertElement(e, -1));
  }
  CElement* c = page.GetElement(2);
  EXPECT_TRUE(c->GetPlace(index, subIndex));
  EXPECT_EQ(index, 2);
  // The sub-index tells the two kinds of place apart: -2 for an element directly on the page, -1
  // for the parts added below.
  EXPECT_EQ(subIndex, -2);
  EXPECT_EQ(page.GetElement(0)->GetNextSibling(), page.GetElement(1));
  EXPECT_EQ(c->GetNextSibling(), nullptr);
  // C stands directly on the page, so there is no parent whose first child could be answered.
  EXPECT_EQ(c->GetParentFirstChild(), nullptr);

  CElement* p0 = AddPart(*c, Drawn(&page, project, "image", "p0", c));
  CElement* p1 = AddPart(*c, Drawn(&page, project, "image", "p1", c));
  EXPECT_TRUE(p1->GetPlace(index, subIndex));
  // The index now counts within the parent's parts, where p1 is second, and no longer within the
  // page.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(subIndex, -1);
  EXPECT_EQ(p0->GetNextSibling(), p1);
  EXPECT_EQ(p1->GetParentFirstChild(), p0);
  // As with insertion, -1 stands for the end: GetChild(-1) agrees with GetLastChild.
  EXPECT_EQ(c->GetChild(-1), p1);
  EXPECT_EQ(c->GetLastChild(), p1);
  EXPECT_EQ(c->GetFirstChildOf(), p0);
  EXPECT_EQ(p0->GetChild(0), nullptr);  // an image has no children
}

TEST(ElementStructure, InsertPartHasOneOwner) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CPage page(nullptr, &project, nullptr);
  auto g = Drawn(&page, project, "group", "G");
  CElement* group = g.get();
  ASSERT_TRUE(page.InsertElement(g, -1));
  ProbeBody* body = BodyOf(group);

  // Sub-index -2: into the page only, never also into the body.
  auto e = Drawn(nullptr, project, "image", "X");
  // A non-zero offset is set first, so that the zero offset checked below can only come from the
  // insertion.
  e->SetOriginOffset(5, 5);
  CElement* x = e.get();
  EXPECT_TRUE(group->InsertPart(e, 0, -2));
  // InsertPart takes the pointer by reference and empties it only when the element was accepted.
  // The filled or empty pointer therefore tells who owns the element after the call.
  EXPECT_FALSE(e);
  EXPECT_EQ(page.GetElement(0), x);
  // X was built without a page; the insertion is what ties it to this one.
  EXPECT_EQ(x->GetPage(), &page);
  EXPECT_EQ(x->GetOriginOffset(), PanelPoint{});
  EXPECT_TRUE(body->parts.empty());
  EXPECT_FALSE(body->calls.contains("insert-part:0,-2"));

  // Any other sub-index: the body; one it refuses stays with the caller.
  auto part = Drawn(nullptr, project, "image", "P", group);
  // The indices reach the body unchanged, which the logged 0,3 confirms.
  EXPECT_TRUE(group->InsertPart(part, 0, 3));
  EXPECT_FALSE(part);
  EXPECT_TRUE(body->calls.contains("insert-part:0,3"));
  auto refused = Drawn(nullptr, project, "image", "R", group);
  // The body's refusal is passed on as false, and the pointer stays filled, so the element is not
  // lost.
  EXPECT_FALSE(group->InsertPart(refused, 9, 0));
  EXPECT_TRUE(refused);

  // Without a page, or into a kind without parts, nothing takes it.
  CElement loose(nullptr, &project, nullptr);
  // Sub-index -2 needs a page to insert into, and `loose` has none. The next call fails for
  // another reason: X is on a page, but it is an image.
  EXPECT_FALSE(loose.InsertPart(refused, 0, -2));
  EXPECT_FALSE(x->InsertPart(refused, 0, 0));
  EXPECT_TRUE(refused);
  // The two are G and X. P belongs to G's body and is not counted among the page's elements.
  EXPECT_EQ(page.ElementCount(), 2);
}

TEST(ElementStructure, InsertRelative) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CPage page(nullptr, &project, nullptr);
  auto a = Drawn(&page, project, "group", "A");
  CElement* anchor = a.get();
  ASSERT_TRUE(page.InsertElement(a, -1));

  auto before = Drawn(nullptr, project, "image", "before");
  // The second argument picks the place: 1 puts the new element before the anchor, 2 after it and
  // 4 inside it.
  EXPECT_TRUE(anchor->InsertRelative(before, 1, 0, 0));
  auto after = Drawn(nullptr, project, "image", "after");
  // The first insertion has moved A from 0 to 1, so the anchor's place has to be looked up afresh
  // for this one to land at 2.
  EXPECT_TRUE(anchor->InsertRelative(after, 2, 0, 0));
  QStringList names;
  for (const auto& e : page.Elements())
    names << e->GetName();
  EXPECT_EQ(names, QStringList({"before", "A", "after"}));

  auto inside = Drawn(nullptr, project, "image", "in", anchor);
  // With 4 the anchor's own body takes the element, so the page's list keeps its three entries.
  EXPECT_TRUE(anchor->InsertRelative(inside, 4, 0, 2));
  EXPECT_EQ(BodyOf(anchor)->parts.size(), 1u);
  // Next to a part: through the parent, at the part's place.
  CElement* part = BodyOf(anchor)->parts[0].get();
  auto sibling = Drawn(nullptr, project, "image", "sib", anchor);
  // The part is at index 0 of the anchor's body, so "sib" takes index 0 and "in" moves to 1.
  EXPECT_TRUE(part->InsertRelative(sibling, 1, 0, 0));
  EXPECT_EQ(BodyOf(anchor)->parts[0]->GetName(), "sib");

  auto odd = Drawn(nullptr, project, "image", "odd");
  // 3 is refused even though the anchor has a valid place, while below a valid 1 is refused
  // because the element has neither page nor parent. `odd` survives both calls and stays with the
  // test.
  EXPECT_FALSE(anchor->InsertRelative(odd, 3, 0, 0));
  CElement loose(nullptr, &project, nullptr);
  EXPECT_FALSE(loose.InsertRelative(odd, 1, 0, 0));
  EXPECT_TRUE(odd);
}

TEST(ElementStructure, RemoveFromParent) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CPage page(nullptr, &project, nullptr);
  for (const char* name : {"A", "B"}) {
    auto e = Drawn(&page, project, "group", name);
    ASSERT_TRUE(page.InsertElement(e, -1));
  }
  page.Activate(1);
  CElement* a = page.GetElement(0);
  CElement* b = page.GetElement(1);
  // A clip other than the full one, so that its reset by the removal can be seen.
  b->SetClipRect({0, 0, 10, 10});
  // The selection is set on the render object directly; the removal has to find it there in order
  // to hand it on to A.
  RenderOf(*b)->Select();

  // An active element hands the selection to the one before it.
  std::unique_ptr<CElement> taken = b->RemoveFromParent();
  // `taken` keeps B alive, which is what allows the raw pointer `b` to be used in the checks
  // below.
  ASSERT_EQ(taken.get(), b);
  EXPECT_EQ(page.ElementCount(), 1);
  EXPECT_FALSE(b->IsActive());
  EXPECT_FALSE(RenderOf(*b)->shown);
  EXPECT_FALSE(RenderOf(*b)->selected);
  EXPECT_TRUE(RenderOf(*a)->selected);
  EXPECT_EQ(project.hits, 1);
  // A successful removal leaves the old place readable, 1 and -2 here, so a caller can still tell
  // where the element came from.
  EXPECT_EQ(b->GetIndex(), 1);
  EXPECT_EQ(b->GetSubIndex(), -2);
  EXPECT_EQ(b->GetClipRect(), kFullClipRect);

  // Not in the page's list any more: nothing to take.
  EXPECT_FALSE(b->RemoveFromParent());
  // The second call finds no place for B, and the remembered 1 gives way to -1.
  EXPECT_EQ(b->GetIndex(), -1);

  // From a compound parent: the body hands the part over.
  CElement* p = AddPart(*a, Drawn(&page, project, "image", "p", a));
  // With q behind it, p's removal takes the body from two parts to one, and q moves up to index 0.
  AddPart(*a, Drawn(&page, project, "image", "q", a));
  p->Activate(0);
  std::unique_ptr<CElement> part = p->RemoveFromParent();
  ASSERT_EQ(part.get(), p);
  // The body is addressed by p's place: index 0 with -1, the sub-index of a part.
  EXPECT_TRUE(BodyOf(a)->calls.contains("remove-part:0,-1"));
  EXPECT_EQ(BodyOf(a)->parts.size(), 1u);
  EXPECT_FALSE(p->IsActive());
  // A part its parent does not hold is not removed.
  EXPECT_FALSE(p->RemoveFromParent());
  // q now has the index p had before. Removing by a remembered index instead of looking p up again
  // would take q out here.
  EXPECT_EQ(BodyOf(a)->parts.size(), 1u);

  // The first element has nobody to hand the selection to.
  std::unique_ptr<CElement> first = a->RemoveFromParent();
  EXPECT_EQ(first.get(), a);
  EXPECT_EQ(page.ElementCount(), 0);
  // Still the one hit from B's removal: without an element before A there is no hand-over.
  EXPECT_EQ(project.hits, 1);

  CElement loose(nullptr, nullptr, nullptr);
  loose.SetClipRect({1, 1, 2, 2});
  EXPECT_FALSE(loose.RemoveFromParent());
  // The clip is reset even when there was nothing to remove.
  EXPECT_EQ(loose.GetClipRect(), kFullClipRect);
}

TEST(ElementStructure, NamesAndNameEvents) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  auto group = Drawn(nullptr, project, "group", "Title");
  auto image = Drawn(nullptr, project, "image", "Pic");
  EXPECT_EQ(group->FindElement("Title", "", "", ""), group.get());
  // Names match by case and in full; neither "title" nor "Titl" finds "Title".
  EXPECT_EQ(group->FindElement("title", "", "", ""), nullptr);
  EXPECT_EQ(group->FindElement("Titl", "", "", ""), nullptr);

  // The new name comes first and the old one second. The group is not called "Child", so it keeps
  // its name and passes the event to its body.
  group->RenameElement("New", "Child", "P", "", "");
  EXPECT_EQ(group->GetName(), "Title");
  EXPECT_TRUE(BodyOf(group.get())->calls.contains("rename:Child>New"));
  image->RenameElement("New", "Child", "P", "", "");
  EXPECT_FALSE(BodyOf(image.get())->calls.join(",").contains("rename"));  // only groups and lists pass it on
  // Here the old name is the image's own, so the element renames itself.
  image->RenameElement("Pic2", "Pic", "P", "", "");
  EXPECT_EQ(image->GetName(), "Pic2");
  EXPECT_EQ(image->GetPreviousName(), "Pic");  // untouched
  EXPECT_EQ(image->GetChangeFlags(), 0);

  // Names are collected from a list, else a group.
  QStringList names;
  auto list = Drawn(nullptr, project, "list", "L");
  // The label makes the collected entry show which body gave it.
  BodyOf(list.get())->kindName = "list";
  list->CollectNames(names, 0x12345);
  image->CollectNames(names, 1);
  // Only the low 16 bits of the number arrive, so 0x12345 becomes 2345 in hexadecimal. The image
  // adds nothing.
  EXPECT_EQ(names, QStringList({"list:2345"}));
}

TEST(ElementStructure, PartKindsAndTheListWalk) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  // The two answers are not opposites: a part of a graphic is both compound and free.
  struct Case {
    const char* parentType;
    bool compound, free;
  } cases[] = {{"button", true, false}, {"slider", true, false}, {"graphic", true, true},
               {"group", false, true},  {"list", false, true},   {"none", false, true}};
  for (const Case& c : cases) {
    auto parent = Drawn(nullptr, project, c.parentType);
    // The part is never loaded, so both answers have to come from the parent's kind alone.
    CElement part(nullptr, &project, parent.get());
    EXPECT_EQ(part.IsCompoundPart(), c.compound) << c.parentType;
    EXPECT_EQ(part.IsFreePart(), c.free) << c.parentType;
  }
  CElement top(nullptr, nullptr, nullptr);
  EXPECT_FALSE(top.IsCompoundPart());
  EXPECT_TRUE(top.IsFreePart());

  // A slider inside a group row of a list inside another list: the group gives its row.
  auto outer = Drawn(nullptr, project, "list", "outer");
  auto list = Drawn(nullptr, project, "list", "list", outer.get());
  auto group = Drawn(nullptr, project, "group", "row", list.get());
  group->SetPlace(2, -1);
  auto slider = Drawn(nullptr, project, "slider", "s", group.get());
  // The walk starts above the slider and remembers the row of the group it passes. Index 2 is
  // offered as row 3, since rows count from 1.
  slider->NotifyParentList(0);
  EXPECT_TRUE(BodyOf(list.get())->calls.contains("select:3"));
  EXPECT_TRUE(BodyOf(outer.get())->calls.contains("select:3"));  // declined: the walk goes on
  EXPECT_FALSE(BodyOf(slider.get())->calls.join(",").contains("select"));

  BodyOf(list.get())->acceptSelection = true;
  // Cleared because the earlier "select:3" is still in the log and would fail the check below.
  BodyOf(outer.get())->calls.clear();
  slider->NotifyParentList(0);
  EXPECT_FALSE(BodyOf(outer.get())->calls.join(",").contains("select"));
  // No row number above 0, no offer.
  group->SetPlace(-1, -1);
  // An index of -1 would be row 0, which is not offered. The 5 passed below does not stand in for
  // it.
  BodyOf(list.get())->calls.clear();
  slider->NotifyParentList(5);
  EXPECT_FALSE(BodyOf(list.get())->calls.join(",").contains("select"));
}

TEST(ElementStructure, SelectionHoverFocusAndMarks) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CElement bare(nullptr, nullptr, nullptr);
  EXPECT_EQ(bare.Select(), &bare);  // nothing to show: the element itself
  // These three calls have no expectation; they only have to return without a render object to
  // work on.
  bare.Deselect();
  bare.SetFocus();
  bare.SetRenderMark(1);

  auto button = Drawn(nullptr, project, "button", "B");
  auto part = Drawn(nullptr, project, "text", "T", button.get());
  // Index 5 is what the button's body receives as "show-part:5".
  part->SetPlace(5, 0);
  // Drawn creates the render object without showing it. Select then answers null, yet the button's
  // body has already been asked to show the part.
  EXPECT_EQ(part->Select(), nullptr);  // its render object is not shown
  EXPECT_TRUE(BodyOf(button.get())->calls.contains("show-part:5"));
  button->Activate(0);
  part->Activate(0);
  EXPECT_EQ(part->Select(), part.get());
  EXPECT_TRUE(RenderOf(*part)->selected);
  // Selecting a button's part also hovers the button itself, and Deselect has to undo both.
  EXPECT_TRUE(RenderOf(*button)->hovered);

  part->Deselect();
  EXPECT_FALSE(RenderOf(*part)->selected);
  EXPECT_FALSE(RenderOf(*button)->hovered);
  EXPECT_TRUE(BodyOf(button.get())->calls.contains("reset-highlight"));

  // Only a button's body resets a highlight.
  auto group = Drawn(nullptr, project, "group", "G");
  group->ResetHighlight();
  EXPECT_FALSE(BodyOf(group.get())->calls.contains("reset-highlight"));

  part->SetFocus();
  EXPECT_TRUE(RenderOf(*part)->focused);
  part->KillFocus();
  EXPECT_FALSE(RenderOf(*part)->focused);
  part->SetRenderMark(1);
  EXPECT_EQ(RenderOf(*part)->mark, 1);
  part->SetRenderMark(0);
  EXPECT_EQ(RenderOf(*part)->mark, 0);
}
