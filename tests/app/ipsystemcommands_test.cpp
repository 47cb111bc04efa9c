// The IP system built without the window, against a host that records what it is asked: a
// configuration loaded in place of the edited one.
#include "app/ipsystem/ipsystemcommands.h"
#include "common/fakehost.h"
#include "common/fakeprompts.h"
#include "common/switcherfile.h"
#include "common/switcherpaneldoubles.h"
#include "common/testutil.h"
#include "device/controllertcp.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "network/controllerlinkhost.h"
#include "network/ipcommandengine.h"
#include "network/iptvfakes.h"
#include "network/mastercontrollerlink.h"
#include "platform/appglobals.h"
#include "platform/folders.h"
#include "platform/workerpool.h"
#include "ui/commandrouter.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Lets a CMasterControllerLink be built with no devices behind it: each query answers null, false,
// zero or an empty string, and each request does nothing.
class QuietLinkHost : public IControllerLinkHost {
public:
  QString FormatTimeStamp() override { return {}; }
  void AddStatusLine(const QString&) override {}
  int VerboseLevel() const override { return 0; }
  CSDevice* CanvasDevice() override { return nullptr; }
  CSDevice* SelectedDevice() override { return nullptr; }
  CSDevice* DirectConnectionDevice() override { return nullptr; }
  bool IsDownloadCaptureActive() override { return false; }
  bool IsRescanActive() override { return false; }
  void DeliverControllerData(CSDevice*, const char*, int) override {}
  void DeliverCommData(CSDevice*, uintptr_t, intptr_t) override {}
  void RunLoadingDialog(CSDevice*) override {}
  void StartLinkTimer(double) override {}
  void StopLinkTimer() override {}
};

// The window's slots as plain fields; dropping the selected entry empties it, as the window's does.
class RecordingIPSystemHost : public IIPSystemHost {
public:
  // Only this query reports the drawn switcher; the other device queries answer null, so what the
  // test puts in `drawn` is the one device the IP system can find through them.
  CSDevice* CanvasObject() override { return drawn; }
  CSDevice* CanvasDevice() override { return nullptr; }
  CSDevice* SelectedDevice() override { return nullptr; }
  CSDevice* DirectConnectionDevice() override { return nullptr; }
  CSDevice* ConfigurationDevice() override { return nullptr; }
  // Any non-null pointer counts as alive. The host tracks no lifetimes, so the test itself must
  // take care which pointers it leaves in the fields.
  bool IsDeviceAlive(const CSDevice* device) override { return device != nullptr; }
  IDeviceHost* DeviceOwner() override { return &owner; }
  void ShowDeviceOnCanvas(CSDevice* device, bool) override { drawn = device; }
  // Records the request without changing `drawn`, which therefore keeps pointing at the old
  // switcher after a load until the test sets it again.
  void ShowDeviceOnCanvasSoon(CSDevice* device) override { soon.push_back(device); }
  void InvalidateCanvas() override {}
  void SelectIPTransmitter(int, bool, bool) override {}
  void SelectIPReceiver(int, bool, bool) override {}
  // Inputs and outputs share the single `port` slot, so selecting one replaces the other.
  void SelectSwitcherInput(IODeviceInfo* entry, bool) override { port = entry; }
  void SelectSwitcherOutput(IODeviceInfo* entry, bool) override { port = entry; }
  IODeviceInfo* SelectedPort() override { return port; }
  // Counts every call, even with nothing selected, so an unneeded drop shows up in the test.
  void DropSelectedPort() override {
    port = nullptr;
    ++drops;
  }
  CControllerView* IPSystemView() override { return nullptr; }
  void RefreshProjectView() override {}
  int FillControllerCombo(IComboList*) override { return 0; }
  ISwitcherPanelLogic* PanelLogic() override { return nullptr; }
  QString FormatTimeStamp() override { return {}; }
  void AddStatusLine(const QString&) override {}
  void SaveStatusLog() override {}
  void AddTimer(int, double) override {}
  void KillTimerByKind(int) override {}
  void NoteUserGroup(int, bool) override {}

  FakeDeviceHost owner;
  CSDevice* drawn = nullptr;
  // Pointers not owned here, in the order they were asked for.
  std::vector<CSDevice*> soon;
  IODeviceInfo* port = nullptr;
  int drops = 0;
};

// Makes a switcher with no owner and a single input; the test selects that input as the entry that
// must survive a load.
std::unique_ptr<CSDevice> ScanSwitcher(int kind) {
  auto sw = std::make_unique<CSDevice>(nullptr);
  sw->m_nKind = kind;
  sw->m_Inputs.push_back(std::make_unique<IODeviceInfo>());
  return sw;
}

}  // namespace

// A configuration loaded again replaces the edited switcher: an entry of the one that goes may
// not stay selected, an entry of a scan switcher does; drawn on the canvas, the new one is asked
// for in its place.
TEST(IPSystemAlone, ALoadedConfigurationDropsOnlyTheSelectionOfTheOneThatGoes) {
  TempHome home;
  InitFolderGlobals(qxms::ProgramFolder());
  // Two inputs here against one in the scan switchers, so the input count checked after each load
  // shows that the file's content arrived.
  ASSERT_TRUE(WriteSwitcherFile(home, "Hall", R"({"switcher" : {"name" : "Hall", "start" : 1, "n_in" : 2, "n_out" : 1,
      "inputs" : [{"name" : "In 1"}, {"name" : "In 2"}], "outputs" : [{"name" : "Out 1"}]}})"));
  FakePrompts prompts;
  QWidget window;
  CCommandRouter router;
  FakeIPHost ipHost;
  CIPCommandEngine engine{&ipHost, nullptr};
  QuietLinkHost linkHost;
  CMasterControllerLink link{&linkHost};
  CControllerTcpAdapter tcp{link};
  RecordingPanelProject panel;
  RecordingIPSystemHost host;  // the devices' owner: it outlives them
  std::vector<std::unique_ptr<CSDevice>> switchers, encoders, decoders;
  // The second case below takes its entry from index 0, so this one has to stay first.
  switchers.push_back(ScanSwitcher(KIND_IP_SWITCHER));
  switchers.push_back(ScanSwitcher(KIND_NV540_SWITCHER));
  // Built last and so destroyed first, while the host, the engine, the links and the lists handed
  // to it still exist.
  CIPSystemCommands system(host, window, router, engine, link, tcp, panel,
                           IPSystemLists{switchers, encoders, decoders});

  ASSERT_TRUE(system.IPMatrix().LoadSwitcherList());
  // The wait comes before the posted events are sent: the other way round, a result posted by a
  // worker still running would be missed and the name list could be empty.
  qxms::FileWorkPool().waitForDone();
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(system.SwitcherNames(), QStringList{"Hall"});
  ASSERT_TRUE(system.LoadSwitcherFile("Hall"));
  ASSERT_NE(system.EditedSwitcher(), nullptr);
  // `drawn` is still null at this first load, so no redraw may be asked for. The loop below sets
  // it and expects exactly one request.
  EXPECT_TRUE(host.soon.empty()) << "nothing was drawn";

  struct Case {
    const char* what;
    bool edited;  // the selected entry is the edited switcher's, else the scan switcher's
    int drops;
  };
  for (const Case& c : {Case{"an entry of the configuration that goes", true, 1},
                        Case{"an entry of the scan switcher", false, 0}}) {
    SCOPED_TRACE(c.what);
    // Taken before the load, because EditedSwitcher() returns the new switcher afterwards.
    CSDevice* going = system.EditedSwitcher();
    IODeviceInfo* entry = (c.edited ? going : switchers[0].get())->m_Inputs.front().get();
    host.port = entry;
    // Cleared in each round, since the host adds up drops and requests over its whole life and the
    // expected numbers are for one load.
    host.drops = 0;
    host.drawn = going;
    host.soon.clear();
    ASSERT_TRUE(system.LoadSwitcherFile("Hall"));
    EXPECT_EQ(host.drops, c.drops);
    // In the first case the entry goes with its switcher, so the slot must be null and the old
    // pointer is never followed. In the second case the very same entry must remain.
    EXPECT_EQ(host.port, c.edited ? nullptr : entry);
    ASSERT_EQ(host.soon.size(), 1u);
    // Compared with the switcher now edited and not checked to differ from `going`, since a new
    // object may get the address of a freed one.
    EXPECT_EQ(host.soon[0], system.EditedSwitcher());
    EXPECT_EQ(system.EditedSwitcher()->m_Inputs.size(), 2u);
  }
  // None of the three loads may have shown a message box.
  EXPECT_TRUE(prompts.boxes.empty());
}
