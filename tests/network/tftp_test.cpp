// The TFTP client: request bytes, the tick-stepped upload against a scripted peer, and both
// directions against the unit simulator and tftpd-hpa.
#include "common/fakeloadingdialog.h"
#include "common/testutil.h"
#include "netfixtures.h"

#include "network/firmwareupload.h"
#include "network/tftp.h"
#include "platform/clock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <unistd.h>

using qxms::net::Endpoint;
using qxms::net::Socket;
using Bytes = std::vector<uint8_t>;

namespace {

// Each int is cut to its low byte, so callers can pass shifted values such as block >> 8 without
// casts.
Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values)
    out.push_back(static_cast<uint8_t>(v));
  return out;
}

// The terminating zero is not copied, which is why packets built from text add B({0}) after each
// string.
Bytes Text(const char* text) {
  return Bytes(text, text + std::strlen(text));
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Only the log is locked. The timers, kills, drops and dialog are plain fields, so tests read them
// from the thread that steps the upload.
class FakeUploadHost : public IFirmwareUploadHost {
public:
  void AddTimer(int kind, double seconds) override { timers.push_back({kind, seconds}); }
  void KillTimerByKind(int kind) override { killed.push_back(kind); }
  void DropReplySlots() override { ++drops; }
  ILoadingDialog* FirmwareLoadingDialog() override { return &dialog; }
  void PostStatusLine(const QString& line) override {
    std::lock_guard lock(mutex);
    log << line;
  }
  QStringList Log() {
    std::lock_guard lock(mutex);
    return log;
  }

  std::vector<std::pair<int, double>> timers;
  std::vector<int> killed;
  int drops = 0;
  FakeLoadingDialog dialog;
  std::mutex mutex;
  QStringList log;
};

// What the peer says to a packet; nothing for silence.
using Script = std::function<std::optional<Bytes>(const Bytes&, const Endpoint& client)>;

// The block number goes high byte first: block 1013 becomes 3, 0xF5.
Bytes Ack(int block) { return B({0, 4, block >> 8, block & 0xFF}); }

// A write request (2 in byte 1) is answered as block 0. Anything else has its block number echoed
// from bytes 2 and 3, so the packet must be at least four bytes long.
std::optional<Bytes> AckEverything(const Bytes& p, const Endpoint& = {}) {
  if (p[1] == 2)
    return Ack(0);
  return Ack(p[2] << 8 | p[3]);
}

// The upload on a manual ticker and a fake clock (10 ms a tick), against a peer socket that
// answers by the script. Returns the packets the peer received.
class ScriptedUpload : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::SetClock(&clock);
    // Port 0 lets the system pick a free port, which is then read back and given to the upload, so
    // no fixed port or special rights are needed.
    peer = qxms::net::OpenUdp({kPeer, 0}, false, false);
    ASSERT_TRUE(peer.IsValid());
    upload.SetServerPort(qxms::net::LocalEndpoint(peer).port);
  }
  // The clock is a member of the fixture, so the global pointer to it has to be cleared before the
  // fixture is destroyed.
  void TearDown() override { qxms::SetClock(nullptr); }

  // One turn steps the upload, moves the clock on 10 ms and then drains the peer, so an answer
  // sent in this turn is there for the next OnWaitTick. The loop ends when TransferTicks falls to
  // 0; maxTicks only bounds a transfer that never ends, and the default 100000 is 1000 s of fake
  // time. Tests that care which of the two happened check TransferTicks afterwards.
  std::vector<Bytes> Run(int size, const Script& script, int maxTicks = 100000) {
    auto image = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
      (*image)[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13);
    EXPECT_EQ(upload.StartFirmwareTransfer("127.0.35.1", "all.bin", image, size), 0);
    std::vector<Bytes> received;
    for (int tick = 0; tick < maxTicks && upload.TransferTicks() != 0; ++tick) {
      upload.OnWaitTick();
      clock.Advance(10);
      // Skipping the poll in the early ticks loses nothing: a datagram that came sooner waits in
      // the socket until the first poll.
      if (tick < CFirmwareUpload::kStartTicks - 1)
        continue;
      // Room for more than the largest data packet, 4 header bytes and 512 of data, so an
      // oversized one would show in its length up to 600.
      Bytes packet(600);
      Endpoint from;
      for (;;) {
        // A wait of 0 returns at once, so a turn takes whatever has arrived and never blocks on a
        // silent client.
        const qxms::net::WaitResult w = qxms::net::WaitReadable(peer, waker, 0);
        if (w != qxms::net::WaitResult::Readable)
          break;
        const ssize_t n = qxms::net::ReceiveFrom(peer, packet.data(), packet.size(), &from);
        if (n <= 0)
          break;
        received.emplace_back(packet.begin(), packet.begin() + n);
        // The answer goes to the address the packet came from, so the client's own port need not
        // be known beforehand.
        if (const std::optional<Bytes> answer = script(received.back(), from))
          qxms::net::SendDatagram(peer, from, answer->data(), answer->size());
      }
    }
    return received;
  }

  static constexpr uint32_t kPeer = (127u << 24) | (35u << 8) | 1u;
  qxms::FakeClock clock;
  Socket peer;
  qxms::net::Waker waker;
  FakeUploadHost host;
  // Declared after host, so it is destroyed first and its pointer to the host stays valid for its
  // whole life.
  CFirmwareUpload upload{&host};
};

}  // namespace

TEST(TftpPackets, RequestsAreByteExact) {
  const Bytes read = tftp::BuildReadRequest("capture.bmp");
  // 2 bytes of opcode, then the strings with their zeros: 12 + 6 + 8 + 4 + 6 + 2, which makes 40.
  EXPECT_EQ(read.size(), 40u);
  EXPECT_EQ(read, Cat({B({0, 1}), Text("capture.bmp"), B({0}), Text("octet"), B({0}), Text("blksize"), B({0}),
                       Text("512"), B({0}), Text("tsize"), B({0}), Text("0"), B({0})}));
  // Unlike the read request, this one carries no blksize. The size is 65534 blocks of 512 bytes,
  // so a closing block after them would be number 65535, the last that fits 16 bits.
  EXPECT_EQ(tftp::BuildWriteRequest("allc.bin", 33553408),
            Cat({B({0, 2}), Text("allc.bin"), B({0}), Text("octet"), B({0}), Text("tsize"), B({0}),
                 Text("33553408"), B({0})}));
  tftp::Packet p;
  // Three bytes cannot hold the opcode and block number, so the parser must refuse them.
  EXPECT_FALSE(tftp::ParsePacket(B({0, 3, 0}).data(), 3, p));
  const Bytes data = B({0, 3, 0x03, 0xF5, 9, 8});
  ASSERT_TRUE(tftp::ParsePacket(data.data(), data.size(), p));
  EXPECT_EQ(p.opcode, tftp::kData);
  // 0x03F5 is 3 * 256 + 245 = 1013; reading the bytes in the other order would give another
  // number.
  EXPECT_EQ(p.block, 1013);
  EXPECT_EQ(p.payload.size(), 2u);
}

// 1024 is an exact multiple of 512, so the last data block is full and cannot mark the end by
// itself; an empty third block does, just its 4 header bytes.
TEST_F(ScriptedUpload, KilobyteGoesAsTwoBlocksAndTheClosingEmptyOne) {
  const std::vector<Bytes> packets = Run(1024, AckEverything);
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[0], tftp::BuildWriteRequest("all.bin", 1024));
  for (int block = 1; block <= 3; ++block) {
    EXPECT_EQ(packets[static_cast<size_t>(block)][3], block);
    EXPECT_EQ(packets[static_cast<size_t>(block)].size(), block < 3 ? 516u : 4u);
  }
  // The last payload byte of block 2 is image byte 1023, which shows that the second block starts
  // at offset 512 and not at 0 or 511.
  EXPECT_EQ(packets[2][4 + 511], static_cast<uint8_t>(1023 * 13));
  // 50 is 512 of 1024 bytes.
  EXPECT_EQ(host.dialog.progress, (std::vector<int>{0, 1, 50, 99, 100}));
  EXPECT_EQ(host.dialog.status, "Firmware Successfully Loaded!");
  EXPECT_TRUE(host.dialog.statuses.contains("Loading... (50%)"));
  EXPECT_EQ(host.dialog.result, 1);
  EXPECT_EQ(host.dialog.finishes, 1);
  EXPECT_EQ(host.timers.front(), (std::pair<int, double>{4, 0.001}));
  EXPECT_EQ(host.drops, 1);
  EXPECT_EQ(upload.TransferTicks(), 0);
}

// With no data the first block is already the short one that ends the transfer, so the request and
// a bare header are all that is sent, and progress goes from 1 straight to 100.
TEST_F(ScriptedUpload, EmptyImageSendsOnlyTheEmptyFirstBlock) {
  const std::vector<Bytes> packets = Run(0, AckEverything);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[1], B({0, 3, 0, 1}));
  EXPECT_EQ(host.dialog.progress, (std::vector<int>{0, 1, 100}));
}

TEST_F(ScriptedUpload, OptionAckStartsTheDataAndStrangersAreIgnored) {
  Socket stranger = qxms::net::OpenUdp({kPeer, 0}, false, false);
  const std::vector<Bytes> packets = Run(700, [&](const Bytes& p, const Endpoint& client) -> std::optional<Bytes> {
    // Opcode 6 takes the place of the usual acknowledgement of block 0, and the data must start
    // all the same.
    if (p[1] == 2)
      return Cat({B({0, 6}), Text("tsize"), B({0}), Text("700"), B({0})});
    // The stranger's error is sent before this script returns the real acknowledgement to Run, so
    // the upload has to get past it to finish.
    if (p[3] == 1) {
      // Another port of the unit's address is not the server the upload locked on to.
      const Bytes error = Cat({B({0, 5, 0, 2}), Text("go away"), B({0})});
      qxms::net::SendDatagram(stranger, client, error.data(), error.size());
    }
    return AckEverything(p);
  });
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(host.dialog.status, "Firmware Successfully Loaded!");
}

TEST_F(ScriptedUpload, ErrorPacketAfterDataIsASequenceFault) {
  // Block 1 is acknowledged as usual and the error answers block 2, so it lands in the middle of
  // the data. The dialog shows the upload's own text, not the peer's "Disk full".
  Run(2048, [](const Bytes& p, const Endpoint&) -> std::optional<Bytes> {
    if (p[1] == 3 && p[3] == 2)
      return Cat({B({0, 5, 0, 3}), Text("Disk full"), B({0})});
    return AckEverything(p);
  });
  EXPECT_EQ(host.dialog.status, "Error: Packets sequence wrong.");
  EXPECT_EQ(host.dialog.result, 0);
  EXPECT_EQ(host.dialog.finishes, 1);
}

TEST_F(ScriptedUpload, SilenceSendsThreeWriteRequestsThenTimesOut) {
  const std::vector<Bytes> packets = Run(1024, [](const Bytes&, const Endpoint&) -> std::optional<Bytes> { return std::nullopt; }, 40000);
  ASSERT_EQ(packets.size(), 3u);
  for (const Bytes& p : packets)
    EXPECT_EQ(p[1], 2);
  EXPECT_EQ(host.dialog.status, "Error: Start loading Timeout.");
  EXPECT_EQ(host.dialog.finishes, 1);
  // Zero ticks show that the upload gave up by itself, before the limit of 40000 turns (400 s of
  // fake time) stopped the loop.
  EXPECT_EQ(upload.TransferTicks(), 0);
}

TEST(TftpUpload, RefusedStartsEndTheDialogOrNeverBegin) {
  FakeUploadHost host;
  CFirmwareUpload upload(&host);
  // One block too many for 16-bit block numbers with the closing block.
  auto big = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(tftp::kMaxUploadBytes + 1));
  EXPECT_EQ(upload.StartFirmwareTransfer("127.0.35.1", "all.bin", big, static_cast<int>(big->size())), -1);
  EXPECT_EQ(upload.LastStartResult(), CTftpClient::kTooLarge);
  EXPECT_TRUE(host.timers.empty());
  // The size given is 10, whatever the buffer holds, so only the address can be refused here. Both
  // refusals return -1; LastStartResult tells them apart.
  EXPECT_EQ(upload.StartFirmwareTransfer("no address", "all.bin", big, 10), -1);
  EXPECT_EQ(upload.LastStartResult(), CTftpClient::kBadAddress);
  EXPECT_EQ(host.dialog.finishes, 1);
  CTftpClient orphan;
  EXPECT_EQ(orphan.StartUpload("all.bin", big, 10), CTftpClient::kNoObserver);
  EXPECT_EQ(orphan.StartDownload("capture.bmp"), CTftpClient::kNoObserver);
}

// --- real peers on port 69, each test in a namespace of its own

namespace {

// Keeps only the log lines. They are locked because a download runs on a thread of the client's
// own while the test reads them.
class LogObserver : public ITftpObserver {
public:
  int StartFirmwareTimer() override { return 0; }
  void OnFirmwareLoadProgress(int) override {}
  void OnFirmwareLoadFinished() override {}
  void PostTftpLogLine(const QString& line) override {
    std::lock_guard lock(mutex);
    log << line;
  }
  QStringList Log() {
    std::lock_guard lock(mutex);
    return log;
  }
  std::mutex mutex;
  QStringList log;
};

// Runs a server as a child process for the life of the object. The constructor cannot report
// failure, so a test must check started before it relies on the peer.
class Peer {
public:
  Peer(const QString& program, const QStringList& args, bool readyLine) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, args);
    // Hang guards, not timing: a sanitizer build's start on a busy machine takes seconds.
    started = m_process.waitForStarted(30000) &&
              (!readyLine || (WaitLine(30000) && m_process.readLine().startsWith("READY")));
  }
  // Waits for the child to go, and kills it after 2 s, because a later peer in the same test may
  // bind the same address and port.
  ~Peer() {
    m_process.closeWriteChannel();
    m_process.terminate();
    if (!m_process.waitForFinished(2000))
      m_process.kill();
  }
  // Waits for the simulator's "DONE name bytes" line.
  QByteArray WaitDone() {
    // If no line comes, the read that follows yields no full DONE line and the caller's comparison
    // fails instead of hanging.
    WaitLine(30000);
    return m_process.readLine().trimmed();
  }
  bool started = false;

private:
  // Waits in slices of 100 ms. An empty slice alone does not end the wait, but an exited process
  // does, since no more output can come; the last check still finds a line written just before the
  // exit.
  bool WaitLine(int ms) {
    QDeadlineTimer deadline(ms);
    while (!m_process.canReadLine() && !deadline.hasExpired())
      if (!m_process.waitForReadyRead(100) && m_process.state() != QProcess::Running)
        break;
    return m_process.canReadLine();
  }
  QProcess m_process;
};

// True once a UDP socket is bound to port 69 (a server started in the background).
bool WaitListening() {
  // Port 69 is 0045 in the table's hexadecimal, and the zero remote address marks a socket not
  // tied to one peer. 100 tries 20 ms apart give the server about 2 s.
  for (int i = 0; i < 100; ++i) {
    QFile table("/proc/net/udp");
    if (table.open(QIODevice::ReadOnly) && table.readAll().contains(":0045 00000000:0000"))
      return true;
    usleep(20000);
  }
  return false;
}

// Steps an upload with real time until it ends (bounded).
void RunUpload(CFirmwareUpload& upload) {
  // Nothing is returned when the 4 s run out, so callers judge the result by the dialog or by the
  // file written.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (upload.TransferTicks() != 0 && std::chrono::steady_clock::now() < end)
    upload.OnWaitTick();
}

// Adding i / 256 makes neighbouring blocks differ: bytes 0, 256 and 512 are 0, 1 and 2. Without it
// the pattern would repeat every 256 bytes and a swapped block would go unseen.
std::shared_ptr<std::vector<uint8_t>> Image(int size) {
  auto image = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i)
    (*image)[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 31 + i / 256);
  return image;
}

// Looks only at the first size bytes, so tests compare ReceivedCount as well.
bool SimPicture(const CTftpClient& client, int size) {
  for (int i = 0; i < size; ++i)
    if (client.ImageBuffer()[i] != static_cast<uint8_t>(i * 7 + 3))
      return false;
  return true;
}

const QString kSim = SimPath("/sim_tftp");

}  // namespace

class TftpRealPeers : public ::testing::Test {
protected:
  // Done before any socket or child process is made, since a child inherits the namespace and must
  // share it with the client.
  void SetUp() override { ASSERT_TRUE(EnterPrivateNetNamespace()); }
  // Starts a download and waits for its 6310.
  bool Download(CTftpClient& client, const QString& address = "127.0.35.2") {
    // True means that the done message came, not that the picture is whole: a download ended by an
    // error or by silence posts it too. Join comes before the return so that the thread is
    // finished when the test reads the buffer and the count.
    client.SetTarget(&observer, address);
    client.SetWindow(&poster);
    if (client.StartDownload("capture.bmp") != 0)
      return false;
    const bool posted = poster.WaitFor(qxms::WM_TFTP_PREVIEW_DONE, 1, 4000);
    client.Join();
    return posted;
  }
  QStringList Matching(const QString& start) {
    QStringList out;
    for (const QString& line : observer.Log())
      if (line.startsWith(start))
        out << line;
    return out;
  }

  QTemporaryDir dir;
  LogObserver observer;
  RecordingPoster poster;
};

TEST_F(TftpRealPeers, TftpdHpaTakesAnUploadAndServesAPicture) {
  // With directories given, only those are searched, which finds the server even where sbin is not
  // in the user's PATH.
  const QString server = QStandardPaths::findExecutable("in.tftpd", {"/usr/sbin", "/sbin", "/usr/bin"});
  if (server.isEmpty())
    GTEST_SKIP() << "tftpd-hpa is not installed (scripts/deps.sh installs it)";
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // 1012 full blocks and 320 bytes more, so the last block is number 1013, as the "file end" line
  // below must say.
  const int size = 518464;
  {
    // The inner scope closes the file, and so flushes it, before the server is started to read it.
    QFile picture(dir.filePath("capture.bmp"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
      bytes[i] = static_cast<char>(i * 7 + 3);
    picture.write(bytes);
  }
  const passwd* me = getpwuid(getuid());
  // Any address: with loopback alone its name look-up refuses every numeric address. It then
  // answers from 127.0.0.1.
  Peer peer(server, {"-L", "-a", ":69", "-c", "-u", me ? me->pw_name : "root", "-s", dir.path()}, false);
  // This server prints no READY line, so the system's socket table is asked instead.
  ASSERT_TRUE(peer.started && WaitListening());

  FakeUploadHost host;
  CFirmwareUpload upload(&host);
  const auto image = Image(8192);
  ASSERT_EQ(upload.StartFirmwareTransfer("127.0.0.1", "all.bin", image, 8192), 0);
  RunUpload(upload);
  EXPECT_EQ(host.dialog.status, "Firmware Successfully Loaded!");
  QFile written(dir.filePath("all.bin"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray(reinterpret_cast<const char*>(image->data()), 8192));

  // The 5 must come back as the lParam of the done message.
  CTftpClient client(5);
  ASSERT_TRUE(Download(client, "127.0.0.1"));
  EXPECT_EQ(client.ReceivedCount(), size);
  EXPECT_TRUE(SimPicture(client, size));
  EXPECT_EQ(poster.Messages().front().lParam, 5);
  EXPECT_EQ(Matching("file end"), QStringList{"file end: 1013 len: 518464\r\n"});
}

TEST_F(TftpRealPeers, SimulatorTakesAnUploadEndingOnAShortBlock) {
  Peer sim(kSim, {"--bind", "127.0.35.2", "--dir", dir.path()}, true);
  ASSERT_TRUE(sim.started);
  FakeUploadHost host;
  CFirmwareUpload upload(&host);
  const auto image = Image(1000);
  ASSERT_EQ(upload.StartFirmwareTransfer("127.0.35.2", "allc.bin", image, 1000), 0);
  RunUpload(upload);
  // 512 of 1000 bytes is 51.2 percent, shown as 51.
  EXPECT_EQ(host.dialog.progress, (std::vector<int>{0, 1, 51, 99, 100}));
  // Waiting for the simulator's report first keeps the test from reading the file while it is
  // still being written.
  EXPECT_EQ(sim.WaitDone(), "DONE allc.bin 1000");
  QFile written(dir.filePath("allc.bin"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray(reinterpret_cast<const char*>(image->data()), 1000));
}

TEST_F(TftpRealPeers, RepeatedAndReorderedBlocksAreStoredOnceAndInOrder) {
  for (const char* option : {"--repeat", "--reorder"}) {
    SCOPED_TRACE(option);
    Peer sim(kSim, {"--bind", "127.0.35.2", "--size", "5000", option, "4"}, true);
    ASSERT_TRUE(sim.started);
    CTftpClient client;
    // WaitFor counts recorded messages, so the one left from the first option would satisfy the
    // second download's wait at once.
    poster.Clear();
    ASSERT_TRUE(Download(client));
    EXPECT_EQ(client.ReceivedCount(), 5000);
    EXPECT_TRUE(SimPicture(client, 5000));
    // The observer's log runs on through both options, hence the last match. 5000 bytes are 9 full
    // blocks and 392 bytes, so 10 blocks.
    EXPECT_EQ(Matching("file end").last(), "file end: 10 len: 5000\r\n");
    EXPECT_FALSE(Matching("lost seq").isEmpty());
  }
}

TEST_F(TftpRealPeers, SilenceAfterABlockUsesUpTheRetriesAndEnds) {
  Peer sim(kSim, {"--bind", "127.0.35.2", "--size", "5000", "--stop-after", "3"}, true);
  ASSERT_TRUE(sim.started);
  CTftpClient client;
  // The shorter wait lets all the retries run out within the 4 s that Download allows.
  client.SetReceiveWaitMs(100);
  ASSERT_TRUE(Download(client));
  // The retries count down to 0 while the block number stays at 3, the last one received; those
  // three blocks are kept.
  EXPECT_EQ(Matching("retry"), (QStringList{"retry: 3 seq: 3\r\n", "retry: 2 seq: 3\r\n", "retry: 1 seq: 3\r\n",
                                            "retry: 0 seq: 3\r\n"}));
  EXPECT_EQ(client.ReceivedCount(), 3 * 512);
  EXPECT_EQ(client.GetState(), CTftpClient::kIdle);
}

TEST_F(TftpRealPeers, ErrorPacketEndsADownloadAndStopJoins) {
  {
    // The scope ends this simulator before the silent one binds the same address.
    Peer sim(kSim, {"--bind", "127.0.35.2", "--size", "5000", "--error-at", "2"}, true);
    ASSERT_TRUE(sim.started);
    CTftpClient client;
    ASSERT_TRUE(Download(client));
    EXPECT_EQ(Matching("error"), QStringList{"error: 0 Access violation\r\n"});
    // Block 1 was stored before the error came in place of block 2, and it is kept.
    EXPECT_EQ(client.ReceivedCount(), 512);
  }
  Peer silent(kSim, {"--bind", "127.0.35.2", "--silent"}, true);
  CTftpClient client;
  client.SetTarget(&observer, "127.0.35.2");
  client.SetWindow(&poster);
  // The download above left a done message here, which would spoil the count of zero at the end.
  poster.Clear();
  ASSERT_EQ(client.StartDownload("capture.bmp"), 0);
  ASSERT_EQ(client.StartDownload("capture.bmp"), 0);  // a restart joins the first thread
  client.Stop();
  EXPECT_EQ(client.GetState(), CTftpClient::kIdle);
  // Neither the start that was replaced nor the one that was stopped may post a done message.
  EXPECT_EQ(poster.Count(qxms::WM_TFTP_PREVIEW_DONE), 0u);
}
