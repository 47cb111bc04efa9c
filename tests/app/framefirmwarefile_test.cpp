// Firmware files chosen on the HC4100's panel through the main window, with the simulated
// controller behind the USB port: a file for another model or of the wrong shape is refused
// with a message and nothing goes to the unit; the unit's own file is taken and sent.
#include "common/fakeprompts.h"
#include "common/scanframe.h"
#include "common/testutil.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/devicepanel.h"
#include "panels/taskpaneldlg.h"
#include "app/dockingpanes.h"
#include "app/propertiesview.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kStartMs = 20000;  // a sanitizer build starts slowly
constexpr int kQuietMs = 300;    // long enough for a sent command to reach the simulator

// A ".qxf" file: the header naming `model` and declaring `declared` bytes, then `image` bytes.
QByteArray Qxf(const QByteArray& model, qint32 declared, int image) {
  QByteArray bytes(296, '\0');
  bytes.replace(0, model.size(), model);
  bytes.replace(17, 4, "1.09");
  const quint32 n = static_cast<quint32>(declared);
  for (int i = 0; i < 4; ++i)
    bytes[292 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  for (int i = 0; i < image; ++i)
    bytes.append(static_cast<char>(i * 7 + 1));
  return bytes;
}

class FrameFirmwareFile : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(CopyPanelTemplates(home));
    const QString link = home.Path() + "ttyHC";
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(SimPath("/sim_controller"), {"--profile", "hc4100", "--link", link, "--verbose"});
    while (!sim.canReadLine() && sim.waitForReadyRead(kStartMs)) {
    }
    ASSERT_FALSE(sim.readLine().trimmed().isEmpty());
    ports = std::make_unique<ScopedEnv>("QXMS_SERIAL_PORTS", link.toLocal8Bit().constData());
    ReloadComPortTable();
    ASSERT_TRUE(frame.Create());
    frame.OnConnectUsbDevice();
    frame.NetworkScan().OnCommandStep();  // after the 300 ms wait
    unit = frame.DirectConnectionDevice();
    ASSERT_NE(unit, nullptr);
    CDialogProperties& host = frame.m_pPropertiesView->Host();
    panel = static_cast<CTaskDevicePanel*>(host.Panel(CDialogProperties::SLOT_HC4100));
    // Identified and its first session over; then, with the Properties pane open, chosen in
    // the Devices pane.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return unit->m_nKind == KIND_HC4100 && unit->m_pController && unit->m_pController->IsQueueEmpty() &&
                 unit->m_pController->m_bReady;
        },
        kStartMs))
        << frame.m_StatusLog.Text().toStdString();
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_PROPERTIES, true);
    frame.SelectCanvasDevice(unit, true);
    ASSERT_EQ(host.ShownPanel(), panel);
    ASSERT_EQ(panel->Device(), unit);
  }
  void TearDown() override {
    sim.terminate();
    if (!sim.waitForFinished(kStartMs))
      sim.kill();
    ports.reset();
    ReloadComPortTable();
  }

  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = home.Path() + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // "..." on the panel's firmware row, the file dialog answered with `path`.
  void Choose(const QString& path) {
    prompts.files.push_back(path);
    Click(CFileTaskPanelDlg::IDC_BROWSE);
  }
  void Click(int id) { static_cast<QPushButton*>(panel->FileButtons()->GetDlgItem(id))->click(); }
  // Whether the simulator's log of what it received holds `text`, after the time a command
  // needs to reach it.
  bool Received(const char* text) {
    QTest::qWait(kQuietMs);
    simLog += sim.readAllStandardError();
    return simLog.contains(text);
  }

  TempHome home;
  QProcess sim;
  QByteArray simLog;
  std::unique_ptr<ScopedEnv> ports;
  FakePrompts prompts;
  ScanFrame frame;
  CSDevice* unit = nullptr;
  CTaskDevicePanel* panel = nullptr;
};

TEST_F(FrameFirmwareFile, AFileForAnotherModelIsRefusedAndNothingIsSent) {
  Choose(Write("vel8x8r.qxf", Qxf("QX-Vel8x8R", 4096, 4096)));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text,
            "The file 'vel8x8r.qxf' is not loaded: it is firmware for QX-Vel8x8R, and this unit is a QX-HC4100.");
  EXPECT_EQ(unit->m_nFirmwareLength, 0);
  EXPECT_TRUE(unit->m_strFwFilePath.isEmpty());

  Click(CFileTaskPanelDlg::IDC_UPDATE_FIRMWARE);
  EXPECT_TRUE(unit->m_pController->IsQueueEmpty());
  EXPECT_FALSE(unit->m_bDownloading);
  EXPECT_FALSE(Received("JumpBP"));
  EXPECT_TRUE(simLog.contains("RX ")) << "the simulator's log shows what it received";
  EXPECT_TRUE(frame.m_StatusLog.Text().contains("Update Firmware not started: no firmware file chosen"));

  // The unit's own file is taken, and Update starts the session that takes the unit into its
  // bootloader. (Its answer would open the loading dialog, which runs modally: the test ends
  // before it.)
  prompts.boxes.clear();
  Choose(Write("hc4100.qxf", Qxf("QX-HC4100", 4096, 4096)));
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_EQ(unit->m_nFirmwareLength, 4096);
  Click(CFileTaskPanelDlg::IDC_UPDATE_FIRMWARE);
  EXPECT_EQ(unit->m_pController->m_nPurpose, kPurposeEnterBootloader);
  EXPECT_FALSE(unit->m_pController->IsQueueEmpty());
}

TEST_F(FrameFirmwareFile, AFileOfTheWrongShapeIsRefusedWithItsReason) {
  Choose(Write("good.qxf", Qxf("QX-HC4100", 600, 600)));
  ASSERT_EQ(unit->m_nFirmwareLength, 600);
  struct Case {
    QByteArray bytes;
    const char* why;
  };
  const Case cases[] = {
      {Qxf("QX-HC4100", 0, 10), "its header gives an image length of 0"},
      {Qxf("QX-HC4100", -1, 10), "its header gives a negative image length (-1)"},
      {Qxf("QX-HC4100", 11, 10), "its header gives an image of 11 bytes, but only 10 follow the header"},
      {Qxf("QX-HC4100", 0x7FFFFFFF, 10), "its image of 2147483647 bytes is larger than the 16777216 bytes a download takes"},
      {QByteArray(295, 'Q'), "it holds 295 bytes, fewer than the 296 of a firmware file's header"},
      {QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(400, '\x01'), "it is not a firmware file (its header names no model)"},
  };
  for (const Case& c : cases) {
    prompts.boxes.clear();
    Choose(Write("bad.qxf", c.bytes));
    ASSERT_EQ(prompts.boxes.size(), 1u) << c.why;
    EXPECT_EQ(prompts.boxes[0].text, QStringLiteral("The file 'bad.qxf' is not loaded: %1.").arg(c.why));
    EXPECT_EQ(unit->m_nFirmwareLength, 600) << c.why;
    EXPECT_TRUE(unit->m_strFwFilePath.endsWith("good.qxf")) << c.why;
  }
}

}  // namespace
