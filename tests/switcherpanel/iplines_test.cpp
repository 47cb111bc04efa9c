// The IP switcher panels on the real templates: the port lines the fitting fills and copies
// (compared as golden tree dumps), the list sliders, the input colours, and the row, audio-page
// and preview updates. Write streams are compared where the order is the behaviour.
#include "common/fakeelementtimers.h"
#include "common/projectservices.h"
#include "common/switcherpaneldoubles.h"
#include "common/testutil.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "pagemodel/element.h"
#include "pagemodel/listelement.h"
#include "project/deviceproject.h"
#include "project/esobject.h"
#include "project/esscene.h"
#include "switcherpanel/inputcolors.h"
#include "switcherpanel/panellogic.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QLatin1Char('\n')).toStdString(); }

namespace {

const QString kRes = FixturePath("/../res/");
const QString kGolden = FixturePath("/switcherpanel/golden/");

// One element per line: its path below the dumped element, its "value" and whether it shows.
void DumpTree(CElement* e, const QString& path, QStringList& out) {
  const QString here = path.isEmpty() ? e->GetName() : path + "/" + e->GetName();
  out << QStringLiteral("%1 \"%2\" %3").arg(here, e->GetProperty("value")).arg(e->GetRuntimeVisible() != 0.0);
  for (int i = 0; CElement* child = e->GetChild(i); ++i)
    DumpTree(child, here, out);
}

QString Rect(const PanelRect& r) { return QStringLiteral("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom); }

// One element per line with where it is shown: display rectangle, origin, clip, the render
// object's on-screen rectangle, and whether it is active.
void DumpLayout(CElement* e, const QString& path, QStringList& out) {
  const QString here = path.isEmpty() ? e->GetName() : path + "/" + e->GetName();
  const PanelPoint o = e->GetOrigin();
  out << QStringLiteral("%1 d=%2 o=%3,%4 c=%5 v=%6 a=%7")
             .arg(here, Rect(e->GetDisplayRect()))
             .arg(o.x)
             .arg(o.y)
             .arg(Rect(e->GetClipRect()), Rect(e->GetVisibleRect()))
             .arg(e->IsActive());
  for (int i = 0; CElement* child = e->GetChild(i); ++i)
    DumpLayout(child, here, out);
}

class IPLines : public ::testing::Test {
protected:
  IPLines() { deviceHost.panelLogic = &logic; }

  void Load(const char* file) {
    QFile f(kRes + file);
    Json::Value root;
    ASSERT_TRUE(f.open(QIODevice::ReadOnly) && ParseJson(f.readAll().toStdString(), root));
    project = std::make_unique<CDeviceProject>(nullptr, nullptr);
    ASSERT_TRUE(project->LoadJson(root, 0, true));
  }
  // A switcher with named records: input i has the group 100 + i and the host 10.0.1.i,
  // output o the host 10.0.2.o and no group.
  void Make(int kind, int inputs, int outputs) {
    d.m_nKind = kind;
    d.m_nInputs = inputs;
    d.m_nOutputs = outputs;
    d.m_Inputs.clear();
    d.m_Outputs.clear();
    d.m_VideoWalls.clear();
    for (int i = 1; i <= inputs; ++i) {
      d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Inputs.back()->m_strName = QStringLiteral("In%1").arg(i);
      d.m_Inputs.back()->m_strHost = QStringLiteral("10.0.1.%1").arg(i);
      d.m_Inputs.back()->m_nId = 100 + i;
    }
    for (int o = 1; o <= outputs; ++o) {
      d.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Outputs.back()->m_strName = QStringLiteral("Out%1").arg(o);
      d.m_Outputs.back()->m_strHost = QStringLiteral("10.0.2.%1").arg(o);
    }
  }
  void Wall(int first, int columns, int rows, const QString& name = QString()) {
    auto wall = std::make_unique<VideoWallInfo>();
    wall->m_nFirstOutput = first;
    wall->m_nColumns = columns;
    wall->m_nRows = rows;
    wall->m_strName = name;
    d.m_VideoWalls.push_back(std::move(wall));
  }
  // A slider's "max" or "value" as a whole number; -1 when there is no such element.
  int Number(const QString& name, const QString& property, const QString& subPage = QString()) {
    CElement* e = Find(name, subPage);
    return e ? qRound(e->GetProperty(property).toDouble()) : -1;
  }
  CElement* Find(const QString& name, const QString& subPage = QString()) {
    return project->FindElement(name, "Main_Page", subPage, QString());
  }
  QString Property(const QString& name, const QString& property, const QString& subPage = QString()) {
    CElement* e = Find(name, subPage);
    return e ? e->GetProperty(property) : QStringLiteral("<missing>");
  }
  bool Shown(const QString& name, const QString& subPage = QString()) {
    CElement* e = Find(name, subPage);
    return e && e->GetRuntimeVisible() != 0.0;
  }
  QStringList Dump(const QString& list, const QString& subPage) {
    QStringList out;
    if (CElement* e = Find(list, subPage))
      DumpTree(e, QString(), out);
    return out;
  }
  // The dump against its golden file; QXMS_WRITE_GOLDEN=1 writes the file instead.
  void ExpectGolden(const QStringList& dump, const QString& name) {
    const QString path = kGolden + name + ".txt";
    if (qEnvironmentVariableIsSet("QXMS_WRITE_GOLDEN")) {
      QDir().mkpath(kGolden);
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write((dump.join('\n') + '\n').toUtf8());
      return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList want = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(dump, want) << name.toStdString() << ":\n" << dump.join('\n').toStdString();
  }

  SendStream stream;
  StreamDeviceHost deviceHost{stream};
  FakeSwitcherPanelHost host{stream};
  ProjectServices services;
  CSwitcherPanelLogic logic{&host, &services};
  CSDevice d{&deviceHost};
  std::unique_ptr<CDeviceProject> project;
};

// --- port lines

TEST_F(IPLines, IPSwitcherLinesAsGoldenTrees) {
  struct Case {
    const char* golden;
    int inputs, outputs;
  } cases[] = {
      {"ip40_5in_3out", 5, 3},  // three input lines, the last with its even group hidden
      {"ip40_2in_0out", 2, 0},  // one line, no copy; no outputs hide their group
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    Load("IP_Switcher.qcp");
    Make(KIND_IP_SWITCHER, c.inputs, c.outputs);
    // Inputs 2 and 5 carry one stream: output 1 shows 2; output 2 shows no input.
    if (c.inputs == 5)
      d.m_Inputs[4]->m_nId = 102;
    const int ids[] = {102, 999, 101};
    for (int o = 0; o < c.outputs; ++o)
      d.m_Outputs[static_cast<size_t>(o)]->m_nId = ids[o];
    d.m_Inputs[0]->m_strName.clear();  // shown as "Input 1"
    d.FitPanelToDevice(project.get());
    QStringList dump = Dump("Inputs_Group", QString()) + Dump("Outputs_Group", QString());
    ExpectGolden(dump, c.golden);
  }
}

// A panel of many ports is filled a few lines at a time as the window's loop turns; colours
// asked for meanwhile reach the lines filled later, and the panel ends as one filled at once.
TEST_F(IPLines, ALargePanelFilledOverTurnsEndsAsOneFilledAtOnce) {
  auto panel = [&](bool overTurns) {
    Load("IP_Switcher.qcp");
    Make(KIND_IP_SWITCHER, 70, 75);
    d.m_bLinked = 1;
    for (int o = 0; o < 75; ++o) {
      IODeviceInfo& out = *d.m_Outputs[static_cast<size_t>(o)];
      out.m_nId = 100 + (o * 7) % 90;  // inputs 1 to 70 and some groups no input carries
      out.m_nIndex = o % 3 ? o : -1;
      out.m_nState = 1;
    }
    d.FitPanelToDevice(project.get());
    if (overTurns) {
      EXPECT_TRUE(logic.ContinuePanelFit(d, 0)) << "the whole panel was filled at once";
      EXPECT_EQ(Find("NameOutput_75"), nullptr);
      d.ColorPanelLists();
      int turns = 0;
      while (logic.ContinuePanelFit(d, 3))
        ++turns;
      EXPECT_GT(turns, 1);
    } else {
      while (logic.ContinuePanelFit(d, INT32_MAX)) {
      }
      d.ColorPanelLists();
    }
    QStringList out;
    for (const QString& list : {"Inputs_List", "Outputs_List"})
      for (const QString& line : Dump(list, QString())) {
        const QString name = line.section(' ', 0, 0).section('/', -1);
        out << line + " " + Property(name, "color");
      }
    return out;
  };
  const QStringList atOnce = panel(false);
  EXPECT_EQ(panel(true), atOnce);
  EXPECT_TRUE(atOnce.filter("/NameOutput_75 ").size() == 1) << atOnce.join('\n').toStdString();

  // A route that moves shows on its output's line, found there by its number; only the outputs
  // named are written (a group reply names the outputs it moved).
  const QString second = Property("SwitchOutput_2", "value");
  d.m_Outputs[73]->m_nId = 105;
  d.m_Outputs[0]->m_nId = 999;
  d.m_Outputs[1]->m_nId = 103;
  logic.ShowRoutedInputs(d, {73, 0});
  EXPECT_EQ(Property("SwitchOutput_74", "value"), "5");
  EXPECT_EQ(Property("SwitchOutput_1", "value"), "");
  EXPECT_EQ(Property("SwitchOutput_2", "value"), second) << "an output not named is left alone";
  // A route the unit has not taken shows so: its input marked, or the mark alone.
  d.m_Outputs[73]->m_nState |= 0x100;
  d.m_Outputs[0]->m_nState |= 0x100;
  logic.ShowRoutedInputs(d, {73, 0});
  EXPECT_EQ(Property("SwitchOutput_74", "value"), "5*");
  EXPECT_EQ(Property("SwitchOutput_1", "value"), "*");
  d.m_Outputs[73]->m_nState &= ~0x100;
  d.m_Outputs[0]->m_nState &= ~0x100;
  logic.ShowRoutedInputs(d, {73, 0});
  EXPECT_EQ(Property("SwitchOutput_74", "value"), "5");

  // The chosen output's marker follows it when it is among those named.
  d.m_nSelectedOutput = 74;
  d.m_Outputs[73]->m_nId = 106;
  const bool markedBefore = Shown("SelectInput_6");
  logic.ShowRoutedInputs(d, {1});
  EXPECT_EQ(Shown("SelectInput_6"), markedBefore) << "the chosen output was not named";
  logic.ShowRoutedInputs(d, {73});
  EXPECT_EQ(Property("SwitchOutput_74", "value"), "6");
  EXPECT_TRUE(Shown("SelectInput_6"));
  EXPECT_FALSE(Shown("SelectInput_5"));
}

TEST_F(IPLines, NoInputsHideTheGroupAndLeaveTheModelLine) {
  Load("IP_Switcher.qcp");
  const QStringList before = Dump("Inputs_List", QString());
  Make(KIND_HC4100, 0, 1);
  d.FitPanelToDevice(project.get());
  EXPECT_FALSE(Shown("Inputs_Group"));
  EXPECT_TRUE(Shown("Outputs_Group"));
  EXPECT_EQ(Dump("Inputs_List", QString()), before);
  EXPECT_NE(Find("Inputs_Line"), nullptr);
}

TEST_F(IPLines, NV540OutputLinesFoldVideoWallsIntoOneSlot) {
  struct Case {
    const char* golden;
    int outputs;
    int first, columns, rows;
  } cases[] = {
      {"nv540_8out_wall2x2_at3", 8, 3, 2, 2},  // 1, 2, 3-6, 7, 8
      {"nv540_3out_wall2x1_at1", 3, 1, 2, 1},  // 1-2 and 3; the copy for a second line goes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    Load("NV540_Switcher.qcp");
    Make(KIND_NV540_SWITCHER, 2, c.outputs);
    Wall(c.first, c.columns, c.rows);
    d.m_Inputs[1]->m_nId = 7;
    d.m_Outputs[static_cast<size_t>(c.first - 1)]->m_nId = 7;  // the wall's first output shows input 2
    d.FitPanelToDevice(project.get());
    ExpectGolden(Dump("Outputs_List", "Switcher_Page"), c.golden);
    EXPECT_FALSE(Shown("Outputs_Slider", "Switcher_Page"));
  }
}

// The outputs slider counts the outputs in lines of two less (E + 1) / 2, E the walls' displays
// beyond their first: R - 8 lines lie out of view.
TEST_F(IPLines, NV540OutputsSliderIsSizedByTheWallsDisplays) {
  struct Case {
    int outputs;
    std::vector<std::array<int, 3>> walls;  // first, columns, rows
    int max;  // "Outputs_Slider"; 0: hidden
  } cases[] = {
      {32, {{1, 2, 2}}, 6},  // R = 16 - 2
      {32, {{3, 2, 2}}, 6},
      {16, {{1, 2, 2}}, 0},
      {20, {{1, 2, 2}, {5, 3, 1}, {8, 1, 1}}, 0},  // E = 5: R = 10 - 3
      {40, {{1, 3, 3}}, 8},                       // E = 8: R = 20 - 4
      {40, {}, 12},
      {8, {{3, 2, 2}}, 0},
      {0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 outputs, %2 walls").arg(c.outputs).arg(c.walls.size()).toStdString());
    Load("NV540_Switcher.qcp");
    Make(KIND_NV540_SWITCHER, 4, c.outputs);
    for (const auto& w : c.walls)
      Wall(w[0], w[1], w[2]);
    d.FitPanelToDevice(project.get());
    EXPECT_EQ(Shown("Outputs_Slider", "Switcher_Page"), c.max > 0);
    if (c.max) {
      EXPECT_EQ(Number("Outputs_Slider", "max", "Switcher_Page"), c.max);
      EXPECT_EQ(Number("Outputs_Slider", "value", "Switcher_Page"), c.max);
    }
  }
  // The slider and the list agree: 32 outputs and one 2x2 wall, position 0 writes 7.
  Load("NV540_Switcher.qcp");
  Make(KIND_NV540_SWITCHER, 4, 32);
  Wall(1, 2, 2);
  d.FitPanelToDevice(project.get());
  d.OnPanelSlider("Outputs_Slider", "0", project.get());
  EXPECT_EQ(Number("Outputs_List", "value", "Switcher_Page"), 7);
}

// Where the filled lines lie and the order the scene draws the page in, on a shown page,
// against dumps made when every added line was laid out and placed on its own.
TEST_F(IPLines, FilledListsLayOutAndDrawAsLinesAddedOneByOne) {
  struct Case {
    const char* golden;
    const char* file;
    int kind, inputs, outputs;
    const char* subPage;
    bool wall;
  } cases[] = {
      {"ip40_19in_16out_layout", "IP_Switcher.qcp", KIND_IP_SWITCHER, 19, 16, "", false},
      {"nv540_9in_12out_wall_layout", "NV540_Switcher.qcp", KIND_NV540_SWITCHER, 9, 12, "Switcher_Page", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    Load(c.file);
    const QString subPage = QString::fromLatin1(c.subPage);
    project->ShowPage("Main_Page", subPage, QString());
    Make(c.kind, c.inputs, c.outputs);
    if (c.wall)
      Wall(3, 2, 2);
    d.FitPanelToDevice(project.get());
    QStringList dump;
    for (const char* list : {"Inputs_List", "Outputs_List"})
      if (CElement* e = Find(QString::fromLatin1(list), subPage))
        DumpLayout(e, QString(), dump);
    QStringList order;
    for (const ESObject* o : project->Scene().DepthOrder())
      order << (o->GetElement() ? o->GetElement()->GetName() : QStringLiteral("-"));
    dump << QStringLiteral("draw order: ") + order.join(' ');
    ExpectGolden(dump, c.golden);
  }
}

TEST_F(IPLines, ListSlidersAreSizedToTheLinesOutOfView) {
  Load("IP_Switcher.qcp");
  Make(KIND_IP_SWITCHER, 20, 16);
  d.FitPanelToDevice(project.get());
  EXPECT_EQ(Number("Inputs_Slider", "max"), 2);
  EXPECT_EQ(Number("Inputs_Slider", "value"), 2);
  EXPECT_TRUE(Shown("Inputs_Slider"));
  EXPECT_FALSE(Shown("Outputs_Slider"));  // 8 lines fit
  EXPECT_EQ(Property("NameInput_20", "value"), "In20");
  EXPECT_EQ(Find("ButtonInput_21"), nullptr);

  // The NV540 panel without walls: the strip stays as the template has it, its slider follows
  // the inputs.
  Load("NV540_Switcher.qcp");
  Make(KIND_NV540_SWITCHER, 8, 4);
  d.FitPanelToDevice(project.get());
  EXPECT_NE(Find("VW_Inputs_Line", "VideoWall_Page"), nullptr);
  EXPECT_EQ(Find("VWButtonInput_1", "VideoWall_Page"), nullptr);
  EXPECT_EQ(Number("VW_Inputs_Slider", "max", "VideoWall_Page"), 2);
  EXPECT_TRUE(Shown("VW_Inputs_Slider", "VideoWall_Page"));
  EXPECT_FALSE(Shown("Inputs_Slider", "Switcher_Page"));
}

// --- input colours

TEST_F(IPLines, InputColoursFrameTheVideoWallStrip) {
  struct Case {
    int input;
    const char* stroke;
    const char* fill;
  } cases[] = {
      {1, "268BB7FF", "268BB700"},  {21, "AA6E39FF", "AA6E3900"}, {54, "AA6E39FF", "AA6E3900"},
      {64, "0A5727FF", "0A572700"}, {65, "268BB7FF", "268BB700"}, {128, "0A5727FF", "0A572700"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InputColor(c.input), c.stroke) << c.input;
    EXPECT_EQ(InputFillColor(c.input), c.fill) << c.input;
  }
  for (int none : {0, -1, INT32_MIN}) {
    EXPECT_EQ(InputColor(none), "808080FF") << none;
    EXPECT_EQ(InputFillColor(none), "80808000") << none;
  }
  EXPECT_EQ(InputColor(INT32_MAX), g_arrInputColors[(INT32_MAX - 1) % 64]);

  Load("NV540_Switcher.qcp");
  Make(KIND_NV540_SWITCHER, 65, 4);
  Wall(1, 2, 2, "Lobby wall");
  d.m_Inputs[2]->m_strName.clear();
  d.FitPanelToDevice(project.get());
  while (logic.ContinuePanelFit(d, INT32_MAX)) {  // 65 strip lines: more than one turn fills
  }
  const QString vw = "VideoWall_Page";
  for (const Case& c : cases) {
    if (c.input > 65)
      continue;
    const QString frame = QStringLiteral("VWSelectInput_%1").arg(c.input);
    EXPECT_EQ(Property(frame, "stroke_color", vw), c.stroke) << c.input;
    EXPECT_EQ(Property(frame, "fill_color", vw), c.fill) << c.input;
  }
  ExpectGolden(Dump("VW_Inputs_List", vw).mid(0, 13), "nv540_strip_first_lines");
  EXPECT_EQ(Number("VW_Inputs_Slider", "max", vw), 59);
}

// --- row, audio-page and preview updates

TEST_F(IPLines, NV540RowsTakeNamesAndAddressesAgain) {
  Load("NV540_Switcher.qcp");
  Make(KIND_NV540_SWITCHER, 4, 8);
  d.FitPanelToDevice(project.get());
  const QString sw = "Switcher_Page";
  d.m_Inputs[2]->m_strName.clear();
  // Each address as its record holds it: a scan's form, a file's and a text that is no address.
  d.m_Inputs[1]->m_strHost = "010.009.009.002";
  d.m_Inputs[2]->m_strHost = "10.9.9.3";
  d.m_Inputs[3]->m_strHost = "10.9.9";
  d.m_Outputs[0]->m_strName = "Stage";
  d.m_Outputs.resize(6);  // 6 records of 8 outputs
  d.m_Outputs[5]->m_strName = "Six";
  d.FillIPSwitcherLists();
  EXPECT_EQ(Property("NameInput_3", "value", sw), "Input 3");
  EXPECT_EQ(Property("AddressInput_2", "value", sw), "010.009.009.002");
  EXPECT_EQ(Property("AddressInput_3", "value", sw), "10.9.9.3");
  EXPECT_EQ(Property("AddressInput_4", "value", sw), "10.9.9");
  EXPECT_EQ(Property("NameInput_4", "value", sw), "In4");
  EXPECT_EQ(Property("NameOutput_1", "value", sw), "Stage");
  EXPECT_EQ(Property("NameOutput_6", "value", sw), "Six");
  EXPECT_EQ(Property("NameOutput_7", "value", sw), "Out7");  // as the fitting left it
  // Only the NV540 panel's lists.
  d.m_Outputs[0]->m_strName = "Again";
  d.m_nKind = KIND_IP_SWITCHER;
  d.FillIPSwitcherLists();
  EXPECT_EQ(Property("NameOutput_1", "value", sw), "Stage");
}

TEST_F(IPLines, RowsAreColouredByTheirEndpointsState) {
  Load("IP_Switcher.qcp");
  Make(KIND_IP_SWITCHER, 2, 8);
  d.FitPanelToDevice(project.get());
  struct Endpoint {
    int index, state;
  } outputs[] = {{0, 1}, {3, 1}, {-1, 1}, {2, 0x11}, {1, 0}, {4, 1}};
  d.m_Outputs.resize(6);  // 6 records of 8 outputs
  for (size_t o = 0; o < 6; ++o) {
    d.m_Outputs[o]->m_nIndex = outputs[o].index;
    d.m_Outputs[o]->m_nState = outputs[o].state;
  }
  d.m_Inputs[0]->m_nIndex = 0;
  d.m_Inputs[0]->m_nState = 1;
  const QString templateColor = Property("NameOutput_7", "color");
  auto colors = [&](const char* family, int count) {
    QStringList out;
    for (int n = 1; n <= count; ++n)
      out << Property(QStringLiteral("Name%1_%2").arg(family).arg(n), "color") + "/" +
                 Property(QStringLiteral("Number%1_%2").arg(family).arg(n), "color");
    return out;
  };
  d.ColorPanelLists();
  EXPECT_EQ(colors("Output", 6), (QStringList{"9999FFFF/9999FFFF", "9999FFFF/9999FFFF", "F00A40FF/F00A40FF", "F00A40FF/F00A40FF",
                                              "F00A40FF/F00A40FF", "9999FFFF/9999FFFF"}));
  EXPECT_EQ(Property("NameOutput_7", "color"), templateColor);
  EXPECT_EQ(colors("Input", 2), (QStringList{"9999FFFF/9999FFFF", "F00A40FF/F00A40FF"}));
  d.m_bLinked = 1;
  d.ColorPanelLists();
  // The template is drawn dark: linked rows take the light grey.
  EXPECT_EQ(colors("Output", 2), (QStringList{"CCCCCCFF/CCCCCCFF", "CCCCCCFF/CCCCCCFF"}));
  EXPECT_EQ(colors("Input", 1), QStringList{"CCCCCCFF/CCCCCCFF"});

  // The NV540 panel's lists lie on a sub-page: their rows keep the template's colours.
  Load("NV540_Switcher.qcp");
  Make(KIND_NV540_SWITCHER, 2, 2);
  d.FitPanelToDevice(project.get());
  const QString before = Property("NameOutput_1", "color", "Switcher_Page");
  d.m_Outputs[0]->m_nIndex = 0;
  d.m_Outputs[0]->m_nState = 1;
  d.ColorPanelLists();
  EXPECT_EQ(Property("NameOutput_1", "color", "Switcher_Page"), before);
}

// A refresh writes the rows whose endpoints moved to another colour class and leaves every
// other row as it is (a colour given meanwhile by another hand stays); a fitting starts again.
TEST_F(IPLines, ColouringAgainWritesOnlyTheRowsWhoseClassMoved) {
  Load("IP_Switcher.qcp");
  Make(KIND_IP_SWITCHER, 2, 6);
  for (int o = 0; o < 6; ++o) {
    d.m_Outputs[static_cast<size_t>(o)]->m_nIndex = o;
    d.m_Outputs[static_cast<size_t>(o)]->m_nState = 1;
  }
  d.FitPanelToDevice(project.get());
  d.ColorPanelLists();
  ASSERT_EQ(Property("NameOutput_2", "color"), "9999FFFF");
  for (const char* name : {"NameOutput_2", "NameOutput_5"})
    Find(name)->SetProperty("color", "00FF00FF", 0);
  d.m_Outputs[4]->m_nIndex = -1;
  d.ColorPanelLists();
  EXPECT_EQ(Property("NameOutput_5", "color"), "F00A40FF");
  EXPECT_EQ(Property("NumberOutput_5", "color"), "F00A40FF");
  EXPECT_EQ(Property("NameOutput_2", "color"), "00FF00FF") << "a row whose class stayed was written";

  d.m_bLinked = 1;
  d.ColorPanelLists();
  EXPECT_EQ(Property("NameOutput_2", "color"), "CCCCCCFF");
  EXPECT_EQ(Property("NameOutput_5", "color"), "F00A40FF");

  Find("NameOutput_5")->SetProperty("color", "00FF00FF", 0);
  d.FitPanelToDevice(project.get());
  d.ColorPanelLists();
  EXPECT_EQ(Property("NameOutput_5", "color"), "F00A40FF") << "a new fitting's rows are all written";
}

// A controller's panel whose lines a fitting left for later: a name or a size read then (the
// retitle, which fills lines fitted to no ports) makes no second run of lines from port 1; the
// lines left come from the fitting, the same as a panel filled at once.
TEST_F(IPLines, ARetitleWhileLinesAreLeftMakesNoSecondRunOfLines) {
  auto panel = [&](bool retitled) {
    Load("IP_Switcher.qcp");
    Make(KIND_HC4100, 70, 75);
    d.FitPanelToDevice(project.get());
    EXPECT_TRUE(logic.ContinuePanelFit(d, 0)) << "the whole panel was filled at once";
    if (retitled)
      logic.RetitlePanel(d);
    logic.FinishPanelFit(d);
    QStringList out;
    for (const QString& list : {"Inputs_List", "Outputs_List"})
      out << Dump(list, QString());
    return out;
  };
  const QStringList atOnce = panel(false);
  const QStringList retitled = panel(true);
  EXPECT_EQ(retitled.filter("/NameInput_1 ").size(), 1);
  EXPECT_EQ(retitled.filter("/NameOutput_75 ").size(), 1);
  EXPECT_EQ(retitled, atOnce);
}

// Rows the fitting colours as it fills them (colours asked for while it was under way) are
// recorded as given: the next refresh writes only the rows whose class moved since, whether
// the fitting ended over turns or at once.
TEST_F(IPLines, RowsTheFittingColouredAreNotWrittenAgain) {
  for (const bool overTurns : {true, false}) {
    SCOPED_TRACE(overTurns ? "over turns" : "finished at once");
    Load("IP_Switcher.qcp");
    Make(KIND_IP_SWITCHER, 2, 75);
    for (int o = 0; o < 75; ++o) {
      d.m_Outputs[static_cast<size_t>(o)]->m_nIndex = o;
      d.m_Outputs[static_cast<size_t>(o)]->m_nState = 1;
    }
    d.FitPanelToDevice(project.get());
    ASSERT_TRUE(logic.ContinuePanelFit(d, 0)) << "the whole panel was filled at once";
    ASSERT_EQ(Find("NameOutput_75"), nullptr);
    d.ColorPanelLists();
    if (overTurns)
      while (logic.ContinuePanelFit(d, 3)) {
      }
    else
      ASSERT_TRUE(logic.FinishPanelFit(d));
    ASSERT_EQ(Property("NameOutput_75", "color"), "9999FFFF");
    for (const char* name : {"NameOutput_75", "NumberOutput_75"})
      Find(name)->SetProperty("color", "00FF00FF", 0);
    d.m_Outputs[73]->m_nIndex = -1;
    d.ColorPanelLists();
    EXPECT_EQ(Property("NameOutput_75", "color"), "00FF00FF") << "a row the fitting coloured was written again";
    EXPECT_EQ(Property("NumberOutput_75", "color"), "00FF00FF");
    EXPECT_EQ(Property("NameOutput_74", "color"), "F00A40FF") << "a row whose class moved kept its colour";
    EXPECT_EQ(Property("NumberOutput_74", "color"), "F00A40FF");
  }
}

// Linked rows stay readable: dark grey where the template draws its rows' text dark (a light
// background), light grey where it draws it light; unlinked and unbound rows keep their colours.
TEST_F(IPLines, LinkedRowsAreColouredAgainstTheTemplatesBackground) {
  struct Case {
    const char* addressColor;  // the template's address text; null: as the file has it
    const char* own;
    const char* linked;
  };
  for (const Case& c : {Case{nullptr, "9999FFFF", "CCCCCCFF"}, Case{"8FA3B8FF", "9999FFFF", "CCCCCCFF"},
                        Case{"404040FF", "2020F0FF", "333333FF"}, Case{"000000FF", "2020F0FF", "333333FF"}}) {
    Load("IP_Switcher.qcp");
    Make(KIND_IP_SWITCHER, 1, 2);
    d.FitPanelToDevice(project.get());
    for (int o = 1; o <= 2; ++o) {
      d.m_Outputs[o - 1]->m_nIndex = o == 1 ? 0 : -1;
      d.m_Outputs[o - 1]->m_nState = 1;
      if (c.addressColor)
        Find(QStringLiteral("AddressOutput_%1").arg(o))->SetProperty("color", c.addressColor, 0);
    }
    const std::string what = c.addressColor ? c.addressColor : "template";
    d.m_bLinked = 0;
    d.ColorPanelLists();
    EXPECT_EQ(Property("NameOutput_1", "color"), c.own) << what;
    d.m_bLinked = 1;
    d.ColorPanelLists();
    EXPECT_EQ(Property("NameOutput_1", "color"), c.linked) << what;
    EXPECT_EQ(Property("NumberOutput_1", "color"), c.linked) << what;
    EXPECT_EQ(Property("NameOutput_2", "color"), "F00A40FF") << what;
  }
}

// The audio page and the previews, as write streams on a recording project.
class IPLinesWrites : public ::testing::Test {
protected:
  IPLinesWrites() {
    deviceHost.panelLogic = &logic;
    d.m_nKind = KIND_NV540_SWITCHER;
    d.m_pProject = &bound;
    for (int i = 0; i < 3; ++i) {
      d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
    }
    d.m_nInputs = d.m_nOutputs = 3;
  }
  QStringList Writes() {
    QStringList out = projects.Untagged();
    projects.writes.clear();
    return out;
  }
  SendStream stream;
  StreamDeviceHost deviceHost{stream};
  FakeSwitcherPanelHost host{stream};
  RecordingPanelProject projects;
  CSwitcherPanelLogic logic{&host, &projects};
  CDeviceProject bound{nullptr, nullptr};
  CSDevice d{&deviceHost};
};

TEST_F(IPLinesWrites, AudioPageShowsTheSelectedEndpoint) {
  auto page = [](const char* e, const char* p, const QString& v) {
    return QStringLiteral("Main_Page/Settings_Page %1.%2=%3").arg(e, p, v);
  };
  auto levels = [&](int lip, int bal, int bass, int mid, int treble, int vol) {
    return QStringList{page("LipSync_Slider", "value", QString::number(lip)),
                       page("Balance_Slider", "value", QString::number(bal)),
                       page("Bass_Slider", "value", QString::number(bass)),
                       page("Middle_Slider", "value", QString::number(mid)),
                       page("Treble_Slider", "value", QString::number(treble)),
                       page("Volume_Slider", "value", QString::number(vol))};
  };
  auto& in2 = d.m_Inputs[1]->m_aStream;
  in2[SV_AV] = 30, in2[SV_AB] = 20, in2[SV_AL] = 12, in2[SV_AM] = 11, in2[SV_AH] = 10, in2[SV_AD] = 5;
  in2[SV_MUTE] = 1, in2[SV_OUT] = 1;
  auto& out1 = d.m_Outputs[0]->m_aStream;
  out1[SV_AV] = 99, out1[SV_AD] = 1;

  d.m_nSettingsSelection = 1026;  // input 2: no power controls
  d.RefreshAudioPage();
  EXPECT_EQ(Writes(), QStringList({page("OutputOn_Button", "visible", "0"), page("OutputOff_Button", "visible", "0"),
                                   page("Power_Title", "visible", "0"), page("OutputOn_Button", "value", "down"),
                                   page("OutputOff_Button", "value", "up"),
                                   page("Power_Title", "value", "Output Enable")}) +
                          levels(5, 20, 12, 11, 10, 30) + QStringList{page("VolumeMute_Button", "value", "down")});

  d.m_nSettingsSelection = 0;  // all outputs: output 1's values, muted no, power off
  d.RefreshAudioPage();
  EXPECT_EQ(Writes(), QStringList({page("OutputOn_Button", "visible", "1"), page("OutputOff_Button", "visible", "1"),
                                   page("Power_Title", "visible", "1"), page("OutputOn_Button", "value", "up"),
                                   page("OutputOff_Button", "value", "down"),
                                   page("Power_Title", "value", "Output Disable")}) +
                          levels(1, 20, 0, 0, 0, 99) + QStringList{page("VolumeMute_Button", "value", "up")});

  d.m_nSettingsSelection = 3;
  d.m_Outputs[2]->m_aStream[SV_AV] = 44;
  d.RefreshAudioPage();
  EXPECT_TRUE(Writes().contains(page("Volume_Slider", "value", "44")));

  // No record, no selection, another kind, no project: nothing.
  for (int selection : {4, 1024, 1028, -1, 1023}) {
    d.m_nSettingsSelection = selection;
    d.RefreshAudioPage();
    EXPECT_EQ(Writes(), QStringList()) << selection;
  }
  d.m_nSettingsSelection = 1;
  d.m_nKind = KIND_IP_SWITCHER;
  d.RefreshAudioPage();
  d.m_nKind = KIND_NV540_SWITCHER;
  d.m_pProject = nullptr;
  d.RefreshAudioPage();
  EXPECT_EQ(Writes(), QStringList());
}

TEST_F(IPLinesWrites, PreviewFramesGoToTheirPages) {
  d.SetInputPreviewImage("ImagePreviewInput_2", "ImagePreviewInput_2.bmp");
  d.SetInputPreviewImage("ImagePreviewInput_2", "ImagePreviewInput_2.bmp");  // the next frame, same name
  d.SetOutputPreviewImage("ImagePreviewOutput_5", "ImagePreviewOutput_5.bmp");
  const QString in = "ImagePreviewInput_2.new_value=ImagePreviewInput_2.bmp";
  EXPECT_EQ(Writes(), (QStringList{"Main_Page/Switcher_Page " + in, "Main_Page/VideoWall_Page " + in,
                                   "Main_Page/Switcher_Page " + in, "Main_Page/VideoWall_Page " + in,
                                   "Main_Page/VideoWall_Page ImagePreviewOutput_5.new_value=ImagePreviewOutput_5.bmp"}));
  d.m_pProject = nullptr;
  d.SetInputPreviewImage("ImagePreviewInput_2", "ImagePreviewInput_2.bmp");
  d.SetOutputPreviewImage("ImagePreviewOutput_5", "ImagePreviewOutput_5.bmp");
  EXPECT_EQ(Writes(), QStringList());
}

}  // namespace


// The lists of a panel built for display give render objects to the rows in view and a view
// either side only. Scrolled from end to end they show every row as a list that keeps all its
// rows' objects (one that wraps round: its rows in view stand where these stand) shows it, with
// the names and colours given to rows while they had none; a press on a row the scroll made
// acts on its own port. Its time (a few seconds under the sanitizers) is the ten pages drawn.
TEST_F(IPLines, RowsOutOfViewComeIntoViewAsAListOfEveryRowShowsThem) {
  QFile f(kRes + "IP_Switcher.qcp");
  Json::Value root;
  ASSERT_TRUE(f.open(QIODevice::ReadOnly) && ParseJson(f.readAll().toStdString(), root));
  auto shown = [](const Json::Value& from, CSDevice* device) {
    auto p = std::make_unique<CDeviceProject>(device, nullptr);
    EXPECT_TRUE(p->LoadJson(from, 0, false));
    p->ShowPage("Main_Page", QString(), QString());
    return p;
  };
  Make(KIND_IP_SWITCHER, 40, 42);
  for (int o = 0; o < 42; ++o) {
    IODeviceInfo& out = *d.m_Outputs[static_cast<size_t>(o)];
    out.m_nId = 101 + (o * 7) % 45;  // inputs 1 to 40 and groups no input carries
    out.m_nIndex = o % 3 ? o : -1;
    out.m_nState = 1;
  }
  project = shown(root, &d);
  d.FitPanelToDevice(project.get());
  // The fitting over turns makes the lines the lists want; the rest come at once as the designer
  // asks for them: then every port's line is there by its name, as on the panel as saved (the
  // reference below), though only the lines near the views have objects.
  EXPECT_EQ(Find("NameOutput_41"), nullptr) << "not a panel filled over turns";
  while (logic.ContinuePanelFit(d, 3)) {
  }
  logic.FinishPanelFit(d);
  for (int n = 1; n <= 42; ++n)
    for (const char* family : {"NameInput_", "AddressInput_", "NameOutput_", "SwitchOutput_"})
      if (n <= 40 || QLatin1String(family).endsWith(QLatin1String("Output_")))
        EXPECT_NE(Find(QLatin1String(family) + QString::number(n)), nullptr) << family << n;
  d.ColorPanelLists();

  const QString lists[] = {QStringLiteral("Inputs_List"), QStringLiteral("Outputs_List")};
  auto body = [](CDeviceProject& p, const QString& name) {
    CElement* e = p.FindElement(name, "Main_Page", QString(), QString());
    return e ? dynamic_cast<CListElement*>(e->GetBody()) : nullptr;
  };
  // Every row has its objects exactly while it is among the made rows; at either end of the
  // lists those are fewer than all.
  auto madeOnlyNear = [&](CDeviceProject& p, bool atAnEnd) {
    for (const QString& name : lists) {
      CListElement* list = body(p, name);
      ASSERT_NE(list, nullptr);
      if (atAnEnd)
        ASSERT_LT(list->GetMadeRowsEnd() - list->GetFirstMadeRow(), list->GetRowCount()) << name.toStdString();
      for (int i = 0; i < list->GetRowCount(); ++i)
        EXPECT_EQ(list->GetRowAt(i)->GetRenderObject() != nullptr,
                  i >= list->GetFirstMadeRow() && i < list->GetMadeRowsEnd())
            << name.toStdString() << " row " << i;
    }
  };
  madeOnlyNear(*project, true);

  // The reference: the same panel as saved, its lists wrapping round.
  Json::Value saved(Json::objectValue);
  project->SaveJson(saved, -1);
  std::function<void(Json::Value&)> wrap = [&](Json::Value& v) {
    if (v.isObject()) {
      if (v.isMember("type") && v["type"] == "list" && v.isMember("body") && v["body"].isObject())
        v["body"]["circle"] = 1;
      for (const std::string& key : v.getMemberNames())
        wrap(v[key]);
    } else if (v.isArray()) {
      for (Json::Value& item : v)
        wrap(item);
    }
  };
  wrap(saved);
  std::unique_ptr<CDeviceProject> eager = shown(saved, nullptr);
  for (const QString& name : lists) {
    ASSERT_EQ(body(*eager, name)->GetRowCount(), body(*project, name)->GetRowCount()) << "the save holds every row";
    ASSERT_EQ(body(*eager, name)->GetMadeRowsEnd(), body(*eager, name)->GetRowCount());
  }
  for (const char* name : {"NameOutput_42", "AddressInput_40", "SwitchOutput_42"}) {
    CElement* e = eager->FindElement(name, "Main_Page", QString(), QString());
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->GetProperty("value"), Property(name, "value")) << name;
  }

  // Given while their rows have no objects.
  for (CDeviceProject* p : {project.get(), eager.get()}) {
    p->SetElementProperty(0, "Main_Page", QString(), QString(), "NameOutput_41", "value", "Renamed");
    p->SetElementProperty(0, "Main_Page", QString(), QString(), "NumberOutput_39", "color", "00A000FF");
  }
  ASSERT_EQ(Find("NameOutput_41")->GetRenderObject(), nullptr);

  // At half size: the bodies are made and drawn at the scale asked for.
  auto picture = [](CDeviceProject& p) {
    QImage image(512, 384, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    p.Scene().Draw(painter, PanelRect{0, 0, 1024, 768}, 0.5f);
    return image;
  };
  // The lists hold 20 and 21 lines, 8 in view: the last start is line 13 and 14. Five lines a
  // step show every line.
  QImage before;
  for (int v = 1; v <= 16; v += 5) {
    SCOPED_TRACE(v);
    for (const QString& name : lists)
      for (CDeviceProject* p : {project.get(), eager.get()}) {
        const int last = body(*p, name)->GetRowCount() - 7;
        p->SetElementProperty(0, "Main_Page", QString(), QString(), name, "value", QString::number(std::min(v, last)));
      }
    madeOnlyNear(*project, v == 1 || v == 16);
    const QImage now = picture(*project);
    EXPECT_TRUE(now == picture(*eager));
    EXPECT_FALSE(now == before) << "the lists did not move";
    before = now;
  }
  ASSERT_NE(Find("NameOutput_41")->GetRenderObject(), nullptr);

  // Output 41 and input 39 lie on rows the scroll made.
  FakeElementTimers timers;
  auto press = [&](const char* name) {
    CElement* e = Find(name);
    ASSERT_NE(e, nullptr);
    const PanelRect r = e->GetVisibleRect();
    ASSERT_FALSE(r.IsEmpty()) << name;
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    ASSERT_TRUE(project->Scene().TouchDown(x, y, &timers, 0)) << name;
    project->Scene().TouchUp(x, y, 0);
    timers.TickAll();
  };
  press("ButtonOutput_41");
  EXPECT_EQ(d.m_nSelectedOutput, 41);
  press("ButtonInput_39");
  EXPECT_EQ(d.m_Outputs[40]->m_nId, d.m_Inputs[38]->m_nId);
  EXPECT_EQ(Property("SwitchOutput_41", "value"), "39");
  project.reset();  // its elements know the timers
}
