// The panes without the window: a fake host answers for the window's other parts; the views, the
// device lists, the request ring's tables and the docking manager are real.
#include "app/panes/framepanes.h"

#include "app/ipsystem/controllerview.h"
#include "app/docking/dockingpanes.h"
#include "app/panes/libdeviceview.h"
#include "app/panes/libgroupview.h"
#include "app/panes/propertiesview.h"
#include "app/panes/sprojectview.h"
#include "app/log/statusview.h"
#include "device/csdevice.h"
#include "ipswitch/ipswitcher.h"
#include "network/iptvfakes.h"
#include "panels/unsentsettings.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

// Runs a real CFramePanes, with its real views, docking manager and command engine, against a host
// that answers with fixed neutral values. Panes builds the whole set for a test in dependency
// order. The first test fills the engine's tables and the switcher list, then asks the panes
// whether raw pointers still belong to something held. The second attaches the views and follows
// the frame pointers they get, using the host's record of the view handed to ShowLogIn. Two host
// members carry state between a test and the panes: held, which the test fills, and logView, which
// the panes set.
class FakeStatusCommands : public IStatusCommands {
public:
  bool SaveStatusLog() override { return true; }
  void ClearStatusLog() override {}
  void TakeTypedField() override {}
};

// Most answers mean "nothing there": null pointers, index -1, zero counts, empty strings, false. A
// test therefore sees an effect only through the few members that keep something: status, logView,
// held, names and model.
class FakePanesHost : public IFramePanesHost {
public:
  CLogFrame* LogFrame() override { return nullptr; }
  int CanvasZoom() override { return 100; }
  bool IsOverLibraryView(QPoint, Qt::KeyboardModifiers) override { return false; }
  void SetEditMode(int, bool) override {}
  IStatusCommands* StatusCommands() override { return &status; }
  // Only remembers the view, so a test can tell both whether the panes asked for the log and which
  // view they passed.
  void ShowLogIn(CStatusView* view) override { logView = view; }
  CPaneView* ReceiversView() override { return nullptr; }
  CPaneView* TransmittersView() override { return nullptr; }

  CSDevice* DirectDevice() override { return nullptr; }
  // Looks the address up without reading through it, so a pointer to a deleted device may be asked
  // about. Null gives false as long as no test inserts null.
  bool IsDeviceAlive(const CSDevice* device) override { return held.count(device) != 0; }
  int ConnectionMode() override { return 0; }
  QString SubnetPrefix() override { return {}; }
  void OnNetworkScan() override {}
  void OnAddToScan() override {}
  void OnConnectLanDevice() override {}
  void OnConnectUsbDevice() override {}
  bool RescanSelectedDevice(const QString&) override { return false; }

  CSDevice* CanvasObject() override { return nullptr; }
  CSDevice* SelectedDevice() override { return nullptr; }
  CSDevice* CanvasDevice() override { return nullptr; }
  IODeviceInfo* SelectedPort() override { return nullptr; }
  IPTransmitterInfo* SelectedTransmitter() override { return nullptr; }
  IPReceiverInfo* SelectedReceiver() override { return nullptr; }
  int SelectedTransmitterIndex() override { return -1; }
  int SelectedReceiverIndex() override { return -1; }
  void SelectDevice(CSDevice*, bool) override {}
  void SelectCanvasDevice(CSDevice*, bool) override {}
  void SelectIPTransmitter(IPTransmitterInfo*, bool, bool) override {}
  void SelectIPReceiver(IPReceiverInfo*, bool, bool) override {}
  void SelectSwitcherInput(IODeviceInfo*, bool) override {}
  void SelectSwitcherOutput(IODeviceInfo*, bool) override {}
  void ClearSelections() override {}
  void ShowDeviceOnCanvas(CSDevice*, bool) override {}
  void ShowDeviceOnCanvasSoon(CSDevice*) override {}
  bool CanvasShowPending() override { return false; }
  void ShowDevicePropertiesIfSelected(CSDevice*) override {}
  void RefreshCanvasAudioPage() override {}
  void TakeTypedField() override {}

  // Returned by reference, so unlike the pointer answers it needs a real object behind it; the
  // same holds for the name list below.
  CIPSwitcher& IPSwitcher() override { return model; }
  const QStringList& SwitcherNames() override { return names; }
  bool LoadSwitcherList() override { return false; }
  bool SwitcherListUnderway() override { return false; }
  int UnlistedSwitcherCount() override { return 0; }
  bool ConfirmSaveSwitcher() override { return true; }
  bool LoadSwitcherFile(const QString&) override { return false; }
  bool ReadSwitcherFile(const QString&, SwitcherFileRead&) override { return false; }
  void TakeSwitcherFile(const SwitcherFileRead&) override {}
  std::unique_ptr<VideoWallInfo> AddVideoWall(int) override { return nullptr; }
  bool IsIPSwitcherLinked() override { return false; }
  // Stays 0 even when a test sets the engine's counts, so a record found alive in the first test
  // cannot owe that to these host counts.
  int TransmitterCount() override { return 0; }
  int ReceiverCount() override { return 0; }
  IPTransmitterInfo* TransmitterAt(int) override { return nullptr; }
  IPReceiverInfo* ReceiverAt(int) override { return nullptr; }
  void RefreshIPSystemTree() override {}
  void ShowEndpointName(IODeviceInfo*, bool) override {}
  QString SwitcherEntryUnitText(const IODeviceInfo*, bool) override { return {}; }

  int DevicesViewMode() override { return 0; }
  void ShowDevicesAsTree() override {}
  void ShowDevicesAsIcons() override {}
  int RibbonContext() override { return 0; }
  void SetInPlaceEdit(bool) override {}
  CSProject* ControlProject() override { return nullptr; }
  bool IsCommandBuilt(int) override { return false; }
  void RunCommand(int) override {}
  int TaskPanelTheme() override { return 0; }
  bool FirmwareControls() override { return false; }
  void InvalidateCanvas() override {}

  void AddStatusLine(const QString&) override {}
  void AddStatusLineTimed(const QString&) override {}
  bool SaveStatusLog() override { return false; }

  FakeStatusCommands status;
  CStatusView* logView = nullptr;
  // Filled by the test and not tied to the device lists: destroying a device leaves its address
  // here until the test erases it.
  std::set<const CSDevice*> held;
  QStringList names;
  CIPSwitcher model{nullptr};
};

// Member order matters. CFramePanes is built from references to the members above it, so it comes
// last and is destroyed first, while the window, host, engine and lists still exist. The engine
// likewise follows the host and sockets whose addresses it takes.
struct Panes {
  QWidget window;
  CDockingPaneManager docking;
  FakePanesHost host;
  FakeIPHost ipHost;
  FakeIPSockets ipSockets;
  CIPCommandEngine engine{&ipHost, &ipSockets};
  // The panes see these vectors themselves, not copies, since a vector of unique_ptr cannot be
  // copied. A test can therefore change a list after construction and the panes' next answer
  // reflects it.
  std::vector<std::unique_ptr<CSDevice>> found, transmitters, receivers, switchers;
  CUnsentSettings unsent;
  CFramePanes panes{host, window, docking, engine, PaneLists{found, transmitters, receivers, switchers}};
  // Done for every test, because the Properties and library views need the unsent settings object,
  // which is declared before the panes and so outlives them.
  Panes() { panes.MakePropertiesAndLibraryViews(unsent); }
};

}  // namespace

// A tree item keeps a pointer to what it shows; a press on it reaches that object only while the
// window holds it: a record within its table's used entries, a port or wall of a listed switcher,
// a device the window's lists or slots hold. Each kind is looked for where its kind lives.
TEST(FramePanesAlone, ATreeItemsObjectIsAliveOnlyWhileTheWindowHoldsIt) {
  Panes p;
  // A count of 2 makes indexes 0 and 1 the used ones, so Transmitters[1] must be alive and
  // Transmitters[2] not, although both are addresses inside the same table. With one receiver the
  // boundary falls between indexes 0 and 1.
  p.engine.TransmitterCount = 2;
  p.engine.ReceiverCount = 1;
  auto sw = std::make_unique<CSDevice>(nullptr);
  sw->m_Inputs.push_back(std::make_unique<IODeviceInfo>());
  sw->m_Outputs.push_back(std::make_unique<IODeviceInfo>());
  sw->m_VideoWalls.push_back(std::make_unique<VideoWallInfo>());
  // The raw addresses are taken before the move below. Moving the unique_ptr hands over ownership
  // but leaves the device, and the ports and walls it owns, where they are.
  const IODeviceInfo* input = sw->m_Inputs[0].get();
  const IODeviceInfo* output = sw->m_Outputs[0].get();
  const VideoWallInfo* wall = sw->m_VideoWalls[0].get();
  const CSDevice* held = sw.get();
  p.switchers.push_back(std::move(sw));
  p.host.held.insert(held);
  // In neither the switcher list nor the host's held set, though it is a live object: being alive
  // here means being held, not merely existing.
  CSDevice stranger(nullptr);
  IODeviceInfo loosePort;

  const struct {
    int image;
    const void* data;
    bool alive;
    const char* what;
  } cases[] = {
      {CSProjectView::kKindTransmitter, &p.engine.Transmitters[1], true, "the last used transmitter"},
      {CSProjectView::kKindTransmitter, &p.engine.Transmitters[2], false, "a transmitter past the used ones"},
      {CSProjectView::kKindReceiver, &p.engine.Receivers[0], true, "a used receiver"},
      {CSProjectView::kKindReceiver, &p.engine.Receivers[1], false, "a receiver past the used ones"},
      {CSProjectView::kKindReceiver, &p.engine.Transmitters[0], false, "a transmitter is no receiver"},
      {CSProjectView::kKindInput, input, true, "an input of a listed switcher"},
      {CSProjectView::kKindOutput, output, true, "an output of a listed switcher"},
      {CSProjectView::kKindWall, wall, true, "a wall of a listed switcher"},
      {CSProjectView::kKindOutput, &loosePort, false, "a port of no listed switcher"},
      {CSProjectView::kKindDevice, held, true, "a device the window holds"},
      {CSProjectView::kKindDevice, &stranger, false, "a device the window does not hold"},
      {CSProjectView::kKindDevice, nullptr, false, "nothing"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(p.panes.IsTreeObjectAlive(c.image, c.data), c.alive) << c.what;

  // The switcher going takes its ports and walls with it.
  p.switchers.clear();
  // All three pointers now dangle, so the answer has to come from comparing addresses with what is
  // still listed. The device's own pointer is left out, since the host's held set still contains
  // it. The first entry spells out the pair type because the list's element type is deduced from
  // it.
  for (const auto& [image, data] : {std::pair<int, const void*>{CSProjectView::kKindInput, input},
                                    {CSProjectView::kKindOutput, output},
                                    {CSProjectView::kKindWall, wall}})
    EXPECT_FALSE(p.panes.IsTreeObjectAlive(image, data)) << image;
}

// Each view knows the panes as its frame before its content is made (the content's first fill
// reads it), the Properties panels know them as theirs, and the Status pane takes the window's
// log at its first showing.
TEST(FramePanesAlone, EveryViewKnowsItsFrameAndTheStatusPaneTakesTheLog) {
  Panes p;
  p.panes.AttachPaneViews();
  EXPECT_EQ(p.panes.m_pProjectView->MainFrame(), &p.panes);
  EXPECT_EQ(p.panes.m_pControllerView->MainFrame(), &p.panes);
  EXPECT_EQ(p.panes.m_pLibDeviceView->MainFrame(), &p.panes);
  EXPECT_EQ(p.panes.m_pLibGroupView->MainFrame(), &p.panes);
  // Compared as the IPropertiesFrame base of the panes, which is the side of them the Properties
  // panels work with, and not as the CFramePanes object the other views return.
  EXPECT_EQ(p.panes.m_pPropertiesView->Host().m_pMainFrame, static_cast<IPropertiesFrame*>(&p.panes));
  // Has to be checked before the Status pane is attached below; afterwards it could no longer show
  // that attaching the other views leaves the log alone.
  EXPECT_EQ(p.host.logView, nullptr) << "the log keeps its lines until the pane first shows";
  p.panes.AttachPaneView(CDockingPaneManager::ID_PANE_STATUS);
  // Checks for the panes' own status view, not just for a non-null one, so handing the log to a
  // different view would fail.
  EXPECT_EQ(p.host.logView, p.panes.m_pStatusView);
}
