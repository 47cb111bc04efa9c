// The graphic body: its keys, colour properties by component, the path, the stroke type, the
// caption element, fitting the element round its points, vertex and edge drags, snapshot and
// restore.
#include "bodytest.h"
#include "common/fakepanelproject.h"
#include "common/faketreesink.h"
#include "pagemodel/graphicelement.h"

#include <gtest/gtest.h>

using bodytest::Keys;
using bodytest::Load;
using bodytest::SavedBody;

namespace {

// Null when the element's body is of another kind.
CGraphicElement* GraphicOf(const CElement& e) { return dynamic_cast<CGraphicElement*>(e.GetBody()); }

// EXPECT_EQ cannot deduce a type from a braced list, so this gives the expected points one.
std::vector<PanelPoint> Points(std::initializer_list<PanelPoint> list) { return list; }

}  // namespace

TEST(GraphicBody, Keys) {
  auto e = Load(nullptr, "graphic", R"({"value":"Caption"})");
  // Only "value" was given, so everything else is what loading fills in for a missing key, such as
  // the square of 0..199.
  EXPECT_EQ(Keys(SavedBody(*e)),
            R"(bg_color="00000000" c_type="none" fl2_color="808080C0" fl_color="808080C0" flags=0 )"
            R"(g_type="rectangle" gradient="none" mask="" n_corners=4 offset=12 )"
            R"(points=[{"x":0,"y":0},{"x":199,"y":0},{"x":199,"y":199},{"x":0,"y":199}] radius=10 )"
            R"(s_type="line" st_color="000000FF" value="Caption" )");

  // A new body, never loaded.
  CElement fresh(nullptr, nullptr, nullptr);
  fresh.SetBody(kKindGraphic, std::make_unique<CGraphicElement>(fresh, nullptr, nullptr));
  Json::Value body(Json::objectValue);
  // The starting values of a body differ from those that loading fills in: flags are 3 here but 0
  // above, and the fill is 80808080 instead of 808080C0. A body must not be taken for loaded just
  // because it has values.
  fresh.GetAnyBody()->SaveJson(body, -1, false);
  EXPECT_EQ(body["fl_color"].asString(), "80808080");
  EXPECT_EQ(body["fl2_color"].asString(), "60606080");
  EXPECT_EQ(body["flags"].asInt(), 3);

  // Corners and points may disagree after loading. With 6 corners and three points the corners
  // drop to 3; with 4 corners and five points all five are kept, but only the first 4 are saved.
  struct Case {
    const char* body;
    int corners;
    int saved;
    int pointsKept;
  } cases[] = {
      {R"({"value":"","n_corners":6,"points":[{"x":1,"y":1},{"x":2,"y":2},{"x":3,"y":3}]})", 3, 3, 3},
      {R"({"value":"","n_corners":4,"points":[{"x":1},{"y":1},{},{"x":2.5,"y":2},{"x":3,"y":3}]})", 4, 4, 5},
      {R"({"value":"","points":[]})", 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto g = Load(nullptr, "graphic", c.body, true);
    EXPECT_EQ(GraphicOf(*g)->GetCornerCount(), c.corners) << c.body;
    EXPECT_EQ(GraphicOf(*g)->GetPoints().size(), static_cast<size_t>(c.pointsKept)) << c.body;
    const Json::Value saved = SavedBody(*g);
    EXPECT_EQ(saved["n_corners"].asInt(), c.saved) << c.body;
    // A missing "points" key counts as none, which lets the empty case share the check.
    EXPECT_EQ(saved.isMember("points") ? static_cast<int>(saved["points"].size()) : 0, c.saved) << c.body;
  }
  auto odd = Load(nullptr, "graphic", R"({"value":"","g_type":"Hexagon","radius":4.5,"c_type":"none",)"
                                      R"("caption":{"name":"Caption","type":"text","body":{"value":"x"}}})", true);
  EXPECT_EQ(GraphicOf(*odd)->GetShape(), 3);
  // 4.5 is not a whole number, so the radius falls back to the same 10 that a missing key gives.
  EXPECT_EQ(GraphicOf(*odd)->GetRadius(), 10);
  EXPECT_NE(odd->GetBody()->GetCaptionElement(), nullptr);
  // The caption was loaded into an element, but with c_type "none" it is left out when saving.
  EXPECT_FALSE(SavedBody(*odd).isMember("caption"));
  // A null "value" makes the whole load fail.
  EXPECT_FALSE(GraphicOf(*odd)->LoadJson(bodytest::Parse(R"({"value":null})"), 0, true));
  // Palette numbers start at 1. 64 still has a colour, and 65 answers an empty string.
  EXPECT_EQ(GraphicPaletteColor(1), "268BB7FF");
  EXPECT_EQ(GraphicPaletteColor(64), "0A5727FF");
  EXPECT_EQ(GraphicPaletteColor(65), "");
}

TEST(GraphicBody, ColourComponents) {
  RecordingProject project;
  // While the project is not attached, a property set here also changes the colour that is saved;
  // the end of the test shows the other case.
  project.attached = false;
  auto e = Load(&project, "graphic", R"({"value":"","fl_color":"80808080","st_color":"000000FF"})");
  FakeRenderObject* ro = project.Find(e.get());
  ASSERT_NE(ro, nullptr);
  // The steps run in order on one element, each on the result of the one before. A component is
  // cut to a whole number and then to its low 8 bits: 300 is 44, hex 2C; -1 is FF; 127.9 is 7F. It
  // reads back as a fraction, 255 as 1.000000. A whole colour is stored as given, even a short
  // "ABC".
  struct Step {
    const char* name;
    const char* value;
    const char* readName;
    const char* readBack;
  } steps[] = {
      {"fill_r", "255", "fill_color", "FF808080"}, {"fill_a", "0", "fill_color", "FF808000"},
      {"fill_r", "x", "fill_r", "1.000000"},      {"stroke_g", "300", "stroke_color", "002C00FF"},
      {"stroke_g", "-1", "stroke_color", "00FF00FF"}, {"stroke_g", "abc", "stroke_color", "00FF00FF"},
      {"stroke_b", "127.9", "stroke_color", "00FF7FFF"}, {"fill_color", "ABC", "fill_color", "ABC"},
      {"fill_b", "255", "fill_color", "ABCFF"},   {"caption_bg_a", "255", "caption_bg_color", "000000FF"},
      {"fill2_color", "11223344", "fill2_color", "11223344"},
  };
  for (const Step& s : steps) {
    // Setting a colour answers 0 even when it has taken effect, so the result cannot be used to
    // detect a change.
    EXPECT_EQ(e->SetProperty(s.name, s.value, 0), 0) << s.name << "=" << s.value;
    EXPECT_EQ(e->GetProperty(s.readName), s.readBack) << s.name << "=" << s.value;
  }
  EXPECT_EQ(SavedBody(*e)["fl_color"].asString(), "ABCFF");  // not attached: the design copy follows
  const int builds = ro->graphicBuilds;
  EXPECT_EQ(e->SetProperty("fill_r", "x", 0), 0);
  EXPECT_EQ(ro->graphicBuilds, builds);  // not a number: no rebuild
  EXPECT_EQ(e->SetProperty("nothing", "x", 0), 0);
  // An unknown name still rebuilds the graphic; only a component that is not a number skips it.
  EXPECT_EQ(ro->graphicBuilds, builds + 1);
  project.attached = true;
  e->SetProperty("fill_color", "00000000", 0);
  // Attached, the new fill is shown but not saved: the saved body keeps the colour from before.
  EXPECT_EQ(SavedBody(*e)["fl_color"].asString(), "ABCFF");

  struct Type {
    const char* value;
    const char* read;
    uint16_t outline;
  } types[] = {{"0", "0", 0}, {"2", "2", 1}, {"3", "2", 1}, {"1", "1", 1}};
  // A type above 2 is held at 2, and the outline flag is set for each tested type except 0. Ending
  // on 1 after 3 shows that the type can also go down again.
  for (const Type& t : types) {
    e->SetProperty("stroke_type", t.value, 0);
    EXPECT_EQ(e->GetProperty("stroke_type"), t.read) << t.value;
    EXPECT_EQ(GraphicOf(*e)->GetFlags() & kGraphicOutline, t.outline) << t.value;
  }
  e->SetProperty("stroke_mask", "65541", 0);
  // Only the low 16 bits are kept: 65541 is 65536 + 5.
  EXPECT_EQ(GraphicOf(*e)->GetStrokeMask(), 5);
  EXPECT_EQ(e->GetProperty("stroke_mask"), "");
}

TEST(GraphicBody, PathAndFit) {
  // A point counts only once its semicolon is read, so "10,20;30,40" has a single point and "1,2"
  // has none. A path without a usable first point answers 0 and leaves the old points alone.
  // Accepted points are then moved so that the shape starts at the element's corner: 10,20 alone
  // becomes 0,0.
  struct Case {
    const char* path;
    int result;
    const char* points;
  } cases[] = {
      {"10,20;30,40", 1, "0,0;"}, {"10,20;30,40;", 1, "10,10;30,30;"}  /* a bar of radius 10 */, {"1,2;", 1, "0,0;"},
      {"1,2", 0, "0,0;199,0;199,199;0,199;"}, {",1;2,3;", 0, "0,0;199,0;199,199;0,199;"},
  };
  for (const Case& c : cases) {
    // A project for each case, so that the count of unknown destroys belongs to that case alone.
    RecordingProject project;
    auto e = Load(&project, "graphic", R"({"value":"","flags":1})");
    EXPECT_EQ(e->SetProperty("path", c.path, 0), c.result) << c.path;
    EXPECT_EQ(e->GetProperty("path"), c.points) << c.path;
    EXPECT_EQ(project.unknownDestroys, 0);
  }
  std::string many;
  for (int i = 0; i < 300; ++i)
    many += std::to_string(i) + ",0;";
  auto m = Load(nullptr, "graphic", R"({"value":""})");
  EXPECT_EQ(m->SetProperty("path", QString::fromStdString(many), 0), 1);
  // Points beyond 256 are dropped without failing the call, which still answers 1.
  EXPECT_EQ(GraphicOf(*m)->GetPoints().size(), 256u);

  // A square with an outline: the element becomes 52 x 52 at its base position.
  RecordingProject project;
  auto e = Load(&project, "graphic", R"({"value":"","flags":1,"radius":10})");
  e->SetProperty("path", "0,0;50,0;50,50;0,50;", 0);
  // The points span 0..50. The far edge is exclusive, which adds 1, and the outline adds another:
  // 50 + 1 + 1 = 52.
  EXPECT_EQ(e->GetRect(), (PanelRect{0, 0, 52, 52}));

  // Two points make a bar of radius 5.
  struct Bar {
    int flags;
    PanelRect rect;
  } bars[] = {{0, {-5, -5, 106, 6}}, {1, {-5, -5, 107, 7}}};
  // The radius widens the bar on every side: the left is 0 - 5 and the right 100 + 5 + 1 = 106.
  // The outline adds 1 to the right and the bottom only, giving 107 and 7.
  for (const Bar& b : bars) {
    auto g = Load(nullptr, "graphic", R"({"value":"","radius":5,"flags":)" + std::to_string(b.flags) +
                                          R"(,"points":[{"x":0,"y":0},{"x":100,"y":0}]})");
    EXPECT_EQ(g->GetRect(), b.rect) << b.flags;
    // The points move by 5 because the element's corner went to -5. Corner plus point still gives
    // the original 0,0 and 100,0.
    EXPECT_EQ(GraphicOf(*g)->GetPoints(), Points({{5, 5}, {105, 5}}));
  }
}

TEST(GraphicBody, CaptionElement) {
  RecordingProject project;
  auto e = Load(&project, "graphic", R"({"value":"Title","c_type":"left_top","st_color":"FF0000FF","flags":0,)"
                                     R"("points":[{"x":0,"y":0},{"x":100,"y":0},{"x":100,"y":100},{"x":0,"y":100}]})");
  EXPECT_EQ(e->GetBody()->GetCaptionElement(), nullptr);
  // Loading with a caption type does not yet make the caption element; this call does.
  e->ApplyChanges(0x80, false);
  CElement* caption = e->GetBody()->GetCaptionElement();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->GetName(), "Caption");
  EXPECT_EQ(caption->GetProperty("size"), "16");
  // Taken over from the graphic's stroke colour, the only colour in the JSON above.
  EXPECT_EQ(caption->GetProperty("color"), "FF0000FF");
  EXPECT_EQ(caption->GetDisplayText(), "Title");
  EXPECT_EQ(caption->GetDepth(), e->GetDepth() + 1);
  EXPECT_NE(project.Find(caption), nullptr);
  // The fit takes the caption at 20,-10,50,10 in: everything moves down by 10.
  EXPECT_EQ(caption->GetRect(), (PanelRect{20, 0, 50, 20}));
  // The element starts 10 higher to make room for the caption, while its right and bottom stay at
  // 100 + 1. The caption's own top becomes -10 + 10 = 0.
  EXPECT_EQ(e->GetRect(), (PanelRect{0, -10, 101, 101}));
  EXPECT_TRUE(e->HasText());
  EXPECT_EQ(e->GetDisplayText(), "Title");

  // For "value" the answer does tell of a change: 1 for a new text and 0 for the same one again.
  EXPECT_EQ(e->SetProperty("value", "New", 0), 1);
  EXPECT_EQ(caption->GetDisplayText(), "New");
  EXPECT_EQ(e->SetProperty("value", "New", 0), 0);
  e->SetProperty("caption_color", "00FF00FF", 0);
  EXPECT_EQ(e->GetProperty("caption_color"), "00FF00FF");
  EXPECT_EQ(e->GetProperty("caption_g"), "1.000000");
  // The caption is reached by its name, and a name that does not match answers false.
  EXPECT_TRUE(e->SetSubElementProperty(0, "Caption", "size", "20", 0));
  EXPECT_EQ(caption->GetProperty("size"), "20");
  EXPECT_FALSE(e->SetSubElementProperty(0, "Other", "size", "20", 0));

  const Json::Value saved = SavedBody(*e);
  // With c_type "left_top" the caption is saved along with the body, unlike in the "none" case
  // above.
  EXPECT_EQ(saved["caption"]["name"].asString(), "Caption");
  RecordingTreeSink tree;
  e->InsertIntoTree(tree, nullptr, -1);
  // One node for the graphic, then one for its caption.
  ASSERT_EQ(tree.nodes.size(), 2u);
  EXPECT_EQ(tree.nodes[1]->image, 27);

  // Destroyed by hand while the project still exists, so that the project can show both render
  // objects, the graphic's and the caption's, were given back.
  e.reset();
  EXPECT_TRUE(project.live.empty());
  EXPECT_EQ(project.unknownDestroys, 0);
}

TEST(GraphicBody, DragsSnapshotAndRestore) {
  RecordingProject project;
  auto e = Load(&project, "graphic", R"({"value":"","flags":0,"radius":0,)"
                                     R"("points":[{"x":0,"y":0},{"x":10,"y":0},{"x":10,"y":10},{"x":0,"y":10}]})");
  // Vertex 3 stands for the edge from point 3 to point 0 in the move below, so the numbering wraps
  // round at the last corner.
  GraphicOf(*e)->SetSelectedVertex(3);
  EXPECT_TRUE(e->MoveResize(5, 0, 0, 0, false, 3));
  // Points 3 and 0 moved by 5 to the right; the fit then re-bases everything on 5.
  EXPECT_EQ(GraphicOf(*e)->GetPoints(), Points({{0, 0}, {5, 0}, {5, 10}, {0, 10}}));
  // The left edge went from 0 to 5 while the right stayed at 10, plus 1 for the exclusive edge.
  EXPECT_EQ(e->GetRect(), (PanelRect{5, 0, 11, 11}));
  // Called with false, this drops the drag and brings back the points from before it.
  EXPECT_TRUE(e->ApplyResize(false));
  EXPECT_EQ(GraphicOf(*e)->GetPoints(), Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));

  GraphicOf(*e)->SetSelectedVertex(1);
  // ResizeTo moves the one selected vertex and not an edge: only point 1 changes, from 10,0 to
  // 10,4.
  EXPECT_TRUE(e->ResizeTo(0, 4, 0, 0, false, 1));
  EXPECT_EQ(GraphicOf(*e)->GetPoints(), Points({{0, 0}, {10, 4}, {10, 10}, {0, 10}}));

  // Snapshot, change, restore: points, flags and colours come back.
  e->RestoreBodyState();
  // In spite of its name, RestoreBodyState has just taken the snapshot. Everything from here on
  // has to be undone by RestoreRuntimeState.
  e->SetProperty("path", "0,0;20,0;20,20;", 0);
  e->SetProperty("stroke_type", "2", 0);
  // Attached only now, so the white fill changes what is shown and leaves the saved colour alone.
  project.attached = true;
  e->SetProperty("fill_color", "FFFFFFFF", 0);
  e->RestoreRuntimeState();
  EXPECT_EQ(GraphicOf(*e)->GetPoints(), Points({{0, 0}, {10, 4}, {10, 10}, {0, 10}}));
  EXPECT_EQ(e->GetProperty("stroke_type"), "0");
  // The JSON named no fill, so this is the colour that loading filled in.
  EXPECT_EQ(e->GetProperty("fill_color"), "808080C0");
  EXPECT_EQ(project.unknownDestroys, 0);

  // Before any snapshot a restore reads the starting flags and line mode.
  CElement fresh(nullptr, nullptr, nullptr);
  fresh.SetBody(kKindGraphic, std::make_unique<CGraphicElement>(fresh, nullptr, nullptr));
  // The body has neither been loaded nor had a snapshot taken, and the restore must still leave
  // defined values.
  fresh.GetAnyBody()->RestoreRuntimeState();
  EXPECT_EQ(dynamic_cast<CGraphicElement*>(fresh.GetAnyBody())->GetFlags(), 3);
  EXPECT_EQ(dynamic_cast<CGraphicElement*>(fresh.GetAnyBody())->GetLineMode(), 0);

  // Cloned after the restore, so the copy has to carry the dragged corner at 10,4.
  auto c = e->Clone();
  EXPECT_EQ(GraphicOf(*c)->GetPoints(), GraphicOf(*e)->GetPoints());
  EXPECT_EQ(c->GetBody()->GetCaptionElement(), nullptr);
}
