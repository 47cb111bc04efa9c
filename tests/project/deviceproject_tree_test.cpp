// The panel project's operations over its page trees: renames by element and page path,
// module names, name lists, removal by name, fixing and attaching a control system.
#include "project/deviceproject.h"

#include "common/panelfixture.h"
#include "core/jsonfile.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"
#include "project/estexture.h"
#include "ui/combonamelist.h"

#include <QComboBox>
#include <algorithm>
#include <random>
#include <gtest/gtest.h>

namespace {

Json::Value Parse(const char* text) {
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, v)) << text;
  return v;
}

QString Text(const char* name) { return QString::fromLatin1(name); }

// An element named Old on Main_Page, Remote_Page, "#module" and Other, and a page Sub below
// each of the first three; only a landscape screen, so renames go there.
Json::Value RenameRoot() {
  // The page order matters, as tests fetch pages by index: 0 is Main_Page and 3 is Other, the one
  // with the module name "Mod" and without a sub-page.
  Json::Value root = Parse(R"({"deviceName":"X"})");
  root["landscapeView"] = Parse(R"({"name":"landscape","width":480,"height":320,"mainPages":[
      {"name":"Main_Page","elements":[{"name":"Old","type":"text","body":{"value":"m"}}],"pages":[{"name":"Sub"}]},
      {"name":"Remote_Page","elements":[{"name":"Old","type":"text","body":{"value":"r"}}],"pages":[{"name":"Sub"}]},
      {"name":"#module","elements":[{"name":"Old","type":"text","body":{"value":"x"}}],"pages":[{"name":"Sub"}]},
      {"name":"Other","elements":[{"name":"Old","type":"text","body":{"value":"o"}}],"dmod":"Mod"}]})");
  return root;
}

// Reads element 0 of each top-level page without a check, so it suits only trees where every such
// page has an element, as in RenameRoot.
QStringList ElementNames(CScreen* screen) {
  QStringList out;
  for (const auto& page : screen->Pages())
    out << page->GetName() + "=" + page->GetElement(0)->GetName();
  return out;
}

// Pages without a sub-page are left out, so RenameRoot's four pages give three names.
QStringList SubNames(CScreen* screen) {
  QStringList out;
  for (const auto& page : screen->Pages())
    if (page->GetFirstSubPage())
      out << page->GetFirstSubPage()->GetName();
  return out;
}

}  // namespace

TEST(DeviceProjectTree, RenameInPagesAlsoUnderModule) {
  const struct {
    const char* page;
    const char* newName;
    const char* names;
  } cases[] = {
      {"Remote_Page", "New", "Main_Page=Old Remote_Page=New #module=New Other=Old"},
      {"Main_Page", "New", "Main_Page=New Remote_Page=Old #module=New Other=Old"},
      {"Other", "New", "Main_Page=Old Remote_Page=Old #module=Old Other=New"},
      {"Remote_Page", "Old", "Main_Page=Old Remote_Page=Old #module=Old Other=Old"},  // same name: nothing
      {"", "New", "Main_Page=Old Remote_Page=Old #module=Old Other=Old"},
  };
  // Each row starts from a freshly loaded project, so renames do not add up.
  for (const auto& c : cases) {
    CDeviceProject p(nullptr, nullptr);
    ASSERT_TRUE(p.LoadJson(RenameRoot(), 0, true));
    // The new name comes before the old one. In the first row Remote_Page and "#module" change
    // while Main_Page keeps Old: a rename on either of the two named pages also reaches "#module",
    // but one on Other stays there.
    p.RenameInPages(c.newName, "Old", c.page, QString(), QString());
    EXPECT_EQ(ElementNames(p.GetLandscapeScreen()).join(' '), c.names) << c.page;
  }
}

TEST(DeviceProjectTree, RenamePageOnTheStrictActiveScreen) {
  const struct {
    const char* newName;
    const char* first;
    const char* second;
    const char* tops;
    const char* subs;
  } cases[] = {
      // Only the level decides: every level-1 Sub, whatever its parent.
      {"New", "Remote_Page", "Sub", "Main_Page Remote_Page #module Other", "New New New"},
      {"New", "Main_Page", "", "New Remote_Page #module Other", "Sub Sub Sub"},
      {"New", "", "Sub", "Main_Page Remote_Page #module Other", "Sub Sub Sub"},
      {"", "Main_Page", "", "Main_Page Remote_Page #module Other", "Sub Sub Sub"},
  };
  for (const auto& c : cases) {
    CDeviceProject p(nullptr, nullptr);
    ASSERT_TRUE(p.LoadJson(RenameRoot(), 0, true));
    // The last part given sets the level. With "Remote_Page" and "Sub" all three Sub pages become
    // New; with "Main_Page" alone just that top-level page does. An empty first part or an empty
    // new name changes nothing.
    p.RenamePage(c.newName, c.first, c.second, QString());
    QStringList tops;
    for (const auto& page : p.GetLandscapeScreen()->Pages())
      tops << page->GetName();
    EXPECT_EQ(tops.join(' '), c.tops) << c.first << "/" << c.second;
    EXPECT_EQ(SubNames(p.GetLandscapeScreen()).join(' '), c.subs) << c.first << "/" << c.second;
  }

  // Portrait active without a portrait screen: nothing, though a landscape screen is there.
  Json::Value root = RenameRoot();
  root["portraitView"] = Parse(R"({"name":"portrait","mainPages":[]})");
  CDeviceProject p(nullptr, nullptr);
  ASSERT_TRUE(p.LoadJson(root, 0, true));
  // Takes over ownership before the detach, because the project no longer deletes a screen it has
  // let go.
  std::unique_ptr<CScreen> portrait(p.GetPortraitScreen());
  ASSERT_TRUE(p.DetachScreen(portrait.get()));
  // The detach leaves the orientation on portrait with no screen behind it. RenamePage must then
  // do nothing rather than fall back to the landscape screen.
  ASSERT_EQ(p.GetPortraitActive(), 1);
  p.RenamePage("New", "Main_Page", "", "");
  EXPECT_EQ(p.GetLandscapeScreen()->GetPage(0)->GetName(), "Main_Page");
}

TEST(DeviceProjectTree, ModuleNamesAndFixing) {
  CDeviceProject p(nullptr, nullptr);
  ASSERT_TRUE(p.LoadJson(RenameRoot(), 0, true));
  CPage* other = p.GetLandscapeScreen()->GetPage(3);
  // Neither the same name nor an empty new name may change anything; the check comes after both
  // calls.
  p.RenameModule("Mod", "Mod");
  p.RenameModule("", "Mod");
  EXPECT_EQ(other->GetModuleName(), "Mod");
  p.RenameModule("Neu", "Mod");
  EXPECT_EQ(other->GetModuleName(), "Neu");
  p.BroadcastNameChange("a", "b");  // no element acts on it

  // One call goes down through the screen, its pages and their elements; the reset below is
  // checked on a sub-page, one level deeper.
  p.SetFixed(true);
  EXPECT_EQ(p.GetLandscapeScreen()->GetFixType(), 1);
  EXPECT_EQ(other->GetFixType(), 1);
  EXPECT_EQ(other->GetElement(0)->GetFixType(), 1);
  p.SetFixed(false);
  EXPECT_EQ(p.GetLandscapeScreen()->GetPage(0)->GetFirstSubPage()->GetFixType(), 0);
}

TEST(DeviceProjectTree, NameListsTakeThePortraitScreenFirst) {
  Json::Value root = RenameRoot();
  root["portraitView"] = Parse(R"({"name":"portrait","mainPages":[
      {"name":"Main_Page","elements":[{"name":"Portrait","type":"text","body":{"value":"p"}}],
       "pages":[{"name":"Tall"}]}]})");
  CDeviceProject p(nullptr, nullptr);
  ASSERT_TRUE(p.LoadJson(root, 0, true));

  QComboBox pages;
  CComboNameList pageList(pages);
  // Both calls append to the same box. An empty path lists the top-level pages, a page name lists
  // the sub-pages of that page.
  p.EnumPageNames(pageList, QString(), QString());
  p.EnumPageNames(pageList, Text("Main_Page"), QString());
  QStringList items;
  for (int i = 0; i < pages.count(); ++i)
    items << pages.itemText(i);
  // The first call adds the portrait Main_Page and then the four landscape pages, the second adds
  // Tall and then Sub. Main_Page appears twice because equal names from the two screens are both
  // kept.
  EXPECT_EQ(items.join(' '), "Main_Page Main_Page Remote_Page #module Other Tall Sub");

  QComboBox elements;
  CComboNameList elementList(elements);
  p.EnumElementNames(elementList, Text("Main_Page"), QString(), QString(), 0xFF);
  ASSERT_EQ(elements.count(), 2);
  EXPECT_EQ(elements.itemText(0), "Portrait");
  EXPECT_EQ(elements.itemText(1), "Old");
}

TEST(DeviceProjectTree, NoSlotKeepsAPageThatLeavesTheTree) {
  Json::Value root = Parse(R"({"deviceName":"X"})");
  root["landscapeView"] = Parse(R"({"name":"landscape","width":480,"height":320,"mainPages":[
      {"name":"Main_Page","pages":[{"name":"A","pages":[{"name":"A1"}]},{"name":"B"}]},{"name":"Other"}]})");
  CDeviceProject p(nullptr, nullptr);
  ASSERT_TRUE(p.LoadJson(root, 0, true));
  CScreen* screen = p.GetLandscapeScreen();
  CPage* main = screen->GetPage(0);
  CPage* a = main->GetSubPage(0);
  CPage* a1 = a->GetFirstSubPage();
  p.ShowPages(0x1F);

  // Taking the current sub-page 0 makes its parent current, whose level-1 layer would be the
  // taken page itself: the project forgets and hides it.
  p.SetCurrentPage(a, true);
  std::unique_ptr<CPage> taken;
  // The result is the index the page had, and ownership moves to taken. The page object itself
  // lives on, so a and a1 stay valid and A can go back to index 0 for the next part.
  ASSERT_EQ(main->TakeSubPage(a, taken), 0);
  EXPECT_EQ(p.GetCurrentPage(), main);
  EXPECT_EQ(p.GetLayerPage(1), nullptr);
  EXPECT_FALSE(a->IsActive());
  std::unique_ptr<CPage> back(std::move(taken));
  ASSERT_TRUE(main->InsertSubPage(back, 0));

  // Removal by name: the current page, its layers and the overlays on it or below it go.
  p.SetCurrentPage(a, true);
  // A page two levels down goes to overlay slot 3, and its top-level ancestor main to slot 4, as
  // the checks on these slots show.
  p.SetOverlayPage(a1);
  ASSERT_EQ(p.GetOverlaySlot(3), a1);
  p.RemovePage(Text("A"));
  EXPECT_EQ(screen->FindPage("Main_Page", "A", ""), nullptr);
  // Unlike taking a page out, removal by name does not make the parent current; there is no
  // current page afterwards. From the removal on, a and a1 are just addresses to compare and
  // nothing may read through them.
  EXPECT_EQ(p.GetCurrentPage(), nullptr);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(p.GetLayerPage(i), nullptr) << i;
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(p.GetOverlaySlot(i) != a && p.GetOverlaySlot(i) != a1) << i;
  EXPECT_EQ(p.GetOverlaySlot(4), main);  // the overlay's top-level ancestor stays

  // A screen that leaves the project takes its pages out of every slot.
  p.SetCurrentPage(main->GetFirstSubPage(), true);
  // B is the first sub-page now that A is gone. The pointer owns the screen before it is detached,
  // and being declared after the project it deletes the screen first at the end of the test.
  std::unique_ptr<CScreen> detached(screen);
  ASSERT_TRUE(screen->DetachFromProject());
  EXPECT_EQ(p.GetLandscapeScreen(), nullptr);
  EXPECT_EQ(p.GetCurrentPage(), nullptr);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(p.GetLayerPage(i), nullptr) << i;
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(p.GetOverlaySlot(i), nullptr) << i;
}

namespace {

// Counts the making and destroying of render objects and leaves the work to the base class. made
// counts requests, even one answered with null, while destroyed leaves out null objects.
class CountingProject : public CDeviceProject {
public:
  CountingProject() : CDeviceProject(nullptr, nullptr) {}
  IRenderObject* CreateRenderObject(CElement* element) override {
    ++made;
    return CDeviceProject::CreateRenderObject(element);
  }
  IRenderObject* CreateImageRenderObject(CElement* element, const QString& picture) override {
    ++made;
    return CDeviceProject::CreateImageRenderObject(element, picture);
  }
  void DestroyRenderObject(IRenderObject* object) override {
    destroyed += object ? 1 : 0;
    CDeviceProject::DestroyRenderObject(object);
  }
  int made = 0, destroyed = 0;
};

}  // namespace

TEST(DeviceProjectTree, AttachControlSystemMakesEveryRenderObjectAgain) {
  ESTextureCache first, cache;  // outlive the project's pictures
  CountingProject p;
  p.Scene().SetTextureCache(&first);  // else no picture objects are made
  ASSERT_TRUE(p.LoadJson(panelfixture::ProjectRoot(), 0, false));
  const int objects = p.Scene().ObjectCount();
  // A scene with few or no objects would let the comparisons below pass without proving much.
  ASSERT_GT(objects, 5);
  // Loading has already made objects, so the counters start again here and cover the attach alone.
  p.made = p.destroyed = 0;
  p.AttachControlSystem(nullptr, &cache);
  // Every object goes and comes again (a body may rebuild one more while it is shown afresh).
  EXPECT_GE(p.destroyed, objects);
  // As many made as destroyed, together with an unchanged object count, shows that no object was
  // left over or lost while the scene changed to the second cache.
  EXPECT_EQ(p.made, p.destroyed);
  EXPECT_EQ(p.Scene().ObjectCount(), objects);
  EXPECT_EQ(p.Scene().GetTextureCache(), &cache);
}

namespace {

// Adds the page itself first and then everything below it, to any depth.
void CollectPages(CPage* page, std::vector<CPage*>& out) {
  out.push_back(page);
  for (const auto& sub : page->SubPages())
    CollectPages(sub.get(), out);
}

// Portrait pages come first, and a screen that is not there is skipped. The pointers own nothing
// and describe the tree only until the next edit.
std::vector<CPage*> TreePages(const CDeviceProject& p) {
  std::vector<CPage*> out;
  for (CScreen* screen : {p.GetPortraitScreen(), p.GetLandscapeScreen()})
    if (screen)
      for (const auto& page : screen->Pages())
        CollectPages(page.get(), out);
  return out;
}

}  // namespace

// Does 2000 random edits and after each one checks that the current page, the three layers and the
// six overlay slots are empty or point to a page in one of the two screens.
TEST(DeviceProjectTree, RandomEditsLeaveNoSlotOutsideTheScreens) {
  Json::Value root = RenameRoot();
  // Puts a second Sub one level below the first, so that lookups and removals by name meet the
  // same name at different levels.
  root["landscapeView"]["mainPages"][0]["pages"][0]["pages"] = Parse(R"([{"name":"Deep"},{"name":"Sub"}])");
  root["portraitView"] = Parse(R"({"name":"portrait","mainPages":[{"name":"Main_Page","pages":[{"name":"Tall",
      "elements":[{"name":"T","type":"text","body":{"value":"t"}}],"pages":[{"name":"Deep"}]}]}]})");
  CDeviceProject p(nullptr, nullptr);
  ASSERT_TRUE(p.LoadJson(root, 0, false));
  // Pages outside both trees, owned here until they are put back or dropped.
  std::vector<std::unique_ptr<CPage>> loose;
  // A fixed seed with a plain remainder repeats the same edits on each run, so the traced step
  // number is enough to find a failure again.
  std::mt19937 random(31);
  // Gives an index below n, and 0 for n = 0, where the remainder would divide by zero.
  auto pick = [&](size_t n) { return n ? static_cast<size_t>(random() % n) : 0; };
  const char* names[] = {"Sub", "Deep", "Tall", "Main_Page", "Other", "New Page"};

  int sizes = 0;
  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE(step);
    std::vector<CPage*> tree = TreePages(p);
    // Null when there are no pages and otherwise one time in eight, so the calls below also get a
    // null page.
    CPage* target = tree.empty() || !pick(8) ? nullptr : tree[pick(tree.size())];
    // Repeated labels set the weights: putting a page back has 3 chances in 12, while taking one
    // out and removal by name have 1 each, which helps the trees keep their pages.
    switch (pick(12)) {
      case 0:
      case 1: p.SetCurrentPage(target, pick(2) != 0); break;
      case 2: p.SetOverlayPage(target); break;
      case 3: p.ShowPages(static_cast<int>(pick(32))); break;
      case 4:
        if (target)
          if (auto taken = target->RemoveFromParent())
            loose.push_back(std::move(taken));
        break;
      case 5:
      case 6:
      case 7:
        if (!loose.empty()) {
          const size_t i = pick(loose.size());
          // Neither screen is ever detached in this test, so the pointer needs no check before it
          // is used.
          CScreen* screen = pick(2) ? p.GetLandscapeScreen() : p.GetPortraitScreen();
          // With a target the page is placed by one of five modes, 0 to 4, otherwise it goes
          // straight into the chosen screen. A refused page stays in loose; an accepted one leaves
          // an entry to erase.
          if (target ? target->PlacePage(loose[i], static_cast<int>(pick(5)), -1) : screen->InsertPage(loose[i], -1))
            loose.erase(loose.begin() + static_cast<long>(i));
        }
        break;
      case 8: p.RemovePage(names[pick(std::size(names))]); break;
      case 9:
        // Erasing deletes the page, so a slot that still held it would now point to freed memory.
        if (loose.size() > 4)
          loose.erase(loose.begin() + static_cast<long>(pick(loose.size())));
        break;
      case 10:
        // Clones bring in new pages to make up for deleted ones; the limit of 8 keeps them from
        // piling up.
        if (target && loose.size() < 8)
          loose.push_back(target->Clone());
        break;
      case 11: p.ShowPage(target ? target->GetName() : QString(), names[pick(std::size(names))], QString()); break;
    }
    // The edit may have changed the trees, so they are collected again. The check looks for
    // addresses only and accepts an empty slot, so it never reads through a stale pointer.
    tree = TreePages(p);
    auto inTree = [&](CPage* page) { return !page || std::find(tree.begin(), tree.end(), page) != tree.end(); };
    EXPECT_TRUE(inTree(p.GetCurrentPage()));
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(inTree(p.GetLayerPage(i))) << "layer " << i;
    for (int i = 0; i < 6; ++i)
      EXPECT_TRUE(inTree(p.GetOverlaySlot(i))) << "overlay " << i;
    // Stops at the first bad step, since later edits would work on a slot already known to be
    // wrong.
    if (HasFailure())
      return;
    sizes += static_cast<int>(tree.size());
  }
  // More than four pages per step on average; with empty trees and empty slots the checks above
  // would pass without testing anything.
  EXPECT_GT(sizes, 2000 * 4);  // the trees did not wither away
}
