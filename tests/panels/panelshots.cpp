// Pictures of the Properties panels to look at (not a test). The simulated HC4100 is found on a
// pty as on USB and shown with its IP address edited; then every group open, the unit in its
// bootloader, the fallback panel, the RL300 panel in two control modes, the level and RS-232
// sub-dialogs, the matrix switcher sub-dialogs, the Tar8x8, LU8x8E and Vel8x8R panels and the
// rename dialog.
// Run under a display: panelshots DIR writes hc4100.png, hc4100_open.png, hc4100_boot.png,
// empty.png, rl300_extension.png, rl300_openapi.png, subdialogs.png, matrix.png, tar8x8.png,
// lu8x8e.png, vel8x8r.png and rename.png.
#include "common/fakehost.h"
#include "common/testutil.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/proptaskpanel.h"
#include "panels/taskhc4100properties.h"
#include "panels/matrixpaneldlg.h"
#include "panels/taskpaneldlg.h"
#include "panels/taskrl300properties.h"
#include "panels/tasktar8x8properties.h"
#include "platform/message.h"
#include "ui/coloredit.h"
#include "ui/namingdialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

// Serves as both the device's owner and the panels' frame, so what the device reports and what
// Properties shows meet in one object.
class Window : public FakeDeviceHost, public FakePropertiesFrame {
public:
  // Replaces the base version, which compares with the host's current object and records the call
  // in shownAgain. Here the selected or canvas device counts instead, so a device can be shown
  // before the host holds it. Nothing is recorded, and a null device is ignored.
  void ShowDevicePropertiesIfSelected(CSDevice* device) override {
    if (device && (device == selectedDevice || device == canvasDevice) && host)
      host->ShowProperties(CDialogProperties::PAGE_DEVICE, device);
  }
};

// Receiving end of the message poster: serial data posted as a Qt event is handed to the device
// when the event loop runs. Without event processing the device would get no replies through this
// path.
class SerialDataHandler : public QObject {
public:
  explicit SerialDataHandler(CSDevice* device) : m_device(device) {}
  bool event(QEvent* e) override {
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    auto* m = static_cast<qxms::QxmsMessageEvent*>(e);
    // Other messages of this event type are dropped but still reported as handled; only foreign
    // event types go on to QObject.
    if (m->message == qxms::WM_SERIAL_DATA)
      m_device->OnCommRead(m->wParam, m->lParam);
    return true;
  }

private:
  // Borrowed, so the device must outlive the handler. In main the device is declared first and is
  // therefore destroyed last.
  CSDevice* m_device;
};

// The wait runs the event loop, so timers and posted messages can still be handled before the
// grab.
void Save(QWidget& w, const QString& file) {
  QCoreApplication::processEvents();
  QTest::qWait(200);
  if (!w.grab().save(file))
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

  // Holds the simulator's port link and state file. Declared before the process, so the directory
  // is removed only after the process object is gone.
  QTemporaryDir dir;
  const QString link = dir.path() + "/ttySIM0";
  QProcess sim;
  sim.setProgram(SimPath("/sim_controller"));
  sim.setArguments({"--profile", "hc4100", "--link", link, "--state", dir.path() + "/state.json"});
  // The simulator's errors go straight to the terminal, while its standard output stays readable
  // here for the start-up line.
  sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  sim.start();
  // Waits for one complete line as the sign that the simulator is up. The loop also ends when 20
  // seconds pass without output or the process exits; the line read next is then empty and the
  // program gives up with 1.
  while (!sim.canReadLine() && sim.waitForReadyRead(20000)) {
  }
  if (sim.readLine().trimmed().isEmpty())
    return 1;
  // Set before the reload, so that the port table is rebuilt with the simulated port in the
  // environment.
  qputenv("QXMS_SERIAL_PORTS", link.toLocal8Bit());
  ReloadComPortTable();

  QWidget top;
  top.setWindowTitle(QStringLiteral("Properties"));
  top.resize(360, 720);
  Window window;
  CDialogProperties host;
  window.host = &host;
  host.m_pMainFrame = &window;
  if (!host.Create(&top))
    return 1;
  host.setGeometry(top.rect());
  top.show();

  CSDevice d;
  d.SetOwner(&window);
  // Serial data travels from the poster through the handler to the device. The chain is complete
  // before the scan starts, so early replies have somewhere to go.
  SerialDataHandler handler(&d);
  qxms::QtMessagePoster poster(&handler);
  window.poster = &poster;
  d.StartUsbScan();
  QElapsedTimer elapsed;
  elapsed.start();
  // Two limits apply, 3000 ticks and 60 seconds, whichever comes first. Running out is not treated
  // as an error: the code goes on to the pictures with the device as it is.
  for (int i = 0; i < 3000 && elapsed.elapsed() < 60000; ++i) {
    window.ticker.Tick(1);
    // Ticks are held back for up to 3 seconds while a new controller gets ready, with events
    // running meanwhile. The result is discarded because the condition below tests readiness
    // again.
    if (d.m_pController && !d.m_pController->m_bReady)
      (void)QTest::qWaitFor([&] { return d.m_pController->m_bReady != 0; }, 3000);
    QCoreApplication::processEvents();
    // The kind alone is not enough to stop: the queue must also be empty and a reply received, so
    // that the picture is not taken halfway through reading the unit.
    if (d.m_nKind == KIND_HC4100 && d.m_pController && d.m_pController->IsQueueEmpty() &&
        d.m_pController->m_bReady && d.m_tLastReply > 0)
      break;
  }
  auto* panel = static_cast<CTaskHC4100Properties*>(host.Panel(CDialogProperties::SLOT_HC4100));
  panel->FieldEdit(CTaskDevicePanel::FIELD_IP)->setFocus();
  panel->FieldEdit(CTaskDevicePanel::FIELD_IP)->setText(QStringLiteral("192.168.1.150"));
  Save(top, out + "/hc4100.png");

  // Every group open in a taller pane.
  top.resize(360, 1180);
  // The host does not follow its parent's size here, so each resize of the window is paired with a
  // new geometry for the host.
  host.setGeometry(top.rect());
  for (int g = 0; g < panel->TaskPanel()->GroupCount(); ++g)
    panel->TaskPanel()->Group(g)->SetExpanded(true);
  Save(top, out + "/hc4100_open.png");

  d.m_nMode = 1;
  d.m_Dev.m_strName = QStringLiteral("ABCDEFGHIJKLMNOP");
  // Changing the fields directly does not redraw the panel; showing the device again fills it from
  // the new mode and the 16-letter name.
  host.ShowProperties(CDialogProperties::PAGE_DEVICE, &d);
  Save(top, out + "/hc4100_boot.png");
  d.m_nMode = 2;

  top.resize(360, 400);
  host.setGeometry(top.rect());
  host.ShowProperties(CDialogProperties::PAGE_NONE, nullptr);
  Save(top, out + "/empty.png");
  // The RL300 panel with its port groups open, under "Control Extension" and "Open API".
  CSDevice relay;
  relay.m_nKind = KIND_RL300;
  relay.m_Dev.m_strName = QStringLiteral("Relays");
  relay.m_Dev.m_nDC = 2;
  relay.m_Dev.m_aPortIOType[2] = 1;
  // Copied once the device values are filled in, so the edited settings start equal to them and
  // nothing counts as changed.
  relay.m_Edit = relay.m_Dev;
  top.resize(360, 1100);
  host.setGeometry(top.rect());
  host.ShowProperties(CDialogProperties::PAGE_DEVICE, &relay);
  auto* rl300 = static_cast<CTaskRL300Properties*>(host.Panel(CDialogProperties::SLOT_RL300));
  rl300->TaskPanel()->Group(2)->SetExpanded(false);
  for (int i = 0; i < CTaskRL300Properties::kPorts; ++i)
    rl300->PortControls(i).group->SetExpanded(true);
  Save(top, out + "/rl300_extension.png");
  // Only the edited copy changes: m_Dev keeps mode 2 while m_Edit has 4, so this picture shows the
  // "Open API" layout with values that differ from the device's.
  relay.m_Edit.m_nDC = 4;
  relay.m_Edit.m_aPortTcpPort[1] = 6001;
  host.ShowProperties(CDialogProperties::PAGE_DEVICE, &relay);
  Save(top, out + "/rl300_openapi.png");
  host.ShowProperties(CDialogProperties::PAGE_NONE, nullptr);
  top.resize(360, 400);
  host.setGeometry(top.rect());

  // The level and RS-232 rows, as the panels to come will host them.
  QWidget board;
  board.resize(300, 260);
  CPropTaskPanel tasks;
  tasks.Create(board.rect(), &board);
  tasks.SetTheme(6);
  CTaskPanelGroup* group = tasks.AddGroup(QStringLiteral("Port 1"));
  CLevelTaskPanelDlg level;
  CRS232TaskPanelDlg rs232;
  group->AddTextItem(QStringLiteral("Level:"));
  // Each dialog is created on the task panel before a group item wraps it, and is then given that
  // item. The list order is the order on screen, so the level row lands directly under its
  // "Level:" text.
  for (CTaskPanelDlg* dialog : std::initializer_list<CTaskPanelDlg*>{&level, &rs232}) {
    dialog->Create(&tasks);
    CTaskPanelItem* item = group->AddControlItem(dialog);
    item->SetMargins(0);
    dialog->SetTaskPanelItem(item);
  }
  level.LevelEdit()->setText(QStringLiteral("7"));
  static_cast<QWidget*>(level.GetDlgItem(2903))->setProperty("text", QStringLiteral("1"));
  static_cast<QWidget*>(level.GetDlgItem(2904))->setProperty("text", QStringLiteral("7"));
  // The range comes before the value because a slider clamps its value to the current range. The
  // limits 1 and 7 match the two texts set above, and the value matches the edit.
  level.Slider()->setRange(1, 7);
  level.Slider()->setValue(7);
  // No device stands behind these dialogs, so the lists are filled by hand.
  rs232.List(1543)->addItems({"9600", "19200", "57600", "115200"});
  rs232.List(1544)->addItems({"8", "7"});
  rs232.List(1545)->addItems({"None", "Odd", "Even"});
  rs232.List(1546)->addItems({"1", "2"});
  board.show();
  Save(board, out + "/subdialogs.png");

  // The matrix switchers' sub-dialogs side by side.
  QWidget gallery;
  gallery.resize(300, 760);
  CPropTaskPanel matrix;
  matrix.Create(gallery.rect(), &gallery);
  matrix.SetTheme(6);
  CSwitcherInputsTaskPanelDlg inputs;
  CQX8x8RIOTaskPanelDlg io;
  CQX8x8RControlTaskPanelDlg control;
  const char* const captions[] = {"Analog Inputs", "Inputs and Outputs", "Control Outputs"};
  // Walks the captions in step with the dialogs, so both lists need the same length and order: the
  // first dialog gets "Analog Inputs", the third "Control Outputs".
  int n = 0;
  for (CTaskPanelDlg* dialog : std::initializer_list<CTaskPanelDlg*>{&inputs, &io, &control}) {
    CTaskPanelGroup* g = matrix.AddGroup(QString::fromLatin1(captions[n++]));
    dialog->Create(&matrix);
    CTaskPanelItem* item = g->AddControlItem(dialog);
    item->SetMargins(0);
    dialog->SetTaskPanelItem(item);
  }
  inputs.SetInputValue(2, 3);
  io.SetVideoFormat(4, 2);
  control.SetRelayCheck(1, true);
  gallery.show();
  Save(gallery, out + "/matrix.png");

  // The Tar8x8 panel with its inputs open and an expansion value edited, the LU8x8E panel, and
  // the rename dialog.
  CSDevice tar;
  tar.m_nKind = KIND_TAR8X8;
  tar.m_nInputs = tar.m_nOutputs = 8;
  tar.m_Dev.m_strName = QStringLiteral("Audio Hall");
  tar.m_Dev.m_strMAC = QStringLiteral("00:1A:2B:3C:4D:78");
  tar.m_Dev.m_strIP = QStringLiteral("192.168.001.058");
  tar.m_Dev.m_strMask = QStringLiteral("255.255.255.000");
  tar.m_Dev.m_strGateway = QStringLiteral("192.168.001.001");
  tar.m_Edit = tar.m_Dev;
  tar.m_strFirmwareVersion = QStringLiteral("1.05");
  tar.m_strReleaseDate = QStringLiteral("2026-01-20");
  // Each value is set together with its Dev counterpart, so only the expansion count edited
  // further down differs.
  tar.m_nExpInputs = tar.m_nExpInputsDev = 8;
  tar.m_nExpOutputs = tar.m_nExpOutputsDev = 8;
  tar.m_nSystemId = tar.m_nSystemIdDev = 1;
  tar.m_aAnalogType = {1, 3, 2, 4, 1, 3, 2, 4};
  // Adds as many entries as the 8 inputs and outputs declared above. The host and MAC fields carry
  // label texts here, not addresses: the first input gets "MIC 1", "MIC 1 A" and "MIC 1 P".
  // Outputs keep their defaults.
  for (int i = 0; i < 8; ++i) {
    auto in = std::make_unique<IODeviceInfo>();
    in->m_strName = QString::asprintf("MIC %d", i + 1);
    in->m_strHost = QString::asprintf("MIC %d A", i + 1);
    in->m_strMAC = QString::asprintf("MIC %d P", i + 1);
    tar.m_Inputs.push_back(std::move(in));
    tar.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
  }
  top.resize(360, 1000);
  host.setGeometry(top.rect());
  host.ShowProperties(CDialogProperties::PAGE_DEVICE, &tar);
  auto* tarPanel = static_cast<CTaskTar8x8Properties*>(host.Panel(CDialogProperties::SLOT_TAR8X8));
  tarPanel->TaskPanel()->Group(2)->SetExpanded(false);
  tarPanel->TaskPanel()->Group(3)->SetExpanded(true);
  tarPanel->TaskPanel()->Group(4)->SetExpanded(true);
  // Typed after the panel is filled, so 12 stands against the 8 held by the device.
  tarPanel->ExpansionEdit(CTaskExpansionMatrixPanel::EXP_INPUTS)->setText(QStringLiteral("12"));
  Save(top, out + "/tar8x8.png");

  CSDevice lu;
  lu.m_nKind = KIND_LU8X8E;
  // Takes the addresses over from the Tar8x8 and replaces just the name, before the edited copy is
  // made.
  lu.m_Dev = tar.m_Dev;
  lu.m_Dev.m_strName = QStringLiteral("QX-LU8x8E");
  lu.m_Edit = lu.m_Dev;
  lu.m_strFirmwareVersion = QStringLiteral("1.02");
  top.resize(360, 720);
  host.setGeometry(top.rect());
  host.ShowProperties(CDialogProperties::PAGE_DEVICE, &lu);
  Save(top, out + "/lu8x8e.png");

  // The Vel8x8R panel with both sub-dialogs open.
  CSDevice vel;
  vel.m_nKind = KIND_VEL8X8R;
  vel.m_nInputs = vel.m_nOutputs = 8;
  vel.m_Dev = tar.m_Dev;
  vel.m_Dev.m_strName = QStringLiteral("Hall");
  vel.m_Edit = vel.m_Dev;
  vel.m_strFirmwareVersion = QStringLiteral("2.10");
  vel.m_aInputFlag = {1, 1, 0, 1, 1, 1, 1, 0};
  vel.m_aSenderValue = {0, 1, 2, 0, 0, 0, 0, 0};
  vel.m_aARC[1] = 1;
  vel.m_aLRM[4] = 1;
  vel.m_aRelay[1] = 1;
  vel.m_nControlType = 3;
  vel.m_nControlValue = 2;
  vel.m_aCtrlSrcCat5Out[2] = 4;
  top.resize(360, 1100);
  host.setGeometry(top.rect());
  host.ShowProperties(CDialogProperties::PAGE_DEVICE, &vel);
  // Needs nothing beyond the base panel's TaskPanel, hence no cast to the concrete type.
  auto* velPanel = host.Panel(CDialogProperties::SLOT_VEL8X8R);
  velPanel->TaskPanel()->Group(2)->SetExpanded(false);
  velPanel->TaskPanel()->Group(3)->SetExpanded(true);
  velPanel->TaskPanel()->Group(4)->SetExpanded(true);
  Save(top, out + "/vel8x8r.png");

  CDialogIOName rename(&top);
  rename.m_pDevice = &tar;
  rename.m_arrLabels = CTaskTar8x8Properties::RenameLabels(8, 8);
  rename.m_nSelected = 9;
  // Armed before DoModal because that call blocks until the dialog ends. The timer fires inside
  // the dialog's own event loop, takes the picture and then closes it; without EndDialog the
  // program would wait for a user. The captured locals are still alive, since DoModal returns only
  // afterwards.
  QTimer::singleShot(300, [&] {
    Save(rename, out + "/rename.png");
    rename.EndDialog(qxms::IDCANCEL);
  });
  rename.DoModal();

  // Asks the simulator to stop and gives it up to 5 seconds, so it is normally gone before its
  // directory is removed.
  sim.terminate();
  sim.waitForFinished(5000);
  return 0;
}
