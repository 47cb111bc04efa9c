/*
 * Drives a CSDevice through its serial and network links: scanning, opening, receiving, sending,
 * choosing the first session and identifying the unit that answers. The device turns to a
 * FakeDeviceHost for ticks, log and network, so a test moves time with host.ticker.Tick(n) and
 * then reads what the host recorded. Serial bytes come through pseudo-terminals or socat and
 * travel as posted WM_SERIAL_DATA messages through SerialDataHandler to OnCommRead, which needs a
 * running Qt event loop. The port table is process-wide, so a test calls SetPorts before it scans
 * and TearDown restores the table.
 */
#include "common/fakehost.h"
#include "common/faketransport.h"
#include "common/ptypair.h"
#include "device/commthread.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "platform/clock.h"
#include "platform/message.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// The main window's part in WM_SERIAL_DATA: hand the message to the device.
class SerialDataHandler : public QObject {
public:
  explicit SerialDataHandler(CSDevice* device) : m_device(device) {}
  bool event(QEvent* e) override {
    // Only this event type makes the cast below valid; other events keep QObject's handling.
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    auto* m = static_cast<qxms::QxmsMessageEvent*>(e);
    if (m->message == qxms::WM_SERIAL_DATA) {
      ++messages;
      m_device->OnCommRead(m->wParam, m->lParam);
    }
    // Messages other than WM_SERIAL_DATA count as handled too, but reach no device.
    return true;
  }
  int messages = 0;

private:
  // Borrowed. The device is a local of the test body and dies before this handler, so messages may
  // be delivered only while it lives.
  CSDevice* m_device;
};

// The link paces devices with ticks: a wait on the UI thread fails the test.
void NoWaitAllowed(int ms) { ADD_FAILURE() << "the link waited " << ms << " ms on the UI thread"; }

class DeviceLink : public ::testing::Test {
protected:
  void SetUp() override {
    CSDevice::SetLinkWait(&NoWaitAllowed);
    qxms::SetClock(&clock);
  }
  void TearDown() override {
    CSDevice::SetLinkWait(nullptr);
    // The clock is a member of the fixture, so the global pointer to it must not outlive the test.
    qxms::SetClock(nullptr);
    // The variable goes before the reload, because the reload reads the environment.
    qunsetenv("QXMS_SERIAL_PORTS");
    ReloadComPortTable();
  }
  // A path's place in the list is its port index. Setting the variable has no effect on the table
  // until the reload.
  static void SetPorts(const QStringList& paths) {
    qputenv("QXMS_SERIAL_PORTS", paths.join(':').toLocal8Bit());
    ReloadComPortTable();
  }
  // A device that is the main window's directly connected one, its messages handled.
  void Own(CSDevice& d) {
    d.SetOwner(&host);
    // Each object takes a raw pointer to the one before it, hence this order. A second call, for a
    // second device in the same test, sends later messages to that device instead.
    handler = std::make_unique<SerialDataHandler>(&d);
    poster = std::make_unique<qxms::QtMessagePoster>(handler.get());
    host.poster = poster.get();
  }

  qxms::FakeClock clock;
  FakeDeviceHost host;
  // Declared before the poster, which holds its address, so it is destroyed after it.
  std::unique_ptr<SerialDataHandler> handler;
  std::unique_ptr<qxms::QtMessagePoster> poster;
};

// These take indices 0 to 3, so a port appended to them gets index 4, which is number 5 for
// OpenSerialPort.
const QStringList kMissing = {"/nonexistent/ttyACM0", "/nonexistent/ttyACM1", "/nonexistent/ttyACM2",
                              "/nonexistent/ttyACM3"};

// What the device received, as its traffic log shows it ("RX USB >>" lines).
QString Received(const FakeDeviceHost& host) {
  // Pieces are joined across log lines, so the result does not depend on how the reader split the
  // bytes. It covers everything in host.lines: "one" and a later "two" give "onetwo".
  QString out;
  for (const QString& line : host.lines) {
    const qsizetype at = line.indexOf(QStringLiteral("RX USB >>"));
    // The marker is 9 characters long and the line ends in "\r\n", so "RX USB >>ping\r\n" yields
    // "ping".
    if (at >= 0)
      out += line.mid(at + 9).chopped(2);
  }
  return out;
}

TEST_F(DeviceLink, ScanFindsTheFifthEntryAfterFourMissingPorts) {
  struct Case { bool usb; const char* found; };
  for (const Case c : {Case{true, "USB[%1] DETECTED.\r\n"}, Case{false, "RS232[%1] DETECTED.\r\n"}}) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SetPorts(kMissing + QStringList{pty.slavePath});
    CSDevice d;
    Own(d);
    // A kind left over from before makes the reset to KIND_UNKNOWN visible.
    d.m_nKind = KIND_TAR8X8;
    c.usb ? d.StartUsbScan() : d.StartSerialScan();
    EXPECT_EQ(d.m_nKind, KIND_UNKNOWN);
    EXPECT_EQ(d.m_nLinkType, c.usb ? 0 : 2);
    EXPECT_DOUBLE_EQ(host.ticker.PeriodOf(&d), 0.02);

    // Each tick tries one entry. Four ticks use up indices 0 to 3 without a log line, and the
    // fifth opens index 4.
    host.ticker.Tick(4);
    EXPECT_TRUE(d.m_bScanning);
    EXPECT_EQ(d.m_nPortIndex, 4);
    EXPECT_TRUE(host.log.isEmpty()) << host.log.toStdString();
    host.ticker.Tick(1);
    EXPECT_FALSE(d.m_bScanning);
    EXPECT_TRUE(d.m_bPortOpen);
    EXPECT_EQ(d.m_nPortIndex, 4);
    EXPECT_EQ(host.log, "12:00:00    " + QString(c.found).arg(ComPortName(4)));
    EXPECT_EQ(d.m_pComm->m_Port.Baud(), c.usb ? 115200 : 57600);
    // The link opened: the driver exists and reads everything; the tick keeps running it.
    ASSERT_NE(d.m_pController, nullptr);
    EXPECT_EQ(d.m_pController->m_nPurpose, 1);
    EXPECT_TRUE(host.ticker.Has(&d));
    host.ticker.Tick(3);
    // Assigning empties the log and the ticker in place; the device still points at this same host
    // until the loop body ends.
    host = FakeDeviceHost();
  }
}

TEST_F(DeviceLink, ScanOverMissingPortsOnlyReportsAfterAllEntriesAndStopsTheTick) {
  struct Case { bool usb; const char* text; };
  for (const Case c : {Case{true, "USB connection was not  DETECTED.\r\n"},
                       Case{false, "RS232 connection was not  DETECTED.\r\n"}}) {
    SetPorts(kMissing);
    CSDevice d;
    Own(d);
    c.usb ? d.StartUsbScan() : d.StartSerialScan();
    // The scan spends a tick on empty entries as well, so it takes kComPortCount ticks and not
    // four. One tick short of that it stands on the last index and has reported nothing.
    host.ticker.Tick(kComPortCount - 1);
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_EQ(d.m_nPortIndex, kComPortCount - 1);
    host.ticker.Tick(1);
    EXPECT_EQ(host.log, QString("12:00:00    ") + c.text);
    EXPECT_FALSE(host.ticker.Has(&d));
    EXPECT_EQ(d.m_nPortIndex, 0);
    EXPECT_EQ(d.m_nKind, KIND_UNKNOWN);
    EXPECT_EQ(d.m_pController, nullptr);
    host = FakeDeviceHost();
  }
}

TEST_F(DeviceLink, ADeletedDeviceLeavesNoTick) {
  SetPorts(kMissing);
  auto d = std::make_unique<CSDevice>();
  Own(*d);
  d->StartUsbScan();
  ASSERT_TRUE(host.ticker.Has(d.get()));
  d.reset();
  EXPECT_TRUE(host.ticker.entries.empty());
  // An entry left behind would make this tick call into the deleted device.
  host.ticker.Tick(1);
}

// Without an owner there is no ticker, log or network to use, so each call has to return without
// effect. Even "RL300", a name that identifies a unit elsewhere, leaves the kind at 0.
TEST_F(DeviceLink, LinkOperationsNeedAnOwner) {
  CSDevice d;
  d.StartUsbScan();
  EXPECT_EQ(d.m_pComm, nullptr);
  EXPECT_FALSE(d.OpenSerialPort(1));
  d.OnLinkOpened(true);
  EXPECT_EQ(d.m_pController, nullptr);
  EXPECT_FALSE(d.IdentifyFromReply("RL300"));
  EXPECT_EQ(d.m_nKind, 0);
  EXPECT_EQ(d.SendCommand("x"), 0);
}

TEST_F(DeviceLink, OpenSerialPortByNumber) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SetPorts(kMissing + QStringList{pty.slavePath});
  CSDevice d;
  Own(d);
  // Port numbers count from 1 and map to index number - 1, so 0 and 31 lie just outside both ends.
  // The kind is reset even for these.
  for (int bad : {0, 31}) {
    d.m_nKind = KIND_RL300;
    EXPECT_FALSE(d.OpenSerialPort(bad));
    EXPECT_EQ(d.m_nKind, KIND_UNKNOWN);
    EXPECT_EQ(d.m_pComm, nullptr) << "nothing else changes";
    EXPECT_TRUE(host.log.isEmpty());
  }
  // Number 2 is index 1, a missing path. Unlike a scan, opening by number reports the failure at
  // once and names the port.
  EXPECT_FALSE(d.OpenSerialPort(2));
  EXPECT_EQ(host.log, "12:00:00    RS232[" + ComPortName(1) + "] was not DETECTED.\r\n");
  EXPECT_FALSE(d.m_bPortOpen);

  host.log.clear();
  EXPECT_TRUE(d.OpenSerialPort(5));
  EXPECT_EQ(host.log, "12:00:00    RS232[" + ComPortName(4) + "] DETECTED.\r\n");
  EXPECT_TRUE(d.m_bPortOpen);
  EXPECT_FALSE(d.m_bScanning);
  EXPECT_EQ(d.m_nLinkType, 2);
  EXPECT_EQ(d.m_pComm->m_Port.Baud(), 57600);
  EXPECT_DOUBLE_EQ(host.ticker.PeriodOf(&d), 0.02);
  ASSERT_NE(d.m_pController, nullptr);
  EXPECT_EQ(d.m_pController->m_nPurpose, 1);
}

TEST_F(DeviceLink, BytesFromThePortArriveAsMessagesAndReachTheReceivePath) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SetPorts({pty.slavePath});
  CSDevice d;
  Own(d);
  d.StartUsbScan();
  host.ticker.Tick(1);
  ASSERT_TRUE(d.m_bPortOpen);
  ASSERT_NE(d.m_pController, nullptr);
  // Received bytes show up in the host's lines only while traffic is on, and Received() depends on
  // them.
  host.traffic = 1;
  host.log.clear();

  ASSERT_TRUE(pty.Write("(WENDALUSK)"));
  // qWaitFor runs the event loop, which delivers the posted messages; a plain sleep would leave
  // them queued.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Received(host) == "(WENDALUSK)"; }));
  EXPECT_GE(handler->messages, 1);

  // Capture on: the text is kept for the taker and reaches no parser.
  d.m_bCapture = 1;
  ASSERT_TRUE(pty.Write("SWTA0001\r"));
  // Eight characters and the "\r" make 9. Waiting for the full size matters, as the text may
  // arrive in pieces.
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.m_strCaptured.size() == 9; }));
  EXPECT_EQ(d.TakeCapturedText("\r"), "SWTA0001\r");

  // Sending goes out on the port, logged while the traffic log is on.
  host.log.clear();
  // On a serial link the result is the number of bytes written, here 8. A network link returns 1
  // for a successful send, whatever the length.
  EXPECT_EQ(d.SendCommand("(OpenUB)"), 8);
  EXPECT_EQ(pty.Read(8), "(OpenUB)");
  EXPECT_EQ(host.log, "12:00:00    TX USB <<(OpenUB)\r\n");
  const uint8_t raw[] = {0x55, 0x00, 0xAA};
  EXPECT_EQ(d.WriteRaw(raw, 3), 3);
  // The explicit length keeps the zero byte; built from the literal alone, the string would end
  // after 0x55.
  EXPECT_EQ(pty.Read(3), std::string("\x55\x00\xAA", 3));
}

// Writes all of `bytes` to `fd`, waiting for room at most `ms` in all.
bool WriteWithin(int fd, const std::string& bytes, int ms) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  // The descriptor is non-blocking by now, so a full buffer gives EAGAIN instead of holding the
  // thread past its limit.
  QElapsedTimer timer;
  timer.start();
  size_t done = 0;
  while (done < bytes.size() && timer.elapsed() < ms) {
    // A write may take only part of the data, so the next one continues at `done`.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // EAGAIN and EINTR are worth another try; other errors end the attempt at once.
    if (n < 0 && errno != EAGAIN && errno != EINTR)
      return false;
    // Waits in slices of 50 ms so that the loop can look at the time limit again.
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 50);
  }
  // False after a timeout, though some of the bytes may already have gone out.
  return done == bytes.size();
}

// A full ring holds the port's reading back; each drain by the device lets it read again, so
// a burst larger than the ring arrives whole.
TEST_F(DeviceLink, ABurstLargerThanTheRingReachesTheDeviceWhole) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SetPorts({pty.slavePath});
  CSDevice d;
  Own(d);
  // With no poster the reader's messages go nowhere, so the ring can fill up undisturbed.
  host.poster = nullptr;  // the test drains by hand
  host.traffic = 1;
  d.StartUsbScan();
  host.ticker.Tick(1);
  ASSERT_TRUE(d.m_bPortOpen);
  // The burst is written beside the test: with the ring full and the reader held back, the
  // driver holds less than the rest, so the write waits for the drains below.
  std::atomic<bool> written{false};
  // The thread uses `pty` and `written` by reference, so it must be joined before either goes out
  // of scope.
  std::thread writer([&] { written = WriteWithin(pty.master, std::string(20000, 'q'), 10000); });
  // A full ring reports kSize - 1 bytes, not kSize.
  const bool filled =
      QTest::qWaitFor([&] { return d.m_pComm->m_QueueRead.GetSize() == CQueue::kSize - 1; });
  // From the thread's start to its join only EXPECT will do: ASSERT would return and destroy a
  // joinable std::thread, which terminates the process.
  EXPECT_TRUE(filled);
  host.log.clear();
  // The predicate itself does the draining: each call empties what is there and so makes room for
  // the reader to go on.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    d.OnCommRead(1, 0);
    return host.log.count('q') >= 20000;
  }));
  writer.join();
  EXPECT_TRUE(written);
  // The wait accepts 20000 or more; the exact count here also rules out bytes delivered twice.
  EXPECT_EQ(host.log.count('q'), 20000);
  EXPECT_FALSE(host.log.contains("FULL"));
}

TEST_F(DeviceLink, ANewScanClosesAndReopensThePortCleanly) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SetPorts({pty.slavePath});
  CSDevice d;
  Own(d);
  for (int i = 0; i < 20; ++i) {
    d.StartUsbScan();
    // Starting a scan closes the port at once, before the first tick, and that tick opens it
    // again.
    ASSERT_FALSE(d.m_pComm->IsConnected());
    ASSERT_TRUE(pty.Write("ping"));  // lands while the port is closed or just reopened
    host.ticker.Tick(1);
    ASSERT_TRUE(d.m_bPortOpen) << i;
  }
  host.traffic = 1;
  ASSERT_TRUE(pty.Write("last"));
  // Some of the earlier pings may still arrive after logging starts, so only the end of the text
  // is certain.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Received(host).endsWith("last"); }));
}

// A USB device that goes away and comes back: socat plays the virtual COM port.
class SocatPort {
public:
  // The device opens `port` and the test writes to `far`; socat passes the bytes between the two.
  explicit SocatPort(const QString& dir) : port(dir + "/ttyV0"), far(dir + "/ttyV1") {}
  ~SocatPort() { Stop(); }
  bool Start() {
    m_proc.start("socat", {"pty,raw,echo=0,link=" + port, "pty,raw,echo=0,link=" + far});
    // A started process has not necessarily created its links yet, so both names must exist before
    // either is opened.
    if (!m_proc.waitForStarted(30000) ||
        !QTest::qWaitFor([&] { return QFile::exists(port) && QFile::exists(far); }, 30000))
      return false;
    // O_NOCTTY keeps this terminal from becoming the test process's controlling terminal.
    m_far = ::open(far.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    return m_far >= 0;
  }
  // Can be called repeatedly, as the destructor calls it after an explicit Stop. Resetting m_far
  // to -1 prevents a second close, and Start may follow again.
  void Stop() {
    if (m_far >= 0)
      ::close(m_far);
    m_far = -1;
    if (m_proc.state() != QProcess::NotRunning) {
      m_proc.terminate();
      m_proc.waitForFinished(5000);
    }
  }
  // Needs a successful Start. A partial write counts as a failure.
  bool Write(const std::string& s) { return ::write(m_far, s.data(), s.size()) == static_cast<ssize_t>(s.size()); }

  const QString port, far;

private:
  QProcess m_proc;
  int m_far = -1;
};

TEST_F(DeviceLink, APortThatVanishesAndComesBackIsFoundByTheNextScan) {
  QTemporaryDir dir;
  SocatPort socat(dir.path());
  if (!socat.Start())
    GTEST_SKIP() << "socat is not available";
  SetPorts({socat.port});
  CSDevice d;
  Own(d);
  d.StartUsbScan();
  host.ticker.Tick(1);
  ASSERT_TRUE(d.m_bPortOpen);
  host.traffic = 1;
  ASSERT_TRUE(socat.Write("one"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Received(host) == "one"; }));

  // Unplugged: the link is not watched for removal; the flag stays and writes fail.
  socat.Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(socat.port); }));
  EXPECT_TRUE(d.m_bPortOpen);
  // m_bPortOpen is still true here, so the result of a send is what tells that the unit has gone.
  EXPECT_EQ(d.SendCommand("(OpenUB)"), 0);

  d.StartUsbScan();
  // Enough ticks for the whole table, since the one path set no longer exists.
  host.ticker.Tick(kComPortCount);
  EXPECT_TRUE(host.log.endsWith("USB connection was not  DETECTED.\r\n"));
  EXPECT_FALSE(d.m_bPortOpen);

  // Plugged in again.
  ASSERT_TRUE(socat.Start());
  d.StartUsbScan();
  host.ticker.Tick(1);
  ASSERT_TRUE(d.m_bPortOpen);
  ASSERT_TRUE(socat.Write("two"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Received(host) == "onetwo"; }));
}

TEST_F(DeviceLink, TakeCapturedText) {
  struct Case { const char* captured; const char* terminator; const char* taken; const char* kept; };
  // Text is taken up to and including the first terminator: "abcENDxyzEND" gives its first 6
  // characters and keeps "xyzEND". Without a match nothing is taken and the text stays whole,
  // while an empty terminator takes everything.
  const Case cases[] = {
      {"abcENDxyz", "END", "abcEND", "xyz"},
      {"abcEN", "END", "", "abcEN"},
      {"EN", "END", "", "EN"},
      {"abcENDxyzEND", "END", "abcEND", "xyzEND"},
      {"abc\r", "", "abc\r", ""},
      {"", "\r", "", ""},
  };
  for (const Case& c : cases) {
    CSDevice d;
    d.m_strCaptured = c.captured;
    EXPECT_EQ(d.TakeCapturedText(c.terminator), c.taken) << c.captured;
    EXPECT_EQ(d.m_strCaptured, c.kept) << c.captured;
    // The capture lock must be released on each path, also when nothing was taken.
    EXPECT_EQ(d.m_nCaptureLock.load(), 0);
  }
}

TEST_F(DeviceLink, CapturedNetworkBytesReachNeitherParserNorDownload) {
  CSDevice d;
  Own(d);
  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_HC4100);
  const uint8_t bytes[] = {'S', 'W', 'T', 'A', '\r'};
  // The same five bytes go in twice: with capture off they must not be kept, with capture on all
  // five are, the "\r" included.
  d.OnDataReceived(bytes, 5);
  EXPECT_TRUE(d.m_strCaptured.isEmpty());
  d.m_bCapture = 1;
  d.OnDataReceived(bytes, 5);
  EXPECT_EQ(d.m_strCaptured, "SWTA\r");
  EXPECT_EQ(d.m_nCaptureLock.load(), 0);
}

// The first session when a link opens.
TEST_F(DeviceLink, SessionChoiceWhenALinkOpens) {
  // Marks a device that never had a reply, which becomes a m_tLastReply of 0. Rows for a reply in
  // the future therefore need another negative value, such as -5.
  constexpr int64_t kNever = -1;
  struct Case {
    bool serial;
    bool haveController;
    int kind;
    bool fullRead;
    int64_t replyAge;  // seconds before now; negative values other than kNever: in the future
    bool firstReadDone;
    int purpose;
    const char* why;
  };
  // Purpose 1 reads everything, 0 identifies the unit and 4 is the session without the full read.
  // With a full read asked on a new serial link, a reply 60 s old still counts as recent and gives
  // 4; at 61 s it gives 1.
  const Case cases[] = {
      {true, false, 0, true, kNever, false, 1, "serial, no reply yet"},
      {true, false, 0, false, kNever, false, 4, "serial, no full read asked"},
      {true, false, 34, true, 30, false, 4, "serial, reply 30 s old"},
      {true, false, 34, true, 60, false, 4, "serial, reply exactly 60 s old"},
      {true, false, 34, true, 61, false, 1, "serial, reply 61 s old"},
      {true, false, 34, true, -5, false, 4, "serial, reply stamped in the future"},
      {true, true, 34, false, 30, false, 1, "serial, driver exists: always read all"},
      {false, false, 34, true, 30, false, 4, "network 34, recent reply"},
      {false, false, 34, true, 61, true, 1, "network 34, old reply, full read"},
      {false, false, 34, false, 61, false, 1, "network 34, first read not done"},
      {false, false, 34, false, 61, true, 4, "network 34, first read done"},
      {false, false, 32, false, kNever, false, 1, "network 32, first read not done"},
      {false, false, 11, false, 61, true, 1, "network 11 always reads"},
      {false, false, 11, false, 10, true, 4, "network 11, recent reply"},
      {false, false, 37, false, kNever, true, 1, "network 37: opening an NV540 reads it"},
      {false, false, 38, false, 10, true, 1, "network 38, recent reply: read all the same"},
      {false, false, 38, true, kNever, true, 1, "network 38, full read"},
      {false, false, 2, true, kNever, false, 0, "network, other kind: identify"},
      {false, false, 0, false, 10, false, 0, "network, unknown kind: identify"},
  };
  for (const Case& c : cases) {
    FakeDeviceHost h;
    CSDevice d;
    d.SetOwner(&h);
    d.m_nKind = c.kind;
    d.m_bFirstReadDone = c.firstReadDone;
    d.m_Dev.m_strIP = "192.168.001.010";
    // An age of 30 gives now - 30, and -5 gives now + 5.
    d.m_tLastReply = c.replyAge == kNever ? 0 : clock.NowSeconds() - c.replyAge;
    FakeControllerTransport port;  // an open serial port that takes every text
    if (c.serial) {
      // In this test the comm thread object makes the link a serial one; its port is never opened,
      // and the fake transport takes the text.
      d.m_pComm = std::make_unique<CCommThread>();
      d.m_pTransport = &port;
    }
    if (c.haveController)
      d.m_pController = std::make_unique<CControllerLink>(&d, 0);
    d.OnLinkOpened(c.fullRead);
    ASSERT_NE(d.m_pController, nullptr) << c.why;
    if (!c.serial) {
      // The network session starts after the 50 ms pause that follows the connect: 5 ticks.
      h.ticker.Tick(4);
      EXPECT_TRUE(d.m_pController->IsQueueEmpty()) << c.why;
      h.ticker.Tick(1);
      EXPECT_FALSE(d.m_pController->IsQueueEmpty()) << c.why;
    }
    EXPECT_EQ(d.m_pController->m_nPurpose, c.purpose) << c.why;
    // The driver follows the device's kind, even where it was created above with kind 0.
    EXPECT_EQ(d.m_pController->m_nLinkKind, c.kind) << c.why;
    if (c.serial) {
      EXPECT_TRUE(h.tcp.reconnects.isEmpty()) << c.why;
      // The serial tick is started by a scan or by OpenSerialPort, neither of which runs here.
      EXPECT_FALSE(h.ticker.Has(&d)) << c.why;
    } else {
      EXPECT_EQ(d.m_nLinkType, 1) << c.why;
      EXPECT_EQ(h.tcp.reconnects, QStringList{"192.168.001.010:23"}) << c.why;
      EXPECT_DOUBLE_EQ(h.ticker.PeriodOf(&d), 0.01) << c.why;
      // Opening marks the first read as done for these five kinds only; for other kinds the flag
      // keeps its earlier value.
      const bool sessionKind = c.kind == 34 || c.kind == 32 || c.kind == 11 || c.kind == 37 || c.kind == 38;
      EXPECT_EQ(d.m_bFirstReadDone, sessionKind || c.firstReadDone) << c.why;
    }
  }
}

TEST_F(DeviceLink, SequenceModeAroundTheMasterControllersSessions) {
  // Network: the open command enters sequence mode first; closing leaves it and the link.
  CSDevice d;
  Own(d);
  d.m_nKind = KIND_HC4100;
  d.m_nLinkType = 1;
  host.tcp.connected = true;
  // A tick is 10 ms here, so the 100 ms delay below takes ten of them.
  d.StartTimer(0.01);
  EXPECT_EQ(d.SendOpenCommand(), 1);
  EXPECT_EQ(host.tcp.sent, QStringList{"SEQNFFFFFFFFFFFF\r"});
  EXPECT_EQ(d.m_nSequenceMode, 1);
  // The open command follows the controller's 100 ms on the tenth tick.
  host.ticker.Tick(9);
  EXPECT_EQ(host.tcp.sent.size(), 1);
  host.ticker.Tick(1);
  EXPECT_EQ(host.tcp.sent, (QStringList{"SEQNFFFFFFFFFFFF\r", "(OpenIP)"}));
  // In sequence mode already, so the open command goes out at once, without another "SEQN" text or
  // delay.
  EXPECT_EQ(d.SendOpenCommand(), 1);
  EXPECT_EQ(host.tcp.sent.size(), 3) << "already in sequence mode";
  // The "SEQF" text must leave before the connection is reset. The 300 ms pause is asked of the
  // network side, since a wait through the link's own hook would fail the test.
  d.CloseLink();
  EXPECT_EQ(host.tcp.sent.last(), "SEQFFFFFFFFFFFFF\r");
  EXPECT_EQ(host.tcp.pauses, std::vector<int>{300}) << "the link pauses before its reset";
  EXPECT_EQ(d.m_nSequenceMode, 0);
  EXPECT_EQ(host.tcp.resets, 1);
  EXPECT_FALSE(host.ticker.Has(&d));

  // Serial: in the bootloader nothing is sent; otherwise the sequence ends and the port stays.
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SetPorts({pty.slavePath});
  CSDevice s;
  Own(s);
  s.StartUsbScan();
  host.ticker.Tick(1);
  ASSERT_TRUE(s.m_bPortOpen);
  s.m_nKind = KIND_HC4100;
  // Set by hand, so that CloseLink has a sequence to end without an open command having been sent.
  s.m_nSequenceMode = 1;
  s.SetMode(1);
  s.CloseLink();
  EXPECT_EQ(pty.Read(1, 100), "");
  EXPECT_EQ(s.m_nSequenceMode, 1);
  s.SetMode(2);
  s.CloseLink();
  // The text is 16 characters plus the "\r", hence 17.
  EXPECT_EQ(pty.Read(17), "SEQFFFFFFFFFFFFF\r");
  EXPECT_EQ(s.m_nSequenceMode, 0);
  EXPECT_TRUE(s.m_pComm->IsConnected());
  EXPECT_TRUE(s.IsUsbLink());
}

TEST_F(DeviceLink, NetworkSendingReconnectsAndRoutesThroughALinkedUnit) {
  CSDevice d;
  Own(d);
  d.m_Dev.m_strIP = "010.000.000.005";
  d.m_Dev.m_strTcpPort = "4001";
  EXPECT_FALSE(d.IsLinkOpen());
  // The link is down, so the send reconnects first and then passes the text on.
  EXPECT_EQ(d.SendCommand("STA\r"), 1);
  EXPECT_EQ(host.tcp.reconnects, QStringList{"010.000.000.005:4001"});
  EXPECT_EQ(host.tcp.sent, QStringList{"STA\r"});
  EXPECT_TRUE(d.IsLinkOpen());
  const uint8_t raw[] = {1, 2};
  EXPECT_EQ(d.WriteRaw(raw, 2), 1);

  // Through a linked encoder: the main window selects the unit, which sends.
  CSDevice unit;
  unit.SetOwner(&host);
  unit.m_nKind = KIND_NV540ENC;
  d.m_pLinkedUnit = &unit;
  // A pointer to the unit is not enough; m_bLinked has to be set too.
  EXPECT_EQ(d.SendCommandIfLinked("X\r"), 0) << "not linked";
  d.m_bLinked = 1;
  EXPECT_EQ(d.SendCommandIfLinked("X\r"), 1);
  ASSERT_EQ(host.selected.size(), 1u);
  EXPECT_EQ(host.selected[0].device, &unit);
  EXPECT_FALSE(host.selected[0].showAgain);
  EXPECT_EQ(unit.SendCommandIfLinked("Y\r"), 1) << "units always pass the gate";
}

TEST_F(DeviceLink, IdentificationByModelName) {
  struct Case {
    const char* reply;
    int kind;
    const char* model;
    int inputs;
    const char* logModel;
    bool canvas;
  };
  // Names are compared exactly, padding and case included: "QX-HC4100" matches only with 7 spaces
  // after it, 16 characters in all, while "RL300" matches bare. Kind 11 covers two models, which
  // m_strModel and m_nInputs tell apart.
  const Case cases[] = {
      {"QX-HC4100       ", 34, "QX-HC4100", 0, "QX-HC4100", true},
      {"RL300", 32, "QX-RL300", 0, "QX-RL300", true},
      {"QX-Tar8x8", 11, "QX-Tar8x8", 8, "QX-Tar8x8", true},
      {"QX-Tar4x4", 11, "QX-Tar4x4", 4, "QX-Tar8x8", true},
      {"NV540ENC", 37, "QX-NV540ENC", 0, "QX-NV540ENC", false},
      {"NV540DEC", 38, "QX-NV540DEC", 0, "QX-NV540DEC", false},
      {"QX-Vel8x8NT     ", 2, "QX-VEL8x8NT", 8, "QX-VEL8x8NT", true},
      {"QX-Vel6x6NT     ", 1, "QX-VEL6x6NT", 6, "QX-VEL6x6NT", true},
      {"QX-Vel8x8R      ", 10, "QX-Vel8x8R", 8, "QX-VEL8x8R", true},
  };
  for (const Case& c : cases) {
    FakeDeviceHost h;
    CSDevice d;
    d.SetOwner(&h);
    d.m_nLinkType = 0;
    d.m_nPortIndex = 2;
    d.m_pController = std::make_unique<CControllerLink>(&d, 0);
    ASSERT_TRUE(d.IdentifyFromReply(c.reply)) << c.reply;
    EXPECT_EQ(d.m_nKind, c.kind) << c.reply;
    EXPECT_EQ(d.m_strModel, c.model) << c.reply;
    EXPECT_EQ(d.m_nInputs, c.inputs) << c.reply;
    EXPECT_EQ(h.log, QString("12:00:00    USB[%1] - \"%2\" Device found\r\n").arg(ComPortName(2), c.logModel))
        << c.reply;
    // Exactly one kind of selection is made: the NV540 encoder and decoder are selected as
    // devices, the others on the canvas.
    EXPECT_EQ(h.canvasSelected.size(), c.canvas ? 1u : 0u) << c.reply;
    EXPECT_EQ(h.selected.size(), c.canvas ? 0u : 1u) << c.reply;
    EXPECT_EQ(h.projectRefreshes, 1) << c.reply;
    EXPECT_EQ(d.m_pController->m_nLinkKind, c.kind) << c.reply;
  }
  // Near misses change nothing.
  for (const char* reply : {"QX-HC4100", "QX-Vel8x8NT", "rl300", ""}) {
    FakeDeviceHost h;
    CSDevice d;
    d.SetOwner(&h);
    EXPECT_FALSE(d.IdentifyFromReply(reply)) << reply;
    EXPECT_EQ(d.m_nKind, 0);
    EXPECT_EQ(d.m_strModel, "Other");
    EXPECT_TRUE(h.log.isEmpty());
  }
}

// Another model answers on the port (a serial rescan): what the user set for the former model
// alone goes, with a line; the identity and network fields every model has stay the user's.
TEST_F(DeviceLink, AnotherModelOnThePortDropsOnlyTheFormerModelsSettings) {
  FakeDeviceHost h;
  CSDevice d;
  d.SetOwner(&h);
  d.m_nLinkType = 0;
  d.m_nPortIndex = 2;
  d.m_pController = std::make_unique<CControllerLink>(&d, 0);
  ASSERT_TRUE(d.IdentifyFromReply("RL300"));
  // Replies set what the unit reports, in m_Dev, while m_Edit holds the user's values. Port 2 thus
  // has 9600 reported and 19200 wanted.
  d.SetNameFromReply("Relay");
  d.SetPortBaudRate(2, 9600);
  d.m_Edit.m_strName = "Stage";
  d.m_Edit.m_aPortBaud[2] = 19200;
  // One more than the reported value differs from it, whatever that value is.
  d.m_Edit.m_nDC = d.m_Dev.m_nDC + 1;
  h.log.clear();
  ASSERT_TRUE(d.IdentifyFromReply("QX-HC4100       "));
  EXPECT_EQ(d.m_Edit.m_strName, "Stage");
  // The dropped setting falls back to the reported 9600, not to an empty value.
  EXPECT_EQ(d.m_Edit.m_aPortBaud[2], 9600);
  EXPECT_EQ(d.m_Edit.m_nDC, d.m_Dev.m_nDC);
  EXPECT_TRUE(h.log.contains("QX-RL300 \"Relay\" answers as another model now")) << h.log.toStdString();
  // The same model again, or nothing the user set: no line.
  h.log.clear();
  d.m_Edit.m_aPortBaud[2] = 19200;
  ASSERT_TRUE(d.IdentifyFromReply("QX-HC4100       "));
  EXPECT_EQ(d.m_Edit.m_aPortBaud[2], 19200);
  // This change of model drops the 19200 set above, so the next change finds nothing left to drop.
  ASSERT_TRUE(d.IdentifyFromReply("RL300"));
  h.log.clear();
  ASSERT_TRUE(d.IdentifyFromReply("QX-Vel8x8R      "));
  EXPECT_FALSE(h.log.contains("another model")) << h.log.toStdString();
}

TEST_F(DeviceLink, IdentificationByStatusReply) {
  struct Case { int kind; int linkType; const char* model; const char* line; };
  const Case cases[] = {
      {34, 0, "QX-HC4100", "USB[%1] - \"QX-HC4100\" Device found\r\n"},
      {11, 2, "QX-Tar4x4", "RS232[%1] - \"QX-Tar4x4\" Device found\r\n"},
      {2, 0, "QX-VEL8x8NT", "USBQX-VEL8x8NT\" Device found\r\n"},
  };
  for (const Case& c : cases) {
    FakeDeviceHost h;
    CSDevice d;
    d.SetOwner(&h);
    d.m_nKind = c.kind;
    d.m_nLinkType = c.linkType;
    d.m_strModel = c.model;
    d.m_nPortIndex = 0;
    d.m_Dev.m_strIP = "192.168.000.020";
    d.m_Dev.m_strName = "Hall";
    d.m_strAuxIPDev = "10.1.1.1";
    // The hex digits carry the low byte first: 0x88 + 0x13 * 256 = 136 + 4864 = 5000.
    d.SetTcpPortFromHex("8813");  // the identification's read: the unit's 5000, and the user's (none set)
    d.OnIdentified();
    EXPECT_EQ(h.log, "12:00:00    " + QString(c.line).arg(ComPortName(0))) << c.kind;
    EXPECT_EQ(d.m_Edit.m_strIP, "192.168.000.020");
    EXPECT_EQ(d.m_Edit.m_strName, "Hall");
    EXPECT_EQ(d.m_strAuxIP, "10.1.1.1");
    EXPECT_EQ(d.m_Edit.m_strTcpPort, "5000");
    // The reply is stamped with the current time, from which the session choice works out its age.
    EXPECT_EQ(d.m_tLastReply, clock.NowSeconds());
    EXPECT_EQ(h.canvasSelected.size(), 1u);
  }
  FakeDeviceHost h;
  CSDevice unknown;
  unknown.SetOwner(&h);
  // With the kind still unknown nothing is logged, and the stamp stays 0, meaning no reply yet.
  unknown.OnIdentified();
  EXPECT_TRUE(h.log.isEmpty());
  EXPECT_EQ(unknown.m_tLastReply, 0);
}

}  // namespace
