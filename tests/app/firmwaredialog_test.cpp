// The firmware download's dialogs in the real main window: the loading dialog that message 6309
// runs while the download goes on, and the wait countdown that a reply handler asks for without
// waiting for it.
//
// With QXMS_SCREENSHOT_DIR set (on a real display) the loading dialog is saved mid-download and
// after the bootloader refused the image:
//   QXMS_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -a build-test/tests/test_app
//     --gtest_filter='FirmwareDialog.*'   (one command line)
#include "common/loopbacknetwork.h"
#include "app/firmware/loadingdialog.h"
#include "app/devices/devicelinks.h"
#include "app/overip/overipring.h"
#include "app/selection/selectionrouting.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "platform/appglobals.h"
#include "ui/dialogmcloading.h"

#include <QDir>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void SaveShot(QWidget& window, const QString& name) {
  const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
  if (folder.isEmpty())
    return;
  window.grab().save(QDir(folder).filePath(name + ".png"));
  if (QGuiApplication::platformName() != "xcb" || !QTest::qWaitForWindowExposed(&window))
    return;
  QTest::qWait(300);  // lets a window manager frame it
  const QRect frame = window.frameGeometry();
  window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
      .save(QDir(folder).filePath(name + "_framed.png"));
}

class FirmwareDialog : public ::testing::Test {
protected:
  FirmwareDialog() : frame(std::make_unique<LoopbackNetwork>()) { EXPECT_TRUE(frame.Create()); }
  ~FirmwareDialog() override {
    frame.Selection().m_pCanvasDevice = nullptr;
    g_strCommandLine.clear();
  }
  void Feed(const std::string& bytes) {
    d.OnDataReceived(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  }
  // Echoes a page's 16 chunks as the bootloader would (the chunk sent is in the device's buffer).
  void EchoPage() {
    for (int i = 0; i < 16; ++i)
      Feed(std::string(reinterpret_cast<const char*>(d.m_TransferBuffer.data()) + 40, 32));
  }

  TempHome home;
  CTestWindow frame;
  CSDevice d;
};

TEST_F(FirmwareDialog, TheLoadingDialogRunsWhileTheDownloadGoesOnAndShowsTheRefusal) {
  d.SetOwner(&frame.DeviceLinks());
  d.m_nKind = KIND_RL300;
  d.m_strModel = "QX-RL300";
  d.m_Dev.m_strName = "Lobby Rack";
  d.m_Dev.m_strIP = "127.0.0.2";
  d.m_nMode = 1;
  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_RL300);
  std::vector<uint8_t> image(700);
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint8_t>(i * 31);
  d.m_pFirmwareImage = std::make_shared<std::vector<uint8_t>>(image);
  d.m_nFirmwareLength = 700;
  frame.Selection().m_pCanvasDevice = &d;

  d.StartBootloader();
  ASSERT_NE(d.m_pProgressDialog, nullptr);
  CDialogMCLoading* dlg = static_cast<CLoadingDialog*>(d.m_pProgressDialog.get())->Dialog();
  EXPECT_EQ(dlg->m_strDevice, "QX-RL300 (Lobby Rack) IP Address: 127.0.0.2");
  EXPECT_EQ(dlg->m_strStatus, "Bootloader Starting...");

  // Message 6309 runs the dialog modally; the download goes on inside its loop.
  bool ranInside = false;
  QTimer::singleShot(0, [&] {
    ranInside = d.m_bDialogShown == 1 && dlg->IsWindowOpen();
    d.OnDownloadStep(8, 0);
    Feed("A");
    Feed("01");
    Feed("00");
    Feed("A");
    EchoPage();
    Feed("A");
    EXPECT_EQ(dlg->m_strStatus, "Download Page [  1] from [  3]");
    EXPECT_EQ(dlg->m_nProgress, 33);
    SaveShot(*dlg, "firmware_loading_page1");
    EchoPage();
    Feed("A");
    EchoPage();
    Feed("F");  // the bootloader refuses the image
    EXPECT_EQ(dlg->m_strStatus, "Download Failed : Not Finished.");
    EXPECT_EQ(dlg->m_nResult, 0);
    EXPECT_EQ(dlg->m_nProgress, 66);
    SaveShot(*dlg, "firmware_loading_refused");
    dlg->EndDialog(1);
  });
  QCoreApplication::processEvents();  // the posted 6309
  EXPECT_TRUE(ranInside);
  EXPECT_EQ(d.m_pProgressDialog, nullptr) << "the main window let the dialog go";
  EXPECT_EQ(d.m_bDialogShown, 0);
  EXPECT_FALSE(d.m_bDownloading);
  EXPECT_EQ(d.m_pController->QueuedWords().back(), 9) << "JumpAP follows the refusal";
}

TEST_F(FirmwareDialog, TheWaitCountdownShowsAfterTheCallerReturned) {
  frame.DeviceLinks().ShowWaitDialog(0, 15);
  EXPECT_FALSE(frame.OverIP().WaitDialogShown()) << "nothing runs inside the caller";
  bool shown = false;
  QTimer::singleShot(0, [&] {
    shown = frame.OverIP().WaitDialogShown();
    frame.OverIP().EndWaitDialog();
  });
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(frame.OverIP().WaitDialogShown());
}

}  // namespace
