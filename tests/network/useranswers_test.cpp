// The replies to what the user asked, beside units that flood the log and a forger that sends
// from the address of the unit the user reads: the user's requests go through the real command
// engine into the real status log on a clock the test steps, and each reply's line is written as
// the user's answer whatever the flood took of the second; the line written before the flood
// stays while the flood makes the log let its front go.
#include "app/log/statuslog.h"
#include "iptvfakes.h"
#include "platform/clock.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iterator>

namespace {

const uint32_t kOwn = Address(10, 0, 0, 1);
const uint32_t kAsked = Address(10, 0, 0, 2);  // the unit the user reads

// The engine's lines go into the log as the main window writes them.
class LogHost : public FakeIPHost {
public:
  QString FormatTimeStamp() override { return CStatusLog::FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override { log.AddStatusLine(text); }
  void AddLastingStatusLine(const QString& text) override { log.AddLastingStatusLine(text); }
  void WriteSourceLine(LineSource kind, uint32_t sender, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line) override {
    if (kind != LineSource::Asked) {
      log.WriteSourceLine(kind, sender, label, noun, line);
      return;
    }
    // The lines written as the user's answers, noted as the log writes them.
    log.WriteSourceLine(kind, sender, label, noun, [&] {
      const QString text = line();
      asked << text;
      return text;
    });
  }
  CStatusLog log;
  QStringList asked;
};

class UserAnswers : public ::testing::Test {
protected:
  UserAnswers() {
    qxms::SetClock(&clock);
    engine.PrepareRequestHeader(kOwn);
    engine.Receivers[0].IPAddress = iptv::FormatAddress(kAsked);
    engine.ReceiverCount = 1;
  }
  ~UserAnswers() override { qxms::SetClock(nullptr); }

  struct Outcome {
    int answers = 0;  // the replies the unit gave to the user's reads (a line each)
    qint64 written = 0;  // the unit's lines in the log
    qint64 asked = 0;  // lines written as the user's answers
    int forgedAsked = 0;  // of them, the forger's
  };
  // `units` flood the log, each `rate` lines a second, for `seconds`; meanwhile the user keeps
  // reading the unit's group (a read leaves each scheduler tick), and the unit answers each
  // read 10 ms after it left, on a connection of its own as units do. The flood's lines come as
  // the engine writes a unit's reply lines. A forger sends `forged` datagrams a second from the
  // unit's address, each the answer to one of the user's reads with values the unit never has.
  Outcome Run(int units, int rate, int seconds, int forged = 0) {
    Outcome out;
    CStatusLog& log = host.log;
    const int64_t total = static_cast<int64_t>(seconds) * 1000;
    int64_t flooded = 0;
    int64_t answerAt = -1;
    // What a panel's Read asks one after another (an equal request in a row would wait).
    constexpr int reads[] = {iptv::kGetGroupId, 21, 13, 15, 17};
    size_t read = 0;
    size_t sent = sockets.sent.size();
    for (int64_t ms = 0; ms < total; ++ms) {
      for (const int64_t due = (ms + 1) * units * rate / 1000; flooded < due; ++flooded) {
        const uint32_t unit = Address(10, 1, 0, 2) + static_cast<uint32_t>(flooded % units);
        log.WriteSourceLine(LineSource::Unit, unit, [unit] { return "R << (" + iptv::FormatAddress(unit) + ")"; },
                            "lines", [unit, flooded] {
                              return CStatusLog::FormatTimeStamp() + "R << (" + iptv::FormatAddress(unit) +
                                     QStringLiteral(") Name:Screen %1 over the lobby door\r\n").arg(flooded % 100);
                            });
      }
      for (int64_t f = ms * forged / 1000; f < (ms + 1) * forged / 1000; ++f) {
        const std::vector<uint8_t> p = ReplyPacket(kAsked, reads[f % std::size(reads)] + 1, {0, 1, 0xEE});
        sockets.ring.Store(p.data(), p.size(), kAsked, 9001, Via::Datagram);
        engine.OnIPCommandData();
      }
      if (ms == answerAt) {
        const std::vector<uint8_t> p = ReplyPacket(kAsked, reads[read % std::size(reads)] + 1, {0, 0, uint8_t(out.answers)});
        sockets.ring.Store(p.data(), p.size(), kAsked, 9001, Via::Connection);
        engine.OnIPCommandData();
        ++out.answers;
      }
      if (ms % 300 == 0) {
        if (engine.QueuedCount() == 0)
          engine.QueueIPCommand(iptv::FormatAddress(kAsked), reads[++read % std::size(reads)], QString(), QString(),
                                QString());
        engine.OnCommandTimer();
        if (sockets.sent.size() > sent) {
          sent = sockets.sent.size();
          answerAt = ms + 10;
        }
      }
      clock.Advance(1);
    }
    clock.Advance(60000);  // what was counted is said
    log.SayDueCounts();
    out.written = log.Text().count(QStringLiteral("    R << (10.0.0.2) "));
    out.asked = host.asked.size();
    for (const QString& line : host.asked)
      if (line.contains(QStringLiteral("Group ID:494")) || line.contains(QStringLiteral("Mode:1")) ||
          line.contains(QStringLiteral("Link Up")) || line.contains(QStringLiteral("opened")) ||
          line.contains(QStringLiteral("display normal")))
        ++out.forgedAsked;
    return out;
  }

  qxms::FakeClock clock{QDateTime(QDate(2024, 1, 7), QTime(9, 0, 0))};
  LogHost host;
  FakeIPSockets sockets;
  CIPCommandEngine engine{&host, &sockets};
};

// 64 units each at its share fill every second's lines, and 4 units at 2,000 a second for 100 s
// make the log let its front go: the user's answers are all written (without the user's share
// they got 10 % and 27 % of the lines), and the line before the flood stays. A forger sending
// the answers to the user's reads from the unit's own address takes none of them (it took every
// one while an answer was known by its address): its lines share the unit's own.
TEST_F(UserAnswers, EveryAnswerIsWrittenBesideAFloodAndTheLineBeforeItStays) {
  struct Case {
    const char* what;
    int units, rate, seconds;
    bool letsGo;  // the flood is long enough to make the log let lines go
    int forged = 0;  // the forger's datagrams a second
  };
  const Case cases[] = {
      {"64 units at their share", 64, CLineBudget::kRules[static_cast<size_t>(LineSource::Unit)].lines, 10, false},
      {"4 units at 2,000 a second", 4, 2000, 100, true},
      {"64 units at their share and a forger at the unit's address, 1,000 a second", 64,
       CLineBudget::kRules[static_cast<size_t>(LineSource::Unit)].lines, 10, false, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.log.ClearStatusLog();
    for (int i = 0; i < CStatusLog::kOpeningLines; ++i)  // the session's first lines last anyway
      host.log.AddStatusLineTimed(QStringLiteral("Opening %1.\r\n").arg(i));
    host.log.AddStatusLineTimed(QStringLiteral("Before the flood.\r\n"));
    host.asked.clear();
    const Outcome out = Run(c.units, c.rate, c.seconds, c.forged);
    const QString& text = host.log.Text();
    EXPECT_GT(out.answers, c.seconds * 3) << "a read answered each tick";
    EXPECT_EQ(out.asked, out.answers) << "every answer written as the user's";
    EXPECT_EQ(out.forgedAsked, 0) << "a forged line written as the user's answer";
    if (c.forged == 0) {
      EXPECT_EQ(out.written, out.answers) << "every answer written";
      EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("10\\.0\\.0\\.2\\) \\d+ more")))) << "none counted";
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Before the flood.\r\n")));
    EXPECT_LE(text.size(), CStatusLog::kHoldLimit);
    EXPECT_EQ(host.log.DroppedLines() > 0, c.letsGo) << host.log.DroppedLines() << " lines let go";
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("R << \\(10\\.1\\.0\\.\\d+\\) \\d+ more lines not written\\."))))
        << "the flood was past the budget";
  }
}

}  // namespace
