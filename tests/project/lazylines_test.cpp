// A large IP switcher panel on the canvas gets the port lines near its lists' views, and the
// others over later turns of the loop only as a list nears them (a drag, the list slider),
// with the names, routes and colours they would have had, and writes the panel logic made to
// their elements before they were there; FinishPanelFit (the designer) fills every line at
// once. Each panel filled over turns is compared, row by row, with the same panel filled whole
// at once. The entry takes about 5 s under the sanitizers: every case
// fills two panels of 240 x 240 ports, one of them over turns of the loop.
#include "project/childview.h"

#include "common/fakehost.h"
#include "common/switcherpaneldoubles.h"
#include "common/projectservices.h"
#include "common/quietcanvashost.h"
#include "common/testutil.h"
#include "core/undorecord.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "pagemodel/element.h"
#include "pagemodel/listelement.h"
#include "project/deviceproject.h"
#include "project/estexture.h"
#include "switcherpanel/panelcommands.h"
#include "switcherpanel/panellogic.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace {

using panel::kListRows;

const QString kRes = FixturePath("/../res/");

using CanvasHost = QuietCanvasHost;

// One panel on a canvas of its own: a switcher with named records (input i carries group
// 100 + i, output o shows input (7 o) mod inputs + 1, every third endpoint unbound) and the
// real template from res/.
struct Panel {
  Panel(int kind, int inputs, int outputs) {
    deviceHost.panelLogic = &logic;
    d.SetOwner(&deviceHost);
    d.m_nKind = kind;
    d.m_Edit.m_strName = QStringLiteral("Site");
    d.m_nInputs = inputs;
    d.m_nOutputs = outputs;
    d.m_bLinked = 1;
    for (int i = 1; i <= inputs; ++i) {
      auto& in = *d.m_Inputs.emplace_back(std::make_unique<IODeviceInfo>());
      in.m_strName = QStringLiteral("In%1").arg(i);
      in.m_strHost = QStringLiteral("10.0.1.%1").arg(i);
      in.m_nId = 100 + i;
      in.m_nIndex = i % 3 ? i : -1;
      in.m_nState = 1;
    }
    for (int o = 1; o <= outputs; ++o) {
      auto& out = *d.m_Outputs.emplace_back(std::make_unique<IODeviceInfo>());
      out.m_strName = QStringLiteral("Out%1").arg(o);
      out.m_strHost = QStringLiteral("10.0.2.%1").arg(o);
      out.m_nId = 100 + (7 * o) % inputs + 1;
      out.m_nIndex = o % 3 ? o : -1;
      out.m_nState = 1;
    }
    view.SetMainFrame(&host);
    view.SetTemplateFolder(kRes);
    view.resize(1028, 772);
  }
  ~Panel() { view.SetProject(nullptr); }

  // Shows the panel as the program does and, when asked, waits for the fitting to end.
  void Show(bool settle = true) {
    view.LoadSwitcherTemplate(&d);
    view.RenderCanvas(1028, 772);
    if (settle)
      Settle();
  }
  void Settle() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.PanelFitPending(); }, 20000)) << "the fitting never ends";
  }
  CDeviceProject* Project() { return view.GetProject(); }
  CElement* Find(const QString& name, const QString& subPage = QString()) {
    return Project() ? Project()->FindElement(name, "Main_Page", subPage, QString()) : nullptr;
  }
  CListElement* List(const QString& name, const QString& subPage = QString()) {
    CElement* e = Find(name, subPage);
    return e ? dynamic_cast<CListElement*>(e->GetBody()) : nullptr;
  }
  int Rows(const QString& name, const QString& subPage = QString()) {
    CListElement* list = List(name, subPage);
    return list ? list->GetRowCount() : -1;
  }
  // Every element of the list's first `rows` rows (all by default): its name, "value", whether
  // it shows and its colour.
  QStringList Dump(const QString& name, const QString& subPage = QString(), int rows = INT32_MAX) {
    QStringList out;
    std::function<void(CElement*)> walk = [&](CElement* e) {
      out << QStringLiteral("%1 \"%2\" %3 %4")
                 .arg(e->GetName(), e->GetProperty("value"))
                 .arg(e->GetRuntimeVisible() != 0.0)
                 .arg(e->GetProperty("color"));
      for (int i = 0; CElement* child = e->GetChild(i); ++i)
        walk(child);
    };
    if (CListElement* list = List(name, subPage))
      for (int i = 0; i < std::min(rows, list->GetRowCount()); ++i)
        walk(list->GetRowAt(i));
    return out;
  }

  // A drag on the list from near its bottom upwards, 40 pixels a move with the loop turning
  // between moves, until the list stands still; then the release and the glide.
  void DragToTheEnd(const QString& name) {
    CElement* list = Find(name);
    CListElement* body = List(name);
    ASSERT_TRUE(list && body);
    const PanelRect r = list->GetVisibleRect();
    const CanvasRect& display = view.Layout().display;
    const int zoom = view.Zoom();
    const int x = display.left + (r.left + r.right) / 2 * zoom / 100;
    int y = display.top + (r.bottom - 10) * zoom / 100;
    view.OnLButtonDown(0, x, y);
    ASSERT_TRUE(view.IsLeftButtonHeld());
    int still = 0, last = body->GetScrollPosition().y;
    for (int moves = 0; still < 8 && moves < 5000; ++moves) {
      y -= 40;
      view.OnMouseMove(0, x, y);
      for (int t = 0; t < 4; ++t)
        QCoreApplication::processEvents();
      const int now = body->GetScrollPosition().y;
      still = now == last ? still + 1 : 0;
      last = now;
    }
    view.OnLButtonUp(0, x, y);
    for (int tick = 0; view.HasObjectTimers() && tick < 1000; ++tick) {
      for (int slot = 1; slot <= CTimerService::kSlotCount; ++slot)
        if (view.Timers().SlotKind(slot) == IElementTimers::kTouchTimerKind)
          view.Timers().Tick(slot + 1);
      QCoreApplication::processEvents();
    }
    Settle();
  }

  SendStream stream;
  FakeDeviceHost deviceHost;
  FakeSwitcherPanelHost panelHost{stream};
  ProjectServices services;
  CSwitcherPanelLogic logic{&panelHost, &services};
  CSDevice d;
  CanvasHost host;
  CChildView view;
};

constexpr int kPorts = 240;             // 120 lines a list
constexpr int kLines = kPorts / 2;
constexpr int kNearLines = 4 * kListRows;  // the view, a view's margin and the first fit's share

TEST(LazyPortLines, ALargePanelFillsOnlyTheLinesNearItsViewUntilAListNearsTheOthers) {
  Panel lazy(KIND_IP_SWITCHER, kPorts, kPorts);
  lazy.Show(false);
  for (const char* list : {"Inputs_List", "Outputs_List"}) {
    SCOPED_TRACE(list);
    const int rows = lazy.Rows(list);
    EXPECT_GE(rows, kListRows + 1) << "the lines in view are not all filled";
    EXPECT_LT(rows, kNearLines) << "lines far beyond the view were filled in the first turn";
  }
  EXPECT_EQ(lazy.Find("NameInput_1")->GetProperty("value"), "In1");
  EXPECT_EQ(lazy.Find("NameInput_240"), nullptr);

  // When the fitting ends, the lines near the views are there as a panel filled whole at once
  // has them, and no others: a line no list nears is not made.
  lazy.Settle();
  for (int turn = 0; turn < 20; ++turn)
    QCoreApplication::processEvents();
  ASSERT_FALSE(lazy.view.PanelFitPending()) << "the fitting went on with no list wanting lines";
  Panel whole(KIND_IP_SWITCHER, kPorts, kPorts);
  whole.Show();
  whole.view.FinishPanelFit();
  for (const char* list : {"Inputs_List", "Outputs_List"}) {
    SCOPED_TRACE(list);
    const int rows = lazy.Rows(list);
    EXPECT_GE(rows, kListRows + 1);
    EXPECT_LT(rows, kNearLines) << "lines far beyond the view were filled";
    // The last row is the model line the next filling fills.
    EXPECT_EQ(lazy.Dump(list, QString(), rows - 1), whole.Dump(list, QString(), rows - 1));
  }
  EXPECT_EQ(lazy.Find("NameOutput_240"), nullptr);

  // The designer's FinishPanelFit makes every line left, and only the lines near the views
  // have render objects.
  lazy.view.FinishPanelFit();
  for (const char* list : {"Inputs_List", "Outputs_List"}) {
    SCOPED_TRACE(list);
    EXPECT_EQ(lazy.Rows(list), kLines);
    EXPECT_EQ(lazy.Dump(list), whole.Dump(list));
    CListElement* rows = lazy.List(list);
    EXPECT_LT(rows->GetMadeRowsEnd() - rows->GetFirstMadeRow(), kNearLines);
  }
  EXPECT_EQ(lazy.Find("NameOutput_240")->GetProperty("value"), "Out240");
}

// Scrolling by a drag to the end, or the list slider to position 0 (the last lines), while the
// fitting is under way gets the lines the list nears, over turns of the loop; coloured before
// (as RefreshAllSwitchers colours), they show the names, routes and colours the panel filled
// whole shows, and the list not scrolled keeps only its lines near the view.
TEST(LazyPortLines, ScrollingMakesTheLinesWithTheirNamesRoutesAndColours) {
  for (bool drag : {true, false}) {
    SCOPED_TRACE(drag ? "drag" : "slider");
    // The whole panel first: the loop that fits it would fit the other too.
    Panel whole(KIND_IP_SWITCHER, kPorts, kPorts);
    whole.Show();
    whole.view.FinishPanelFit();
    whole.d.ColorPanelLists();
    Panel lazy(KIND_IP_SWITCHER, kPorts, kPorts);
    lazy.Show(false);
    lazy.d.ColorPanelLists();
    ASSERT_LT(lazy.Rows("Inputs_List"), kNearLines);
    if (drag) {
      lazy.DragToTheEnd("Inputs_List");
    } else {
      lazy.logic.OnPanelSlider(lazy.d, "Inputs_Slider", "0", lazy.Project());
      lazy.Settle();
    }
    CListElement* list = lazy.List("Inputs_List");
    ASSERT_EQ(list->GetRowCount(), kLines);
    EXPECT_GE(list->GetRuntimeValue(), kLines - kListRows) << "the list does not show its last lines";
    EXPECT_FALSE(lazy.Find("NameInput_240")->GetVisibleRect().IsEmpty()) << "the last line is not on screen";
    EXPECT_EQ(lazy.Dump("Inputs_List"), whole.Dump("Inputs_List"));
    const int outputs = lazy.Rows("Outputs_List");
    EXPECT_LT(outputs, kNearLines) << "the list not scrolled got lines far from its view";
    EXPECT_EQ(lazy.Dump("Outputs_List", QString(), outputs - 1), whole.Dump("Outputs_List", QString(), outputs - 1));
  }
}

// Writes the panel logic makes to ports whose lines are not there yet (a press's markers, a
// route, a preview picture) show on those lines when they are made, as on a panel that had
// them all along; on the NV540 panel with a video wall among the outputs too.
TEST(LazyPortLines, AWriteToAFarPortShowsWhenItsLineIsMade) {
  struct Case {
    const char* name;
    int kind;
    std::vector<std::pair<QString, QString>> lists;  // list, sub-page
    std::function<void(Panel&)> write;
    // What the writes left on far lines: element, sub-page, property, value.
    std::vector<std::array<QString, 4>> shown;
  } cases[] = {
      {"IP switcher", KIND_IP_SWITCHER, {{"Inputs_List", ""}, {"Outputs_List", ""}},
       [](Panel& p) {
         p.logic.OnPanelEvent(p.d, "ButtonOutput_230", p.Project());  // its marker and its input's
         p.d.m_Outputs[236]->m_nId = 100 + 220;
         p.logic.ShowRoutedInputs(p.d, {236});
       },
       {{"SelectOutput_230", "", "visible", "1"},
        {"SelectOutput_232", "", "visible", "0"},
        {"SwitchOutput_237", "", "value", "220"}}},
      {"NV540 with a wall", KIND_NV540_SWITCHER,
       {{"Inputs_List", "Switcher_Page"}, {"Outputs_List", "Switcher_Page"}, {"VW_Inputs_List", "VideoWall_Page"}},
       [](Panel& p) {
         p.logic.SetInputPreviewImage(p.d, "ImagePreviewInput_210", "panel_nosignal_56x40.png");
         p.logic.SetOutputPreviewImage(p.d, "ImagePreviewOutput_230", "panel_nosignal_56x40.png");
         p.logic.OnPanelEvent(p.d, "ButtonOutput_220", p.Project());
       },
       {{"ImagePreviewInput_210", "Switcher_Page", "value", "panel_nosignal_56x40.png"},
        {"ImagePreviewInput_210", "VideoWall_Page", "value", "panel_nosignal_56x40.png"},
        {"SelectOutput_220", "Switcher_Page", "visible", "1"},
        {"SelectOutput_222", "Switcher_Page", "visible", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto make = [&](Panel& p, bool settle) {
      if (c.kind == KIND_NV540_SWITCHER) {
        auto wall = std::make_unique<VideoWallInfo>();
        wall->m_nFirstOutput = 181;
        wall->m_nColumns = 2;
        wall->m_nRows = 2;
        p.d.m_VideoWalls.push_back(std::move(wall));
      }
      p.Show(settle);
    };
    Panel whole(c.kind, kPorts, kPorts);
    make(whole, true);
    whole.view.FinishPanelFit();
    Panel lazy(c.kind, kPorts, kPorts);
    make(lazy, false);
    c.write(whole);
    c.write(lazy);
    for (const auto& [list, subPage] : c.lists)
      EXPECT_LT(lazy.Rows(list, subPage), kNearLines) << list.toStdString() << ": the writes filled the lines";
    lazy.Settle();
    lazy.view.FinishPanelFit();
    for (const auto& [list, subPage] : c.lists) {
      SCOPED_TRACE(list.toStdString());
      EXPECT_EQ(lazy.Rows(list, subPage), whole.Rows(list, subPage));
      EXPECT_EQ(lazy.Dump(list, subPage), whole.Dump(list, subPage));
    }
    for (const auto& [element, subPage, property, value] : c.shown) {
      CElement* e = lazy.Find(element, subPage);
      ASSERT_NE(e, nullptr) << element.toStdString();
      const QString is = property == "visible" ? QString::number(e->GetRuntimeVisible() != 0.0) : e->GetProperty(property);
      EXPECT_EQ(is.toStdString(), value.toStdString()) << element.toStdString() << " " << property.toStdString();
    }
  }
}

}  // namespace
