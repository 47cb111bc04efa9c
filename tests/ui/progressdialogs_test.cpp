/*
 * Runs the loading, scan and wait dialogs in a real modal loop and checks what they show while
 * work goes on, when it ends and after they close. RunModal opens a dialog and calls the given
 * lambda inside its loop; timers play the owner's work, and Shown::Of copies the visible state so
 * that it can be checked after the dialog has gone. An end is reported by setting m_nResult first
 * and then posting WM_PROGRESS_FINISH or calling the finish handler, which turns the result into
 * marks. FakeDialogOwner counts the calls that the dialogs make to their owner.
 */
#include "common/fakedialogowner.h"
#include "platform/message.h"
#include "ui/dialogmcloading.h"
#include "ui/dialognetscan.h"
#include "ui/dialogwait.h"
#include "ui/modal.h"
#include "ui/picturectrl.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace progress;

namespace {

// What a progress dialog shows at one moment.
struct Shown {
  QString caption;
  QString target;
  // The defaults here and below are mostly the opposite of what a test expects, so a snapshot that
  // was never taken shows up as a failure.
  bool targetEditable = true;
  int bar = -1;
  QString status;
  bool success = false, failure = false, wait = false;
  bool ok = false;
  bool saveStatusVisible = true;
  bool stop = false;

  static Shown Of(CDialog& d) {
    Shown s;
    s.caption = d.windowTitle();
    auto* edit = d.Item<QLineEdit>(IDC_EDIT_TARGET);
    s.target = edit->text();
    s.targetEditable = edit->isEnabled() && !edit->isReadOnly();
    s.bar = d.Item<QProgressBar>(IDC_PROGRESS)->value();
    s.status = d.Item<QLabel>(IDC_STATUS)->text();
    // isVisible() is true only while the dialog itself is on show, so the snapshot has to be taken
    // inside the modal loop. Taken afterwards, all the pictures would count as hidden.
    s.success = d.GetDlgItem(IDC_PIC_SUCCESS)->isVisible();
    s.failure = d.GetDlgItem(IDC_PIC_FAILURE)->isVisible();
    s.wait = d.GetDlgItem(IDC_PIC_WAIT)->isVisible();
    s.ok = d.GetDlgItem(IDC_OK)->isEnabled();
    s.saveStatusVisible = d.GetDlgItem(IDC_SAVE_STATUS)->isVisible();
    // A dialog without this button gives null, and stop then keeps its default of false.
    if (QWidget* stop = d.GetDlgItem(IDC_STOP))
      s.stop = stop->isEnabled();
    return s;
  }
};

void Click(CDialog& dialog, int id) { QTest::mouseClick(dialog.Item<QPushButton>(id), Qt::LeftButton); }

TEST(LoadingDialog, StartsRunningWithWhatItWasGiven) {
  CDialogMCLoading dlg;
  dlg.m_strDevice = "QX-HC4100  127.0.0.2";
  dlg.m_strStatus = "Bootloader Starting...";
  dlg.SetProgress(37);  // before the window: stored, shown when it opens
  Shown s;
  const int result = RunModal(dlg, [&] {
    // The snapshot comes before Esc, because Esc ends the dialog and hides its controls.
    s = Shown::Of(dlg);
    QTest::keyClick(&dlg, Qt::Key_Escape);  // Esc leaves even while the work runs
  });
  EXPECT_EQ(result, qxms::IDCANCEL);
  EXPECT_EQ(s.caption, "Firmware Loading");
  EXPECT_EQ(s.target, "QX-HC4100  127.0.0.2");
  EXPECT_FALSE(s.targetEditable);
  EXPECT_EQ(s.bar, 37);
  EXPECT_EQ(s.status, "Bootloader Starting...");
  EXPECT_TRUE(s.wait);
  EXPECT_FALSE(s.success);
  EXPECT_FALSE(s.failure);
  EXPECT_FALSE(s.ok);
  EXPECT_FALSE(s.saveStatusVisible);
  // The pictures hold the built-in icons.
  for (CPictureCtrl* pic : {dlg.m_picSuccess, dlg.m_picFailure, dlg.m_picWait}) {
    // Data() holds the encoded icon, so decoding it proves both that the bytes are a readable
    // picture and that it has the expected size.
    EXPECT_EQ(QImage::fromData(pic->Data()).size(), QSize(32, 32));
  }
}

TEST(LoadingDialog, ConstructionDefaults) {
  CDialogMCLoading dlg;
  EXPECT_EQ(dlg.m_strDevice, "192.168.0.239");
  EXPECT_EQ(dlg.m_strStatus, "Starting...");
  EXPECT_EQ(dlg.m_nProgress, 0);
  // Zero is also the failure result, so a finish message that arrives before anyone has set
  // m_nResult shows the failure mark.
  EXPECT_EQ(dlg.m_nResult, 0);
  EXPECT_EQ(dlg.m_pOwner, nullptr);
  CDialogNetScan scan;
  EXPECT_EQ(scan.m_strNetwork, "192.168.0.1");
  EXPECT_TRUE(scan.m_strStatus.isEmpty());
  EXPECT_EQ(scan.m_nResult, 0);
}

// The owner's timer runs the work while the modal loop turns, then finishes it with the posted
// message; the user closes the dialog with OK.
TEST(LoadingDialog, OwnerDrivesItToTheEndThroughTheFinishMessage) {
  struct Case {
    int result;
    bool success, failure;
  };
  // Result 1 is success, 0 is failure, and 2 is an end with neither mark.
  for (const Case c : {Case{1, true, false}, Case{0, false, true}, Case{2, false, false}}) {
    SCOPED_TRACE(c.result);
    CDialogMCLoading dlg;
    QTimer work;
    int percent = 0;
    std::vector<int> barSeen;
    Shown atEnd;
    QObject::connect(&work, &QTimer::timeout, &dlg, [&] {
      // Four ticks of 25 reach exactly 100, the value that ends the work below. A step that does
      // not divide 100 would jump past it and the dialog would never be closed.
      percent += 25;
      dlg.SetProgress(percent);
      dlg.SetStatusText(QString::asprintf("Loading... (%d%%)", percent));
      // Read back at once, without returning to the loop, so SetProgress has to update the bar
      // itself.
      barSeen.push_back(dlg.Item<QProgressBar>(IDC_PROGRESS)->value());
      if (percent == 100) {
        // Stopped before the message is posted, otherwise another tick could push the percentage
        // past 100 while the dialog waits for OK.
        work.stop();
        // The result has to be in place before the message is handled, because the handler chooses
        // the mark from it.
        dlg.m_nResult = c.result;
        qxms::QtMessagePoster(&dlg).PostMessage(qxms::WM_PROGRESS_FINISH);
        // The message is only queued at this point. The zero timer fires on a later turn of the
        // loop, once the message has been handled, so the snapshot shows the finished state and OK
        // can be clicked.
        QTimer::singleShot(0, &dlg, [&] {
          atEnd = Shown::Of(dlg);
          Click(dlg, IDC_OK);
        });
      }
    });
    // The work starts from inside the loop, so its reports find an open window.
    const int result = RunModal(dlg, [&] { work.start(1); });
    EXPECT_EQ(result, qxms::IDOK);
    EXPECT_EQ(barSeen, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(atEnd.status, "Loading... (100%)");
    EXPECT_EQ(atEnd.success, c.success);
    EXPECT_EQ(atEnd.failure, c.failure);
    // An end without a verdict (the unit reboots) keeps the hourglass in the marks' place.
    EXPECT_EQ(atEnd.wait, !c.success && !c.failure);
    EXPECT_TRUE(atEnd.ok);
  }
}

TEST(LoadingDialog, EachEndRecomputesTheMarks) {
  CDialogMCLoading dlg;
  Shown rebooting, first, second;
  RunModal(dlg, [&] {
    // OnLoadFinished is called directly here, so its effect is there when it returns and three
    // ends can follow each other in one run. Going from 2 to 0 to 1 shows that a mark from an
    // earlier end is taken away again.
    dlg.m_nResult = 2;  // the transfer is done, the unit reboots
    dlg.OnLoadFinished();
    rebooting = Shown::Of(dlg);
    dlg.m_nResult = 0;
    EXPECT_EQ(dlg.OnLoadFinished(), 0);
    first = Shown::Of(dlg);
    dlg.m_nResult = 1;
    dlg.OnLoadFinished();
    second = Shown::Of(dlg);
    QTest::keyClick(&dlg, Qt::Key_Return);  // OK is usable now
  });
  EXPECT_TRUE(rebooting.wait && !rebooting.success && !rebooting.failure);
  EXPECT_TRUE(first.failure);
  EXPECT_FALSE(first.success || first.wait);
  EXPECT_TRUE(second.success);
  EXPECT_FALSE(second.failure);
}

// After the loop has ended, reports are kept but reach no window.
TEST(LoadingDialog, ReportsAfterTheEndAreOnlyStored) {
  CDialogMCLoading dlg;
  // The dialog opened with the default progress of 0, which is why the bar is still expected at 0
  // after the late report of 80.
  RunModal(dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
  dlg.SetProgress(80);
  dlg.SetStatusText("late");
  EXPECT_EQ(dlg.m_nProgress, 80);
  EXPECT_EQ(dlg.m_strStatus, "late");
  EXPECT_EQ(dlg.Item<QProgressBar>(IDC_PROGRESS)->value(), 0);
  EXPECT_NE(dlg.Item<QLabel>(IDC_STATUS)->text(), "late");
}

TEST(ProgressDialogs, SaveStatusAsksTheOwnerWhenThereIsOne) {
  FakeDialogOwner owner;
  CDialogMCLoading loading;
  loading.OnSaveStatus();  // no owner: nothing
  loading.m_pOwner = &owner;
  // The click is sent straight to the button, so it reaches the handler although the dialog was
  // never opened.
  Click(loading, IDC_SAVE_STATUS);
  EXPECT_EQ(owner.saveStatusLog, 1);
  CDialogNetScan scan;
  // Again without an owner first. Both dialogs report to the same counter, so the second real
  // click brings it from 1 to 2.
  scan.OnSaveStatus();
  scan.m_pOwner = &owner;
  Click(scan, IDC_SAVE_STATUS);
  EXPECT_EQ(owner.saveStatusLog, 2);
}

TEST(ScanDialog, ShowingStartsTheScanAndStopIsUsableFromTheFirstReport) {
  FakeDialogOwner owner;
  CDialogNetScan dlg;
  dlg.m_pOwner = &owner;
  dlg.m_strNetwork = "127.0.0.***";
  QTimer scan;
  // The dialog asks its owner to start when it is shown; here that only starts the timer whose
  // single tick plays the first report.
  owner.onStartScan = [&] { scan.start(1); };
  Shown before, afterFirst, afterStop;
  QObject::connect(&scan, &QTimer::timeout, &dlg, [&] {
    scan.stop();
    // The doubled percent sign prints as one, so the text becomes "Scanning ... ( 12 % )".
    dlg.SetStatusText(QString::asprintf("Scanning ... ( %d %% )", 12));
    dlg.SetProgress(12);
    afterFirst = Shown::Of(dlg);
    // Stop has its full effect before the click returns: the owner is told, the bar jumps from 12
    // to 100, the text changes and the failure mark replaces the hourglass. The snapshot can
    // therefore follow on the next line.
    Click(dlg, IDC_STOP);
    afterStop = Shown::Of(dlg);
    Click(dlg, IDC_OK);
  });
  // Taken before the timer has ticked, so it shows the dialog with the scan started but nothing
  // reported, and Stop still disabled.
  const int result = RunModal(dlg, [&] { before = Shown::Of(dlg); });
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_EQ(owner.startScanTimers, 1);
  EXPECT_EQ(before.caption, "Network Scanning");
  EXPECT_EQ(before.target, "127.0.0.***");
  EXPECT_FALSE(before.stop);
  EXPECT_FALSE(before.ok);
  EXPECT_TRUE(before.wait);
  EXPECT_TRUE(afterFirst.stop);
  EXPECT_EQ(afterFirst.bar, 12);
  EXPECT_EQ(afterFirst.status, "Scanning ... ( 12 % )");
  EXPECT_EQ(owner.scanFinished, 1);
  EXPECT_EQ(afterStop.bar, 100);
  EXPECT_EQ(afterStop.status, "Network Scan was Terminated");
  EXPECT_TRUE(afterStop.failure);
  EXPECT_FALSE(afterStop.success);
  EXPECT_FALSE(afterStop.wait);
  EXPECT_FALSE(afterStop.stop);
  EXPECT_TRUE(afterStop.ok);
  EXPECT_EQ(dlg.m_nResult, 0);
}

TEST(ScanDialog, BeforeAnyReportOnlyEscLeaves) {
  CDialogNetScan dlg;  // no owner: nothing starts
  // Starts as true so that the check fails if the lambda never runs.
  bool stopEnabled = true;
  const int result = RunModal(dlg, [&] {
    stopEnabled = dlg.GetDlgItem(IDC_STOP)->isEnabled();
    // If Return could close the dialog now, the result would be IDOK. The expected IDCANCEL shows
    // that OK was still disabled and that the following Esc did the closing.
    QTest::keyClick(&dlg, Qt::Key_Return);
    QTest::keyClick(&dlg, Qt::Key_Escape);
  });
  EXPECT_FALSE(stopEnabled);
  EXPECT_EQ(result, qxms::IDCANCEL);
}

TEST(ScanDialog, StopWithoutOwnerDoesNothing) {
  CDialogNetScan dlg;
  Shown s;
  RunModal(dlg, [&] {
    // A report first, so that Stop is enabled and the handler is tried in a running scan. With no
    // owner to stop anything, the bar stays at 40 and the hourglass stays on.
    dlg.SetProgress(40);
    dlg.OnStop();
    s = Shown::Of(dlg);
    QTest::keyClick(&dlg, Qt::Key_Escape);
  });
  EXPECT_EQ(s.bar, 40);
  EXPECT_TRUE(s.wait);
  EXPECT_TRUE(s.stop);
  EXPECT_FALSE(s.ok);
}

TEST(ScanDialog, FinishMessageShowsTheVerdict) {
  // Here the result is a number of finds: 0 gives the failure mark and 3 the success mark. In the
  // loading dialog the same field is a code, where 2 shows neither mark.
  for (const int found : {0, 3}) {
    FakeDialogOwner owner;
    CDialogNetScan dlg;
    dlg.m_pOwner = &owner;
    Shown s;
    RunModal(dlg, [&] {
      dlg.SetProgress(100);
      dlg.m_nResult = found;
      dlg.SetStatusText("done");
      // Posted from another thread: handled in the dialog's own loop.
      std::thread([&dlg] { qxms::QtMessagePoster(&dlg).PostMessage(qxms::WM_PROGRESS_FINISH); }).join();
      // The thread has been joined, so the message is already queued and is handled before this
      // timer takes the snapshot.
      QTimer::singleShot(0, &dlg, [&] {
        s = Shown::Of(dlg);
        Click(dlg, IDC_OK);
      });
    });
    EXPECT_EQ(s.success, found > 0);
    EXPECT_EQ(s.failure, found == 0);
    EXPECT_FALSE(s.wait);
    EXPECT_FALSE(s.stop);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(owner.scanFinished, 0);  // the owner ended it itself
  }
}

QString WaitText(CDialogWait& dlg) { return dlg.Item<QLabel>(CDialogWait::IDC_TEXT)->text(); }

// The owner's one-second timer (here one millisecond) counts down and ends the dialog.
TEST(WaitDialog, CountsDownInTheWordingOfTheWholeWait) {
  struct Case {
    int seconds;
    const char* format;
  };
  // The wording comes from the whole wait in m_nSeconds, not from the seconds left: 60 keeps
  // "before Reboot" while it counts down through 30 and 10, the values that would have chosen
  // "until Reboot done" at the start.
  for (const Case c : {Case{60, "Please wait before Reboot: %d sec."},
                       Case{10, "Please wait until Reboot done: %d sec."},
                       Case{30, "Please wait until Reboot done: %d sec."}}) {
    SCOPED_TRACE(c.seconds);
    CDialogWait dlg;
    // The text set at construction has no " sec." at its end; the full format appears once the
    // dialog runs.
    EXPECT_EQ(WaitText(dlg), "Please wait until Reboot done: 10");
    dlg.m_nSeconds = c.seconds;
    QStringList shown;
    QTimer tick;
    int remaining = c.seconds;
    QObject::connect(&tick, &QTimer::timeout, &dlg, [&] {
      // With 10 seconds, the opening text shows 10, nine ticks show 9 to 1, and the tenth tick
      // closes the dialog without showing 0. That makes ten texts, which is the size checked
      // below.
      if (--remaining > 0) {
        dlg.SetSeconds(remaining);
        shown << WaitText(dlg);
      } else {
        tick.stop();
        dlg.OnOK();
      }
    });
    const int result = RunModal(dlg, [&] {
      shown << WaitText(dlg);
      tick.start(1);
    });
    EXPECT_EQ(result, qxms::IDOK);
    ASSERT_EQ(shown.size(), c.seconds);
    for (int i = 0; i < c.seconds; ++i)
      EXPECT_EQ(shown[i], QString::asprintf(c.format, c.seconds - i));
  }
}

TEST(WaitDialog, EnterAndEscChangeNothing) {
  CDialogWait dlg;
  dlg.m_nSeconds = 45;
  bool stillOpen = false;
  QString text;
  const int result = RunModal(dlg, [&] {
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    QTest::keyClick(&dlg, Qt::Key_Enter);
    // Closing the window is refused as well, so the user has no way out.
    dlg.close();
    stillOpen = dlg.isVisible();
    text = WaitText(dlg);
    // Only the program ends the wait. Without this call the modal loop would never return.
    dlg.OnOK();
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(text, "Please wait before Reboot: 45 sec.");
  EXPECT_EQ(result, qxms::IDOK);
  const QFont font = dlg.Item<QLabel>(CDialogWait::IDC_TEXT)->font();
  EXPECT_TRUE(font.bold());
  EXPECT_DOUBLE_EQ(font.pointSizeF(), 13.6);
}

TEST(ProgressDialogs, TemplateSizes) {
  CDialogMCLoading loading;
  CDialogNetScan scan;
  CDialogWait wait;
  struct Case {
    CDialog* dialog;
    int id, cx, cy;
  };
  // Each row holds the template number and the size in dialog units. The expected pixels come from
  // the dialog's own Units(), so the check holds for whatever font the machine provides.
  for (const Case c : {Case{&loading, 1610, 271, 88}, Case{&scan, 1685, 251, 87}, Case{&wait, 1682, 292, 62}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.dialog->TemplateId(), c.id);
    EXPECT_EQ(c.dialog->size(), QSize(c.dialog->Units().X(c.cx), c.dialog->Units().Y(c.cy)));
    EXPECT_EQ(c.dialog->font().pointSizeF(), 8);
  }
  // No close box on the progress dialogs, no caption bar on the wait.
  EXPECT_FALSE(loading.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(scan.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(wait.windowFlags() & Qt::FramelessWindowHint);
  // "Stop" sits where the hidden "Save Status" is.
  EXPECT_EQ(scan.GetDlgItem(IDC_STOP)->geometry(), scan.GetDlgItem(IDC_SAVE_STATUS)->geometry());
}

// On a real display, the window with its frame and caption as the window manager drew them.
void SaveFramedShot(QWidget& window, const QString& path) {
  // On other platforms there is no window manager frame to show, so the function returns without
  // saving and without failing the test.
  if (QGuiApplication::platformName() != "xcb")
    return;
  if (!QTest::qWaitForWindowExposed(&window))
    return;
  QTest::qWait(300);  // lets the window manager frame it
  // Window 0 stands for the whole screen, cut out at the frame's rectangle. Grabbing the dialog's
  // own window would leave out its caption and border.
  window.screen()->grabWindow(0, window.frameGeometry().x(), window.frameGeometry().y(),
                              window.frameGeometry().width(), window.frameGeometry().height())
      .save(path);
}

// The loading dialog as the user sees it in each state: the icon at the status line is the
// state's own. With QXMS_SCREENSHOT_DIR set, the pictures are also saved there.
TEST(LoadingDialog, ScreenshotsShowTheStateIcon) {
  struct Case {
    const char* name;
    int result;  // -1: still running
    const char* status;
    bool (*looksRight)(const QColor&);
  };
  const Case cases[] = {
      {"loading_running", -1, "Loading... (45%)",
       [](const QColor& c) { return c.red() > 150 && c.green() > 100 && c.blue() < 100; }},  // sand
      {"loading_success", 1, "Firmware Successfully Loaded!",
       [](const QColor& c) { return c.green() > 120 && c.red() < 100; }},
      {"loading_failure", 0, "Error: Packet sending Timeout.",
       [](const QColor& c) { return c.red() > 170 && c.green() < 90; }},
  };
  const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDialogMCLoading dlg;
    dlg.m_strDevice = "QX-NV540ENC  (127.0.0.3)";
    QImage shot;
    QRect icon;
    RunModal(dlg, [&] {
      dlg.SetProgress(c.result < 0 ? 45 : 100);
      dlg.SetStatusText(c.status);
      // The running case has a result of -1 and skips the finish, so the hourglass stays.
      if (c.result >= 0) {
        dlg.m_nResult = c.result;
        dlg.OnLoadFinished();
      }
      // grab() has the widget paint itself, so this picture needs no real display.
      shot = dlg.grab().toImage();
      if (!folder.isEmpty())
        SaveFramedShot(dlg, QDir(folder).filePath(QString::fromLatin1(c.name) + "_framed.png"));
      // The union covers the place of all three icons, whichever of them is showing. It starts
      // from a null rectangle, which adds nothing.
      for (int id : {IDC_PIC_SUCCESS, IDC_PIC_FAILURE, IDC_PIC_WAIT})
        icon = icon.united(dlg.GetDlgItem(id)->geometry());
      QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    ASSERT_FALSE(shot.isNull());
    if (!folder.isEmpty())
      shot.save(QDir(folder).filePath(QString::fromLatin1(c.name) + ".png"));
    // A good part of the icon's inner pixels carry the state's own colour (the three colours
    // exclude each other).
    int right = 0, total = 0;
    // A quarter is cut off on each side: an icon area 40 pixels wide keeps its middle 20. This
    // leaves out the edges, where the dialog's background shows.
    const QRect inner = icon.adjusted(icon.width() / 4, icon.height() / 4, -icon.width() / 4, -icon.height() / 4);
    for (int y = inner.top(); y <= inner.bottom(); ++y)
      for (int x = inner.left(); x <= inner.right(); ++x, ++total)
        right += c.looksRight(shot.pixelColor(x, y)) ? 1 : 0;
    // More than one pixel in eight is enough, for example over 50 of 400, because an icon also has
    // outlines, shading and signs in other colours.
    EXPECT_GT(right, total / 8) << right << " of " << total;
  }
}

}  // namespace
