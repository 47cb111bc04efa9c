// The NV6200 upgrade dialogs run whole upgrades on a manual ticker against a real command
// engine; a scripted unit answers (or not) each request the engine sends.
#include "common/fakeprompts.h"
#include "common/heldfilepool.h"
#include "panels/nv6200fakes.h"
#include "panels/upgradedialog.h"
#include "ui/picturectrl.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <memory>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The same address as receiver 0 in SetUp and the default in Start, so the replies Deliver stores
// come from the unit the dialog is talking to.
const uint32_t kUnit = Address(192, 168, 1, 20);
constexpr size_t kHeader = 20;  // request bytes before the record; one checksum byte after

// Plays both ends of an upgrade. Run turns the dialog and the engine by hand, and Answer replies
// as the unit according to recordStatus, states, dropRecords and lateReplies, which a test sets
// before it calls Run. The records and polls seen on the way are kept for the checks.
class Upgrade : public ::testing::Test {
protected:
  void SetUp() override {
    IPReceiverInfo& r = frame.engine.Receivers[0];
    r.Name = "Lobby";
    r.IPAddress = "192.168.1.20";
    frame.engine.ReceiverCount = 1;
    ASSERT_TRUE(dir.isValid());
  }

  // The i / 251 term keeps chunks from looking alike: i * 7 alone repeats every 256 bytes, so
  // offsets 0 and 8192 would both hold 0, while with it offset 8192 holds 32. A chunk sent twice
  // or out of order then shows in a comparison. `content` keeps only the file made last.
  QString MakeFile(const QString& name, int size) {
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
      bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    content = bytes;
    return file.fileName();
  }
  // Returns once the file read has ended, so it cannot be used while a HeldFilePool holds reads
  // back. The dialog's own timer is off before Create, which leaves Run or the test as the only
  // source of ticks.
  void Start(CUpgradeDialog& d, const QString& address = "192.168.1.20") {
    d.m_pMainFrame = &frame;
    d.m_strAddress = address;
    d.m_strDevice = "Lobby (192.168.1.20)";
    d.SetTimerEnabled(false);
    d.Create(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.FileReadUnderway(); }, 10000));
  }
  // The reply has to be in the ring before the engine is told that data came.
  void Deliver(int code, uint8_t status) {
    const auto p = ReplyPacket(kUnit, code, {status});
    frame.sockets.ring.Store(p.data(), p.size(), kUnit, 9001, Via::Connection);
    frame.engine.OnIPCommandData();
  }
  // The unit's side of each request the engine sent since the last call.
  void Answer() {
    auto& sent = frame.sockets.sent;
    // `seen` outlives the call, so no request is answered twice. The size is read again on each
    // pass because a delivered reply may make the engine send more; for the same reason `s` is not
    // used after Deliver.
    for (; seen < sent.size(); ++seen) {
      const auto& s = sent[seen];
      if (s.code() == 37) {
        records.emplace_back(s.bytes.begin() + kHeader, s.bytes.end() - 1);
        // Counts from the last records.clear(), so a test that clears the list starts dropRecords
        // and recordStatus from the first record again.
        const size_t index = records.size() - 1;
        if (index < dropRecords) {
          frame.engine.OnReplyTimeout();  // the reply time-out fires first
          if (lateReplies)
            Deliver(38, 0);
          continue;
        }
        // Records beyond the end of recordStatus are accepted with 0.
        Deliver(38, index < recordStatus.size() ? recordStatus[index] : 0);
      } else if (s.code() == 39) {
        // The last entry of `states` repeats for all later polls: {2} ends at the first poll, {1}
        // never finishes.
        const size_t poll = polls++;
        Deliver(40, static_cast<uint8_t>(poll < states.size() ? states[poll] : states.back()));
      }
    }
  }
  // Ticks until the result shows; false when it never does.
  bool Run(CUpgradeDialog& d, int limit = 20000) {
    // Dialog, engine, unit, in that order, so a request made in a tick can be sent and answered in
    // the same round. The limit turns a dialog that hangs into a failed test.
    for (int i = 0; i < limit && d.IsRunning(); ++i) {
      d.OnTick();
      frame.engine.OnCommandTimer();
      Answer();
    }
    return !d.IsRunning();
  }
  // Highest byte first: 0, 0, 0x20, 0x01 gives 8192 + 1 = 8193.
  static uint32_t Word(const std::vector<uint8_t>& r, size_t at) {
    return (uint32_t{r[at]} << 24) | (uint32_t{r[at + 1]} << 16) | (uint32_t{r[at + 2]} << 8) | r[at + 3];
  }
  int RecordsLogged(const QString& what) const { return frame.ipHost.log.filter(what).size(); }

  QTemporaryDir dir;
  QByteArray content;
  FakeNV6200Frame frame;
  FakePrompts prompts;
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint8_t> recordStatus;
  std::vector<int> states{2};
  size_t dropRecords = 0;
  bool lateReplies = false;
  size_t seen = 0, polls = 0;
};

TEST_F(Upgrade, TheFileIsReadBesideTheWindowAndTheFirstRecordLeavesWhenItIsIn) {
  CRxUpgradeDialog d;
  d.m_strFirmwarePath = MakeFile("RX_fw.pkg", 8193);
  {
    // Holds file reads back until this block closes, which is why the dialog is set up by hand
    // here and the wait comes after the block.
    HeldFilePool pool;
    d.m_pMainFrame = &frame;
    d.m_strAddress = "192.168.1.20";
    d.SetTimerEnabled(false);
    d.Create(nullptr);
    // The window's thread is back before the file is read; a tick meanwhile sends nothing.
    EXPECT_TRUE(d.FileReadUnderway());
    EXPECT_TRUE(d.IsRunning());
    d.OnTick();
    EXPECT_TRUE(d.Record().empty());
    // A dialog gone before its read ends takes nothing in.
    auto gone = std::make_unique<CRxUpgradeDialog>();
    gone->m_strFirmwarePath = d.m_strFirmwarePath;
    gone->m_pMainFrame = &frame;
    gone->m_strAddress = "192.168.1.21";
    gone->SetTimerEnabled(false);
    gone->Create(nullptr);
    gone.reset();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d.FileReadUnderway(); }, 10000));
  EXPECT_EQ(d.Record().size(), 8205u) << "the first record leaves on the turn the file is in";
  EXPECT_EQ(d.ProgressMaximum(), 8193);
  ASSERT_TRUE(Run(d));
  // Answer records requests to any address, so one from the destroyed dialog would show up here as
  // a third.
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(d.StatusText(), "Successfully Done!!!");
}

TEST_F(Upgrade, RecordsCarryTheFileInChunksAndSuccessShows) {
  CRxUpgradeDialog d;
  d.m_strFirmwarePath = MakeFile("RX_fw.pkg", 8193);
  Start(d);
  EXPECT_EQ(d.StatusText(), "Uploading - (0 Byte from 8193)");
  EXPECT_FALSE(d.OkButton()->isEnabled());
  ASSERT_TRUE(Run(d));
  ASSERT_EQ(records.size(), 2u);
  // 13 bytes come before the data: kind (1), file size (4), offset (4) and chunk length (4). A
  // full chunk makes 8192 + 13 = 8205, and the one byte left over makes 14.
  EXPECT_EQ(records[0].size(), 8205u);
  EXPECT_EQ(records[1].size(), 14u);
  for (const auto& r : records) {
    EXPECT_EQ(r[0], 0) << "receiver kind";
    EXPECT_EQ(Word(r, 1), 8193u);
  }
  EXPECT_EQ(Word(records[1], 5), 8192u);
  EXPECT_EQ(Word(records[1], 9), 1u);
  EXPECT_EQ(RecordsLogged("Packet:2 Len:14"), 1);
  QByteArray assembled;
  for (const auto& r : records)
    assembled.append(reinterpret_cast<const char*>(r.data()) + 13, static_cast<qsizetype>(r.size() - 13));
  EXPECT_EQ(assembled, content);
  EXPECT_EQ(polls, 1u);
  EXPECT_EQ(d.StatusText(), "Successfully Done!!!");
  EXPECT_TRUE(d.Picture(CUpgradeDialog::IDC_PIC_SUCCESS)->isVisible());
  EXPECT_FALSE(d.Picture(CUpgradeDialog::IDC_PIC_WAIT)->isVisible());
  EXPECT_TRUE(d.OkButton()->isEnabled());
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(Upgrade, TransmitterFilesCarryTheirKind) {
  struct Case {
    bool firmware, encoder;
    int kind;
    const char* caption;
  };
  // Both paths are set in both cases; with both flags on, the firmware goes and the encoder file
  // does not.
  for (const Case& c : {Case{true, true, 1, "QX-NV070TX Firmware Loading"},
                        Case{false, true, 2, "QX-NV070TX Encoder FW Loading"}}) {
    records.clear();
    CTxUpgradeDialog d;
    d.m_strFirmwarePath = MakeFile("TX_fw.pkg", 100);
    d.m_strEncoderPath = MakeFile("video.bin", 300);
    d.m_bFirmwareChosen = c.firmware;
    d.m_bEncoderChosen = c.encoder;
    Start(d);
    ASSERT_TRUE(Run(d));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][0], c.kind);
    EXPECT_EQ(Word(records[0], 1), c.kind == 1 ? 100u : 300u) << "only the chosen file is sent";
    EXPECT_EQ(d.windowTitle(), c.caption);
  }
}

TEST_F(Upgrade, TimedOutRecordsAreResentAndTheSixthFails) {
  for (bool late : {false, true}) {
    SCOPED_TRACE(late ? "late replies" : "no replies");
    records.clear();
    prompts.boxes.clear();
    dropRecords = 100;
    lateReplies = late;
    CRxUpgradeDialog d;
    // Three chunks long, so a dialog that moved on after a lost or late reply would send a
    // different second record.
    d.m_strFirmwarePath = MakeFile("RX_fw.pkg", 20000);
    Start(d);
    ASSERT_TRUE(Run(d));
    // One first sending and five resends.
    ASSERT_EQ(records.size(), 6u);
    for (const auto& r : records)
      EXPECT_EQ(r, records[0]) << "the same record each time";
    EXPECT_EQ(d.StatusText(), "Firmware Upload Is Failed.");
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "Firmware Upload Is Failed!");
    EXPECT_EQ(prompts.boxes[0].caption, "Upgrade Result");
    EXPECT_TRUE(d.Picture(CUpgradeDialog::IDC_PIC_FAILURE)->isVisible());
    EXPECT_EQ(polls, 0u);
  }
}

TEST_F(Upgrade, ThirtyFourProcessingRepliesEndInATimeout) {
  states = {1};
  CRxUpgradeDialog d;
  d.m_strFirmwarePath = MakeFile("RX_fw.pkg", 10);
  Start(d);
  ASSERT_TRUE(Run(d));
  // The single record is accepted, so the count is of status polls alone.
  EXPECT_EQ(polls, 34u);
  EXPECT_EQ(d.StatusText(), "Firmware is Uploaded, but not Finalized.");
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].caption, "Upgrade Timeout");
}

TEST_F(Upgrade, AUnitFailureCodeStopsTheUpload) {
  recordStatus = {0, 241};
  CRxUpgradeDialog d;
  d.m_strFirmwarePath = MakeFile("RX_fw.pkg", 3 * 8192);
  Start(d);
  ASSERT_TRUE(Run(d));
  // The second record is refused: it is not sent again, and the third never leaves.
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(polls, 0u);
  EXPECT_EQ(d.StatusText(), "Invalid Firmware Size.");
}

TEST_F(Upgrade, RequestsThatNeverLeaveFailWithoutHanging) {
  {
    SCOPED_TRACE("refused by the ring");
    CRxUpgradeDialog d;
    d.m_strFirmwarePath = MakeFile("RX_fw.pkg", 10);
    Start(d, "0.0.0.0");
    ASSERT_TRUE(Run(d, 100));
    EXPECT_EQ(d.StatusText(), "Firmware Upload Is Failed.");
    EXPECT_TRUE(frame.sockets.sent.empty());
  }
  {
    SCOPED_TRACE("dropped by Stop Communications");
    CRxUpgradeDialog d;
    d.m_strFirmwarePath = MakeFile("RX_fw.pkg", 10);
    Start(d);
    int ticks = 0;
    // Run is not used because nothing may be answered here; the dialog has to give up by counting
    // its own ticks.
    for (; ticks < 2000 && d.IsRunning(); ++ticks) {
      frame.engine.OnStopCommunications();
      d.OnTick();
    }
    EXPECT_FALSE(d.IsRunning());
    // Each of the six tries waits out its own deadline.
    EXPECT_GT(ticks, 6 * CUpgradeDialog::kDeadlineTicks);
    EXPECT_EQ(d.StatusText(), "Firmware Upload Is Failed.");
  }
  {
    SCOPED_TRACE("unreadable file");
    CRxUpgradeDialog d;
    d.m_strFirmwarePath = dir.filePath("RX_missing.pkg");
    Start(d);
    ASSERT_TRUE(Run(d, 10));
    EXPECT_EQ(d.StatusText(), "Firmware Upload Is Failed.");
  }
}

TEST_F(Upgrade, TheDialogStaysOpenWhileItUploads) {
  CRxUpgradeDialog d;
  d.m_strFirmwarePath = MakeFile("RX_fw.pkg", 10);
  Start(d);
  // Neither close() nor Escape may end a running upload; only the OK button closes the dialog,
  // once the result shows.
  d.close();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&d, &esc);
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.IsWindowOpen());
  ASSERT_TRUE(Run(d));
  d.OkButton()->click();
  EXPECT_FALSE(d.IsWindowOpen());

  CRxUpgradeDialog empty;  // no file: ends at once, nothing sent
  Start(empty);
  EXPECT_FALSE(empty.IsRunning());
  EXPECT_EQ(frame.engine.QueuedCount(), 0);
}

}  // namespace
