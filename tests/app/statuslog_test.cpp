#include "common/steppedturnclock.h"
#include "app/log/statuslog.h"
#include "app/log/statusview.h"
#include "app/log/messagepane.h"
#include "common/testutil.h"
#include "platform/clock.h"
#include "platform/turnbudget.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class RecordingView : public IStatusLogView {
public:
  void SetLogText(const QString& text) override { shown = text; ++replaced; }
  void AppendLogText(const QString& log, qsizetype from) override {
    shown += log.mid(from);
    ++appended;
  }
  void LogFrontDropped(const FrontDrop& drop, qint64 lines) override {
    EXPECT_TRUE(shown.startsWith(drop.forgotten));
    shown.remove(0, drop.forgotten.size());
    EXPECT_EQ(CStatusLog::ShownBreaks(QStringView(shown).left(drop.frontChars)), drop.frontBreaks);
    EXPECT_EQ(shown.mid(drop.frontChars, drop.dropped.size()), drop.dropped);
    shown.replace(drop.frontChars, drop.dropped.size(), drop.kept);
    droppedLines = lines;
    cutChars += drop.forgotten.size() + drop.dropped.size() + drop.kept.size();
  }
  QString shown;
  int replaced = 0, appended = 0;
  qint64 droppedLines = 0;
  qsizetype cutChars = 0;  // what the cuts asked a view to take out and put in
};

// The edit's form of log text: each "\r\n" (or lone "\r") one line break.
QString AsShown(const QString& log) {
  QString s = log;
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

class ClockFixture : public ::testing::Test {
protected:
  ClockFixture() { qxms::SetClock(&clock); }
  ~ClockFixture() override { qxms::SetClock(nullptr); }
  qxms::FakeClock clock{QDateTime(QDate(2024, 1, 7), QTime(9, 5, 7))};
};

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

using StatusLog = ClockFixture;

TEST_F(StatusLog, StampIsTheLocalTimePaddedToTwelveCharacters) {
  EXPECT_EQ(CStatusLog::FormatTimeStamp(), QStringLiteral("09:05:07    "));
  clock.Set(QDateTime(QDate(2024, 1, 7), QTime(23, 59, 59)));
  EXPECT_EQ(CStatusLog::FormatTimeStamp(), QStringLiteral("23:59:59    "));

  CStatusLog log;
  log.AddStatusLineTimed(QStringLiteral("Timeout Error.\r\n"));
  EXPECT_EQ(log.Text(), QStringLiteral("23:59:59    Timeout Error.\r\n"));
  EXPECT_EQ(log.Text().mid(12, 1), QStringLiteral("T"));
}

// A timed line without its end is ended, so that the next entry starts on a line of its own
// (in status.txt too); one with its end, or a lone "\r", is written as given.
TEST_F(StatusLog, ATimedLineEndsItsLine) {
  CStatusLog log;
  EXPECT_EQ(log.AddStatusLineTimed(QStringLiteral("Snapshot saved: \"a.png\"")),
            QStringLiteral("09:05:07    Snapshot saved: \"a.png\"\r\n"));
  log.AddStatusLineTimed(QStringLiteral("Rescan:\r"));
  log.AddStatusLineTimed(QStringLiteral("Timeout Error.\r\n"));
  EXPECT_EQ(log.Text(), QStringLiteral("09:05:07    Snapshot saved: \"a.png\"\r\n09:05:07    Rescan:\r"
                                       "09:05:07    Timeout Error.\r\n"));
}

TEST_F(StatusLog, LinesAreAppendedUnchanged) {
  CStatusLog log;
  log.AddStatusLine(QStringLiteral("A"));
  log.AddStatusLine(QStringLiteral("B"));
  EXPECT_EQ(log.Text(), QStringLiteral("AB"));
}

TEST_F(StatusLog, SaveWritesTheExactTextAndEmptiesTheLog) {
  TempHome home;
  const QString path = home.Path() + "status.txt";
  CStatusLog log;
  log.AddStatusLineTimed(QStringLiteral("R << (10.0.0.5) caf\u00e9 \u20ac\r\n"));
  ASSERT_TRUE(log.SaveStatusLog(path));
  // UTF-8, as the pane shows it: nothing becomes '?'.
  EXPECT_EQ(FileBytes(path), QByteArray("09:05:07    R << (10.0.0.5) caf\xc3\xa9 \xe2\x82\xac\r\n"));
  EXPECT_TRUE(log.Text().isEmpty());

  // A second save straight after, and a save after a clear, write 0 bytes over the old file.
  ASSERT_TRUE(log.SaveStatusLog(path));
  EXPECT_EQ(FileBytes(path), QByteArray());
  log.AddStatusLine(QStringLiteral("x"));
  ASSERT_TRUE(log.SaveStatusLog(path));
  log.AddStatusLine(QStringLiteral("y"));
  log.ClearStatusLog();
  ASSERT_TRUE(log.SaveStatusLog(path));
  EXPECT_EQ(FileBytes(path), QByteArray());
}

TEST_F(StatusLog, FailedSaveKeepsTheLogAndSaysSo) {
  TempHome home;
  QFile blocker(home.Path() + "afile");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString badPath = home.Path() + "afile/status.txt";  // a folder that cannot exist

  CStatusLog log;
  log.AddStatusLine(QStringLiteral("kept\r\n"));
  EXPECT_FALSE(log.SaveStatusLog(badPath));
  EXPECT_TRUE(log.Text().startsWith(QStringLiteral("kept\r\n")));
  EXPECT_TRUE(log.Text().contains(QStringLiteral("Status not saved")));
  EXPECT_TRUE(log.Text().endsWith(QStringLiteral("\r\n")));

  // The next good save writes everything, the failure note included.
  const QString good = home.Path() + "status.txt";
  ASSERT_TRUE(log.SaveStatusLog(good));
  EXPECT_TRUE(FileBytes(good).startsWith("kept\r\n09:05:07    Status not saved"));
}

TEST_F(StatusLog, ViewShowsTheSavedTextUntilTheNextLine) {
  TempHome home;
  RecordingView view;
  CStatusLog log;
  log.SetView(&view);
  log.AddStatusLine(QStringLiteral("one\r\n"));
  log.AddStatusLine(QStringLiteral("two\r\n"));
  EXPECT_EQ(view.shown, QStringLiteral("one\r\ntwo\r\n"));
  EXPECT_EQ(view.appended, 1);  // the second line is appended, not the whole log again

  ASSERT_TRUE(log.SaveStatusLog(home.Path() + "status.txt"));
  EXPECT_EQ(view.shown, QStringLiteral("one\r\ntwo\r\n"));
  log.AddStatusLine(QStringLiteral("three\r\n"));
  EXPECT_EQ(view.shown, QStringLiteral("three\r\n"));

  log.ClearStatusLog();
  EXPECT_EQ(view.shown, QString());
  log.AddStatusLine(QStringLiteral("four\r\n"));
  EXPECT_EQ(view.shown, QStringLiteral("four\r\n"));
}

// Past its bound the log lets its oldest whole lines go, tells its view what went and how
// many lines in all, saves what it still holds, and starts counting again once emptied.
TEST_F(StatusLog, ALogPastItsBoundLetsItsOldestLinesGo) {
  TempHome home;
  RecordingView view;
  CStatusLog log;
  log.SetView(&view);
  log.SetHoldLimit(100);
  for (int i = 0; i < 30; ++i)
    log.AddStatusLine(QString::asprintf("line %02d\r\n", i));
  EXPECT_LE(log.Text().size(), 100);
  EXPECT_TRUE(log.Text().startsWith(QStringLiteral("line "))) << "whole lines go";
  EXPECT_TRUE(log.Text().endsWith(QStringLiteral("line 29\r\n")));
  const qint64 held = log.Text().count(QLatin1Char('\n'));
  EXPECT_EQ(log.DroppedLines() + held, 30);
  EXPECT_GT(log.DroppedLines(), 0);
  EXPECT_EQ(view.shown, log.Text());
  EXPECT_EQ(view.droppedLines, log.DroppedLines());

  const QString path = home.Path() + "status.txt";
  const QByteArray held8 = log.Text().toLatin1();
  ASSERT_TRUE(log.SaveStatusLog(path));
  EXPECT_EQ(FileBytes(path), held8) << "Save Status saves what is held";
  log.AddStatusLine(QStringLiteral("after\r\n"));
  EXPECT_EQ(log.DroppedLines(), 0);
  EXPECT_EQ(view.droppedLines, 0);

  for (int i = 0; i < 30; ++i)
    log.AddStatusLine(QString::asprintf("line %02d\r\n", i));
  ASSERT_GT(view.droppedLines, 0);
  log.ClearStatusLog();
  EXPECT_EQ(log.DroppedLines(), 0);
  EXPECT_EQ(view.droppedLines, 0);

  // A line longer than the bound is cut where it must be, never inside a line end pair.
  const QString longLine = QString(150, QLatin1Char('x')) + QStringLiteral("\r\n");
  log.AddStatusLine(QStringLiteral("a\r\n") + longLine.left(73));
  log.AddStatusLine(longLine.mid(73));
  EXPECT_LE(log.Text().size(), 100);
  EXPECT_TRUE(log.Text().endsWith(QStringLiteral("x\r\n")));
  EXPECT_EQ(log.DroppedLines(), 2) << "the first line and the cut one's front";
}

// Lines that name what the user must see (units kept out of the tables) stay through a flood
// of ordinary lines: they move to the log's front, in their order, as the rest goes. Lasting
// text is bounded as well: past a quarter of the log the oldest lasting lines go like others.
TEST_F(StatusLog, LastingLinesStayThroughAFloodUpToTheirOwnBound) {
  RecordingView view;
  CStatusLog log;
  log.SetView(&view);
  log.SetHoldLimit(400);
  for (int i = 0; i < CStatusLog::kOpeningLines; ++i)
    log.AddStatusLine(QString::asprintf("go %d\r\n", i));
  const QString opening = log.Text();
  log.AddStatusLine(QStringLiteral("first\r\n"));
  log.AddLastingStatusLine(QStringLiteral("kept A\r\n"));
  log.AddStatusLine(QStringLiteral("between\r\n"));
  log.AddLastingStatusLine(QStringLiteral("kept B\r\nkept C\r\n"));
  for (int i = 0; i < 200; ++i)
    log.AddStatusLine(QString::asprintf("flood %03d\r\n", i));
  EXPECT_LE(log.Text().size(), 400);
  EXPECT_TRUE(log.Text().startsWith(opening + QStringLiteral("kept A\r\nkept B\r\nkept C\r\nflood ")))
      << log.Text().left(60).toStdString();
  EXPECT_TRUE(log.Text().endsWith(QStringLiteral("flood 199\r\n")));
  EXPECT_EQ(view.shown, log.Text());
  EXPECT_EQ(log.DroppedLines() + log.Text().count(QLatin1Char('\n')), 213) << "lines kept are not counted as gone";
  EXPECT_EQ(view.droppedLines, log.DroppedLines());

  // Lasting lines past their bound (100 characters here) let their oldest go.
  for (int i = 0; i < 20; ++i)
    log.AddLastingStatusLine(QString::asprintf("late %02d\r\n", i));
  for (int i = 0; i < 200; ++i)
    log.AddStatusLine(QString::asprintf("flood %03d\r\n", i));
  EXPECT_LE(log.Text().size(), 400);
  EXPECT_FALSE(log.Text().contains(QStringLiteral("kept A")));
  EXPECT_FALSE(log.Text().contains(QStringLiteral("go 0")));
  EXPECT_TRUE(log.Text().startsWith(QStringLiteral("late 09\r\n"))) << log.Text().left(60).toStdString();
  EXPECT_TRUE(log.Text().contains(QStringLiteral("late 19\r\nflood ")));
  EXPECT_EQ(view.shown, log.Text());

  // A clear and a save forget them.
  log.ClearStatusLog();
  for (int i = 0; i < 200; ++i)
    log.AddStatusLine(QString::asprintf("flood %03d\r\n", i));
  EXPECT_FALSE(log.Text().contains(QStringLiteral("late")));
}

// An outside source's lines past its share are counted, and said in one line when its interval
// ends: at the next line asked for, or by the log's own timer when none comes. A count of one
// is the line itself, written then.
TEST_F(StatusLog, AnOutsideSourcePastItsShareIsCountedAndSaid) {
  CStatusLog log;
  const auto label = [] { return QStringLiteral("R << (10.0.0.7)"); };
  const int share = CLineBudget::kRules[static_cast<size_t>(LineSource::Unit)].lines;
  auto write = [&](int count) {
    for (int i = 0; i < count; ++i)
      log.WriteSourceLine(LineSource::Unit, 7, label, "lines", [i] {
        return CStatusLog::FormatTimeStamp() + QString::asprintf("R << (10.0.0.7) Group ID:%d\r\n", i);
      });
  };
  write(share + 30);
  EXPECT_EQ(log.Text().count(QLatin1Char('\n')), share);
  clock.Advance(999);
  log.SayDueCounts();
  EXPECT_EQ(log.Text().count(QLatin1Char('\n')), share) << "not before the interval ends";
  clock.Advance(1);
  log.SayDueCounts();
  EXPECT_TRUE(log.Text().endsWith(QStringLiteral("09:05:08    R << (10.0.0.7) 30 more lines not written.\r\n")))
      << log.Text().right(80).toStdString();
  log.SayDueCounts();
  EXPECT_EQ(log.Text().count(QStringLiteral("more lines not written")), 1) << "said once";

  // One line past the share: that line in place of "1 more", written when the interval ends
  // under that time, and saying its own: the log stays in the order of its times.
  clock.Advance(1000);
  write(share + 1);
  clock.Advance(1000);
  log.SayDueCounts();
  EXPECT_TRUE(log.Text().endsWith(
      QString::asprintf("09:05:10    (late, from 09:05:09) R << (10.0.0.7) Group ID:%d\r\n", share)))
      << log.Text().right(80).toStdString();
  QString last;
  for (const QStringView line : QStringView(log.Text()).split(u'\n', Qt::SkipEmptyParts)) {
    EXPECT_GE(line.left(8).toString(), last) << line.toString().toStdString();
    last = line.left(8).toString();
  }
  EXPECT_EQ(log.Text().count(QStringLiteral("more lines not written")), 1);
}

// Outside sources' lines go first when the log lets its front go: the program's own lines (the
// line before a flood, the user's answers) stay in their order, up to their own bound; past it
// their oldest go, also from among the lasting lines at the front, which stay in their order.
TEST_F(StatusLog, AFloodOfOutsideLinesNeverPushesOutTheProgramsOwnLines) {
  RecordingView view;
  CStatusLog log;
  log.SetView(&view);
  log.SetHoldLimit(4000);
  for (int i = 0; i < CStatusLog::kOpeningLines; ++i)
    log.AddStatusLine(QString::asprintf("go %d\r\n", i));
  log.AddStatusLine(QStringLiteral("Before the flood.\r\n"));
  log.AddLastingStatusLine(QStringLiteral("kept A\r\n"));
  int64_t flooded = 0;
  auto flood = [&](int lines) {
    for (int i = 0; i < lines; ++i, ++flooded) {
      if (flooded % CLineBudget::kLinesPerInterval == 0)
        clock.Advance(1000);  // the budget's next second
      const uint32_t unit = static_cast<uint32_t>(flooded % 40);
      log.WriteSourceLine(LineSource::Unit, unit, [] { return QStringLiteral("R"); }, "lines", [unit] {
        return QString::asprintf("R << (10.0.0.%u) DHCP Mode:1\r\n", unit);
      });
    }
  };
  QStringList own;
  for (int i = 0; i < 20; ++i) {
    flood(100);
    own << QString::asprintf("T >> (10.0.0.9) \"Get Group ID\" %02d\r\n", i);
    log.AddStatusLine(own.back());
  }
  flood(200);
  ASSERT_GT(log.DroppedLines(), 1000) << "the flood made the log let its front go";
  EXPECT_LE(log.Text().size(), 4000);
  EXPECT_EQ(view.shown, log.Text());
  EXPECT_TRUE(log.Text().contains(QStringLiteral("Before the flood.\r\nkept A\r\n" ) + own.join(QString())))
      << log.Text().left(1200).toStdString();

  // Own lines past their bound (a quarter of the log): the oldest go, from inside the front too.
  for (int i = 20; i < 100; ++i) {
    flood(20);
    own << QString::asprintf("T >> (10.0.0.9) \"Get Group ID\" %02d\r\n", i);
    log.AddStatusLine(own.back());
  }
  flood(200);
  EXPECT_LE(log.Text().size(), 4000);
  EXPECT_EQ(view.shown, log.Text());
  EXPECT_FALSE(log.Text().contains(QStringLiteral("Before the flood.")));
  EXPECT_TRUE(log.Text().startsWith(QStringLiteral("go 0\r\n"))) << "the lasting lines stay at the front";
  EXPECT_TRUE(log.Text().contains(QStringLiteral("go 7\r\nkept A\r\n"))) << log.Text().left(300).toStdString();
  EXPECT_TRUE(log.Text().contains(own.mid(100 - 20).join(QString()))) << "the newest own lines, in their order";
  EXPECT_EQ(log.DroppedLines() + log.Text().count(QLatin1Char('\n')), 10 + 100 + flooded);
}

// With the lasting lines' quarter full, a cut leaves them at the front where they are: what the
// view is asked to take out and put in is the cut alone, not the lasting lines again.
TEST_F(StatusLog, ACutLeavesTheLastingLinesWhereTheyAre) {
  RecordingView view;
  CStatusLog log;
  log.SetView(&view);
  log.SetHoldLimit(4000);
  for (int i = 0; i < 40; ++i)
    log.AddLastingStatusLine(QString::asprintf("Not registered: receiver \"R%02d\" at 10.0.0.3.\r\n", i));
  int cuts = 0;
  qsizetype largestCut = 0, before = 0;
  for (int i = 0; i < 2000; ++i) {
    const qint64 dropped = log.DroppedLines();
    log.AddStatusLine(QString::asprintf("R << (10.0.0.%d) DHCP Mode:1\r\n", i % 250));
    if (log.DroppedLines() != dropped) {
      ++cuts;
      largestCut = std::max(largestCut, view.cutChars - before);
    }
    before = view.cutChars;
  }
  EXPECT_GT(cuts, 10);
  EXPECT_EQ(view.shown, log.Text());
  EXPECT_LE(largestCut, 4000 / 4 + 2 * log.LastingLimit()) << "the first cut moves the lasting lines, later ones do not";
  const QString front = log.Text().left(log.Text().indexOf(QStringLiteral("R << (")));
  EXPECT_GE(front.count(QStringLiteral("Not registered")), 1);
  EXPECT_LE(front.size(), log.LastingLimit());
  EXPECT_TRUE(log.Text().endsWith(QStringLiteral("R << (10.0.0.249) DHCP Mode:1\r\n")));
}

// --- the Status pane

class StatusPane : public ::testing::Test {
protected:
  StatusPane() {
    auto* layout = new QVBoxLayout(&window);
    other = new QLineEdit(&window);
    layout->addWidget(other);
    layout->addWidget(&view);
    view.EnsureCreated();
    // These cases step the passes one by one: what a pass gives goes in at the next. The frame's
    // gathering has a case of its own.
    view.SetFrameMs(0);
    window.resize(400, 200);
    window.show();
    window.activateWindow();
    other->setFocus();
    QApplication::processEvents();
  }
  // The pane takes the lines of a pass of the event loop at once (a burst as large as the
  // turn's share allows: the tests' are small).
  // What the pane shows once every piece waiting has gone in, however many passes the turns'
  // shares give them on this machine.
  QString Shown() const {
    QCoreApplication::sendPostedEvents();
    for (int pass = 0; pass < 10000 && view.ShowWaits(); ++pass)
      QCoreApplication::sendPostedEvents();
    return view.LogEdit()->toPlainText();
  }

  QWidget window;
  CStatusView view{&window};
  QLineEdit* other = nullptr;
};

// Lines that come a pass each (a reply a drain, four units taking turns) go in at most once a
// frame: those that come in the frame after a show wait for its end and go in together, in one
// insert, so the pane is laid out and painted once for them, not once a line. The status bar's
// message line keeps the same frame: both show a frame's lines in the same turn (one paint).
TEST_F(StatusPane, TheLinesOfAFrameGoInTogether) {
  SteppedTurnClock clock;  // every pass has its share, whatever this machine's load
  CLogFrame frame;
  CMessagePane message(&window);
  message.SetLogFrame(&frame);
  view.SetLogFrame(&frame);
  CStatusLog log;
  log.SetView(&view);
  log.AddStatusLine(QStringLiteral("first\r\n"));
  ASSERT_EQ(view.LogEdit()->toPlainText(), QStringLiteral("first\n")) << "the first line at once";
  const int inserts = view.Inserts();
  for (int i = 0; i < 40; ++i) {
    const QString line = QString::asprintf("line %02d\r\n", i);
    log.AddStatusLine(line);
    message.ShowStatusText(line);
    QCoreApplication::sendPostedEvents();  // the pass of the next reply
  }
  EXPECT_EQ(view.Inserts(), inserts) << "nothing goes in within the frame of a show";
  EXPECT_TRUE(view.ShowWaits());
  EXPECT_EQ(message.Shown(), QString()) << "the message line waits for the same frame's end";
  ASSERT_TRUE(QTest::qWaitFor([&] { return message.Shown() == message.Line(); }, 5000));
  EXPECT_FALSE(view.ShowWaits()) << "in the same turn as the message line";
  EXPECT_EQ(view.Inserts(), inserts + 1) << "the frame's 40 lines (a piece) in one insert";
  EXPECT_EQ(view.LogEdit()->toPlainText(), AsShown(log.Text()));

  // After a quiet frame a line goes in at the next pass.
  QTest::qWait(3 * CStatusView::kFrameMs);
  log.AddStatusLine(QStringLiteral("after a quiet frame\r\n"));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(view.Inserts(), inserts + 2);
  EXPECT_TRUE(view.LogEdit()->toPlainText().endsWith(QStringLiteral("after a quiet frame\n")));
}

// The status bar's message pane shows the newest line at most once a frame, and a new line only
// repaints it: the label's own text, and so the layout of the status bar and the window, stays.
TEST(MessagePane, ShowsTheNewestLineAtMostOnceAFrame) {
  CMessagePane pane;
  pane.show();
  const QString labelText = pane.text();
  pane.ShowStatusText(QStringLiteral("09:00:00    first\r\n"));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(pane.Shown(), QStringLiteral("09:00:00 first"));
  for (int i = 0; i < 20; ++i) {
    pane.ShowStatusText(QStringLiteral("09:00:00    line %1\r\n").arg(i));
    QCoreApplication::sendPostedEvents();  // a pass a line
  }
  EXPECT_EQ(pane.Shown(), QStringLiteral("09:00:00 first")) << "within the frame of the line shown";
  EXPECT_EQ(pane.Line(), QStringLiteral("09:00:00 line 19"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.Shown() == pane.Line(); }, 5000));
  EXPECT_EQ(pane.toolTip(), pane.Line());
  EXPECT_EQ(pane.accessibleName(), pane.Line());
  EXPECT_EQ(pane.text(), labelText);
}

TEST_F(StatusPane, StartsWithTheStartTextWhichTheFirstLineReplaces) {
  CStatusLog log;
  EXPECT_EQ(Shown(), QStringLiteral("QX Tool Started!"));
  log.SetView(&view);
  log.AddStatusLine(QStringLiteral("first\r\n"));
  EXPECT_EQ(Shown(), QStringLiteral("first\n"));
  log.AddStatusLine(QStringLiteral("second\r"));
  log.AddStatusLine(QStringLiteral("\nthird\r\n"));  // a line end split between two appends
  EXPECT_EQ(Shown(), QStringLiteral("first\nsecond\nthird\n"));
}

TEST_F(StatusPane, TypedTextIsLostAtTheNextLine) {
  CStatusLog log;
  log.SetView(&view);
  log.AddStatusLine(QStringLiteral("a\r\n"));
  view.LogEdit()->appendPlainText(QStringLiteral("typed by the user"));
  log.AddStatusLine(QStringLiteral("b\r\n"));
  EXPECT_EQ(Shown(), QStringLiteral("a\nb\n"));
  EXPECT_EQ(log.Text(), QStringLiteral("a\r\nb\r\n"));
}

TEST_F(StatusPane, NewLinesKeepTheFocusWhereItIsAndShowTheNewestLine) {
  CStatusLog log;
  log.SetView(&view);
  QWidget* focusBefore = QApplication::focusWidget();
  // Far more than 65,535 characters.
  const QString line = QStringLiteral("T >> (192.168.001.020) Get Device Name ") + QString(60, 'x') +
                       QStringLiteral("\r\n");
  for (int i = 0; i < 1500; ++i)
    log.AddStatusLine(line);
  log.AddStatusLine(QStringLiteral("newest\r\n"));
  // A burst this large goes in over a few turns of the loop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.LogEdit()->toPlainText().endsWith(QStringLiteral("newest\n")); }, 5000));
  EXPECT_GT(log.Text().size(), 65535);
  EXPECT_EQ(QApplication::focusWidget(), focusBefore);
  EXPECT_FALSE(view.LogEdit()->hasFocus());

  QScrollBar* bar = view.LogEdit()->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(view.LogEdit()->textCursor().position(), view.LogEdit()->document()->characterCount() - 1);
  EXPECT_TRUE(Shown().endsWith(QStringLiteral("newest\n")));
}

// A hidden pane takes what comes when it is shown again: every line that came meanwhile, past
// a cut of the log's front too, and the newest whole (a wrapped line's last row too), the caret
// at the end.
TEST_F(StatusPane, APaneShownAgainShowsWhatCameMeanwhileAndTheNewestLine) {
  CStatusLog log;
  log.SetView(&view);
  log.SetHoldLimit(16000);
  log.AddStatusLine(QStringLiteral("before\r\n"));
  EXPECT_EQ(Shown(), QStringLiteral("before\n"));
  view.hide();
  for (int i = 0; i < 200; ++i)
    log.AddStatusLine(QStringLiteral("line %1 ").arg(i) + QString(150, 'w') + QStringLiteral(" end\r\n"));
  ASSERT_GT(log.DroppedLines(), 0);
  view.show();
  QPlainTextEdit* edit = view.LogEdit();
  const QString all = CStatusView::DroppedLinesText(log.DroppedLines()) + QLatin1Char('\n') + AsShown(log.Text());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.ShowWaits() && edit->toPlainText() == all; }, 5000))
      << edit->toPlainText().right(300).toStdString();
  QApplication::processEvents();
  EXPECT_EQ(edit->textCursor().position(), edit->document()->characterCount() - 1);
  EXPECT_TRUE(edit->viewport()->rect().contains(edit->cursorRect()));
  QScrollBar* bar = edit->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

// Lines put in at the end repaint only their rows, and the scroll bar only when it looks
// different: what the window shows of the pane is what a whole repaint draws, frame after frame
// (the edit filling, then scrolling).
TEST_F(StatusPane, TheWindowShowsWhatAWholeRepaintDraws) {
  CStatusLog log;
  log.SetView(&view);
  QPlainTextEdit* edit = view.LogEdit();
  const auto onScreen = [&](QWidget* part) {
    const QPoint at = part->mapTo(&window, QPoint(0, 0));
    return window.screen()->grabWindow(window.winId(), at.x(), at.y(), part->width(), part->height()).toImage();
  };
  for (int frame = 0; frame < 40; ++frame) {
    for (int i = 0; i <= frame % 4; ++i)
      log.AddStatusLine(QString::asprintf("12:00:00    R << (10.0.0.%d) Group ID:%d\r\n", i, frame));
    Shown();
    QApplication::processEvents();  // painted
    for (QWidget* part : {edit->viewport(), static_cast<QWidget*>(edit->verticalScrollBar())}) {
      const QImage shown = onScreen(part).convertToFormat(QImage::Format_RGB32);
      const QImage whole = part->grab().toImage().convertToFormat(QImage::Format_RGB32);
      ASSERT_FALSE(shown.isNull());
      ASSERT_EQ(shown, whole) << "frame " << frame << ", " << part->metaObject()->className();
    }
  }
  EXPECT_GT(edit->verticalScrollBar()->maximum(), 0) << "the edit scrolled";
}

TEST_F(StatusPane, TypingStopsAtTheLimitButTheLogDoesNot) {
  EXPECT_EQ(view.TypeLimit(), CStatusView::kTypeLimit);
  constexpr int kLimit = 40;  // a full pane of the real size takes a minute to lay out
  view.SetTypeLimit(kLimit);
  CStatusLog log;
  log.SetView(&view);
  log.AddStatusLine(QString(kLimit + 10, 'L'));  // the log may be longer
  EXPECT_EQ(Shown().size(), kLimit + 10);
  log.ClearStatusLog();
  log.AddStatusLine(QString(kLimit - 3, 'L'));
  Shown();  // shown before the user can type
  QTextCursor end(view.LogEdit()->document());
  end.movePosition(QTextCursor::End);
  view.LogEdit()->setTextCursor(end);
  view.LogEdit()->insertPlainText(QStringLiteral("abcdef"));  // as typed
  EXPECT_EQ(Shown().size(), kLimit);
  EXPECT_TRUE(Shown().endsWith(QStringLiteral("Labc")));
  // Typed in the middle, the overflow is what was typed, not the tail of the log.
  QTextCursor middle(view.LogEdit()->document());
  middle.setPosition(5);
  view.LogEdit()->setTextCursor(middle);
  view.LogEdit()->insertPlainText(QStringLiteral("xy"));
  EXPECT_EQ(Shown().size(), kLimit);
  EXPECT_TRUE(Shown().endsWith(QStringLiteral("Labc")));
  EXPECT_EQ(Shown().indexOf(QLatin1Char('x')), -1);
}

// The pane drops what the log drops and says on its first line how many lines went; a clear
// takes that line away, and a pane that was typed into shows it again with the whole log.
TEST_F(StatusPane, DropsWhatTheLogDropsAndSaysHowManyLinesWent) {
  CStatusLog log;
  log.SetView(&view);
  log.SetHoldLimit(400);
  for (int i = 0; i < 60; ++i)
    log.AddStatusLine(QString::asprintf("12:00:00    R << (10.0.0.%d) DHCP Mode:1\r\n", i));
  ASSERT_GT(log.DroppedLines(), 0);
  const QString first = CStatusView::DroppedLinesText(log.DroppedLines()) + QLatin1Char('\n');
  EXPECT_EQ(Shown(), first + AsShown(log.Text()));
  EXPECT_TRUE(first.contains(QString::number(log.DroppedLines())));

  view.LogEdit()->appendPlainText(QStringLiteral("typed"));
  log.AddStatusLine(QStringLiteral("next\r\n"));
  EXPECT_EQ(Shown(), CStatusView::DroppedLinesText(log.DroppedLines()) + QLatin1Char('\n') + AsShown(log.Text()));

  log.ClearStatusLog();
  EXPECT_EQ(Shown(), QString());
  log.AddStatusLine(QStringLiteral("fresh\r\n"));
  EXPECT_EQ(Shown(), QStringLiteral("fresh\n"));
}

// The pane keeps the log's lasting lines too: after the line that counts what went.
TEST_F(StatusPane, ShowsTheLastingLinesTheLogKeepsAtItsFront) {
  CStatusLog log;
  log.SetView(&view);
  log.SetHoldLimit(400);
  log.AddLastingStatusLine(QStringLiteral("12:00:00    Not registered: receiver \"A\" at 10.0.0.1: full.\r\n"));
  for (int i = 0; i < 60; ++i)
    log.AddStatusLine(QString::asprintf("12:00:00    R << (10.0.0.%d) DHCP Mode:1\r\n", i));
  ASSERT_GT(log.DroppedLines(), 0);
  ASSERT_TRUE(log.Text().startsWith(QStringLiteral("12:00:00    Not registered")));
  EXPECT_EQ(Shown(), CStatusView::DroppedLinesText(log.DroppedLines()) + QLatin1Char('\n') + AsShown(log.Text()));

  // A burst larger than the log, written at once, partly before the pane took the last one:
  // the front it lets go is cut from what waits to go in as well.
  QString burst;
  for (int i = 0; i < 30; ++i)
    burst += QString::asprintf("12:00:00    R << (10.0.1.%d) DHCP Mode:1\r\n", i);
  log.AddStatusLine(burst.left(100));
  log.AddStatusLine(burst.mid(100));
  ASSERT_TRUE(log.Text().startsWith(QStringLiteral("12:00:00    Not registered")));
  EXPECT_EQ(Shown(), CStatusView::DroppedLinesText(log.DroppedLines()) + QLatin1Char('\n') + AsShown(log.Text()));
}

// The pane comes with its first showing: every line logged before, and the count of those the
// log let go meanwhile, show at once; later lines are appended.
TEST_F(StatusPane, APaneSetAfterLinesWereLoggedShowsThemAll) {
  CStatusLog log;
  log.SetHoldLimit(400);
  for (int i = 0; i < 60; ++i)
    log.AddStatusLine(QString::asprintf("12:00:00    R << (10.0.0.%d) DHCP Mode:1\r\n", i));
  ASSERT_GT(log.DroppedLines(), 0);
  EXPECT_EQ(Shown(), QStringLiteral("QX Tool Started!"));
  log.SetView(&view);
  const QString first = CStatusView::DroppedLinesText(log.DroppedLines()) + QLatin1Char('\n');
  EXPECT_EQ(Shown(), first + AsShown(log.Text()));
  EXPECT_TRUE(Shown().endsWith(QStringLiteral("(10.0.0.59) DHCP Mode:1\n")));
  log.AddStatusLine(QStringLiteral("next\r\n"));
  EXPECT_EQ(Shown(), first + AsShown(log.Text()));
  EXPECT_TRUE(Shown().endsWith(QStringLiteral("DHCP Mode:1\nnext\n")));
}

// A burst of lines logged in a turn whose share is spent (the reply drains that logged it) goes
// into the pane a line in that turn and the rest on the turns after; a front the
// log lets go meanwhile is cut from all it counts, and the pane ends showing the log exactly.
TEST_F(StatusPane, ABurstInATurnWhoseShareIsSpentGoesInOverTheNextTurns) {
  SteppedTurnClock clock;
  CStatusLog log;
  log.SetView(&view);
  QTimer::singleShot(0, &view, [&] { clock.SpendTurnShare(); });
  for (int i = 0; i < 3000; ++i)
    log.AddStatusLine(QString::asprintf("12:00:00    R << (10.0.%d.%d) Group ID:%d\r\n", i / 250, i % 250, i));
  QString inTheTurn;
  QTimer::singleShot(0, &view, [&] { inTheTurn = view.LogEdit()->toPlainText(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !inTheTurn.isEmpty(); }, 5000));
  const QString whole = AsShown(log.Text());
  // The first line sets the pane's text at once; of the lines after it the spent turn takes one.
  EXPECT_LE(inTheTurn.count(QLatin1Char('\n')), 2) << "the turn's share was spent";
  EXPECT_TRUE(inTheTurn.endsWith(QLatin1Char('\n')));
  EXPECT_TRUE(whole.startsWith(inTheTurn));

  // The log lets its front go while the rest waits: the pane takes all it counts first.
  log.SetHoldLimit(log.Text().size() / 2);
  log.AddStatusLine(QStringLiteral("last\r\n"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.LogEdit()->toPlainText().endsWith(QStringLiteral("last\n")); }, 5000));
  EXPECT_EQ(view.LogEdit()->toPlainText(),
            CStatusView::DroppedLinesText(log.DroppedLines()) + QLatin1Char('\n') + AsShown(log.Text()));
}

// A burst larger than the log (a scan's end) written in a turn whose share is spent: the front
// the log lets go is cut from what waits as well, so the turn does not put the burst in whole;
// the pane ends showing the log exactly, its lasting line first.
TEST_F(StatusPane, ABurstThatOverflowsTheLogIsNotPutInWholeInItsTurn) {
  SteppedTurnClock clock;
  CStatusLog log;
  log.SetView(&view);
  log.SetHoldLimit(20000);
  log.AddLastingStatusLine(QStringLiteral("12:00:00    Not registered: receiver \"Live\" at 10.2.0.1: full.\r\n"));
  QString burst;
  for (int i = 0; i < 1000; ++i)
    burst += QString::asprintf("12:00:00    Same IP Address:10.9.9.9 - \"TX %d\" and \"TX\r\n", i);
  QString inTheTurn;
  QTimer::singleShot(0, &view, [&] {
    clock.SpendTurnShare();
    log.AddStatusLine(burst);
    inTheTurn = view.LogEdit()->toPlainText();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !inTheTurn.isEmpty(); }, 5000));
  ASSERT_GT(log.DroppedLines(), 0);
  const QString whole = CStatusView::DroppedLinesText(log.DroppedLines()) + QLatin1Char('\n') + AsShown(log.Text());
  EXPECT_LT(inTheTurn.size(), whole.size() / 2) << "the turn's share was spent";
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.LogEdit()->toPlainText() == whole; }, 5000));
  EXPECT_TRUE(log.Text().startsWith(QStringLiteral("12:00:00    Not registered")));
}

// A flood that makes the log let its front go with the lasting lines' quarter full: the pane
// takes each cut in pieces over the passes that follow, no pass makes more than its share of
// characters, and the pane ends showing the log exactly, its lasting lines first.
TEST_F(StatusPane, CutsGoOutInPiecesAndNoPassTakesMoreThanItsShare) {
  CStatusLog log;
  log.SetView(&view);
  log.SetHoldLimit(80000);  // a cut of a quarter is more than a pass takes
  for (int i = 0; i < 340; ++i)
    log.AddLastingStatusLine(QString::asprintf("12:00:00    Not registered: receiver \"R%03d\" at 10.0.0.3.\r\n", i));
  int cuts = 0;
  for (int i = 0; i < 3500; ++i) {
    const qint64 dropped = log.DroppedLines();
    log.AddStatusLine(QString::asprintf("12:00:00    R << (10.0.%d.%d) DHCP Mode:1\r\n", i / 250 % 250, i % 250));
    cuts += log.DroppedLines() != dropped ? 1 : 0;
    if (i % 50 == 49)
      QCoreApplication::sendPostedEvents();
  }
  ASSERT_GE(cuts, 3);
  const QString whole = CStatusView::DroppedLinesText(log.DroppedLines()) + QLatin1Char('\n') + AsShown(log.Text());
  EXPECT_EQ(Shown(), whole);
  EXPECT_LE(view.LargestPass(), CStatusView::kPassChars + CStatusView::kShowPiece + 100);
  EXPECT_TRUE(log.Text().startsWith(QStringLiteral("12:00:00    Not registered")));
}

// The whole log put back (a pane attached to a long log, or typed into and then given a line):
// what the edit held goes and the log goes in, both in pieces over the passes that follow; a
// cut of the log's front (its lasting lines at the front, a quarter of its bound) and lines
// appended meanwhile, wherever the put-back has reached (nothing of the log in yet, part of its
// lasting lines, part of what the cut lets go, all of it), leave the pane showing the log
// exactly: no line lost, doubled or out of place, the newest in view.
TEST_F(StatusPane, APutBackGoesInPiecesAndACutMeanwhileLosesNoLine) {
  SteppedTurnClock clock;  // a pass takes its characters whatever this machine's load
  const QString lasting = QStringLiteral("12:00:00    Not registered: receiver \"R%1\" at 10.0.0.3: full.\r\n");
  const QString routine = QStringLiteral("12:00:00    R << (10.0.%1.%2) DHCP Mode:1\r\n");
  struct Case {
    const char* name;
    bool typedInto;       // else attached to the log
    qsizetype shownFirst; // the log's characters in the edit when the cut comes; -1 all, -2 at once
  } cases[] = {
      {"attached, a first piece in", false, -2},
      {"attached, past the lasting lines", false, 30000},
      {"attached, all in", false, -1},
      {"typed into, what it held still there", true, -2},
      {"typed into, part of the lasting lines in", true, 10000},
      {"typed into, past the lasting lines", true, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new CStatusView(&window);
    layout->addWidget(pane);
    pane->EnsureCreated();
    pane->SetFrameMs(0);  // the passes are stepped
    window.resize(400, 200);
    window.show();
    auto drain = [&] {
      for (int pass = 0; pass < 10000 && pane->ShowWaits(); ++pass)
        QCoreApplication::sendPostedEvents();
    };
    CStatusLog log;
    log.SetHoldLimit(80000);
    // Lasting lines of some 19,000 characters, at the log's front after the cuts that follow.
    for (int i = 0; i < 300; ++i)
      log.AddLastingStatusLine(lasting.arg(i, 3, 10, QLatin1Char('0')));
    int next = 0;
    auto addRoutine = [&] {
      log.AddStatusLine(routine.arg(next / 250 % 250).arg(next % 250));
      ++next;
    };
    while (log.DroppedLines() == 0 || log.Text().size() < 75000)
      addRoutine();
    const QString typedMark = QStringLiteral("typed by the user");
    if (c.typedInto) {
      log.SetView(pane);
      drain();
      pane->LogEdit()->appendPlainText(typedMark);
      addRoutine();  // the next line puts the log back
    } else {
      log.SetView(pane);
    }
    auto header = [&] { return CStatusView::DroppedLinesText(log.DroppedLines()) + QLatin1Char('\n'); };
    const QString inTheTurn = pane->LogEdit()->toPlainText();
    if (c.typedInto)
      EXPECT_TRUE(inTheTurn.endsWith(typedMark)) << "what the edit held goes on later passes";
    else
      EXPECT_LT(inTheTurn.size(), CStatusView::kPassChars) << "the put-back's first turn";
    EXPECT_TRUE(pane->ShowWaits());
    // On to the moment the cut comes.
    for (int pass = 0; c.shownFirst != -2 && pass < 10000 && pane->ShowWaits(); ++pass) {
      const QString now = pane->LogEdit()->toPlainText();
      if (c.shownFirst >= 0 && !now.contains(typedMark) && now.size() >= c.shownFirst)
        break;
      QCoreApplication::sendPostedEvents();
    }
    // A cut of the front, lines appended before and after it, lasting lines among them (past
    // their bound: the oldest at the front stop lasting and go first).
    const qint64 droppedBefore = log.DroppedLines();
    for (int i = 0; i < 20; ++i)
      log.AddLastingStatusLine(lasting.arg(900 + i));
    while (log.DroppedLines() == droppedBefore)
      addRoutine();
    addRoutine();
    drain();
    EXPECT_EQ(pane->LogEdit()->toPlainText(), header() + AsShown(log.Text()));
    EXPECT_TRUE(log.Text().startsWith(QStringLiteral("12:00:00    Not registered"))) << "the lasting lines first";
    EXPECT_LE(pane->LargestPass(), CStatusView::kPassChars + CStatusView::kShowPiece + 100);
    QScrollBar* bar = pane->LogEdit()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(pane->LogEdit()->textCursor().position(), pane->LogEdit()->document()->characterCount() - 1);
  }
}

// Typing into the pane while the log is put back stops the put-back, as it stops lines appended:
// the pane shows what the user made of it until the next line puts the whole log back.
TEST_F(StatusPane, TypingDuringAPutBackKeepsTheTypedTextUntilTheNextLine) {
  SteppedTurnClock clock;
  CStatusLog log;
  for (int i = 0; i < 1500; ++i)
    log.AddStatusLine(QString::asprintf("12:00:00    R << (10.0.%d.%d) DHCP Mode:1\r\n", i / 250, i % 250));
  log.SetView(&view);
  ASSERT_TRUE(view.ShowWaits());
  QTextCursor end(view.LogEdit()->document());
  end.movePosition(QTextCursor::End);
  end.insertText(QStringLiteral("typed"));
  const QString typed = view.LogEdit()->toPlainText();
  EXPECT_EQ(Shown(), typed);
  log.AddStatusLine(QStringLiteral("next\r\n"));
  EXPECT_EQ(Shown(), AsShown(log.Text()));
}

class CountingCommands : public IStatusCommands {
public:
  bool SaveStatusLog() override { ++saves; return true; }
  void ClearStatusLog() override { ++clears; }
  void TakeTypedField() override { ++taken; }
  int saves = 0, clears = 0, taken = 0;
};

TEST_F(StatusPane, ToolbarCommandsReachTheMainWindowOnceItIsSet) {
  CountingCommands frame;
  view.OnStatusCommand(CStatusView::ID_SAVE_STATUS);  // no main window yet: nothing
  view.SetMainFrame(&frame);
  view.OnStatusCommand(CStatusView::ID_SAVE_STATUS);
  view.OnStatusCommand(CStatusView::ID_CLEAR_STATUS);
  EXPECT_EQ(frame.saves, 1);
  EXPECT_EQ(frame.clears, 1);
  EXPECT_EQ(frame.taken, 2);
}

}  // namespace
