// The NV540 video-wall touch pad: layouts against hand-computed sizes, the cell under a press,
// the painted selection, and the release's whole send stream.
#include "switcherpanel/nv540fixture.h"

#include "device/wallrecord.h"
#include "pagemodel/graphicelement.h"
#include "switcherpanel/inputcolors.h"

namespace {

QString PadWrite(const QString& element, const QString& property, const QString& value) {
  return "Main_Page/VideoWall_Page " + element + "." + property + "=" + value;
}

// The four writes that paint display n.
QStringList Painted(int n, int mask, const char* color, int input) {
  const QString e = QStringLiteral("VW_Graphic_Display_%1").arg(n);
  return {PadWrite(e, "stroke_mask", QString::number(mask)), PadWrite(e, "stroke_color", "C0C0C0FF"),
          PadWrite(e, "fill_color", color), PadWrite(e, "value", QString::number(input))};
}

TEST_F(NV540Panel, LayoutsSizeThePadAndItsDisplays) {
  struct Case {
    int columns, rows, rotation;
    int w, h;
    const char* ltrb;
  } cases[] = {
      {2, 2, 0, 384, 216, "0,0,778,442"},
      {1, 4, 0, 232, 131, "0,0,242,534"},   // 4 x 432 > 526: the height decides
      {2, 2, 2, 176, 263, "0,0,362,536"},   // portrait, widened by a fifth
      {8, 1, 2, 96, 142, "0,0,778,152"},    // not widened, then too wide: the width decides
      {10, 10, 0, 76, 42, "0,0,770,430"},
      {1, 1, 1, 768, 432, "0,0,778,442"},   // 180 degrees lays out as landscape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 x %2 rotation %3").arg(c.columns).arg(c.rows).arg(c.rotation).toStdString());
    d.m_nVideoWallRotation = c.rotation;
    d.m_nVideoWallInput = 2;
    d.m_nPadStartColumn = d.m_nPadStartRow = 1;
    Clear();
    logic.LayoutVideoWallGraphic(d, c.columns, c.rows);
    EXPECT_EQ(d.m_nPadCellWidth, c.w);
    EXPECT_EQ(d.m_nPadCellHeight, c.h);
    EXPECT_EQ(d.m_nPadWidth, c.columns * c.w);
    EXPECT_EQ(d.m_nPadHeight, c.rows * c.h);
    EXPECT_EQ(d.m_nPadColumns, c.columns);
    EXPECT_EQ(d.m_nPadRows, c.rows);
    // A new layout forgets the press and the chosen input.
    EXPECT_EQ(d.m_nVideoWallInput, 0);
    EXPECT_EQ(d.m_nPadStartColumn + d.m_nPadStartRow + d.m_nPadEndColumn + d.m_nPadEndRow, 0);
    const QStringList w = Writes();
    ASSERT_GE(w.size(), 2);
    EXPECT_EQ(w[0], PadWrite("VideoWall_Background", "ltrb", c.ltrb));
    EXPECT_EQ(w[1], PadWrite("VideoWall_TouchPad", "ltrb", c.ltrb));
    // Then the paint: four writes per display, as the wall's cells have them.
    EXPECT_EQ(w.size(), 2 + 4 * c.columns * c.rows);
    const std::vector<CElement*> displays = Displays();
    ASSERT_EQ(displays.size(), size_t(c.columns * c.rows));
    for (size_t i = 0; i < displays.size(); ++i)
      EXPECT_EQ(displays[i]->GetName(), QStringLiteral("VW_Graphic_Display_%1").arg(i + 1));
  }
}

TEST_F(NV540Panel, TheTwoByTwoOutlineAndPositions) {
  logic.LayoutVideoWallGraphic(d, 2, 2);
  const std::vector<CElement*> displays = Displays();
  ASSERT_EQ(displays.size(), 4u);
  const QStringList positions = {"5,5", "389,5", "5,221", "389,221"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(displays[size_t(i)]->GetProperty("path"), "0,0;381,0;381,213;0,213;");
    const PanelRect r = displays[size_t(i)]->GetRuntimeRect();
    EXPECT_EQ(QStringLiteral("%1,%2").arg(r.left).arg(r.top), positions[i]) << i;
    EXPECT_NE(displays[size_t(i)]->GetRuntimeVisible(), 0.0);
  }
  // The next layout replaces them: the template's own three children stay.
  logic.LayoutVideoWallGraphic(d, 1, 1);
  EXPECT_EQ(Displays().size(), 1u);
}

// A wall record holds 100 displays: a larger wall is not laid out and its presses do nothing.
TEST_F(NV540Panel, AWallOfMoreThanAHundredDisplaysIsRefused) {
  logic.LayoutVideoWallGraphic(d, 2, 2);
  AddWall(1, 11, 11);
  d.m_nCurrentVideoWall = 1;
  Clear();
  logic.LayoutVideoWallGraphic(d, 11, 11);
  EXPECT_TRUE(Writes().isEmpty());
  d.m_nVideoWallInput = 1;
  d.OnVideoWallTouchDown("VideoWall_TouchPad", 10, 10, &bound);
  d.OnVideoWallTouchDrag("VideoWall_TouchPad", 700, 400, &bound);
  d.OnVideoWallTouchUp("VideoWall_TouchPad", 700, 400, &bound);
  logic.PaintVideoWallSelection(d);
  EXPECT_TRUE(Writes().isEmpty());
  EXPECT_TRUE(stream.entries.isEmpty());
  EXPECT_EQ(d.m_nPadStartColumn, 0);
}

TEST_F(NV540Panel, WithoutThePrototypeThePadIsSizedButTheGridKept) {
  CDeviceProject bare(nullptr, nullptr);
  projects.Name(&bare, "bound");
  d.m_pProject = &bare;
  logic.LayoutVideoWallGraphic(d, 2, 2);
  EXPECT_EQ(Writes(), QStringList({PadWrite("VideoWall_Background", "ltrb", "0,0,778,442"),
                                   PadWrite("VideoWall_TouchPad", "ltrb", "0,0,778,442")}));
  EXPECT_EQ(d.m_nPadColumns, 1);
  EXPECT_EQ(d.m_nPadCellWidth, 768);
  d.m_pProject = nullptr;
  Clear();
  logic.LayoutVideoWallGraphic(d, 2, 2);
  logic.LayoutVideoWallGraphic(d, 0, 2);
  EXPECT_TRUE(Writes().isEmpty());
}

TEST_F(NV540Panel, APressTakesTheCellUnderItAndTheMarginsBelongToTheNearest) {
  logic.LayoutVideoWallGraphic(d, 2, 2);
  struct Case {
    int x, y, column, row;  // 0, 0: ignored
  } cases[] = {{400, 10, 2, 1}, {2, 2, 1, 1}, {777, 441, 2, 2}, {778, 10, 0, 0},
               {10, 442, 0, 0}, {-1, 10, 0, 0}, {388, 220, 1, 1}, {389, 221, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("(%1, %2)").arg(c.x).arg(c.y).toStdString());
    d.m_nPadStartColumn = d.m_nPadStartRow = d.m_nPadEndColumn = d.m_nPadEndRow = 0;
    d.m_nVideoWallInput = 3;
    d.OnVideoWallTouchDown("VideoWall_TouchPad", c.x, c.y, &bound);
    EXPECT_EQ(d.m_nPadStartColumn, c.column);
    EXPECT_EQ(d.m_nPadStartRow, c.row);
    EXPECT_EQ(d.m_nPadEndColumn, c.column);
    EXPECT_EQ(d.m_nPadEndRow, c.row);
  }
}

TEST_F(NV540Panel, PressesThatDoNothing) {
  logic.LayoutVideoWallGraphic(d, 2, 2);
  Clear();
  d.OnVideoWallTouchDown("VideoWall_TouchPad", 10, 10, &bound);  // no input chosen after a layout
  d.m_nVideoWallInput = 3;
  d.OnVideoWallTouchDown("VideoWall_TouchPad", 10, 10, nullptr);
  d.OnVideoWallTouchDown("VWDisplay_Graphic", 10, 10, &bound);
  d.OnVideoWallTouchDrag("VideoWall_TouchPad", 10, 10, &bound);  // no press in progress
  d.OnVideoWallTouchUp("VideoWall_TouchPad", 10, 10, &bound);
  d.m_nKind = KIND_IP_SWITCHER;
  d.OnVideoWallTouchDown("VideoWall_TouchPad", 10, 10, &bound);
  EXPECT_TRUE(Writes().isEmpty());
  EXPECT_TRUE(host.calls.isEmpty());
  EXPECT_EQ(d.m_nPadStartColumn, 0);
}

TEST_F(NV540Panel, ADragPaintsTheRectangleFramedInTheInputsColour) {
  logic.LayoutVideoWallGraphic(d, 2, 2);
  d.m_nVideoWallInput = 3;
  Clear();
  Touch(0, 4);
  // One display: all four edges.
  EXPECT_EQ(Writes(), Painted(1, 255, "268BB7FF", 1) + Painted(2, 255, "268BB7FF", 1) +
                          Painted(3, 255, "268BB7FF", 1) + Painted(4, 15, "CE7816FF", 3));
  Clear();
  Touch(1, 1);
  EXPECT_EQ(Writes(), Painted(1, 9, "CE7816FF", 3) + Painted(2, 3, "CE7816FF", 3) + Painted(3, 12, "CE7816FF", 3) +
                          Painted(4, 6, "CE7816FF", 3));
  // A drag off the pad keeps the rectangle.
  Clear();
  d.OnVideoWallTouchDrag("VideoWall_TouchPad", 900, 10, &bound);
  EXPECT_TRUE(Writes().isEmpty());
  EXPECT_EQ(d.m_nPadEndColumn, 1);
}

// A drag step writes only the displays whose colour or frame it changes, a display whose
// wall cell changed since among them; a new press paints every display again.
TEST_F(NV540Panel, ADragStepRepaintsOnlyTheDisplaysItChanges) {
  logic.LayoutVideoWallGraphic(d, 2, 2);
  d.m_nVideoWallInput = 3;
  Touch(0, 1);
  Clear();
  Touch(1, 2);  // display 1 loses its right edge to display 2
  EXPECT_EQ(Writes(), Painted(1, 13, "CE7816FF", 3) + Painted(2, 7, "CE7816FF", 3));
  Clear();
  Touch(1, 2);
  EXPECT_TRUE(Writes().isEmpty());
  VideoWallCell& cell = d.m_VideoWalls[0]->m_Cells[3];
  cell.m_nInput = 2;
  cell.m_nEdges = 6;
  Touch(1, 2);
  const QByteArray second = InputColor(2).toLatin1();
  EXPECT_EQ(Writes(), Painted(4, 6, second.constData(), 2));
  Clear();
  Touch(1, 1);  // display 2 goes back to its wall cell
  EXPECT_EQ(Writes(), Painted(1, 15, "CE7816FF", 3) + Painted(2, 255, "268BB7FF", 1));
  Clear();
  Touch(0, 1);
  EXPECT_EQ(Writes().size(), 16);
  EXPECT_EQ(Writes().mid(12), Painted(4, 6, second.constData(), 2));
}

// The displays are looked up once and then written through references: a display made anew
// under its name after the press is written, one deleted is not, and neither through the
// pointer found before.
TEST_F(NV540Panel, ADragStepWritesADisplayMadeAnewAndSkipsADeletedOne) {
  logic.LayoutVideoWallGraphic(d, 2, 2);
  d.m_nVideoWallInput = 3;
  Touch(0, 1);
  const std::vector<CElement*> displays = Displays();
  ASSERT_EQ(displays.size(), 4u);
  auto* group = dynamic_cast<CGroupElement*>(displays[0]->GetParent()->GetBody());
  ASSERT_NE(group, nullptr);
  std::unique_ptr<CElement> fresh = displays[1]->CloneViaJson();
  ASSERT_NE(fresh, nullptr);
  CElement* made = fresh.get();
  const int second = group->IndexOfChild(displays[1]);
  group->RemoveChild(second).reset();
  ASSERT_TRUE(group->InsertChild(fresh, second));
  group->RemoveChild(group->IndexOfChild(displays[3])).reset();
  Clear();
  Touch(1, 4);
  EXPECT_EQ(Writes(), Painted(1, 9, "CE7816FF", 3) + Painted(2, 3, "CE7816FF", 3) + Painted(3, 12, "CE7816FF", 3));
  auto* body = dynamic_cast<CGraphicElement*>(made->GetBody());
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetStrokeMask(), 3);
  EXPECT_EQ(body->GetFillColor(), "CE7816FF");
  // The made display is held from now on: the next step writes it only when it changes.
  Clear();
  Touch(1, 3);
  EXPECT_EQ(Writes(), Painted(1, 11, "CE7816FF", 3) + Painted(2, 255, "268BB7FF", 1) + Painted(3, 14, "CE7816FF", 3));
  EXPECT_EQ(body->GetStrokeMask(), 255);
}

class NV540Release : public NV540Panel {
protected:
  NV540Release() {
    // Output 5's decoder is found and has its own adjustments; output 6 has none bound.
    decoder.m_OwnEntry.m_aStream[SV_BWL] = 10;
    decoder.m_OwnEntry.m_aStream[SV_SWL] = 1920;
    decoder.m_OwnEntry.m_aStream[SV_SRR] = 1;
    host.decoders = {&other1, &decoder};
    decoder.m_Dev.m_strMAC = Out(5).m_strMAC = "00:1A:2B:00:10:05";
    other1.m_Dev.m_strMAC = Out(7).m_strMAC = "00:1A:2B:00:10:07";
    Out(5).m_nIndex = 1;
    Out(7).m_nIndex = 0;
    d.m_nSelectedOutput = 5;
    Press("VideoWall_Button");
    Press("VWButtonInput_3");
    Touch(0, 4);
    Touch(1, 1);
    Clear();
  }
  // The record output o should get: the placement of display `position`, part `part`.
  std::string Expected(int o, int position, int part, const IODeviceInfo* adjustments) {
    IODeviceInfo e;
    if (adjustments)
      for (int v = SV_BWL; v <= SV_SRR; ++v)
        e.m_aStream[size_t(v)] = adjustments->m_aStream[size_t(v)];
    e.m_aStream[SV_VID] = 1;
    e.m_aStream[SV_MWH] = e.m_aStream[SV_MWV] = 2;
    e.m_aStream[SV_MWP] = position;
    e.m_aStream[SV_SWH] = e.m_aStream[SV_SWV] = 2;
    e.m_aStream[SV_SWP] = part;
    return BuildVideoWallRecord(200 + o, e);
  }
  CSDevice decoder{nullptr};
  CSDevice other1{nullptr};
};

TEST_F(NV540Release, MutesPlacesRoutesAndUnmutesEveryDisplayInOrder) {
  Touch(2, 1);
  QStringList expected = Lines({"SPO0205VME\r\n", "SPO0206VME\r\n", "SPO0207VME\r\n", "SPO0208VME\r\n"});
  const IODeviceInfo* adjust[] = {&decoder.m_OwnEntry, nullptr, &other1.m_OwnEntry, nullptr};
  for (int k = 1; k <= 4; ++k) {
    const std::string r = Expected(4 + k, k, k, adjust[k - 1]);
    stream.Raw(reinterpret_cast<const uint8_t*>(r.data()), int(r.size()));
    expected << stream.entries.takeLast();
    expected << "line " + Escaped(QString::asprintf("SPO%04dSI0103\r\n", 204 + k));
  }
  expected += Lines({"SPO0205VMD\r\n", "SPO0206VMD\r\n", "SPO0207VMD\r\n", "SPO0208VMD\r\n"});
  EXPECT_EQ(stream.entries, expected);

  // The model: outputs show input 3 by its system id, the wall's cells keep their frames, the
  // decoders their placement; the switcher page's wall slot shows input 3.
  const int masks[] = {9, 3, 12, 6};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Out(5 + k).m_nId, 103);
    EXPECT_EQ(Out(5 + k).m_aStream[SV_SWP], k + 1);
    EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[size_t(k)].m_nInput, 3);
    EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[size_t(k)].m_nEdges, masks[k]);
  }
  EXPECT_EQ(decoder.m_OwnEntry.m_aStream[SV_MWP], 1);
  EXPECT_EQ(other1.m_OwnEntry.m_aStream[SV_SWP], 3);
  EXPECT_EQ(Out(5).m_aStream[SV_SRR], 1);
  EXPECT_EQ(Out(6).m_aStream[SV_SWL], 1);
  const QStringList w = Writes();
  EXPECT_EQ(w.count("Main_Page/Switcher_Page SwitchOutput_5.value=3"), 1);
  // Then the pad is idle and painted from the cells.
  EXPECT_EQ(w.mid(w.size() - 16), Painted(1, 9, "CE7816FF", 3) + Painted(2, 3, "CE7816FF", 3) +
                                       Painted(3, 12, "CE7816FF", 3) + Painted(4, 6, "CE7816FF", 3));
  EXPECT_EQ(d.m_nPadStartColumn, 0);
  EXPECT_EQ(host.calls, QStringList({"wait cursor", "arrow cursor"}));
}

TEST_F(NV540Release, UnlinkedNothingIsSentButTheModelChanges) {
  d.m_bLinked = 0;
  Touch(2, 1);
  EXPECT_TRUE(stream.entries.isEmpty());
  EXPECT_EQ(Out(8).m_nId, 103);
  EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[3].m_nEdges, 6);
}

// The slot is the wall's first output's, whichever output is selected.
TEST_F(NV540Release, TheWallsSlotShowsTheInputOnlyWhenItsFirstDisplayIsMarked) {
  d.m_nSelectedOutput = 2;
  Touch(2, 1);
  EXPECT_EQ(Writes().count("Main_Page/Switcher_Page SwitchOutput_5.value=3"), 1);
  EXPECT_EQ(Writes().filter("SwitchOutput_").size(), 1);
  Press("VWButtonInput_2");
  Touch(0, 4);
  Clear();
  Touch(2, 4);
  EXPECT_TRUE(Writes().filter("SwitchOutput_").isEmpty());
  EXPECT_EQ(stream.entries.size(), 4);  // mute, record, route, unmute of output 8
  EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[3].m_nEdges, 15);
  EXPECT_EQ(Out(8).m_aStream[SV_SWH], 1);
  EXPECT_EQ(Out(8).m_aStream[SV_SWP], 1);
}

TEST_F(NV540Release, AReleaseElsewhereKeepsThePress) {
  Touch(2, 1, "VWDisplay_Graphic");
  d.OnVideoWallTouchUp("VideoWall_TouchPad", 800, 10, &bound);
  EXPECT_TRUE(stream.entries.isEmpty());
  EXPECT_EQ(d.m_nPadStartColumn, 2);
  EXPECT_EQ(host.calls, QStringList({"wait cursor", "arrow cursor", "wait cursor", "arrow cursor"}));
  // A current wall that names no wall ends the release before anything.
  d.m_nCurrentVideoWall = 3;
  Clear();
  Touch(2, 1);
  EXPECT_TRUE(host.calls.isEmpty());
  EXPECT_TRUE(stream.entries.isEmpty());
}

// A wall running past the outputs: its missing displays get no line and no record.
TEST_F(NV540Release, DisplaysPastTheOutputsAreLeftOut) {
  d.m_VideoWalls[0]->m_nFirstOutput = 7;
  Touch(2, 1);
  EXPECT_EQ(stream.entries.filter("line").size(), 6);
  EXPECT_EQ(stream.entries.filter("raw").size(), 2);
  EXPECT_EQ(stream.entries.first(), Lines({"SPO0207VME\r\n"}).first());
  EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[3].m_nInput, 3);
}

}  // namespace
