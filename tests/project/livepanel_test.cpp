// The live switcher panel on the canvas: the template of a device's kind is loaded, fitted to
// the device and emulated; mouse input becomes touches on the panel; the tools and the drag
// offsets of the designer's paths.
#include "common/steppedturnclock.h"
#include "common/quietcanvashost.h"
#include "project/childview.h"

#include "common/fakehost.h"
#include "common/fakeswitcherpanel.h"
#include "common/panelfixture.h"
#include "common/testutil.h"
#include "core/undorecord.h"
#include "device/csdevice.h"
#include "pagemodel/element.h"
#include "pagemodel/listelement.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"
#include "platform/filereader.h"
#include "platform/turnbudget.h"
#include "project/deviceproject.h"
#include "project/esgraphic.h"
#include "project/esobject.h"
#include "project/esscene.h"
#include "project/esstring.h"
#include "project/estexture.h"
#include "project/paneltemplatecache.h"
#include "project/paneltemplates.h"

#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <ctime>
#include <QDeadlineTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace {

class LivePanelHost : public QuietCanvasHost {
public:
  void AddStatusLineTimed(const QString& text) override { lines << text; }
  void PushUndoCommand(std::unique_ptr<CUndoRecord> record) override { undo.push_back(std::move(record)); }
  bool IsCanvasOwner() const override { return owner; }
  void LogButtonPressed(const QString& element) override { pressed << element; }
  void StopPreview() override { ++previewStops; }
  bool HasWindow() const override { return window; }
  void SetZoom(int percent, bool apply) override { zooms.push_back({percent, apply}); }
  void SetFitToWindow(int fit, bool apply) override { fits.push_back({fit, apply}); }
  // As the main window: the undo records name the released project's elements.
  void OnProjectReleased(CDeviceProject*) override {
    ++released;
    undo.clear();
  }

  bool owner = true;  // the program's answer; false opens the design paths
  bool window = true;
  QStringList pressed, lines;
  int previewStops = 0, released = 0;
  std::vector<std::pair<int, bool>> zooms, fits;
  std::vector<std::unique_ptr<CUndoRecord>> undo;
};

// The small panel fixture as a template folder: "IP_Switcher.qcp" with its pictures.
class LivePanel : public ::testing::Test {
protected:
  void SetUp() override {
    res = home.Path() + "res/";
    QDir().mkpath(res);
    for (const char* pic : {"knob.png", "output_down.png", "output_up.png", "touchpad.png"})
      QFile::copy(panelfixture::Folder() + "/" + pic, res + pic);
    QFile::copy(panelfixture::ProjectFile(), res + "IP_Switcher.qcp");
    deviceHost.panelLogic = &logic;
    device.SetOwner(&deviceHost);
    device.m_nKind = 34;
    device.m_Edit.m_strName = QStringLiteral("Lobby");
    view.SetMainFrame(&host);
    view.SetTemplateFolder(res);
    view.resize(1028, 772);
  }
  void TearDown() override { view.SetProject(nullptr); }

  void WriteTemplate(const char* name, const QByteArray& bytes) {
    QFile f(res + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // Lays the canvas out at zoom 100 with the page at the client's origin.
  void LayOut() { view.RenderCanvas(1028, 772); }
  // A canvas of its own on screen, with this fixture's host and templates.
  void ShowCanvas(CChildView& shown) {
    shown.SetMainFrame(&host);
    shown.SetTemplateFolder(res);
    shown.resize(900, 700);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
  }
  CElement* Find(const char* name) {
    return view.GetProject() ? view.GetProject()->FindElement(name, "Main_Page", QString(), QString()) : nullptr;
  }
  QPoint Centre(const char* name) {
    CElement* e = Find(name);
    if (!e)
      return {};
    const PanelRect r = e->GetVisibleRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // One expiry of every element touch timer running on the canvas.
  void TickTouchTimers() {
    for (int slot = 1; slot <= CTimerService::kSlotCount; ++slot)
      if (view.Timers().SlotKind(slot) == IElementTimers::kTouchTimerKind)
        view.Timers().Tick(slot + 1);
  }

  TempHome home;
  QString res;
  FakeDeviceHost deviceHost;
  FakeSwitcherPanelLogic logic;
  CSDevice device;
  LivePanelHost host;
  CChildView view;
};

TEST(PanelTemplates, TheKindChoosesTheTemplate) {
  const struct { int kind; const char* file; } cases[] = {
      {34, "IP_Switcher.qcp"}, {32, "IP_Switcher.qcp"}, {40, "IP_Switcher.qcp"},
      {2, "8x8NT_Switcher.qcp"}, {33, "8x8NT_Switcher.qcp"}, {10, "8x8R_Switcher.qcp"},
      {1, "6x6NT_Switcher.qcp"}, {9, "6x6R_Switcher.qcp"}, {39, "NV540_Switcher.qcp"},
      {8, "8x8_Switcher.qcp"}, {13, "8x8_Switcher.qcp"}, {11, "8x8_AudioSwitcher.qcp"},
      {7, "4x4_Switcher.qcp"}, {12, "4x4_Switcher.qcp"}, {6, "4x1_Switcher.qcp"},
      {5, "2x1_Switcher.qcp"}, {3, "4x2_MultiViewer.qcp"}, {4, "4x4_VideoWall.qcp"},
      {0, ""}, {14, ""}, {35, ""}, {36, ""}, {37, ""}, {38, ""}, {-1, ""}, {41, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PanelTemplateName(c.kind), QString::fromLatin1(c.file)) << c.kind;
}

TEST_F(LivePanel, LoadsTheTemplateFitsItToTheDeviceAndEmulates) {
  view.LoadSwitcherTemplate(&device);
  CDeviceProject* project = view.GetProject();
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(device.m_pProject, project);
  EXPECT_EQ(project->GetControllingDevice(), &device);
  EXPECT_EQ(project->m_strUiName, "Lobby");
  CPage* shown = project->GetLandscapeScreen()->GetShownPage();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetName(), "Main_Page");
  EXPECT_EQ(project->m_nZtp, 1);
  EXPECT_EQ(view.FitToWindow(), 1);
  EXPECT_EQ(host.previewStops, 1);
  EXPECT_EQ(host.zooms, (std::vector<std::pair<int, bool>>{{100, true}}));
  EXPECT_EQ(host.fits, (std::vector<std::pair<int, bool>>{{1, false}}));

  // Kind 40 loads the same file; kinds without a template load nothing.
  CSDevice ip;
  ip.m_nKind = 40;
  view.LoadSwitcherTemplate(&ip);
  EXPECT_EQ(view.GetProject()->GetControllingDevice(), &ip);
  EXPECT_EQ(device.m_pProject, nullptr) << "the replaced project is gone and its device forgot it";
  EXPECT_EQ(host.released, 1);
  for (int kind : {0, 14, 35, 36, 37, 38}) {
    CSDevice other;
    other.m_nKind = kind;
    view.LoadSwitcherTemplate(&other);
    EXPECT_EQ(view.GetProject()->GetControllingDevice(), &ip) << kind;
  }
  view.LoadSwitcherTemplate(nullptr);
  EXPECT_EQ(view.GetProject()->GetControllingDevice(), &ip);
  view.ReleaseProjectOf(&ip);  // as the main window does when a device goes
}

TEST_F(LivePanel, AFailedLoadKeepsThePreviousPanelButStopsThePreviews) {
  view.LoadSwitcherTemplate(&device);
  CDeviceProject* shown = view.GetProject();
  ASSERT_NE(shown, nullptr);
  const struct { const char* what; QByteArray bytes; } cases[] = {
      {"empty", ""}, {"bad", "{\"deviceName\": "}, {"not an object", "[1, 2]"}, {"missing", QByteArray()},
  };
  int stops = host.previewStops;
  for (const auto& c : cases) {
    QFile::remove(res + "IP_Switcher.qcp");
    if (!c.bytes.isNull())
      WriteTemplate("IP_Switcher.qcp", c.bytes);
    view.LoadSwitcherTemplate(&device);
    EXPECT_EQ(view.GetProject(), shown) << c.what;
    EXPECT_EQ(device.m_pProject, shown) << c.what;
    EXPECT_EQ(host.previewStops, ++stops) << c.what;
  }
  // One too large to read is refused unread, and the status log says which and why.
  {
    QFile big(res + "IP_Switcher.qcp");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(big.resize(qxms::kMaxDocumentFileBytes + 1));  // sparse: nothing is written
  }
  view.LoadSwitcherTemplate(&device);
  EXPECT_EQ(view.GetProject(), shown);
  ASSERT_EQ(host.lines.size(), 1);
  EXPECT_TRUE(host.lines[0].contains("IP_Switcher.qcp' is larger than 32 MB")) << host.lines[0].toStdString();
  // One nested beyond what is read is refused before it is parsed, and says so too.
  WriteTemplate("IP_Switcher.qcp", QByteArray(300, '[') + QByteArray(300, ']'));
  view.LoadSwitcherTemplate(&device);
  EXPECT_EQ(view.GetProject(), shown);
  ASSERT_EQ(host.lines.size(), 2);
  EXPECT_TRUE(host.lines[1].contains("IP_Switcher.qcp' nests deeper than 200 levels: it is not read."))
      << host.lines[1].toStdString();
  // One of more elements than a panel may hold is refused whole, and says so.
  {
    QByteArray many = "{\"deviceName\":\"x\",\"landscapeView\":{\"mainPages\":[{\"name\":\"Main_Page\",\"elements\":[";
    for (int i = 0; i <= CPanelTemplateCache::kMaxPanelElements; ++i)
      many += i == 0 ? "{}" : ",{}";
    WriteTemplate("IP_Switcher.qcp", many + "]}]}}");
  }
  view.LoadSwitcherTemplate(&device);
  EXPECT_EQ(view.GetProject(), shown);
  ASSERT_EQ(host.lines.size(), 3);
  EXPECT_TRUE(host.lines[2].contains(QStringLiteral("IP_Switcher.qcp' holds more than the %1 elements a panel may "
                                                    "hold: it is not read.")
                                         .arg(CPanelTemplateCache::kMaxPanelElements)))
      << host.lines[2].toStdString();
  // A template that parses but lacks keys is accepted with the defaults.
  WriteTemplate("IP_Switcher.qcp", "{}");
  view.LoadSwitcherTemplate(&device);
  EXPECT_NE(view.GetProject(), nullptr);
  EXPECT_EQ(device.m_pProject, view.GetProject());
}

// A panel replaced by another is released at once (the window forgets it, its actions stop)
// and taken apart on a later turn; one released with nothing after it goes at once.
TEST_F(LivePanel, AReplacedPanelIsTakenApartOnALaterTurn) {
  view.LoadSwitcherTemplate(&device);
  const int pictures = host.cache.Count();
  ASSERT_GT(pictures, 0);
  CDeviceProject* first = view.GetProject();
  WriteTemplate("IP_Switcher.qcp", "{}");  // a panel without pictures
  CSDevice other;
  other.SetOwner(&deviceHost);
  other.m_nKind = 34;
  view.LoadSwitcherTemplate(&other);
  EXPECT_EQ(host.released, 1);
  EXPECT_EQ(device.m_pProject, nullptr);
  EXPECT_EQ(first->QueueAction(CDeviceAction::kDelay, 0, "0", "", "", "", ""), -1) << "its actions run on";
  EXPECT_EQ(host.cache.Count(), pictures) << "taken apart in the turn that showed the next";
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.cache.Count() == 0; }, 4000)) << "its pictures are still held";

  QFile::copy(panelfixture::ProjectFile(), res + "IP_Switcher.qcp.tmp");
  QFile::remove(res + "IP_Switcher.qcp");
  QFile::rename(res + "IP_Switcher.qcp.tmp", res + "IP_Switcher.qcp");
  view.LoadSwitcherTemplate(&device);
  view.LoadSwitcherTemplate(&other);
  view.SetProject(nullptr);  // as the main window does before its picture store goes
  EXPECT_EQ(host.cache.Count(), 0) << "a released panel outlived the last one";
}

TEST_F(LivePanel, ATemplatesZoomIsKeptWithinTenToFiveHundred) {
  for (const auto& [zoom, expected] : std::vector<std::pair<int, int>>{{0, 10}, {-5, 10}, {75, 75}, {9000, 500}}) {
    Json::Value root = panelfixture::ProjectRoot();
    root["zoom"] = zoom;
    WriteTemplate("IP_Switcher.qcp", QByteArray::fromStdString(root.toStyledString()));
    host.zooms.clear();
    view.LoadSwitcherTemplate(&device);
    ASSERT_EQ(host.zooms.size(), 1u);
    EXPECT_EQ(host.zooms[0].first, expected) << zoom;
  }
}

TEST_F(LivePanel, WithoutItsWindowTheMainWindowKeepsTheShownPanel) {
  view.LoadSwitcherTemplate(&device);
  CDeviceProject* shown = view.GetProject();
  host.window = false;
  CSDevice other;
  other.m_nKind = 34;
  view.LoadSwitcherTemplate(&other);
  EXPECT_EQ(view.GetProject(), shown);
  EXPECT_EQ(other.m_pProject, nullptr);
}

TEST_F(LivePanel, EmulationOnNeedsAShownProjectAndRestartsOnMainPage) {
  EXPECT_FALSE(view.SetEmulateMode(true));
  EXPECT_TRUE(view.SetEmulateMode(false));
  view.LoadSwitcherTemplate(&device);
  CDeviceProject* project = view.GetProject();
  ASSERT_NE(project, nullptr);
  const QImage fresh = view.RenderPage(0.5f);
  EXPECT_TRUE(view.SetEmulateMode(false));
  EXPECT_EQ(project->QueueAction(CDeviceAction::kDelay, 0, "0", "", "", "", ""), -1) << "actions stop";
  EXPECT_NE(view.RenderPage(0.5f), fresh) << "the design state";
  EXPECT_TRUE(view.SetEmulateMode(true));
  CPage* shown = project->GetLandscapeScreen()->GetShownPage();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetName(), "Main_Page");
  EXPECT_EQ(view.RenderPage(0.5f), fresh);
  EXPECT_EQ(project->QueueAction(CDeviceAction::kDelay, 0, "0", "", "", "", ""), 0) << "the runtime is reset";

  CChildView alone;  // no main window
  EXPECT_FALSE(alone.SetEmulateMode(true));
}

TEST(CanvasPointer, ClientPointsBecomePageCoordinates) {
  const struct { CanvasRect display; int zoom, x, y, px, py; } cases[] = {
      {{100, 50, 614, 436}, 50, 300, 250, 400, 400},
      {{0, 0, 1028, 772}, 100, -10, 5, -10, 5},   // left of the display: negative
      {{10, 10, 0, 0}, 100, 0, 0, -10, -10},
      {{0, 0, 0, 0}, 300, 10, -10, 3, -3},        // truncated toward zero
  };
  for (const auto& c : cases) {
    int x = c.x, y = c.y;
    ClientToPage(c.display, c.zoom, x, y);
    EXPECT_EQ(x, c.px) << c.x;
    EXPECT_EQ(y, c.py) << c.y;
  }

  // The view converts with its own layout: zoom 50 puts the page at (100, 50) in 714 x 486.
  CChildView view;
  LivePanelHost host;
  view.SetMainFrame(&host);
  view.SetFitToWindow(0);
  view.SetZoom(50);
  view.RenderCanvas(714, 486);
  EXPECT_EQ(view.Layout().display.left, 100);
  EXPECT_EQ(view.Layout().display.top, 50);
  view.OnLButtonDown(0, 300, 250);
  EXPECT_EQ(view.PressPoint(), QPoint(400, 400));
  EXPECT_FALSE(view.IsLeftButtonHeld()) << "no project: the press is refused";
}

TEST_F(LivePanel, APressAndReleaseReachTheLogAndThePanelLogicOnce) {
  view.LoadSwitcherTemplate(&device);
  LayOut();
  const QPoint p = Centre("ButtonOutput_1");
  view.OnLButtonDown(0, p.x(), p.y());
  EXPECT_TRUE(view.IsLeftButtonHeld());
  view.OnMouseMove(0, p.x() + 1, p.y());
  view.OnLButtonUp(0, p.x() + 1, p.y());
  TickTouchTimers();
  EXPECT_EQ(host.pressed, QStringList{"ButtonOutput_1"});
  EXPECT_EQ(logic.panelEvents, std::vector<QString>{"press ButtonOutput_1"});
}

TEST_F(LivePanel, APressDuringATouchTimerIsRefusedAndItsReleaseSendsNoTouchUp) {
  view.LoadSwitcherTemplate(&device);
  LayOut();
  const QPoint pad = Centre("TouchPad");
  const QPoint button = Centre("ButtonOutput_1");
  view.OnLButtonDown(0, button.x(), button.y());
  view.OnLButtonUp(0, button.x(), button.y());
  ASSERT_TRUE(view.HasObjectTimers());
  view.OnLButtonDown(0, pad.x(), pad.y());
  EXPECT_FALSE(view.IsLeftButtonHeld());
  view.OnLButtonUp(0, pad.x(), pad.y());
  TickTouchTimers();
  EXPECT_EQ(logic.panelEvents, std::vector<QString>{"press ButtonOutput_1"}) << "nothing reached the pad";
}

TEST_F(LivePanel, LeavingDuringAPressCancelsOnceAndTheReleaseSendsNoUp) {
  view.LoadSwitcherTemplate(&device);
  LayOut();
  const QPoint pad = Centre("TouchPad");
  view.OnLButtonDown(0, pad.x(), pad.y());
  TickTouchTimers();
  logic.panelEvents.clear();
  view.OnMouseLeave();
  EXPECT_FALSE(view.IsLeftButtonHeld());
  EXPECT_FALSE(view.IsPointerInside());
  ASSERT_EQ(logic.panelEvents.size(), 1u) << "the cancel ends the pad where it was";
  EXPECT_TRUE(logic.panelEvents[0].startsWith("up TouchPad"));
  view.OnLButtonUp(0, pad.x() + 5, pad.y());
  view.OnMouseLeave();
  EXPECT_EQ(logic.panelEvents.size(), 1u);
}

TEST_F(LivePanel, ARightPressCancelsTheTouchAndReturnsToThePointerTool) {
  view.LoadSwitcherTemplate(&device);
  LayOut();
  const QPoint button = Centre("ButtonOutput_1");
  view.SetTool(3, false);
  view.OnLButtonDown(0, button.x(), button.y());
  view.OnRButtonDown(0, button.x(), button.y());
  EXPECT_FALSE(view.IsLeftButtonHeld());
  EXPECT_EQ(view.GetTool(), 0);
  EXPECT_EQ(view.GetPreviousTool(), 3);
  view.OnLButtonUp(0, button.x(), button.y());
  TickTouchTimers();
  EXPECT_TRUE(logic.panelEvents.empty()) << "the cancelled press is not reported";
  EXPECT_TRUE(host.pressed.isEmpty());
}

TEST(CanvasTools, SetToolIsRefusedForTheSameModeOrWithTheButtonHeld) {
  CChildView view;
  LivePanelHost host;
  view.SetMainFrame(&host);
  view.SetHandleCode(7);
  view.SetTool(0, true);
  EXPECT_EQ(view.HandleCode(), 7) << "the same mode changes nothing";
  view.SetTool(5, true);
  EXPECT_EQ(view.GetTool(), 5);
  EXPECT_EQ(view.HandleCode(), 0);
  view.SetTool(0, false);
  EXPECT_EQ(view.GetPreviousTool(), 5);

  // Emulation needs a project for the press to hold the button; the design path does not.
  host.owner = false;
  view.OnLButtonDown(0, 10, 10);
  ASSERT_TRUE(view.IsLeftButtonHeld());
  view.SetTool(8, true);
  EXPECT_EQ(view.GetTool(), 0);
  view.OnLButtonUp(0, 10, 10);
  view.SetTool(8, true);
  EXPECT_EQ(view.GetTool(), 8);

  // Each tool has a cursor of its own; other modes take the arrow.
  EXPECT_EQ(view.GetToolCursor(0).shape(), Qt::ArrowCursor);
  EXPECT_EQ(view.GetToolCursor(19).shape(), Qt::ArrowCursor);
  EXPECT_EQ(view.GetToolCursor(1).shape(), Qt::BitmapCursor);
  EXPECT_EQ(&view.GetToolCursor(1), &view.GetToolCursor(1)) << "made once";
  EXPECT_NE(view.GetToolCursor(1).pixmap().toImage(), view.GetToolCursor(2).pixmap().toImage());
}

TEST(CanvasTools, DragOffsets) {
  const struct { int handle, dx, dy; float factor; bool alt, shift; PanelRect expected; } cases[] = {
      {6, -10, -4, 1.0f, false, true, {-4, -4, 0, 0}},   // ady = -4, dx < ady: dx = -4
      {6, -10, -4, 1.0f, false, false, {-10, -4, 0, 0}},
      {6, 3, 8, 2.0f, false, true, {16, 8, 0, 0}},       // ady = 16, dx < ady: dx = 16
      {6, 8, 2, 2.0f, false, true, {8, 4, 0, 0}},        // dx >= ady: dy = dx / factor
      {6, -10, -4, 1.0f, true, false, {-10, -4, 10, 4}},
      {7, 5, 3, 1.0f, false, true, {0, 0, 3, 3}},        // dx > ady: dx = ady
      {7, 5, 3, 1.0f, true, false, {-5, -3, 5, 3}},
      {5, 5, 3, 1.0f, true, true, {5, 3, 5, 3}},
      {8, 5, 3, 1.0f, false, false, {0, 3, 0, 0}},
      {8, 5, 3, 1.0f, true, true, {0, 3, 0, -3}},
      {9, 5, 3, 1.0f, true, false, {0, -3, 0, 3}},
      {10, 5, 3, 1.0f, false, false, {0, 3, 5, 0}},
      {10, 5, 3, 1.0f, false, true, {0, 3, -3, 0}},      // dx > -ady: dx = -ady
      {10, 5, 3, 1.0f, true, false, {-5, 3, 5, -3}},
      {11, -5, 3, 1.0f, false, true, {-3, 0, 0, 3}},     // dx < -ady: dx = -ady
      {11, -2, 3, 1.0f, false, true, {-2, 0, 0, 2}},     // else dy = -(dx / factor)
      {11, -5, 3, 1.0f, true, false, {-5, -3, 5, 3}},
      {12, 5, 3, 1.0f, true, false, {5, 0, -5, 0}},
      {13, 5, 3, 1.0f, false, false, {0, 0, 5, 0}},
      {13, 5, 3, 1.0f, true, false, {-5, 0, 5, 0}},
      {6, 5, 3, 0.0f, true, true, {5, 3, 5, 3}},         // factor 0: a move
      {4, 5, 3, 1.0f, false, false, {0, 0, 0, 0}},
      {0, 5, 3, 1.0f, false, false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DragOffsets(c.handle, c.dx, c.dy, c.factor, c.alt, c.shift), c.expected)
        << c.handle << " " << c.dx << "," << c.dy << " " << c.alt << c.shift;
}

TEST_F(LivePanel, ShowingTheSameDeviceAgainBuildsAFreshProjectAndFreesTheOld) {
  const int freeSlots = view.Timers().FreeSlotCount();
  view.LoadSwitcherTemplate(&device);
  LayOut();  // every panel of the template lies the same way
  const QPoint p = Centre("ButtonOutput_1");
  for (int i = 0; i < 50; ++i) {
    view.LoadSwitcherTemplate(&device);
    view.OnLButtonDown(0, p.x(), p.y());  // leaves a touch timer running
  }
  EXPECT_EQ(device.m_pProject, view.GetProject());
  EXPECT_EQ(host.released, 50);
  EXPECT_EQ(view.Timers().FreeSlotCount(), freeSlots - 1) << "only the shown project's timer runs";
  // Under ASan a project kept or freed twice would show here or at exit.
}

TEST_F(LivePanel, ReleasingTheControllingDevicesProjectLeavesNothingToTouch) {
  auto doomed = std::make_unique<CSDevice>();
  doomed->SetOwner(&deviceHost);
  doomed->m_nKind = 34;
  view.LoadSwitcherTemplate(doomed.get());
  LayOut();
  const QPoint p = Centre("ButtonOutput_1");
  view.ReleaseProjectOf(&device);  // not its device: stays
  ASSERT_NE(view.GetProject(), nullptr);
  view.ReleaseProjectOf(doomed.get());
  doomed.reset();
  EXPECT_EQ(view.GetProject(), nullptr);
  view.OnLButtonDown(0, p.x(), p.y());
  view.OnLButtonUp(0, p.x(), p.y());
  TickTouchTimers();
  EXPECT_TRUE(logic.panelEvents.empty());
  EXPECT_TRUE(host.pressed.isEmpty());
}

// A newly shown panel's bodies are made over several turns: with no time left a turn makes one
// body, the last says none is left, and the page is then the page drawn in one go. On screen
// the turns run by themselves until the canvas has painted the whole page.
TEST_F(LivePanel, BodiesAreMadeOverTurnsAndThePageIsTheSame) {
  const PanelRect page{0, 0, kLandscapePage.Width(), kLandscapePage.Height()};
  auto panelOn = [&](CChildView& canvas, CSDevice& unit) {
    unit.SetOwner(&deviceHost);
    unit.m_nKind = 34;
    unit.m_Edit.m_strName = QStringLiteral("Lobby");
    canvas.SetMainFrame(&host);
    canvas.SetTemplateFolder(res);
    canvas.LoadSwitcherTemplate(&unit);
    return &canvas.GetProject()->Scene();
  };
  CSDevice other;
  CChildView reference;
  panelOn(reference, other);
  const QImage whole = reference.RenderCanvas(1028, 772);
  reference.SetProject(nullptr);

  ESScene* scene = panelOn(view, device);
  int turns = 0;
  bool made = false;
  while (!scene->PrepareBodies(page, 1.0f, QDeadlineTimer(0), made) && turns < 10000)
    ++turns;
  EXPECT_TRUE(made);
  EXPECT_GE(turns, 1) << "the fixture's bodies were made in one turn";
  EXPECT_LT(turns, 10000) << "a turn that made nothing said something was left";
  EXPECT_TRUE(view.RenderCanvas(1028, 772) == whole);

  CSDevice third;
  CChildView shown;
  shown.resize(900, 700);
  shown.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
  scene = panelOn(shown, third);
  const int before = shown.WholePagePaints();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.WholePagePaints() > before; }, 4000));
  made = false;
  EXPECT_TRUE(scene->PrepareBodies(page, shown.Layout().renderScale, QDeadlineTimer(0), made)) << "a body left unmade";
  EXPECT_FALSE(made) << "the whole page was drawn before all it needed was made";
  shown.SetProject(nullptr);
}

// A newly shown panel's whole page is drawn in a turn of the loop with room for it. Where every
// turn is busy (each holds 10 ms of work that cannot be split, as a panel's shown steps or a
// command do) it waits a few turns at most, the page shown before staying on screen meanwhile;
// and the page it then shows is the one a canvas draws at once.
TEST_F(LivePanel, AWholePageWaitsAFewBusyTurnsAtMostAndIsThePageDrawnAtOnce) {
  // The second panel's template: the first's with another button text.
  const QString res2 = home.Path() + "res2/";
  QDir().mkpath(res2);
  for (const char* pic : {"knob.png", "output_down.png", "output_up.png", "touchpad.png"})
    QFile::copy(res + pic, res2 + pic);
  {
    QFile in(res + "IP_Switcher.qcp"), out(res2 + "IP_Switcher.qcp");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    QByteArray text = in.readAll();
    ASSERT_TRUE(text.contains("\"Output 1\""));
    out.write(text.replace("\"Output 1\"", "\"Output 9\""));
  }
  auto panelOn = [&](CChildView& canvas, CSDevice& unit, const QString& folder) {
    unit.SetOwner(&deviceHost);
    unit.m_nKind = 34;
    canvas.SetMainFrame(&host);
    canvas.SetTemplateFolder(folder);
    canvas.LoadSwitcherTemplate(&unit);
    canvas.m_bBlinkEnabled = 0;  // the marker's blink stays out of the pictures compared
    canvas.m_bBlinkPhase = false;
  };
  auto shot = [](CChildView& canvas) { return canvas.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  CSDevice first, second;
  CChildView shown;
  shown.resize(900, 700);
  shown.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
  int before = shown.WholePagePaints();
  panelOn(shown, first, res);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.WholePagePaints() > before; }, 4000));
  const QImage old = shot(shown);

  // From here every turn is busy; the next panel is shown in one of them.
  SteppedTurnClock clock;
  int busyTurns = 0, shownAt = -1;
  QImage meanwhile;
  std::function<void()> turn = [&] {
    qxms::NoteTurnWork();
    clock.StepMs(10.0);
    ++busyTurns;
    if (busyTurns == 2) {
      before = shown.WholePagePaints();
      panelOn(shown, second, res2);
      shownAt = busyTurns;
    } else if (busyTurns == 4) {
      meanwhile = shot(shown);  // a paint in a busy turn
    }
    if (shownAt < 0 || shown.WholePagePaints() == before)
      QMetaObject::invokeMethod(&shown, turn, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(&shown, turn, Qt::QueuedConnection);
  (void)QTest::qWaitFor([&] { return shownAt > 0 && shown.WholePagePaints() > before; }, 4000);
  ASSERT_GT(shownAt, 0);
  ASSERT_GT(shown.WholePagePaints(), before) << "the page was never drawn";
  // Three busy turns in a row at most, then the paint in the pass after the last; a few passes
  // to spare for where in a pass the paint falls.
  EXPECT_LE(busyTurns - shownAt, 2 * 4 + 2) << "the page waited more busy turns than it may";
  EXPECT_TRUE(meanwhile == old) << "a page half made was shown";

  shown.m_bBlinkPhase = false;
  const QImage drawn = shot(shown);
  EXPECT_FALSE(drawn == old) << "the two panels look alike: the fixture shows nothing";
  CSDevice other;
  CChildView reference;
  panelOn(reference, other, res2);
  EXPECT_TRUE(drawn == reference.RenderCanvas(shown.viewport()->width(), shown.viewport()->height())
                           .convertToFormat(QImage::Format_RGB32));
  reference.SetProject(nullptr);
  shown.SetProject(nullptr);
}

// A touch repaints what it changed on the page: a move the panel takes without a change to
// show (a drag's first move, which only anchors it) paints nothing, and a list scrolled by the
// drag paints its own area, not the canvas.
TEST_F(LivePanel, ATouchRepaintsOnlyWhatItChanged) {
  CChildView shown;
  ASSERT_NO_FATAL_FAILURE(ShowCanvas(shown));
  shown.LoadSwitcherTemplate(&device);
  ASSERT_NE(shown.GetProject(), nullptr);
  shown.m_bBlinkEnabled = 0;  // the marker's blink paints on its own
  shown.m_bBlinkPhase = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.WholePagePaints() > 0 && !shown.PanelFitPending(); }, 4000));

  struct Paints : QObject {
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) {
        region += static_cast<QPaintEvent*>(e)->region();
        ++count;
      }
      return false;
    }
    QRegion region;
    int count = 0;
  } paints;
  // The paints asked for so far have come: a while passes without one (a busy machine's
  // paints may come late).
  auto settle = [&] {
    for (int tries = 0; tries < 40; ++tries) {
      const int before = paints.count;
      QTest::qWait(50);
      if (paints.count == before)
        return;
    }
  };
  shown.viewport()->installEventFilter(&paints);
  settle();
  // Client points of a page point, and the client rectangle of an element.
  const CanvasLayout& l = shown.Layout();
  auto client = [&](int x, int y) {
    return QPoint(l.display.left - l.client.left + x * shown.Zoom() / 100,
                  l.display.top - l.client.top + y * shown.Zoom() / 100);
  };
  CElement* list = shown.GetProject()->FindElement("OutputList", "Main_Page", QString(), QString());
  ASSERT_NE(list, nullptr);
  const PanelRect r = list->GetVisibleRect();
  // Where the page picture shows the list (the page is drawn as it is below 100 %).
  const float scale = l.renderScale;
  ASSERT_LT(scale, 1.0f);
  auto drawn = [&](int x, int y) {
    return QPointF(l.display.left - l.client.left + (kLandscapePage.left + x) * scale,
                   l.display.top - l.client.top + (kLandscapePage.top + y) * scale);
  };
  const QRect listArea = QRectF(drawn(r.left, r.top), drawn(r.right, r.bottom)).toAlignedRect().adjusted(-3, -3, 3, 3);
  // Below the rows' buttons, on the list itself.
  const QPoint at = client(r.left + 150, r.bottom - 10);
  shown.OnLButtonDown(0, at.x(), at.y());
  settle();
  paints.region = QRegion();

  shown.OnMouseMove(0, at.x() - 20, at.y());
  settle();
  EXPECT_TRUE(paints.region.isEmpty()) << "a move that changed nothing painted " << paints.region.boundingRect().width()
                                       << "x" << paints.region.boundingRect().height();

  const int before = list->GetBody() ? dynamic_cast<CListElement*>(list->GetBody())->GetScrollPosition().x : 0;
  shown.OnMouseMove(0, at.x() - 60, at.y());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !paints.region.isEmpty(); }, 10000)) << "the scrolled list was not painted";
  QTest::qWait(20);
  ASSERT_NE(dynamic_cast<CListElement*>(list->GetBody())->GetScrollPosition().x, before) << "the list did not scroll";
  EXPECT_TRUE(listArea.contains(paints.region.boundingRect()))
      << "a scroll painted beyond its list: " << paints.region.boundingRect().width() << "x"
      << paints.region.boundingRect().height();
  shown.OnLButtonUp(0, at.x() - 60, at.y());
  shown.viewport()->removeEventFilter(&paints);
  shown.SetProject(nullptr);
}

// The fonts of the zooms one step either side of the page shown are loaded in the turns after
// its paint, and the loading ends; the page a zoom step then shows is the one a canvas that
// loaded nothing beforehand draws.
TEST_F(LivePanel, TheNextZoomsFontsAreLoadedAfterThePaintAndChangeNoPixel) {
  CChildView shown;
  ASSERT_NO_FATAL_FAILURE(ShowCanvas(shown));
  shown.LoadSwitcherTemplate(&device);
  shown.m_bBlinkEnabled = 0;  // the marker's blink stays out of the pictures compared
  shown.m_bBlinkPhase = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.NextZoomsFontsLoaded(); }, 4000)) << "the fonts were never loaded";
  EXPECT_FALSE(shown.NextZoomsFontsPending());

  const int zoom = std::max(10, (shown.Zoom() / 10 - 1) * 10);  // as the zoom out command steps
  shown.SetFitToWindow(0);
  const int whole = shown.WholePagePaints();
  shown.SetZoom(zoom);
  // The page at the new zoom is drawn a piece a turn where a turn cannot hold it (a busy host).
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.WholePagePaints() > whole; }, 4000));
  const QImage drawn = shown.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  CSDevice other;
  other.SetOwner(&deviceHost);
  other.m_nKind = 34;
  other.m_Edit.m_strName = device.m_Edit.m_strName;
  CChildView fresh;
  fresh.SetMainFrame(&host);
  fresh.SetTemplateFolder(res);
  fresh.LoadSwitcherTemplate(&other);
  fresh.SetFitToWindow(0);
  fresh.SetZoom(zoom);
  fresh.m_bBlinkPhase = false;
  EXPECT_TRUE(drawn == fresh.RenderCanvas(shown.viewport()->width(), shown.viewport()->height())
                           .convertToFormat(QImage::Format_RGB32));
  // The new zoom's neighbours are loaded in turn.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown.NextZoomsFontsLoaded(); }, 4000));
  fresh.SetProject(nullptr);
  shown.SetProject(nullptr);
}

// The pass that draws a newly shown panel's whole page leaves it the turn's whole share: split
// work that runs in it before the paint takes nothing, and takes its share again after.
TEST_F(LivePanel, SplitWorkLeavesThePassOfAWholePagesPaintToIt) {
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  SteppedTurnClock clock;
  // Split work in every pass, as a fitting's turns: it takes what its share gives, and notes
  // what it took and how many whole pages were drawn when it ran.
  struct Piece {
    double takenMs;
    int paints;
  };
  std::vector<Piece> pieces;
  bool stop = false;
  std::function<void()> piece = [&] {
    pieces.push_back({clock.TakeTurnDeadline(8), view.WholePagePaints()});
    if (!stop)
      QMetaObject::invokeMethod(&view, piece, Qt::QueuedConnection);
  };
  const int before = view.WholePagePaints();
  view.LoadSwitcherTemplate(&device);
  QMetaObject::invokeMethod(&view, piece, Qt::QueuedConnection);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.WholePagePaints() > before; }, 4000)) << "the page was never drawn";
  // Three pieces after the paint's pass: the room kept for the page is given back by then.
  const size_t drawnAt = pieces.size();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pieces.size() >= drawnAt + 3; }, 4000));
  stop = true;
  const size_t last = pieces.size();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pieces.size() == last + 1; }, 4000)) << "the piece under way";
  // The last piece before the page was drawn ran in the paint's pass (a paint comes after the
  // pass's posted calls).
  const auto drawn = std::find_if(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.paints > before; });
  ASSERT_TRUE(drawn != pieces.begin() && drawn != pieces.end());
  EXPECT_LT((drawn - 1)->takenMs, 1.0) << "split work took the paint's pass";
  EXPECT_GT(std::max_element(drawn, pieces.end(), [](const Piece& a, const Piece& b) { return a.takenMs < b.takenMs; })
                ->takenMs,
            4.0)
      << "the share stayed kept after the paint";
}

// The canvas is the grey with the page over it, wherever the page lies and at any scale: the
// grey goes only around it.
TEST_F(LivePanel, TheCanvasIsTheGreyWithThePageOverIt) {
  view.LoadSwitcherTemplate(&device);
  view.SetFitToWindow(0);
  for (int zoom : {37, 80, 100, 150, 223}) {
    view.SetZoom(zoom);
    for (const QSize client : {QSize(1300, 900), QSize(500, 400)}) {
      const QImage canvas = view.RenderCanvas(client.width(), client.height());
      const QImage page = view.RenderPage(view.Layout().renderScale);
      const CanvasLayout& l = view.Layout();
      QImage expected(client, QImage::Format_ARGB32_Premultiplied);
      expected.fill(QColor(200, 200, 200));
      QPainter p(&expected);
      const QPoint at(l.display.left - l.client.left, l.display.top - l.client.top);
      if (l.renderScale < 1.0f) {
        p.drawImage(at, page);
      } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform, l.scale > 1.0f);
        p.drawImage(QRect(at, QSize(l.display.Width(), l.display.Height())), page);
      }
      p.end();
      EXPECT_TRUE(canvas == expected) << "zoom " << zoom << ", client " << client.width() << "x" << client.height();
    }
  }
}

// A zoom keeps the bodies it has: bodies are made at their design size, so a page drawn at
// another render scale makes none again, and it is the page a canvas that drew first at that
// zoom shows.
TEST_F(LivePanel, AZoomScalesTheBodiesItHas) {
  auto canvasAt = [&](CChildView& canvas, CSDevice& unit, int zoom) {
    unit.SetOwner(&deviceHost);
    unit.m_nKind = 34;
    unit.m_Edit.m_strName = QStringLiteral("Lobby");
    canvas.SetMainFrame(&host);
    canvas.SetTemplateFolder(res);
    canvas.SetFitToWindow(0);
    canvas.SetZoom(zoom);
    canvas.LoadSwitcherTemplate(&unit);
  };
  // Each body with the bitmaps it has made.
  using Made = std::vector<std::tuple<const void*, int>>;
  auto bodies = [&](int* graphics, int* texts) {
    Made made;
    for (ESObject* o : view.GetProject()->Scene().DepthOrder()) {
      if (const ESGraphic* g = o->GraphicBody()) {
        made.emplace_back(g, g->BitmapsMade());
        *graphics += g->BitmapsMade();
      }
      if (const ESString* t = o->TextBody()) {
        made.emplace_back(t, t->BitmapsMade());
        *texts += t->BitmapsMade();
      }
    }
    return made;
  };
  canvasAt(view, device, 100);
  view.RenderCanvas(1100, 800);
  int graphics = 0, texts = 0;
  const Made first = bodies(&graphics, &texts);
  ASSERT_GT(graphics, 0);  // text bodies drawn through a bitmap: esstring_test

  for (int zoom : {50, 73, 100, 37, 150}) {
    view.SetZoom(zoom);
    const QImage page = view.RenderCanvas(1100, 800);
    int g = 0, t = 0;
    EXPECT_EQ(bodies(&g, &t), first) << "zoom " << zoom;
    CSDevice other;
    CChildView fresh;
    canvasAt(fresh, other, zoom);
    EXPECT_TRUE(fresh.RenderCanvas(1100, 800) == page) << "zoom " << zoom;
    fresh.SetProject(nullptr);
  }
}

// The design paths run only where the main window does not own the canvas.
TEST_F(LivePanel, DesignPathsSelectAndMoveInsteadOfTouching) {
  view.LoadSwitcherTemplate(&device);
  LayOut();
  host.owner = false;
  const QPoint p = Centre("ButtonOutput_1");
  view.OnLButtonDown(0, p.x(), p.y());
  view.OnLButtonUp(0, p.x(), p.y());
  TickTouchTimers();
  EXPECT_TRUE(logic.panelEvents.empty()) << "no touch";
  ESObject* selected = view.GetProject()->Scene().GetSelected();
  ASSERT_NE(selected, nullptr);

  // A drag on the body leaves one undo record of the canvas naming the element.
  view.OnMouseMove(0, p.x(), p.y());
  EXPECT_EQ(view.HandleCode(), 5);
  view.OnLButtonDown(0, p.x(), p.y());
  view.OnMouseMove(0, p.x() + 10, p.y() + 4);
  view.OnLButtonUp(0, p.x() + 10, p.y() + 4);
  ASSERT_EQ(host.undo.size(), 1u);
  EXPECT_EQ(host.undo[0]->m_nKind, kUndoKindResize);
  EXPECT_EQ(host.undo[0]->m_nSubKind, kUndoSubKindCanvas);
  EXPECT_EQ(host.undo[0]->m_Elements, std::vector<CElement*>{Find("ButtonOutput_1")});
  // A right press with the button up pops up the Element menu instead of a tool change.
  view.SetTool(4, false);
  view.OnRButtonDown(0, p.x(), p.y());
  EXPECT_EQ(view.GetTool(), 4);
}

// Mouse input that waits for the page it goes to (a panel's page not yet on screen).
class HeldInput : public LivePanel {
protected:
  // The device's panel shown at the zoom and painted whole; the client point of the button's
  // centre on screen, scrolled into view.
  QPoint ShowAndFindButton(int zoom) {
    view.LoadSwitcherTemplate(&device);
    view.SetFitToWindow(0);
    view.SetZoom(zoom);
    view.viewport()->repaint();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.ShowsThePanelsPage(); }, 10000));
    const QPoint page = Centre("ButtonOutput_1");
    QScrollBar* bar = view.horizontalScrollBar();
    if (bar->maximum() > 0) {
      bar->setValue(page.x() * zoom / 100 - view.viewport()->width() / 2);
      view.viewport()->repaint();
    }
    const CanvasRect& d = view.Layout().display;
    const QPoint client(d.left + page.x() * zoom / 100, d.top + page.y() * zoom / 100);
    EXPECT_EQ(view.PageAt(client), page);
    EXPECT_TRUE(view.viewport()->rect().contains(client));
    return client;
  }
  // A click at the client point while a new panel of the device waits to be drawn: held.
  void ClickOnNewPanel(QPoint client) {
    view.LoadSwitcherTemplate(&device);
    view.SetFitToWindow(0);  // the template's own fit, undone before any paint
    ASSERT_FALSE(view.ShowsThePanelsPage());
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, client);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, client);
    ASSERT_EQ(view.HeldInputCount(), 2) << "held for the new page";
  }
};

// Held input keeps the page point it was made at, which is what the user pressed: a zoom or a
// scroll before it is handled moves the page under the pointer, not the press.
TEST_F(HeldInput, APressHeldAcrossAZoomOrAScrollLandsWherePressed) {
  ASSERT_NO_FATAL_FAILURE(ShowCanvas(view));
  const struct {
    const char* what;
    int zoom;
    std::function<void()> then;
  } cases[] = {
      {"zoomed out", 100, [&] { view.SetZoom(50); }},
      {"zoomed in", 50, [&] { view.SetZoom(100); }},
      {"zoomed in past the page's scale", 100, [&] { view.SetZoom(150); }},
      {"scrolled", 200,
       [&] {
         QScrollBar* bar = view.horizontalScrollBar();
         bar->setValue(bar->value() > bar->maximum() / 2 ? bar->value() - 400 : bar->value() + 400);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.pressed.clear();
    logic.panelEvents.clear();
    const QPoint client = ShowAndFindButton(c.zoom);
    ASSERT_NO_FATAL_FAILURE(ClickOnNewPanel(client));
    view.SetZoom(c.zoom);
    c.then();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.HeldInputCount() == 0; }, 10000));
    TickTouchTimers();
    EXPECT_EQ(host.pressed, QStringList{"ButtonOutput_1"});
    EXPECT_EQ(logic.panelEvents, std::vector<QString>{"press ButtonOutput_1"});
  }
}

// Input held for one panel goes with it: another panel shown before it is handled drops it (the
// same point of that panel is another thing), and the Status log says so.
TEST_F(HeldInput, APressHeldForOnePanelIsNotTakenByTheNextOne) {
  ASSERT_NO_FATAL_FAILURE(ShowCanvas(view));
  const QPoint client = ShowAndFindButton(100);
  ASSERT_NO_FATAL_FAILURE(ClickOnNewPanel(client));
  // Another unit's panel, of the same template: the point holds the same button there.
  CSDevice other;
  other.SetOwner(&deviceHost);
  other.m_nKind = 34;
  view.LoadSwitcherTemplate(&other);
  view.SetFitToWindow(0);
  view.SetZoom(100);
  EXPECT_EQ(view.HeldInputCount(), 0);
  view.viewport()->repaint();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.ShowsThePanelsPage(); }, 10000));
  QCoreApplication::processEvents();
  TickTouchTimers();
  EXPECT_TRUE(host.pressed.isEmpty());
  EXPECT_TRUE(logic.panelEvents.empty());
  EXPECT_EQ(host.lines, QStringList{"1 presses on the canvas not taken: the panel they were made on went.\r\n"});
  view.SetProject(nullptr);  // before its device goes
}

}  // namespace
