// The main window's TFTP work against the unit simulator: the video firmware upload shown in
// the device's loading dialog, and a switcher panel's preview cycle into the texture cache.
//
// With QXMS_SCREENSHOT_DIR set (scripts/tftp_screenshots.sh under Xvfb) the loading dialog is
// saved mid-upload and at its end.
#include "common/loopbacknetwork.h"
#include "app/firmware/loadingdialog.h"
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/firmware/firmwaredelivery.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/selection/selectionrouting.h"
#include "common/fakeswitcherpanel.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/iorecords.h"
#include "ui/dialogmcloading.h"
#include "ipswitch/ipswitcher.h"

#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

namespace {

// The devices drive their panels through a recording fake.
class PanelLinks : public CDeviceLinks {
public:
  using CDeviceLinks::CDeviceLinks;
  ISwitcherPanelLogic* SwitcherPanelLogic() override { return &panel; }
  FakeSwitcherPanelLogic panel;
};

class PanelFrame : public CTestWindow {
public:
  // The factory passed to the base makes the window own PanelLinks instead of plain device links.
  // The cast below depends on this, so changing the factory means changing the cast too.
  PanelFrame()
      : CTestWindow(std::make_unique<LoopbackNetwork>(),
                    [](IDeviceLinksHost& host) { return std::make_unique<PanelLinks>(host); }) {}
  FakeSwitcherPanelLogic& panel = static_cast<PanelLinks&>(DeviceLinks()).panel;
};

// Does nothing unless the screenshot folder is set, so ordinary runs skip it. On xcb the window is
// shown and must be exposed first; on other platforms it is grabbed unshown.
void SaveShot(QWidget& window, const QString& name) {
  const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
  if (folder.isEmpty())
    return;
  if (QGuiApplication::platformName() == "xcb") {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
      return;
  }
  window.grab().save(QDir(folder).filePath(name + ".png"));
}

class Simulator {
public:
  explicit Simulator(const QStringList& args) {
    m_process.start(SimPath("/sim_tftp"), QStringList{"--bind", "127.0.35.2"} + args);
    // The tests may send only after the simulator has announced itself, since a request sent
    // before it listens could be lost. A failed start, a timeout or another first line leaves this
    // false.
    ready = m_process.waitForReadyRead(30000) && m_process.readLine().startsWith("READY");  // a hang guard
  }
  ~Simulator() {
    // Closing the pipe gives the simulator end of input; if it is still running two seconds later
    // it is killed, so no process outlives its test.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(2000))
      m_process.kill();
  }
  bool ready = false;

private:
  QProcess m_process;
};

using Clock = std::chrono::steady_clock;

}  // namespace

class FrameTftp : public ::testing::Test {
protected:
  void SetUp() override {
    // Entered before the window is created, because a socket stays in the network namespace it was
    // opened in.
    ASSERT_TRUE(EnterPrivateNetNamespace());
    ASSERT_TRUE(frame.Create());
  }
  void TearDown() override {
    frame.Firmware().Previews().StopPreview();
    // The tests point these at devices on their own stack, which are gone by now, while the window
    // lives until the fixture is destroyed.
    frame.Selection().m_pCanvasDevice = nullptr;
    frame.Selection().m_pCanvasObject = nullptr;
  }

  // Declared first so that the temporary home exists before the window is built and outlasts it.
  TempHome home;
  QTemporaryDir dir;
  PanelFrame frame;
};

TEST_F(FrameTftp, VideoFirmwareUploadRunsInTheLoadingDialog) {
  Simulator sim({"--dir", dir.path()});
  ASSERT_TRUE(sim.ready);
  CSDevice d;
  d.SetOwner(&frame.DeviceLinks());
  d.m_nKind = KIND_NV540DEC;
  d.m_strModel = "NV540-Decoder";
  d.m_Dev.m_strName = "Wall 1";
  d.m_Dev.m_strIP = "127.0.35.2";
  auto image = std::make_shared<std::vector<uint8_t>>(20000);
  // Multiplying by 7 alone repeats every 256 bytes, so swapped blocks would go unnoticed. The slow
  // term breaks that: byte 0 is 0, but byte 512 is 3584 + 1, which truncates to 1.
  for (size_t i = 0; i < image->size(); ++i)
    (*image)[i] = static_cast<uint8_t>(i * 7 + i / 300);
  d.m_pVideoImage = image;
  d.m_nVideoLength = static_cast<int>(image->size());
  frame.Selection().m_pCanvasDevice = &d;

  d.StartVideoFirmwareUpload();
  ASSERT_NE(d.m_pProgressDialog, nullptr);
  CDialogMCLoading* dlg = static_cast<CLoadingDialog*>(d.m_pProgressDialog.get())->Dialog();
  ASSERT_EQ(frame.Firmware().Upload().TransferTicks(), 1);

  // Message 6309 runs the dialog modally; the kind-4 ticks go on inside its loop, here by hand.
  bool savedMid = false;
  // Queued before events are processed, so it fires inside the dialog's modal loop. EndDialog must
  // be reached for processEvents below to return, hence the four-second limit on a stalled
  // transfer.
  QTimer::singleShot(0, [&] {
    const auto end = Clock::now() + std::chrono::seconds(4);
    while (frame.Firmware().Upload().TransferTicks() != 0 && Clock::now() < end) {
      frame.Canvas().OnWaitTimer();
      // Taken once, at the first tick seen at 50 or more, while the transfer still runs; the later
      // check of savedMid proves progress was shown midway and not only at the end.
      if (!savedMid && dlg->m_nProgress >= 50) {
        EXPECT_EQ(dlg->m_strStatus, QStringLiteral("Loading... (%1%)").arg(dlg->m_nProgress));
        SaveShot(*dlg, "video_upload_loading");
        savedMid = true;
      }
    }
    SaveShot(*dlg, "video_upload_done");
    dlg->EndDialog(1);
  });
  QCoreApplication::processEvents();  // the posted 6309
  EXPECT_TRUE(savedMid);
  EXPECT_EQ(frame.Firmware().Upload().TransferTicks(), 0);
  QFile written(dir.filePath("allc.bin"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(image->data()), 20000));
}

TEST_F(FrameTftp, SwitcherPanelGetsTheInputPreview) {
  Simulator sim({"--size", "518464"});
  ASSERT_TRUE(sim.ready);
  CSDevice unit;  // the switcher's command device, an encoder
  unit.SetOwner(&frame.DeviceLinks());
  unit.m_nKind = KIND_NV540ENC;
  unit.m_Dev.m_strIP = "127.0.35.2";
  unit.m_Dev.m_strMask = "255.255.255.0";
  CSDevice sw;
  sw.SetOwner(&frame.DeviceLinks());
  sw.m_nKind = KIND_NV540_SWITCHER;
  ASSERT_TRUE(frame.Panes().IPSwitcher().CreateIPSwitcher(sw, "Hall", 2, 1, 13));
  sw.m_pLinkedUnit = &unit;
  frame.Selection().m_pCanvasObject = &sw;

  frame.Firmware().Previews().StartPreview();
  frame.Canvas().OnPreviewTimer();
  const int channel = sw.m_Inputs[0]->m_nSystemId;
  ASSERT_TRUE(frame.Log().m_StatusLog.Text().contains(QString::asprintf("Preview 7 ch-%d Requested.", channel)));
  // Hands the device the unit's reply as text, since the simulator serves only the file. The
  // address in it is the simulator's, and parsing it moves step 7 to 1.
  unit.ParsePreviewAddress(KIND_NV540ENC, static_cast<uint32_t>(channel),
                           "ASPEED preview image is being generated at: 127.0.35.2");
  ASSERT_EQ(frame.Firmware().Previews().Step(7), 1);
  // Each tick adds one to the step, so twenty take it from 1 to 21.
  for (int tick = 0; tick < 20; ++tick)
    frame.Canvas().OnPreviewTimer();
  ASSERT_EQ(frame.Firmware().Previews().Step(7), 21);

  const QString texture = QString::asprintf("ImagePreviewInput_%d.bmp", channel);
  const auto end = Clock::now() + std::chrono::seconds(4);
  const ESTexture* picture = frame.Canvas().TextureCache().Find(texture);
  // The entry is looked up once and then polled, so the picture must arrive in that same entry.
  // Events have to run here, or the posted message would never be handled.
  while (!picture->HasImage() && Clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);  // the posted 6310
  ASSERT_TRUE(picture->HasImage());
  EXPECT_EQ(picture->Image().size(), QSize(480, 270));
  EXPECT_EQ(frame.panel.previewImages,
            std::vector<QString>{QString::asprintf("in ImagePreviewInput_%d ", channel) + texture});
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().contains("Preview Image Good."));
  // At TFTP's standard 512 bytes a block, 518464 bytes are 1012 full blocks and a last one of 320,
  // hence 1013.
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().contains("file end: 1013 len: 518464"));
}
