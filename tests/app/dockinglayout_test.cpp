/*
 * Round trips a docking layout through its XML form, to a file and back, and checks which section
 * names and documents are refused. The tests start from one sample layout whose panes differ in
 * mode. Save and ToBytes write it under a named section, and Load and LoadFromBytes look that
 * section up by the same name. Failure is reported through the bool result, and a refused document
 * must leave the receiving layout's state and pane count unchanged.
 */
#include "app/docking/dockinglayout.h"
#include "common/testutil.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One pane for each mode: docked, auto-hidden, floating and hidden. The caption of 131 holds
// markup characters and quotes that come back intact only if the writer escapes them, and the
// floating rectangle has a negative x, so signed coordinates are covered too.
CDockingPaneLayout Sample() {
  CDockingPaneLayout layout;
  // The length is given because the first byte is zero: without it the array would end there and
  // be empty. The 8 bytes are 0, 1, the five letters and 0xff, so the state is binary and not
  // valid text.
  layout.m_State = QByteArray("\x00\x01state\xff", 8);
  layout.m_Panes = {{130, "Devices", 3, PaneMode::Docked, PaneSide::Left, {}},
                    {131, "IP <System> & \"more\"", 0, PaneMode::AutoHidden, PaneSide::Bottom, {}},
                    {132, "IP Receivers", 4, PaneMode::Floating, PaneSide::Left, QRect(-20, 30, 200, 150)},
                    {133, "IP Transmitters", 0, PaneMode::Hidden, PaneSide::Left, {}}};
  return layout;
}

TEST(DockingLayout, WritesOneSectionAndReadsItBack) {
  TempHome home;
  const QString path = home.Path() + "Layout2.xml";
  ASSERT_TRUE(Sample().Save(path, "ProjectLayout2"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("<DockingPaneLayouts>"));
  // Counts start tags only, since the end tag has a slash after its bracket.
  EXPECT_EQ(text.count("<ProjectLayout2>"), 1);

  CDockingPaneLayout read;
  ASSERT_TRUE(read.Load(path, "ProjectLayout2"));
  EXPECT_EQ(read.m_State, Sample().m_State);
  // Stops the test on a wrong count, because the loop below indexes four records.
  ASSERT_EQ(read.m_Panes.size(), 4u);
  const CDockingPaneLayout sample = Sample();
  for (size_t i = 0; i < 4; ++i) {
    const PaneRecord &a = read.m_Panes[i], &b = sample.m_Panes[i];
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.caption, b.caption);
    EXPECT_EQ(a.options, b.options);
    EXPECT_EQ(a.mode, b.mode);
  }
  // Side and rectangle are compared just for the panes whose mode uses them.
  EXPECT_EQ(read.m_Panes[1].side, PaneSide::Bottom);
  EXPECT_EQ(read.m_Panes[2].floating, QRect(-20, 30, 200, 150));
  // A section absent from an existing file and a file that does not exist both give false.
  EXPECT_FALSE(read.Load(path, "ProjectLayout1"));
  EXPECT_FALSE(read.Load(home.Path() + "missing.xml", "ProjectLayout2"));
}

// A section is an element name of the file: a letter or '_' first, then letters, digits and "_.-".
TEST(DockingLayout, TakesOnlySectionNamesAnElementCanCarry) {
  TempHome home;
  const QString path = home.Path() + "Layout3.xml";
  // The name with a trailing newline catches a pattern whose end anchor also matches before a
  // final line break. The accented letter, given as UTF-8, shows that letters here means ASCII
  // ones, though XML itself would accept it.
  const struct {
    const char* name;
    bool taken;
  } cases[] = {{"ProjectLayout2", true}, {"_a.b-c_9", true}, {"z", true},      {"", false},
               {"9Layout", false},       {".a", false},      {"a b", false},   {"a/b", false},
               {"Layout\n", false},     {"a\xc3\xa9", false}, {"a<b>", false}};
  for (const auto& c : cases) {
    const QString section = QString::fromUtf8(c.name);
    EXPECT_EQ(Sample().Save(path, section), c.taken) << c.name;
    if (c.taken) {
      CDockingPaneLayout read;
      EXPECT_TRUE(read.Load(path, section)) << c.name;
    }
  }
}

TEST(DockingLayout, RefusesHostileDocumentsWhole) {
  const QByteArray good = Sample().ToBytes("Common");
  const QByteArray pane = "<Pane Id=\"130\" Caption=\"x\" Options=\"3\" Mode=\"Docked\"/>";
  // Wraps pane elements in an otherwise valid document, so a case differs from a loadable one by
  // its single fault. The state AAE= decodes to the bytes 0 and 1.
  const auto doc = [](const QByteArray& body) {
    return "<?xml version=\"1.0\"?><DockingPaneLayouts><Common><State>AAE=</State>" + body +
           "</Common></DockingPaneLayouts>";
  };
  // Replacing the root name changes both its tags, so that case is still well-formed and fails on
  // the name alone. Options 8 is refused while the sample's 0, 3 and 4 load.
  struct { const char* name; QByteArray xml; } cases[] = {
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
       "<DockingPaneLayouts><Common><State>AAE=</State><Pane Id=\"130\" Caption=\"&x;\" Options=\"0\" "
       "Mode=\"Docked\"/></Common></DockingPaneLayouts>"},
      {"internal entity", "<!DOCTYPE d [<!ENTITY a \"aaaa\">]>" + doc(pane)},
      {"wrong root", QByteArray(good).replace("DockingPaneLayouts", "Layouts")},
      {"truncated", good.left(good.size() - 30)},
      {"bad base64", doc(pane).replace("AAE=", "A*E=")},
      {"two states", doc("<State>AAE=</State>" + pane)},
      {"no state", QByteArray(doc(pane)).replace("<State>AAE=</State>", "")},
      {"unknown mode", doc("<Pane Id=\"130\" Caption=\"x\" Options=\"3\" Mode=\"Rolled\"/>")},
      {"auto-hide without side", doc("<Pane Id=\"130\" Caption=\"x\" Options=\"3\" Mode=\"AutoHide\"/>")},
      {"options out of range", doc("<Pane Id=\"130\" Caption=\"x\" Options=\"8\" Mode=\"Docked\"/>")},
      {"id not a number", doc("<Pane Id=\"13x\" Caption=\"x\" Options=\"3\" Mode=\"Docked\"/>")},
      {"same pane twice", doc(pane + pane)},
      {"caption too long", doc("<Pane Id=\"130\" Caption=\"" + QByteArray(256, 'c') + "\" Options=\"3\" Mode=\"Docked\"/>")},
      {"floating frame far away",
       doc("<Pane Id=\"130\" Caption=\"x\" Options=\"0\" Mode=\"Floating\" X=\"0\" Y=\"0\" Width=\"99999\" Height=\"10\"/>")},
      {"floating frame of no size",
       doc("<Pane Id=\"130\" Caption=\"x\" Options=\"0\" Mode=\"Floating\" X=\"0\" Y=\"0\" Width=\"0\" Height=\"10\"/>")},
  };
  // The layout is filled beforehand, so a loader that stored values before finding the fault would
  // show up as a changed state or count.
  for (const auto& c : cases) {
    CDockingPaneLayout layout = Sample();
    EXPECT_FALSE(layout.LoadFromBytes(c.xml, "Common")) << c.name;
    EXPECT_EQ(layout.m_State, Sample().m_State) << c.name;
    EXPECT_EQ(layout.m_Panes.size(), 4u) << c.name;
  }
  // The control: the same wrapper with a good pane loads, so the refusals above come from their
  // faults.
  CDockingPaneLayout layout;
  EXPECT_TRUE(layout.LoadFromBytes(doc(pane), "Common"));
  EXPECT_EQ(layout.m_State, QByteArray("\x00\x01", 2));
}

}  // namespace
