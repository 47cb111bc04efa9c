// One IPTV_CMD datagram through the command engine's reply handling, from a sender that the
// engine knows as a receiver, a transmitter, both or neither.
#include "fuzztargets.h"

#include "network/iptvfakes.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kOwnAddress = 0x7F000001;  // 127.0.0.1

enum Flag : uint8_t {
  kInReceivers = 1,      // the named sender is in the receiver table
  kInTransmitters = 2,   // ... in the transmitter table (neither bit: in no table)
  kRepair = 4,           // tag, type, length field and checksums made right
  kOtherPeer = 8,        // the socket's sender differs from the one the packet names
  kSelected = 16,        // the sender's records are the selected ones
  kReplyAwaited = 32,    // an upgrade reply is awaited
  kTablesFull = 64,      // both tables hold their maximum
};

// Makes the datagram pass the tag, length and checksum tests, so the payload is what varies.
void Repair(std::vector<uint8_t>& p) {
  if (p.size() < iptv::kHeaderBytes + 1)
    return;
  p.resize(std::min<size_t>(p.size(), iptv::kHeaderBytes + iptv::kMaxReplyL));
  std::copy(iptv::kTag, iptv::kTag + iptv::kTagBytes, p.begin());
  p[14] = iptv::kPacketType;
  const int L = static_cast<int>(p.size()) - iptv::kHeaderBytes;
  p[17] = static_cast<uint8_t>(L >> 8);
  p[18] = static_cast<uint8_t>(L);
  p[19] = static_cast<uint8_t>(p[15] + p[16] + p[17] + p[18]);
  uint8_t sum = 0;
  for (int i = 0; i < L - 1; ++i)
    sum = static_cast<uint8_t>(sum + p[static_cast<size_t>(iptv::kHeaderBytes + i)]);
  p.back() = sum;
}

// Without full tables one datagram touches at most the first two records of each table.
void Reset(CIPCommandEngine& engine, FakeIPHost& host, FakeIPSockets& sockets) {
  const bool full = engine.ReceiverCount == CIPCommandEngine::kTableSize;
  const size_t touched = full ? CIPCommandEngine::kTableSize : 2;
  for (size_t i = 0; i < touched; ++i) {
    engine.Receivers[i].Reset();
    engine.Transmitters[i].Reset();
  }
  engine.ClearTables();
  engine.ResetRequestRing();
  engine.ReplySlots.clear();
  engine.SelectedRx = engine.SelectedTx = -1;
  engine.TxReadMask = engine.RxReadMask = engine.TxHoldMask = engine.RxHoldMask = 0;
  engine.ReplyWait = engine.ScanStarted = false;
  engine.ScanRunning = true;  // scan replies register
  engine.UpgradeAck = -1;
  engine.UpgradeStatus = 0;
  host = FakeIPHost();
  sockets.sent.clear();
  sockets.ring.Reset();
}

}  // namespace

int FuzzIptvReply(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const uint8_t flags = data[0];
  std::vector<uint8_t> packet(data + 1, data + size);
  if (flags & kRepair)
    Repair(packet);
  uint32_t named = 0;
  if (packet.size() >= 12)
    named = (uint32_t{packet[8]} << 24) | (uint32_t{packet[9]} << 16) | (uint32_t{packet[10]} << 8) | packet[11];

  // One engine for every input (its tables are large), brought back to a fresh state each time.
  static FakeIPHost host;
  static FakeIPSockets sockets;
  static CIPCommandEngine engine(&host, &sockets);
  Reset(engine, host, sockets);
  engine.PrepareRequestHeader(kOwnAddress);
  const QString sender = iptv::FormatAddress(named);
  if (flags & kTablesFull) {
    engine.ReceiverCount = engine.TransmitterCount = CIPCommandEngine::kTableSize;
  } else {
    if (flags & kInReceivers)
      engine.Receivers[static_cast<size_t>(engine.ReceiverCount++)].IPAddress = sender;
    if (flags & kInTransmitters)
      engine.Transmitters[static_cast<size_t>(engine.TransmitterCount++)].IPAddress = sender;
  }
  if (flags & kSelected)
    engine.SelectedRx = engine.SelectedTx = 0;
  engine.ReplyWait = (flags & kReplyAwaited) != 0;

  const uint32_t peer = (flags & kOtherPeer) ? named ^ 1 : named;
  // An empty datagram still comes from a real receive buffer.
  sockets.ring.Store(packet.empty() ? data : packet.data(), packet.size(), peer, iptv::kCommandPort);
  engine.OnIPCommandData();

  // The log texts of every form, whichever the engine chose.
  sockets.ring.Store(packet.empty() ? data : packet.data(), packet.size(), peer, iptv::kCommandPort);
  std::vector<ReceivedMessage> taken;
  sockets.ring.Take(taken);
  iptv::Reply reply;
  if (iptv::ValidateReply(taken.at(0), engine.RequestBuffer(), reply) == iptv::Validation::Valid)
    for (iptv::Form form : {iptv::Form::None, iptv::Form::Receiver, iptv::Form::Transmitter})
      iptv::ReplyLogText(reply, form);

  FUZZ_CHECK(engine.ReceiverCount >= 0 && engine.ReceiverCount <= CIPCommandEngine::kTableSize);
  FUZZ_CHECK(engine.TransmitterCount >= 0 && engine.TransmitterCount <= CIPCommandEngine::kTableSize);
  return 0;
}
