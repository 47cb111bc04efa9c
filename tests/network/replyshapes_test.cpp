// Every reply code, from a receiver, a transmitter and an unknown sender, with every payload
// length up to one past what it needs: one datagram each through the real command socket
// object into the engine. Nothing may read past a payload, and a failure that carries only
// its status byte logs its failure text.
#include "iptvfakes.h"
#include "netfixtures.h"

#include "network/socketserver.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kProgram = (127u << 24) | 1u;
const uint32_t kReceiver = Loopback(0, 0, 2);
const uint32_t kTransmitter = Loopback(0, 0, 3);
const uint32_t kStranger = Loopback(0, 0, 4);

// Payload bytes a successful reply needs in the receiver and transmitter forms, and whether
// its byte 0 is a status (a failure then carries that byte alone).
struct Shape {
  int code;
  int rxNeed, txNeed;
  bool rxStatus, txStatus;
};
constexpr Shape kShapes[] = {
    {2, 1, 1, true, true},     {4, 1, 1, true, true},     {6, 1, 1, true, true},
    {8, 1, 1, true, true},     {10, 1, 1, true, true},    {12, 1, 1, true, true},
    {14, 2, 2, true, true},    {16, 2, 2, true, true},    {18, 2, 2, true, true},
    {20, 3, 3, true, true},    {22, 2, 2, true, true},    {24, 5, 5, true, true},
    {26, 13, 13, true, true},  {28, 7, 7, true, true},    {30, 1, 1, true, true},
    {32, 0, 0, false, false},  {36, 1, 1, true, true},    {38, 1, 1, false, false},
    {40, 1, 1, false, false},  {241, 1, 1, true, true},   {254, 0, 0, false, false},
    {255, 41, 41, false, false}, {258, 1, 1, true, true}, {262, 2, 1, true, true},
    {264, 4, 1, false, true},  {266, 1, 4, true, true},   {268, 2, 2, true, true},
    {270, 0, 3, false, true},  {272, 0, 0, false, false}, {0xFFFD, 0, 0, false, false},
    {0xFFFE, 0, 0, false, false}, {0xFFFF, 0, 0, false, false}, {0x0777, 0, 0, false, false},
};

}  // namespace

class ReplyShapes : public ::testing::Test {
protected:
  void SetUp() override {
    server.SetWindow(&poster);
    server.SetListenEndpoints({kProgram, 0}, {kProgram, 0});
    server.Start();
    ASSERT_TRUE(server.IsRunning());
    engine.PrepareRequestHeader(kProgram);
  }

  // One datagram from `from` that names it, handled by the engine with one receiver at .2
  // and one transmitter at .3 (a scan reply before may have added more); returns the log
  // lines it wrote.
  QStringList Handle(uint32_t from, int code, const std::vector<uint8_t>& payload) {
    host.log.clear();
    engine.ReceiverCount = engine.TransmitterCount = 1;
    engine.Receivers[0].IPAddress = "127.0.0.2";
    engine.Transmitters[0].IPAddress = "127.0.0.3";
    engine.SelectedRx = engine.SelectedTx = 0;
    engine.RxReadMask = engine.TxReadMask = 0x1FFF;
    engine.ResetRequestRing();
    engine.ScanRunning = true;  // scan replies (code 255) are read as a scan would
    // An upgrade answer is awaited (one nobody waits for is logged once per interval).
    engine.ReplyWait = code == 38 || code == 40;
    const auto p = ReplyPacket(from, code, payload);
    EXPECT_TRUE(SendDatagramFrom(from, {kProgram, server.BoundUdpPort()}, std::string(p.begin(), p.end())));
    EXPECT_TRUE(poster.WaitFor(qxms::WM_IPTV_REPLY, ++m_posted));
    engine.OnIPCommandData();
    // Each reply comes as a datagram: the second line of its entry, which says that nothing
    // was taken from it, is left out; the first says what was read.
    QStringList lines = host.log;
    for (QString& line : lines)
      if (const qsizetype end = line.indexOf(QStringLiteral("\r\n")); end >= 0)
        line.truncate(end + 2);
    return lines;
  }

  RecordingPoster poster;
  CSocketServer server;
  CSocketServerSockets sockets{server};
  FakeIPHost host;
  CIPCommandEngine engine{&host, &sockets};

private:
  size_t m_posted = 0;
};

TEST_F(ReplyShapes, EveryCodeFormAndLengthIsReadWithinItsPayload) {
  host.everyLine = true;  // each reply's line shows what it read; the log's budget is not asked here
  struct Form {
    uint32_t from;
    const char* name;
  };
  const Form forms[] = {{kReceiver, "receiver"}, {kTransmitter, "transmitter"}, {kStranger, "neither"}};
  uint32_t strangers = 0;
  for (const Shape& s : kShapes) {
    const int most = std::max(s.rxNeed, s.txNeed) + 1;
    for (const Form& f : forms) {
      const bool rx = f.from == kReceiver, tx = f.from == kTransmitter;
      // A sender in neither table changes no record; the codes with two forms then log no
      // text and read nothing.
      const bool dual = s.code >= 258 && s.code <= 270;
      const int need = rx ? s.rxNeed : tx ? s.txNeed : dual ? 0 : s.rxNeed;
      const bool status = rx ? s.rxStatus : tx ? s.txStatus : !dual && s.rxStatus;
      for (int length = 0; length <= most; ++length)
        for (uint8_t first : {uint8_t{0}, uint8_t{1}}) {
          if (length == 0 && first == 1)
            continue;
          SCOPED_TRACE(testing::Message() << "code " << s.code << " from " << f.name << " length " << length
                                          << " status " << int(first));
          std::vector<uint8_t> payload(static_cast<size_t>(length), 0x41);
          if (length > 0)
            payload[0] = first;
          // A new stranger each time: a stranger's lines are limited to one per interval.
          const int n = static_cast<int>(strangers++);
          // So for an unknown code, whose line says the same from any sender.
          const bool limited = f.from == kStranger || !iptv::IsKnownReplyCode(s.code);
          const uint32_t from = limited ? Loopback(0, 40 + n / 250, 1 + n % 250) : f.from;
          const QStringList log = Handle(from, s.code, payload);
          ASSERT_EQ(log.size(), 1) << log.join("|").toStdString();
          const bool protocolError = log[0].endsWith(" Protocol Error.\r\n");
          const bool fits = length >= need || (status && length >= 1 && first != 0);
          EXPECT_EQ(protocolError, !fits) << log[0].toStdString();
        }
    }
  }
}

TEST_F(ReplyShapes, AFailureWithOnlyItsStatusByteLogsItsFailureText) {
  struct Case {
    uint32_t from;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {kReceiver, 22, "Get DHCP Mode Failed."},
      {kReceiver, 26, "Get IP Address Failed."},
      {kTransmitter, 28, "Get MAC Address Failed."},
      {kTransmitter, 270, "Get Down Scale Mode Failed."},
      {kReceiver, 262, "Get Screen Mode Failed."},
      {kTransmitter, 266, "Get Video Bitrate Failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const QStringList log = Handle(c.from, c.code, {7});
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(QString(") ") + c.text + "\r\n")) << log[0].toStdString();
  }
}
