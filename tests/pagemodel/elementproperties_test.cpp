// Element properties by name: value syntax, which copy a set changes, reading back, the label
// listing and the hand-over to the kind body.
#include "common/fakepanelproject.h"
#include "pagemodel/element.h"
#include "pagemodel/propertyvalues.h"
#include "probebody.h"

#include <gtest/gtest.h>

#include <climits>
#include <locale>

namespace {

Json::Value Parse(const char* text) {
  Json::Value v;
  Json::Reader().parse(text, v);
  return v;
}

// An element of `type` with a test body and a render object.
std::unique_ptr<CElement> Drawn(RecordingProject& project, const char* type, CElement* parent = nullptr) {
  // The size is left to the load defaults; tests that depend on a rectangle set one themselves.
  auto e = std::make_unique<CElement>(nullptr, &project, parent);
  Json::Value v = Parse(R"({"name":"E","body":{}})");
  v["type"] = type;
  EXPECT_TRUE(e->LoadJson(v, 0, false));
  e->CreateRenderObjects();
  return e;
}

FakeRenderObject* RenderOf(const CElement& e) { return static_cast<FakeRenderObject*>(e.GetRenderObject()); }

}  // namespace

TEST(ElementProperties, GeometricNames) {
  // Serves as the usual start and also as the expected value of a copy that must stay untouched.
  constexpr PanelRect k10{0, 0, 10, 10};
  // A set that changes the rectangle answers 1 and alters the runtime copy; the design copy
  // follows only when attached is false. An unreadable number, or a rectangle equal to the present
  // one, answers 0. Setting x shifts both edges, so 2147483647 wraps the right edge: INT_MAX + 10
  // is INT_MIN + 9. Setting left moves one edge.
  struct Case {
    const char* name;
    const char* value;
    PanelRect start;
    bool attached;
    int answer;
    PanelRect runtime, design;
  } cases[] = {
      {"x", "  25px", k10, false, 1, {25, 0, 35, 10}, {25, 0, 35, 10}},
      {"x", "abc", k10, false, 0, k10, k10},
      {"x", "", k10, false, 0, k10, k10},
      {"x", "- 5", k10, false, 0, k10, k10},
      {"x", "2147483648", k10, false, 0, k10, k10},  // beyond 32 bits
      {"x", "+7", k10, true, 1, {7, 0, 17, 10}, k10},
      {"x", "0", k10, false, 0, k10, k10},  // the rectangle it already has
      {"x", "2147483647", k10, false, 1, {INT_MAX, 0, INT_MIN + 9, 10}, {INT_MAX, 0, INT_MIN + 9, 10}},
      {"y", "-3", k10, false, 1, {0, -3, 10, 7}, {0, -3, 10, 7}},
      {"cx", "50", {0, 0, 11, 10}, false, 1, {45, 0, 55, 10}, {45, 0, 55, 10}},
      {"cy", "50", {0, 0, 10, 11}, true, 1, {0, 45, 10, 55}, {0, 0, 10, 11}},
      {"width", "40", k10, false, 1, {0, 0, 40, 10}, {0, 0, 40, 10}},
      {"width", "40", k10, true, 1, {0, 0, 40, 10}, k10},
      {"height", "-4", k10, false, 1, {0, 0, 10, -4}, {0, 0, 10, -4}},
      {"left", "3", k10, false, 1, {3, 0, 10, 10}, {3, 0, 10, 10}},
      {"top", "3", k10, false, 1, {0, 3, 10, 10}, {0, 3, 10, 10}},
      {"right", "30", k10, false, 1, {0, 0, 30, 10}, {0, 0, 30, 10}},
      {"bottom", "30", k10, false, 1, {0, 0, 10, 30}, {0, 0, 10, 30}},
      {"ltrb", "10,20,5,40", k10, false, 1, {10, 20, 10, 40}, {10, 20, 10, 40}},
      {"ltrb", "10,20,5", k10, false, 0, k10, k10},
      {"ltrb", " 1x, -2 ,abc,4", k10, true, 1, {1, -2, 1, 4}, k10},  // a piece without digits is 0
      {"ltrb", "99999999999,0,0,0,7", k10, false, 1, {INT_MAX, 0, INT_MAX, 0}, {INT_MAX, 0, INT_MAX, 0}},
      {"position", "100", k10, false, 0, k10, k10},
      {"position", "100,50", k10, true, 1, {100, 50, 110, 60}, k10},
      {"position", "x,", {1, 2, 11, 12}, false, 1, {0, 0, 10, 10}, {0, 0, 10, 10}},
  };
  // For cx, half the width is taken to both sides: 11 / 2 = 5 gives 45 to 55, one pixel narrower
  // than before. For ltrb, a right or bottom edge before its opposite is raised to it, so
  // 10,20,5,40 ends with right 10. Pieces too large are limited to INT_MAX, and a fifth piece is
  // ignored. A position needs two pieces, but an empty one reads as 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " '" << c.value << "' attached " << c.attached);
    RecordingProject project;
    project.attached = c.attached;
    CElement e(nullptr, &project, nullptr);
    // Both copies start equal, so a difference afterwards can only come from the set.
    e.SetDesignRect(c.start);
    e.SetRuntimeRect(c.start);
    EXPECT_EQ(e.SetProperty(c.name, c.value, 0), c.answer);
    EXPECT_EQ(e.GetRuntimeRect(), c.runtime);
    EXPECT_EQ(e.GetRect(), c.design);
  }
}

TEST(ElementProperties, EachGeometricNameStartsFromTheDesignRect) {
  ScopedProbeBodies bodies;
  RecordingProject project;  // attached
  auto e = Drawn(project, "image");
  e->SetDesignRect({0, 0, 10, 10});
  e->SetRuntimeRect({0, 0, 10, 10});
  // Creation may already have sent rectangles, so the two sets below are counted from here.
  const int rects = RenderOf(*e)->rects;
  EXPECT_EQ(e->SetProperty("x", "100", 0), 1);
  // Starts from the design rectangle (0, 0, 10, 10), not from the runtime one that x just moved.
  // Setting both coordinates therefore takes "position".
  EXPECT_EQ(e->SetProperty("y", "50", 0), 1);
  EXPECT_EQ(e->GetRuntimeRect(), (PanelRect{0, 50, 10, 60}));  // x is the design x again
  EXPECT_EQ(RenderOf(*e)->display, (PanelRect{0, 50, 10, 60}));
  EXPECT_EQ(RenderOf(*e)->rects, rects + 2);
  EXPECT_EQ(e->SetProperty("position", "100,50", 0), 1);
  EXPECT_EQ(e->GetRuntimeRect(), (PanelRect{100, 50, 110, 60}));
  // Reading answers from the runtime copy: 100 here, while the design rectangle checked below
  // still begins at 0.
  EXPECT_EQ(e->GetProperty("x"), "100");
  EXPECT_EQ(e->GetProperty("y"), "50");
  EXPECT_EQ(e->GetProperty("width"), "10");
  EXPECT_EQ(e->GetProperty("height"), "10");
  EXPECT_EQ(e->GetRect(), (PanelRect{0, 0, 10, 10}));
  // Settable but not readable: the body answers.
  EXPECT_EQ(e->GetProperty("ltrb"), "");
}

TEST(ElementProperties, Depth) {
  ScopedProbeBodies bodies;
  for (bool attached : {false, true}) {
    SCOPED_TRACE(attached);
    RecordingProject project;
    project.attached = attached;
    auto e = Drawn(project, "image");
    // Loading left the depth at 1, so this is no change.
    EXPECT_EQ(e->SetProperty("depth", "1", 0), 0);  // the runtime depth already
    EXPECT_EQ(e->SetProperty("depth", "deep", 0), 0);
    EXPECT_EQ(e->SetProperty("depth", "70000", 0), 1);  // not limited
    EXPECT_EQ(e->GetRuntimeDepth(), 70000u);
    // While attached, the design depth keeps the loaded 1 and the change lives in the runtime copy
    // alone.
    EXPECT_EQ(e->GetDepth(), attached ? 1u : 70000u);
    EXPECT_EQ(RenderOf(*e)->depth, 70000);
    EXPECT_EQ(e->GetProperty("depth"), "70000");
    // A negative depth is the bottom, never a huge unsigned one.
    EXPECT_EQ(e->SetProperty("depth", "-5", 0), 1);
    EXPECT_EQ(e->GetRuntimeDepth(), 1u);
    EXPECT_EQ(e->GetProperty("depth"), "1");
    // -9 is also turned into 1, which the runtime depth already is, so the comparison is made
    // after the limit is applied.
    EXPECT_EQ(e->SetProperty("depth", "-9", 0), 0);
  }
}

TEST(ElementProperties, Visible) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  project.attached = false;
  auto list = Drawn(project, "list");
  // The list is the parent, so that a change of visibility can be seen to lay it out again.
  auto e = Drawn(project, "group", list.get());
  EXPECT_EQ(e->GetProperty("visible"), "1.000000");
  // The 4 must come back in "show-parts:4" when the element is made visible again.
  e->Activate(4);
  // Drops the calls made by loading and activation, so the checks below see those of the sets.
  BodyOf(e.get())->calls.clear();

  EXPECT_EQ(e->SetProperty("visible", "0.0", 0), 1);
  EXPECT_EQ(e->GetRuntimeVisible(), 0.0);
  EXPECT_EQ(e->GetVisible(), 0.0);
  EXPECT_TRUE(BodyOf(list.get())->calls.contains("relayout"));
  EXPECT_EQ(BodyOf(e.get())->calls.last(), "hide-parts");  // the shown element applies it
  // Shown and visible are separate flags of the render object: the element stays active while its
  // visibility is 0.
  EXPECT_TRUE(RenderOf(*e)->shown);
  EXPECT_FALSE(RenderOf(*e)->visible);
  // "0" and "0.0" read as the same number, so nothing changes; a text without a number also
  // answers 0.
  EXPECT_EQ(e->SetProperty("visible", "0", 0), 0);
  EXPECT_EQ(e->SetProperty("visible", "none", 0), 0);
  EXPECT_EQ(e->SetProperty("visible", "1e0", 0), 1);
  EXPECT_EQ(BodyOf(e.get())->calls.last(), "show-parts:4");
  // A leading blank and trailing text are ignored, as for whole numbers, and reading back gives
  // six decimals.
  EXPECT_EQ(e->SetProperty("visible", " .5x", 0), 1);
  EXPECT_EQ(e->GetProperty("visible"), "0.500000");
  EXPECT_EQ(e->SetProperty("visible", "1e999", 0), 0);  // out of range

  // A hidden element only stores the value.
  e->Deactivate();
  BodyOf(e.get())->calls.clear();
  // The value changes and is taken, but the body is not told to show its parts and the render
  // object stays hidden. This keeps a property set from bringing up a deactivated element.
  EXPECT_EQ(e->SetProperty("visible", "1", 0), 1);
  EXPECT_FALSE(BodyOf(e.get())->calls.contains("show-parts:0"));
  EXPECT_FALSE(RenderOf(*e)->shown);

  RecordingProject attachedProject;
  CElement a(nullptr, &attachedProject, nullptr);
  EXPECT_EQ(a.SetProperty("visible", "0", 0), 1);
  // An attached project protects the design visibility just as it does the design rectangle and
  // depth.
  EXPECT_EQ(a.GetVisible(), 1.0);
}

namespace {
// Stands in for a locale that writes 0,25, without needing one installed on the machine.
struct DecimalComma : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};
}  // namespace

TEST(ElementProperties, NumbersReadTheSameInAnyLocale) {
  // The locale takes ownership of the facet, so it is not deleted here.
  const std::locale old = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
  CElement e(nullptr, nullptr, nullptr);
  const int set = e.SetProperty("visible", "0.25", 0);
  const QString read = e.GetProperty("visible");
  // The global locale is put back before the checks, because it is shared by the whole process and
  // would also change how failures are printed and how later tests run.
  std::locale::global(old);
  EXPECT_EQ(set, 1);
  EXPECT_EQ(e.GetRuntimeVisible(), 0.25);
  EXPECT_EQ(read, "0.250000");
}

TEST(ElementProperties, NameAndBodyNames) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  auto e = Drawn(project, "image");
  // Unlike the geometric names, a name equal to the present one still answers 1.
  EXPECT_EQ(e->SetProperty("name", "E", 0), 1);  // unchanged, still taken
  EXPECT_EQ(e->SetProperty("name", "F", 0), 1);
  EXPECT_EQ(e->GetName(), "F");
  // The previous name is kept on the element, but this path neither raises a change flag nor
  // reports a rename to the project.
  EXPECT_EQ(e->GetPreviousName(), "E");
  EXPECT_EQ(e->GetChangeFlags(), 0);
  EXPECT_TRUE(project.renames.empty());
  EXPECT_EQ(e->GetProperty("name"), "F");

  // Names the element does not know itself go to its body with the text unchanged.
  EXPECT_EQ(e->SetProperty("fill_color", "FF0000FF", 0), 1);
  EXPECT_EQ(BodyOf(e.get())->calls.last(), "set:fill_color=FF0000FF");
  EXPECT_EQ(e->SetProperty("X", "5", 0), 1);  // names are case-sensitive: the body's
  EXPECT_EQ(BodyOf(e.get())->calls.last(), "set:X=5");

  CElement bodiless(nullptr, nullptr, nullptr);
  // With no body to ask, an unknown name answers 0 when set and an empty text when read.
  EXPECT_EQ(bodiless.SetProperty("adjust", "1", 0), 0);
  EXPECT_EQ(bodiless.GetProperty("value"), "");
  EXPECT_EQ(bodiless.SetProperty("name", "N", 0), 1);
  EXPECT_EQ(bodiless.SetProperty("width", "40", 0), 1);  // no project: the design copy too
  // The 8 is the height of a newly constructed element. It differs from the 48 that loading gives
  // when the key is missing.
  EXPECT_EQ(bodiless.GetRect(), (PanelRect{0, 0, 40, 8}));
}

TEST(ElementProperties, ListingAndSubElements) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  auto e = Drawn(project, "group");
  QStringList list;
  // Without the 0x10000 bit the list holds just the common label and what the body adds.
  e->ListProperties(list, 0);
  EXPECT_EQ(list, QStringList({" (S) adjust", " (S) probe:0"}));
  list.clear();
  // 0x10006 is 0x10000 plus 6: the high bit adds the geometric, depth and visibility labels, and
  // the remaining 6 is what the body receives, seen as "probe:6".
  e->ListProperties(list, 0x10006);
  EXPECT_EQ(list, QStringList({" (S) adjust", " (I) x", " (I) y", " (I) width", " (I) height", " (I) left",
                               " (I) top", " (I) right", " (I) bottom", " (I) position", " (I) ltrb",
                               " (I) depth", " (I) visible", " (S) probe:6"}));
  // Fixes the position of this label in the table, so inserting a row before it is noticed.
  EXPECT_STREQ(kPropertyLabels[26], " (S) adjust");

  // Sub-elements only through group, list, slider and graphic bodies.
  for (const char* type : {"group", "list", "slider", "graphic", "image", "button"}) {
    auto c = Drawn(project, type);
    // The probe answers to this one name, so Row_2 below must be refused even by the kinds that do
    // pass the call on.
    BodyOf(c.get())->subElementName = "Row_1";
    const bool compound = QString(type) != "image" && QString(type) != "button";
    EXPECT_EQ(c->SetSubElementProperty(0, "Row_1", "text", "A", 0), compound) << type;
    EXPECT_FALSE(c->SetSubElementProperty(0, "Row_2", "text", "A", 0)) << type;
  }
}

TEST(PropertyValues, Readers) {
  // Reading skips leading blanks, takes an optional sign and then digits, and stops at the first
  // other character, so "1e3" is 1. No digits, or a value beyond 32 bits, is a failure. The last
  // literal is split in two because a hex escape would otherwise swallow the digit 1 after it.
  struct IntCase {
    const char* text;
    bool ok;
    int value;
  } ints[] = {{"  25px", true, 25}, {"-0", true, 0},    {"\t+12", true, 12},       {"2147483647", true, INT_MAX},
              {"-2147483648", true, INT_MIN},  {"-2147483649", false, 0}, {"1e3", true, 1},
              {"x1", false, 0},     {"", false, 0},    {"\xC3\xA4" "1", false, 0}};
  for (const IntCase& c : ints) {
    // An unlikely start value shows that a failed read leaves the caller's variable alone.
    int v = -99;
    EXPECT_EQ(propvalue::ReadInt(QString::fromUtf8(c.text), v), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(v, c.value) << c.text;
    else
      EXPECT_EQ(v, -99) << c.text;
  }
  // This reader has no failure answer: text without a number gives 0 and values beyond 32 bits are
  // limited, so 4294967296 becomes INT_MAX. A second sign ends the number before it has a digit,
  // which makes "+-1" 0.
  struct LongCase {
    const char* text;
    int value;
  } longs[] = {{" -12ab", -12}, {"", 0}, {"ab", 0}, {"-99999999999", INT_MIN}, {"4294967296", INT_MAX}, {"+-1", 0}};
  for (const LongCase& c : longs)
    EXPECT_EQ(propvalue::ReadLong(c.text), c.value) << c.text;
  double d = 0;
  EXPECT_TRUE(propvalue::ReadReal("1e0", d));
  EXPECT_EQ(d, 1.0);
  // The words for not-a-number and infinity are refused, so neither can be stored as a visibility.
  EXPECT_FALSE(propvalue::ReadReal("nan", d));
  EXPECT_FALSE(propvalue::ReadReal("inf", d));
}
