// The main window's one selection: which device slot holds what, which links are closed and
// opened, what Properties shows, and the status queries a transmitter or receiver selection
// queues into the real request ring.
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/scan/scanconnections.h"
#include "app/selection/selectionrouting.h"
#include "app/view/viewcommands.h"
#include "network/ipcommandengine.h"

#include "app/choosing.h"
#include "app/ipsystem/controllerview.h"
#include "app/panes/propertiesview.h"
#include "common/heldfilepool.h"
#include "common/loopbacknetwork.h"
#include "common/manydots.h"
#include "common/panelfixture.h"
#include "common/steppedturnclock.h"
#include "common/switcherfile.h"
#include "common/waitpictures.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "device/csdevice.h"
#include "platform/filereader.h"
#include "platform/folders.h"
#include "project/deviceproject.h"
#include "project/estexture.h"
#include "project/projectload.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

// A device whose link is only counted.
class CountingDevice : public CSDevice {
public:
  explicit CountingDevice(IDeviceHost* host) { SetOwner(host); }
  void CloseLink() override { ++closes; }
  void OnLinkOpened(bool) override { ++opens; }
  int closes = 0, opens = 0;
};

// Properties as the window drives it, with every page it was asked to show.
class SpyPropertiesView : public CPropertiesView {
public:
  using CPropertiesView::CPropertiesView;
  void ShowObject(int page, void* object) override {
    shown.push_back({page, object});
    CPropertiesView::ShowObject(page, object);
  }
  std::vector<std::pair<int, void*>> shown;
};

class SelectionFrame : public CTestWindow {
public:
  // The refresh of every device ends with the canvas drawn again: nothing else a selection
  // of a record does draws it.
  SelectionFrame() : CTestWindow(std::make_unique<LoopbackNetwork>()) {
    hooks.invalidateCanvas = [this](const Base& base) {
      ++refreshes;
      base();
    };
  }
  int refreshes = 0;
};

class Selection : public ::testing::Test {
protected:
  Selection() {
    EXPECT_TRUE(frame.Create());
    spy = new SpyPropertiesView(&frame.Window());
    frame.Panes().m_pPropertiesView = spy;
    CIPCommandEngine& e = frame.IPEngine();
    for (int i = 0; i < 3; ++i) {
      e.Receivers[static_cast<size_t>(i)].IPAddress = QString::asprintf("127.0.0.%d", 20 + i);
      e.Transmitters[static_cast<size_t>(i)].IPAddress = QString::asprintf("127.0.0.%d", 30 + i);
    }
    e.ReceiverCount = e.TransmitterCount = 3;
  }
  ~Selection() override {
    frame.Panes().ClearSelections();
    frame.DeviceLinks().m_pDirectDevice = nullptr;
  }
  IPReceiverInfo* Rx(int i) { return &frame.IPEngine().Receivers[static_cast<size_t>(i)]; }
  IPTransmitterInfo* Tx(int i) { return &frame.IPEngine().Transmitters[static_cast<size_t>(i)]; }
  // The queued requests as "address code target", oldest first; the ring is emptied.
  QStringList TakeQueued() {
    QStringList out;
    CIPCommandEngine& e = frame.IPEngine();
    for (int i = 0; i < e.QueuedCount(); ++i) {
      const IPCommandInfo r = e.QueuedAt(i);
      out << QStringLiteral("%1 %2%3").arg(r.Address).arg(r.CommandCode).arg(r.Target.isEmpty() ? "" : " " + r.Target);
    }
    e.ResetRequestRing();
    return out;
  }
  std::vector<int> Pages() const {
    std::vector<int> pages;
    for (const auto& s : spy->shown)
      pages.push_back(s.first);
    return pages;
  }

  TempHome home;
  SelectionFrame frame;
  SpyPropertiesView* spy = nullptr;
};

QStringList Expected(const char* address, std::initializer_list<const char*> codes) {
  QStringList out;
  for (const char* c : codes)
    out << QString::fromLatin1(address) + " " + c;
  return out;
}

TEST_F(Selection, InvariantsAfterEachOperation) {
  CountingDevice a(&frame.DeviceLinks()), b(&frame.DeviceLinks());
  IODeviceInfo port;
  struct Step {
    const char* what;
    std::function<void()> op;
    CSDevice* selected;
    CSDevice* canvas;
    int closesA, closesB, opensA, opensB;
  };
  const Step steps[] = {
      {"select a", [&] { frame.Selection().SelectDevice(&a, true); }, &a, nullptr, 0, 0, 1, 0},
      {"select a again", [&] { frame.Selection().SelectDevice(&a, true); }, &a, nullptr, 0, 0, 1, 0},
      {"canvas b", [&] { frame.Selection().SelectCanvasDevice(&b, true); }, nullptr, &b, 1, 0, 1, 1},
      {"canvas b again", [&] { frame.Selection().SelectCanvasDevice(&b, false); }, nullptr, &b, 1, 0, 1, 1},
      {"select a", [&] { frame.Selection().SelectDevice(&a, false); }, &a, nullptr, 1, 1, 2, 1},
      {"receiver", [&] { frame.Panes().SelectIPReceiver(Rx(0), true, false); }, nullptr, nullptr, 2, 1, 2, 1},
      {"canvas a", [&] { frame.Selection().SelectCanvasDevice(&a, true); }, nullptr, &a, 2, 1, 3, 1},
      {"transmitter", [&] { frame.Panes().SelectIPTransmitter(Tx(0), true, false); }, nullptr, nullptr, 3, 1, 3, 1},
      {"select b", [&] { frame.Selection().SelectDevice(&b, true); }, &b, nullptr, 3, 1, 3, 2},
      {"output", [&] { frame.Panes().SelectSwitcherOutput(&port, true); }, nullptr, nullptr, 3, 2, 3, 2},
      {"canvas b", [&] { frame.Selection().SelectCanvasDevice(&b, true); }, nullptr, &b, 3, 2, 3, 3},
      {"canvas on the canvas", [&] { frame.Panes().ShowDeviceOnCanvas(&a, false); }, nullptr, nullptr, 3, 3, 3, 3},
      {"select a", [&] { frame.Selection().SelectDevice(&a, true); }, &a, nullptr, 3, 3, 4, 3},
      {"select null", [&] { frame.Selection().SelectDevice(nullptr, true); }, nullptr, nullptr, 4, 3, 4, 3},
      {"canvas b", [&] { frame.Selection().SelectCanvasDevice(&b, true); }, nullptr, &b, 4, 3, 4, 4},
      {"canvas null", [&] { frame.Selection().SelectCanvasDevice(nullptr, false); }, nullptr, nullptr, 4, 4, 4, 4},
      {"select a", [&] { frame.Selection().SelectDevice(&a, true); }, &a, nullptr, 4, 4, 5, 4},
      {"clear", [&] { frame.Panes().ClearSelections(); }, nullptr, nullptr, 5, 4, 5, 4},
  };
  for (const Step& s : steps) {
    s.op();
    EXPECT_EQ(frame.Selection().m_pSelectedDevice, s.selected) << s.what;
    EXPECT_EQ(frame.Selection().m_pCanvasDevice, s.canvas) << s.what;
    EXPECT_FALSE(frame.Selection().m_pSelectedDevice && frame.Selection().m_pCanvasDevice) << s.what;
    EXPECT_EQ(a.closes, s.closesA) << s.what;
    EXPECT_EQ(b.closes, s.closesB) << s.what;
    EXPECT_EQ(a.opens, s.opensA) << s.what;
    EXPECT_EQ(b.opens, s.opensB) << s.what;
  }
  // Properties: a device on page 3 (again when forced), records 30 and 29, the output 17, a
  // null selection leaves the page, and clearing shows the empty page.
  EXPECT_EQ(Pages(), (std::vector<int>{3, 3, 3, 3, 30, 3, 29, 3, 17, 3, 3, 3, 3, 0}));
  EXPECT_EQ(frame.Selection().m_pSelectedPort, nullptr);
  EXPECT_EQ(frame.IPEngine().SelectedTx, -1);
  EXPECT_EQ(frame.IPEngine().SelectedRx, -1);
}

// A device deleted while it fills a slot leaves no slot pointing at it: closing the links, a
// new selection and the Properties page never reach the freed device or its outputs (the
// sanitizer build reports any such read).
TEST_F(Selection, ADeviceDeletedWhileSelectedLeavesNoSlotBehind) {
  struct Case {
    const char* slot;
    std::function<void(CSDevice&)> select;
  };
  const Case cases[] = {
      {"selected", [&](CSDevice& d) { frame.Selection().SelectDevice(&d, true); }},
      {"canvas", [&](CSDevice& d) { frame.Selection().SelectCanvasDevice(&d, true); }},
      {"canvas object", [&](CSDevice& d) { frame.Panes().ShowDeviceOnCanvas(&d, true); }},
      {"its output", [&](CSDevice& d) { frame.Panes().SelectSwitcherOutput(d.m_Outputs[1].get(), true); }},
      {"its input", [&](CSDevice& d) { frame.Panes().SelectSwitcherInput(d.m_Inputs[0].get(), true); }},
      {"configuration", [&](CSDevice& d) { frame.DeviceLinks().m_pConfigDevice = &d; }},
  };
  for (const Case& c : cases) {
    auto device = std::make_unique<CSDevice>(&frame.DeviceLinks());
    device->m_Inputs.push_back(std::make_unique<IODeviceInfo>());
    device->m_Outputs.push_back(std::make_unique<IODeviceInfo>());
    device->m_Outputs.push_back(std::make_unique<IODeviceInfo>());
    device->m_Dev.m_strIP = "127.0.0.250";  // a selection may connect: nothing listens there
    c.select(*device);
    device.reset();
    EXPECT_EQ(frame.Selection().m_pSelectedDevice, nullptr) << c.slot;
    EXPECT_EQ(frame.Selection().m_pCanvasDevice, nullptr) << c.slot;
    EXPECT_EQ(frame.Selection().m_pCanvasObject, nullptr) << c.slot;
    EXPECT_EQ(frame.Selection().m_pSelectedPort, nullptr) << c.slot;
    EXPECT_EQ(frame.DeviceLinks().m_pConfigDevice, nullptr) << c.slot;
    // What reads the slots afterwards: showing the selected output again, closing the links
    // for a connect command, and a new selection.
    frame.Panes().SelectSwitcherOutput(frame.Panes().SelectedPort(), true);
    frame.Scan().CloseScanLinks(true, false);
    CountingDevice next(&frame.DeviceLinks());
    frame.Selection().SelectDevice(&next, true);
    frame.Panes().ClearSelections();
  }
}

TEST_F(Selection, AReceiverQueuesItsQueriesOnceEvenWhenSelectedTwice) {
  frame.Panes().SelectIPReceiver(Rx(1), true, false);
  frame.Panes().SelectIPReceiver(Rx(1), true, false);
  EXPECT_EQ(TakeQueued(), Expected("127.0.0.21", {"31", "25", "27", "13", "17", "15", "269", "19", "23", "21",
                                                  "261", "263"}));
  EXPECT_EQ(Pages(), (std::vector<int>{30, 30}));
  EXPECT_EQ(frame.IPEngine().SelectedRx, 1);
  EXPECT_EQ(frame.IPEngine().RxReadMask, 0x1FFF);
  EXPECT_EQ(Rx(1)->MissCount, -13);
  EXPECT_EQ(Rx(1)->ReadRequested, 1);

  // Another receiver already queried shows its page, queues nothing and keeps the mask.
  frame.IPEngine().RxReadMask = 0x0030;
  Rx(2)->ReadRequested = 1;
  frame.Panes().SelectIPReceiver(Rx(2), true, false);
  EXPECT_TRUE(TakeQueued().isEmpty());
  EXPECT_EQ(frame.IPEngine().RxReadMask, 0x0030);
  EXPECT_EQ(frame.IPEngine().SelectedRx, 2);
  // Force-query asks again.
  frame.Panes().SelectIPReceiver(Rx(2), false, true);
  EXPECT_EQ(TakeQueued().size(), 12);

  // Clearing drops the selection but keeps the receiver's mask; the transmitter's goes.
  frame.IPEngine().TxReadMask = 0x0003;
  frame.Panes().ClearSelections();
  EXPECT_EQ(frame.IPEngine().SelectedRx, -1);
  EXPECT_EQ(frame.IPEngine().RxReadMask, 0x1FFF);
  EXPECT_EQ(frame.IPEngine().TxReadMask, 0);

  // A record outside the used part of the table selects nothing.
  frame.Panes().SelectIPReceiver(Rx(5), true, true);
  EXPECT_EQ(frame.IPEngine().SelectedRx, -1);
  EXPECT_TRUE(TakeQueued().isEmpty());
}

TEST_F(Selection, ATransmitterQueuesItsOrderWithTheTxTargets) {
  frame.IPEngine().RxReadMask = 0x0101;
  frame.IPEngine().SelectedRx = 1;
  frame.Panes().SelectIPTransmitter(Tx(2), true, false);
  EXPECT_EQ(TakeQueued(), Expected("127.0.0.32", {"31", "25", "27", "13", "17", "15", "19", "271 TX", "23", "21",
                                                  "267 TX", "269 TX"}));
  EXPECT_EQ(frame.IPEngine().TxReadMask, 0x1DFF);
  EXPECT_EQ(frame.IPEngine().SelectedTx, 2);
  EXPECT_EQ(frame.IPEngine().SelectedRx, -1);
  EXPECT_EQ(frame.IPEngine().RxReadMask, 0) << "the other side is cleared";
  EXPECT_EQ(Tx(2)->MissCount, -12);
  EXPECT_EQ(Pages(), std::vector<int>{29});
}

TEST_F(Selection, AUnitThatWasLostRefreshesAllDevicesOnce) {
  const struct { int noReply, refreshes; } cases[] = {{21, 1}, {20, 0}};
  for (const auto& c : cases) {
    frame.refreshes = 0;
    Rx(0)->ReadRequested = 0;
    Rx(0)->MissCount = c.noReply;
    frame.Panes().SelectIPReceiver(Rx(1), false, false);  // away, so the next is a change
    frame.Panes().SelectIPReceiver(Rx(0), true, false);
    EXPECT_EQ(Rx(0)->MissCount, -13) << c.noReply;
    EXPECT_EQ(frame.refreshes, c.refreshes) << c.noReply;
    TakeQueued();
  }
}

// Refused queries are skipped, the log says how many were not sent, and the unit still counts
// as queried (the idle poll asks again for what is pending).
TEST_F(Selection, RefusedRequestsAreSkippedAndTheUnitStillCountsQueried) {
  // "0.0.0.0" is refused whole.
  Rx(0)->IPAddress = "10.1.2.300";  // malformed: "0.0.0.0"
  Rx(0)->Name = "Lobby";
  frame.Panes().SelectIPReceiver(Rx(0), true, false);
  EXPECT_TRUE(TakeQueued().isEmpty());
  EXPECT_EQ(Rx(0)->ReadRequested, 1);
  EXPECT_EQ(frame.IPEngine().RxReadMask, 0x1FFF);
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().contains("Read of \"Lobby\" (0.0.0.0): 12 of 12 request(s) not sent: "
                                                "the request queue is full or the unit has no address"))
      << frame.Log().m_StatusLog.Text().toStdString();

  // A ring with room for five takes the first five.
  CIPCommandEngine& e = frame.IPEngine();
  for (int i = 0; i < CIPCommandEngine::kRingEntries - 1 - 5; ++i)
    ASSERT_TRUE(e.QueueIPCommand("127.0.0.99", 1, QString(), QString(), QString()));
  frame.Panes().SelectIPTransmitter(Tx(1), true, false);
  EXPECT_EQ(e.QueuedCount(), CIPCommandEngine::kRingEntries - 1);
  EXPECT_EQ(e.QueuedAt(e.QueuedCount() - 1).CommandCode, 17) << "the fifth query";
  EXPECT_EQ(Tx(1)->ReadRequested, 1);
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().contains(": 7 of 12 request(s) not sent")) << frame.Log().m_StatusLog.Text().toStdString();
  TakeQueued();
}

TEST_F(Selection, TheDirectDeviceShowsEveryCategory) {
  CountingDevice direct(&frame.DeviceLinks());
  frame.DeviceLinks().m_pDirectDevice = &direct;
  for (int pass = 0; pass < 2; ++pass) {  // also when it is selected already
    frame.ViewCommands().m_nDeviceFilter = 3;
    frame.Selection().SelectDevice(&direct, false);
    EXPECT_EQ(frame.ViewCommands().m_nDeviceFilter, 255) << pass;
  }
  EXPECT_EQ(direct.opens, 1);
  frame.ViewCommands().m_nDeviceFilter = 3;
  CountingDevice other(&frame.DeviceLinks());
  frame.Selection().SelectDevice(&other, false);
  EXPECT_EQ(frame.ViewCommands().m_nDeviceFilter, 3);
  frame.Selection().ShowDevicePropertiesIfSelected(&direct);  // the direct device counts as selected
  frame.Selection().ShowDevicePropertiesIfSelected(&direct);
  CountingDevice stranger(&frame.DeviceLinks());
  frame.Selection().ShowDevicePropertiesIfSelected(&stranger);
  EXPECT_EQ(Pages(), (std::vector<int>{3, 3, 3, 3}));
}

// The canvas object: its template is loaded again only when forced, and a deleted controlling
// device takes its panel with it before any touch can reach it.
class CanvasSelection : public Selection {
protected:
  void SetUp() override {
    const QString res = home.Path() + "res/";
    QDir().mkpath(res);
    ASSERT_TRUE(QFile::copy(panelfixture::ProjectFile(), res + "IP_Switcher.qcp"));
    frame.View()->SetTemplateFolder(res);
  }
};

TEST_F(CanvasSelection, ShowDeviceOnCanvasReloadsOnlyWhenForced) {
  CountingDevice sw(&frame.DeviceLinks()), canvas(&frame.DeviceLinks());
  sw.m_nKind = 40;
  frame.Panes().ShowDeviceOnCanvas(&sw, false);
  frame.Selection().ShowCanvasPanelNow();
  CDeviceProject* first = frame.View()->GetProject();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(frame.Selection().m_pCanvasObject, &sw);

  frame.Selection().SelectCanvasDevice(&canvas, false);  // kind 0: no template, the panel stays
  EXPECT_EQ(frame.Selection().m_pCanvasObject, nullptr);
  frame.Selection().m_pCanvasObject = &sw;
  frame.Panes().ShowDeviceOnCanvas(&sw, false);
  EXPECT_EQ(canvas.closes, 1) << "the canvas device's link closes in every case";
  EXPECT_EQ(frame.Selection().m_pCanvasDevice, nullptr);
  EXPECT_EQ(frame.View()->GetProject(), first) << "not reloaded";
  frame.Panes().ShowDeviceOnCanvas(&sw, true);
  frame.Selection().ShowCanvasPanelNow();
  EXPECT_NE(frame.View()->GetProject(), first) << "reloaded";
  EXPECT_EQ(sw.m_pProject, frame.View()->GetProject());
}

// A template picture changed on disk between two choices of the device is shown as it is now:
// the panel it replaces still holds the old picture when the new one is built.
TEST_F(CanvasSelection, APictureChangedOnDiskShowsWhenTheDeviceIsChosenAgain) {
  const QString knob = home.Path() + "res/knob.png";  // the default image folder
  const auto save = [&](int w, int h) {
    QImage pic(w, h, QImage::Format_ARGB32);
    pic.fill(Qt::darkGray);
    ASSERT_TRUE(pic.save(knob));
  };
  const auto shown = [&] {
    ESTextureCache& store = frame.Canvas().TextureCache();
    for (int i = 0; i < store.Count(); ++i)
      if (store.At(i)->GetName() == "knob.png")
        return store.At(i)->GetSize();
    return QSize();
  };
  CountingDevice sw(&frame.DeviceLinks()), other(&frame.DeviceLinks());
  sw.m_nKind = 40;
  save(4, 8);
  frame.Selection().SelectCanvasDevice(&sw, false);
  frame.Selection().ShowCanvasPanelNow();
  WaitForPictures(frame.Canvas().TextureCache());
  frame.View()->RenderCanvas(1028, 772);
  EXPECT_EQ(shown(), QSize(4, 8));
  for (const QSize& now : {QSize(11, 13), QSize(6, 2)}) {
    SCOPED_TRACE(now.width());
    frame.Selection().SelectCanvasDevice(&other, false);  // no template: the panel stays
    save(now.width(), now.height());
    CDeviceProject* before = frame.View()->GetProject();
    frame.Selection().SelectCanvasDevice(&sw, false);
    frame.Selection().ShowCanvasPanelNow();
    ASSERT_NE(frame.View()->GetProject(), before) << "a new panel";
    WaitForPictures(frame.Canvas().TextureCache());
    frame.View()->RenderCanvas(1028, 772);
    EXPECT_EQ(shown(), now);
  }
}

TEST_F(CanvasSelection, ADeletedControllingDeviceTakesItsPanelAndShowingAgainKeepsOne) {
  auto device = std::make_unique<CountingDevice>(&frame.DeviceLinks());
  device->m_nKind = 34;
  for (int i = 0; i < 10; ++i) {
    frame.Panes().ShowDeviceOnCanvas(device.get(), true);
    frame.Selection().ShowCanvasPanelNow();
  }
  EXPECT_EQ(device->m_pProject, frame.View()->GetProject());
  frame.Selection().SelectCanvasDevice(device.get(), false);
  frame.Selection().ShowCanvasPanelNow();
  frame.Log().m_bDetailLog = 1;
  device.reset();
  EXPECT_EQ(frame.View()->GetProject(), nullptr);
  EXPECT_EQ(frame.Selection().m_pCanvasDevice, nullptr);
  const QString before = frame.Log().m_StatusLog.Text();
  frame.View()->RenderCanvas(1028, 772);
  frame.View()->OnLButtonDown(0, 100, 50);
  frame.View()->OnLButtonUp(0, 100, 50);
  EXPECT_EQ(frame.Log().m_StatusLog.Text(), before);
}

// A panel shown soon: its template, when not kept, is read and parsed on the file pool, never on
// the window's thread; the turns meanwhile show nothing, and the panel comes once the read is in.
class CanvasSoon : public CanvasSelection {
protected:
  // Passes of the loop until the panel asked for soon is shown, a bounded number.
  void RunSoon() {
    for (int i = 0; i < 40 && frame.Panes().CanvasShowPending(); ++i)
      QCoreApplication::processEvents();
  }
  void FinishSoon() {
    FinishFileWork();
    RunSoon();
  }
  // The shown panel as saved, its fitting whole.
  std::string Shown() {
    CDeviceProject* p = frame.View()->GetProject();
    if (!p)
      return "(none)";
    frame.View()->FinishPanelFit();
    Json::Value saved;
    p->SaveJson(saved, 0);
    return saved.toStyledString();
  }
  QString Res(const char* name) const { return home.Path() + "res/" + name; }
};

TEST_F(CanvasSoon, TheTemplateIsReadBesideTheWindowAndTheSamePanelComes) {
  CountingDevice sw(&frame.DeviceLinks());
  sw.m_nKind = 40;
  frame.Panes().ShowDeviceOnCanvas(&sw, true);
  frame.Selection().ShowCanvasPanelNow();
  const std::string direct = Shown();
  frame.Panes().ShowDeviceOnCanvas(nullptr, true);
  // A changed file is not kept: it is read again, beside the window.
  ASSERT_TRUE(QFile::remove(Res("IP_Switcher.qcp")));
  ASSERT_TRUE(QFile::copy(panelfixture::ProjectFile(), Res("IP_Switcher.qcp")));
  CDeviceProject* before = frame.View()->GetProject();
  {
    HeldFilePool held;
    frame.Panes().ShowDeviceOnCanvasSoon(&sw);
    RunSoon();
    EXPECT_TRUE(frame.Panes().CanvasShowPending()) << "the template was read on the window's thread";
    EXPECT_EQ(frame.View()->GetProject(), before);
  }
  FinishSoon();
  EXPECT_FALSE(frame.Panes().CanvasShowPending());
  EXPECT_EQ(frame.Selection().m_pCanvasObject, &sw);
  ASSERT_EQ(sw.m_pProject, frame.View()->GetProject());
  EXPECT_EQ(Shown(), direct);

  // Kept and unchanged, it is not read again: shown with the pool held all the while.
  HeldFilePool held;
  frame.Panes().ShowDeviceOnCanvas(nullptr, true);
  frame.Panes().ShowDeviceOnCanvasSoon(&sw);
  RunSoon();
  EXPECT_FALSE(frame.Panes().CanvasShowPending());
  EXPECT_EQ(sw.m_pProject, frame.View()->GetProject());
  EXPECT_EQ(Shown(), direct);
}

// What comes while the read runs wins, and the read's result is let go of (the sanitizers watch
// the device that went); whether the first panel was asked soon or by a show (a click's).
TEST_F(CanvasSoon, WhatComesWhileTheReadRunsWins) {
  ASSERT_TRUE(QFile::copy(panelfixture::ProjectFile(), Res("NV540_Switcher.qcp")));
  enum class Then { SecondSoon, ShownAtOnce, FirstDeleted };
  const struct {
    const char* what;
    Then then;
  } cases[] = {
      {"a second device shown soon", Then::SecondSoon},
      {"a second device shown at once", Then::ShownAtOnce},
      {"the device deleted", Then::FirstDeleted},
  };
  for (const bool byShow : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(byShow ? "the first asked by a show" : "the first asked soon");
      frame.Panes().ShowDeviceOnCanvas(nullptr, true);
      frame.View()->SetProject(nullptr);
      // Each case reads its files anew.
      for (const char* name : {"IP_Switcher.qcp", "NV540_Switcher.qcp"}) {
        ASSERT_TRUE(QFile::remove(Res(name)));
        ASSERT_TRUE(QFile::copy(panelfixture::ProjectFile(), Res(name)));
      }
      auto first = std::make_unique<CountingDevice>(&frame.DeviceLinks());
      CountingDevice second(&frame.DeviceLinks());
      first->m_nKind = 40;
      second.m_nKind = 39;
      {
        HeldFilePool held;
        if (byShow)
          frame.Panes().ShowDeviceOnCanvas(first.get(), true);
        else
          frame.Panes().ShowDeviceOnCanvasSoon(first.get());
        RunSoon();
        ASSERT_TRUE(frame.Panes().CanvasShowPending());
        switch (c.then) {
        case Then::SecondSoon:
          frame.Panes().ShowDeviceOnCanvasSoon(&second);
          break;
        case Then::ShownAtOnce:
          frame.Panes().ShowDeviceOnCanvas(&second, true);
          break;
        case Then::FirstDeleted: first.reset(); break;
        }
        RunSoon();
      }
      FinishSoon();
      EXPECT_FALSE(frame.Panes().CanvasShowPending());
      CDeviceProject* shown = frame.View()->GetProject();
      if (c.then == Then::FirstDeleted) {
        EXPECT_EQ(shown, nullptr);
        EXPECT_EQ(frame.Selection().m_pCanvasObject, nullptr);
      } else {
        EXPECT_EQ(frame.Selection().m_pCanvasObject, &second);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetControllingDevice(), &second);
      }
      if (first)
        EXPECT_EQ(first->m_pProject, nullptr);
      frame.Panes().ShowDeviceOnCanvas(nullptr, true);
      frame.View()->SetProject(nullptr);
    }
  }
}

// A template that is refused is said once its read is in, and the panel shown stays.
TEST_F(CanvasSoon, ARefusedTemplateIsSaidWhenTakenInAndThePanelStays) {
  CountingDevice shown(&frame.DeviceLinks()), refused(&frame.DeviceLinks());
  shown.m_nKind = 40;
  refused.m_nKind = 39;
  const QString path = Res("NV540_Switcher.qcp");
  const struct {
    const char* what;
    std::function<bool()> put;
    QString line;
  } cases[] = {
      {"a named pipe", [&] { return PutPipe(path); }, qxms::FileNotRegularText(path)},
      {"larger than a document may be",
       [&] {
         QFile f(path);
         return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(qxms::kMaxDocumentFileBytes + 1);
       },
       qxms::FileTooLargeText(path, qxms::kMaxDocumentFileBytes)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(path);
    ASSERT_TRUE(c.put());
    frame.Panes().ShowDeviceOnCanvas(&shown, true);
    frame.Selection().ShowCanvasPanelNow();
    CDeviceProject* before = frame.View()->GetProject();
    ASSERT_NE(before, nullptr);
    const int said = static_cast<int>(frame.Log().m_StatusLog.Text().count(c.line));
    {
      HeldFilePool held;
      frame.Panes().ShowDeviceOnCanvasSoon(&refused);
      RunSoon();
      EXPECT_EQ(frame.Log().m_StatusLog.Text().count(c.line), said) << "said before the read was in";
    }
    FinishSoon();
    EXPECT_FALSE(frame.Panes().CanvasShowPending());
    EXPECT_EQ(frame.Log().m_StatusLog.Text().count(c.line), said + 1) << frame.Log().m_StatusLog.Text().toStdString();
    EXPECT_EQ(frame.View()->GetProject(), before);
    EXPECT_EQ(refused.m_pProject, nullptr);
  }
}

// A click on the configuration in the IP System pane, its panel template a page of 20,000
// elements: the template is read on the file pool, never in the click, and the project is loaded
// a turn's share a pass (counted on a clock that goes on at each look, so that a pass's share is a
// number of looks); the wait cursor stays until the panel comes; a second click meanwhile joins
// it, and the panel is the direct show's. (About 8 s in the sanitizer build: the template is
// parsed twice and its 20,000 elements made and saved twice, each about 1.5 s there.)
TEST_F(CanvasSoon, AClickOnAConfigurationOfManyElementsLoadsItATurnsShareAPass) {
  constexpr int kElements = 20000;
  constexpr qint64 kLookNs = 10'000;
  // A pass's share: the load's first steps, then a look every few steps until the share is spent.
  constexpr int kMostAPass =
      CProjectLoad::kStepsAtLeast + CProjectLoad::kStepsALook * (qxms::kTurnShareMs * 1'000'000 / kLookNs + 4);
  Json::Value root = panelfixture::ProjectRoot();
  int total = kElements;
  {
    CDeviceProject counted(nullptr, &frame.Canvas());
    CProjectLoad load(counted, root, true);
    ASSERT_TRUE(load.Begin());
    load.Finish();
    total += load.ElementsLoaded();
  }
  {
    // The small panel with 20,000 image elements of 8 x 8 after its first page's own.
    const std::string text = TemplateWithManyDots(root, kElements);
    QFile file(Res("IP_Switcher.qcp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text.data(), static_cast<qint64>(text.size())), static_cast<qint64>(text.size()));
  }
  ASSERT_TRUE(WriteSwitcherFile(home, "Hall", R"({"switcher" : {"name" : "Hall", "start" : 1, "n_in" : 1, "n_out" : 1,
"inputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Input 1"}],
"outputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Output 1"}]}})"));
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
  CControllerView& ip = *frame.Panes().ControllerView();
  ASSERT_TRUE(WaitForSwitcherList(ip));
  ASSERT_TRUE(frame.Panes().LoadSwitcherFile("Hall"));
  CSDevice* sw = frame.Panes().SwitcherAt(2);
  ASSERT_NE(sw, nullptr);
  ip.RefreshTree(false);
  const auto click = [&] {
    ip.Tree()->m_hLastSelected = static_cast<QTreeWidgetItem*>(sw->m_hItem);
    ip.OnTreeSelect();
  };
  // The configuration's panel's elements made so far.
  const auto loaded = [&] {
    if (frame.Selection().CanvasSoonLoad())
      return frame.Selection().CanvasSoonLoad()->ElementsLoaded();
    const CDeviceProject* shown = frame.View()->GetProject();
    return frame.Selection().CanvasSoonLoadBegun() || (shown && shown->GetControllingDevice() == sw) ? total : 0;
  };
  // The panel as saved, its fitting whole.
  const auto saved = [&] {
    Json::Value out;
    frame.View()->FinishPanelFit();
    frame.View()->GetProject()->SaveJson(out, 0);
    return out;
  };

  TickingTurnClock clock(kLookNs);
  int most = 0, passes = 0;
  {
    HeldFilePool held;
    click();
    most = loaded();
    EXPECT_EQ(frame.Panes().GetCanvasObject(), sw) << "the canvas object when the click returns";
    EXPECT_EQ(frame.View()->GetProject(), nullptr);
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
    EXPECT_TRUE(frame.Panes().CanvasShowPending()) << "the template was read on the window's thread";
    EXPECT_EQ(loaded(), 0);
  }
  bool again = false;
  for (int before = 0; frame.Panes().CanvasShowPending() && passes < 400; ++passes) {
    EXPECT_TRUE(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor)
        << "the wait cursor while the panel comes";
    if (frame.Selection().CanvasSoonLoad() && !std::exchange(again, true))
      click();  // again, while it comes
    PassAfterFileWork();
    const int now = loaded();
    most = std::max(most, now - before);
    before = now;
  }
  EXPECT_FALSE(frame.Panes().CanvasShowPending());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(again);
  EXPECT_LE(most, kMostAPass) << "a pass loaded more than its share";
  EXPECT_GE(passes, total / kMostAPass);
  ASSERT_NE(frame.View()->GetProject(), nullptr);
  EXPECT_EQ(frame.View()->GetProject()->GetControllingDevice(), sw);
  const Json::Value clicked = saved();
  frame.Panes().ShowDeviceOnCanvas(sw, true);
  frame.Selection().ShowCanvasPanelNow();
  EXPECT_TRUE(saved() == clicked) << "not the direct show's panel";
  frame.Panes().ShowDeviceOnCanvas(nullptr, true);
  frame.View()->SetProject(nullptr);
}

}  // namespace
