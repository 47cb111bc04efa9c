// Firmware files chosen on the HC4100's panel through the main window, with the simulated
// controller behind the USB port: a file for another model or of the wrong shape is refused
// with a message and nothing goes to the unit; the unit's own file is taken and sent.
#include "common/fakedevicetimers.h"
#include "common/fakeloadingdialog.h"
#include "common/fakeprompts.h"
#include "common/heldfilepool.h"
#include "common/paneloverusb.h"
#include "common/scanframe.h"
#include "common/testutil.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/devicetree.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/devicepanel.h"
#include "panels/taskpaneldlg.h"
#include "app/docking/dockingpanes.h"
#include "app/log/messagepane.h"
#include "app/panes/propertiesview.h"
#include "ui/edittreectrl.h"
#include "app/log/framelog.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

constexpr int kStartMs = 20000;  // a sanitizer build starts slowly
constexpr int kQuietMs = 300;    // long enough for a sent command to reach the simulator

// A ".qxf" file: the header naming `model` and declaring `declared` bytes, then `image` bytes.
QByteArray Qxf(const QByteArray& model, qint32 declared, int image, const QByteArray& version = "1.09") {
  QByteArray bytes(296, '\0');
  bytes.replace(0, model.size(), model);
  bytes.replace(17, version.size(), version);
  const quint32 n = static_cast<quint32>(declared);
  for (int i = 0; i < 4; ++i)
    bytes[292 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  for (int i = 0; i < image; ++i)
    bytes.append(static_cast<char>(i * 7 + 1));
  return bytes;
}

// The colour the Devices tree draws the unit's item in.
QRgb TreeColor(const CSDevice& unit) {
  const auto* item = static_cast<const QTreeWidgetItem*>(unit.m_hItem);
  return item ? item->data(0, CEditTreeCtrl::kColorRole).value<QColor>().rgb() : 0u;
}

// The firmware tests' own steps on the panel over USB.
template <class Frame>
class FirmwareOverUsb : public PanelOverUsb<Frame> {
protected:
  using PanelOverUsb<Frame>::PanelOverUsb;
  using PanelOverUsb<Frame>::home;
  using PanelOverUsb<Frame>::sim;
  using PanelOverUsb<Frame>::simLog;
  using PanelOverUsb<Frame>::prompts;
  using PanelOverUsb<Frame>::panel;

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
    FinishFileWork();  // the file is read beside the window
  }
  void Click(int id) { static_cast<QPushButton*>(panel->FileButtons()->GetDlgItem(id))->click(); }
  // Whether the simulator's log of what it received holds `text`, after the time a command
  // needs to reach it.
  bool Received(const char* text) {
    QTest::qWait(kQuietMs);
    simLog += sim.readAllStandardError();
    return simLog.contains(text);
  }
};

class FrameFirmwareFile : public FirmwareOverUsb<ScanFrame> {
protected:
  FrameFirmwareFile() : FirmwareOverUsb("hc4100", KIND_HC4100, CDialogProperties::SLOT_HC4100, true) {}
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
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().contains("Update Firmware not started: no firmware file chosen"));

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

// The Vel8x8R has no web firmware: "WEB" says so each time it is pressed, and the hint of an
// Update without a file offers only "...".
class FrameFirmwareFileVel8x8R : public FirmwareOverUsb<ScanFrame> {
protected:
  FrameFirmwareFileVel8x8R() : FirmwareOverUsb("vel8x8r", KIND_VEL8X8R, CDialogProperties::SLOT_VEL8X8R, false) {}
};

TEST_F(FrameFirmwareFileVel8x8R, WebSaysThereIsNoWebFirmwareAndTheHintLeavesItOut) {
  const QString line = "Firmware not taken from the web: there is no web firmware for QX-Vel8x8R; choose a file with \"...\".";
  for (int press = 0; press < 2; ++press) {
    Click(CFileTaskPanelDlg::IDC_WEB);
    EXPECT_TRUE(frame.Log().MessagePane()->Line().endsWith(line)) << press << frame.Log().MessagePane()->Line().toStdString();
  }
  EXPECT_EQ(frame.Log().m_StatusLog.Text().count(line), 2);
  EXPECT_EQ(unit->m_nFirmwareLength, 0);
  Click(CFileTaskPanelDlg::IDC_UPDATE_FIRMWARE);
  EXPECT_TRUE(frame.Log().MessagePane()->Line().endsWith("Update Firmware not started: no firmware file chosen; choose one with \"...\" first."))
      << frame.Log().MessagePane()->Line().toStdString();
}

// The unit pulled out of USB in the middle of a read: the read ends saying why, and the Devices
// tree shows the unit red, as the IP System tree shows a unit that stopped answering.
TEST_F(FrameFirmwareFile, AUnitPulledOutMidReadShowsAsNotAnswering) {
  const auto color = [&] { return TreeColor(*unit); };
  ASSERT_NE(unit->m_hItem, nullptr);
  EXPECT_EQ(color(), DeviceTreeColors::kBlack);
  sim.kill();
  ASSERT_TRUE(sim.waitForFinished(kStartMs));
  static_cast<QPushButton*>(panel->UpdateButtons()->GetDlgItem(CUpdateTaskPanelDlg::IDC_READ))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.Log().m_StatusLog.Text().contains("failed: the link to the unit is closed"); },
                              kStartMs))
      << frame.Log().m_StatusLog.Text().toStdString();
  EXPECT_TRUE(frame.Log().MessagePane()->Line().endsWith("failed: the link to the unit is closed."))
      << frame.Log().MessagePane()->Line().toStdString();
  EXPECT_TRUE(unit->m_bLinkLost);
  EXPECT_EQ(color(), DeviceTreeColors::kRed);
}

// The main window with the device ticks in the test's hand and the loading dialog recorded: its
// modal run is a loop of ticks until the dialog shows a verdict (the user's OK follows at once)
// or another replaces it, as the real one.
class TickedLinks : public CDeviceLinks {
public:
  using CDeviceLinks::CDeviceLinks;
  IDeviceTimers* DeviceTimers() override { return &ticker; }
  std::unique_ptr<ILoadingDialog> CreateLoadingDialog(const QString& device, const QString& status) override {
    return std::make_unique<FakeLoadingDialog>(device, status);
  }
  void RunLoadingDialog(CSDevice* device) override { run(device); }
  ManualTicker ticker;
  std::function<void(CSDevice*)> run;
};

class TickedFrame : public ScanFrame {
public:
  TickedFrame() : ScanFrame(40000, MakeDeviceLinks<TickedLinks>()) {
    links.run = [this](CSDevice* device) {
      const int serial = device->m_nDialogSerial;
      auto* dialog = static_cast<FakeLoadingDialog*>(device->m_pProgressDialog.get());
      Drive(*device,
            [&] { return device->m_nDialogSerial != serial || (dialog->finishes > 0 && dialog->result != 2); });
      if (device->m_nDialogSerial == serial)
        verdicts << dialog->status;
    };
  }
  // Ticks with a millisecond of events between them; while pages go to the bootloader a tick
  // waits up to 10 ms for the unit's answer, so that a busy machine does not make a time-out.
  bool Drive(CSDevice& d, const std::function<bool()>& done, int maxTicks = 8000) {
    const auto progress = [&d] {
      return std::array<int, 4>{d.m_nDownloadStep, d.m_nReplyCount, d.m_nPageChunks, d.m_nPagesAcked};
    };
    for (int i = 0; i < maxTicks; ++i) {
      links.ticker.Tick(1);
      const auto before = progress();
      const int waits = d.IsDownloadRunning() && d.m_nDownloadStep >= 9 ? 10 : 1;
      for (int ms = 0; ms < waits && (ms == 0 || progress() == before) && !done(); ++ms) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
      }
      if (done())
        return true;
    }
    return false;
  }
  TickedLinks& links = static_cast<TickedLinks&>(DeviceLinks());
  QStringList verdicts;  // the end texts of the dialogs that ran to their end
};

// A whole firmware update over USB through the HC4100's panel: its start and its end each write
// a status line naming the unit, the file and the version, and the status bar shows the end.
class FrameFirmwareUpdate : public FirmwareOverUsb<TickedFrame> {
protected:
  FrameFirmwareUpdate() : FirmwareOverUsb("hc4100", KIND_HC4100, CDialogProperties::SLOT_HC4100, false) {}
  bool WaitUntil(const std::function<bool()>& done) override { return frame.Drive(*unit, done); }
};

TEST_F(FrameFirmwareUpdate, TheUpdateSaysWhenItStartsAndWhenItIsDone) {
  Click(CFileTaskPanelDlg::IDC_UPDATE_FIRMWARE);
  EXPECT_TRUE(Shown().endsWith("Update Firmware not started: no firmware file chosen; choose one with \"...\" or "
                               "\"WEB\" first."))
      << Shown().toStdString();

  Choose(Write("hc4100-999.qxf", Qxf("QX-HC4100", 600, 600, "9.99")));
  ASSERT_EQ(unit->m_nFirmwareLength, 600);
  const QString who = QStringLiteral("Update Firmware of QX-HC4100 \"%1\"").arg(unit->m_Dev.m_strName);
  Click(CFileTaskPanelDlg::IDC_UPDATE_FIRMWARE);
  EXPECT_TRUE(Shown().endsWith(who + " started: file 'hc4100-999.qxf', version 9.99.")) << Shown().toStdString();

  ASSERT_TRUE(WaitUntil([&] { return !frame.verdicts.isEmpty(); })) << frame.Log().m_StatusLog.Text().toStdString();
  EXPECT_EQ(frame.verdicts.back(), "Download Syccessfully Done!");
  EXPECT_TRUE(Shown().endsWith(who + " done: version 9.99 written; the unit is read again.")) << Shown().toStdString();
  EXPECT_EQ(frame.Log().m_StatusLog.Text().count(who), 2) << "one line at the start and one at the end";
}

// The unit pulled out of USB as it restarts into its bootloader (its link never comes back):
// the update ends saying so, and the Devices tree shows the unit red, as after a read that lost
// it. (An RL300: it waits half the reopen time of the others, so the six attempts take 900
// ticks.)
class FrameFirmwarePulledOut : public FirmwareOverUsb<TickedFrame> {
protected:
  FrameFirmwarePulledOut() : FirmwareOverUsb("rl300", KIND_RL300, CDialogProperties::SLOT_RL300, false) {
    m_extraArgs = {"--away", "-1"};
  }
  bool WaitUntil(const std::function<bool()>& done) override { return frame.Drive(*unit, done); }
};

TEST_F(FrameFirmwarePulledOut, AUnitLostOnItsWayToTheBootloaderShowsAsNotAnswering) {
  const auto color = [&] { return TreeColor(*unit); };
  ASSERT_NE(unit->m_hItem, nullptr);
  EXPECT_EQ(color(), DeviceTreeColors::kBlack);
  Choose(Write("rl300-999.qxf", Qxf("QX-RL300", 600, 600, "9.99")));
  ASSERT_EQ(unit->m_nFirmwareLength, 600);
  Click(CFileTaskPanelDlg::IDC_UPDATE_FIRMWARE);
  ASSERT_TRUE(WaitUntil([&] { return !frame.verdicts.isEmpty(); })) << frame.Log().m_StatusLog.Text().toStdString();
  EXPECT_EQ(frame.verdicts.back(), "USB connection was not  DETECTED.");
  EXPECT_TRUE(Shown().endsWith("failed: the link to the unit did not open again for its bootloader."))
      << Shown().toStdString();
  EXPECT_TRUE(unit->m_bLinkLost);
  EXPECT_EQ(color(), DeviceTreeColors::kRed);
}

}  // namespace
