// Fakes for the video-over-IP command engine: a recording main window and a command socket
// object whose sends are recorded and whose ring the test fills.
#pragma once

#include "core/linebudget.h"
#include "network/ipcommandengine.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

class FakeIPHost : public IIPCommandHost {
public:
  QString FormatTimeStamp() override { return QStringLiteral("12:00:00    "); }
  void AddStatusLine(const QString& text) override { log << text; }
  // Lines written together are recorded one by one.
  void AddLastingStatusLine(const QString& text) override {
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
      log << line + QStringLiteral("\r\n");
      lasting << line + QStringLiteral("\r\n");
    }
  }
  // The log's own budget, on a clock the test moves (nowMs); the lines due are written before
  // the line asked for, as the log writes them. The user's answers are also noted apart.
  void WriteSourceLine(LineSource kind, uint32_t sender, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line) override {
    const bool taken = everyLine || budget.Take(kind, sender, nowMs, label, noun, line);
    SayDue();
    if (!taken)
      return;
    log << line();
    if (kind == LineSource::Asked)
      asked << log.back();
  }
  void SayDue() {
    for (const QString& line : budget.TakeDue(nowMs, FormatTimeStamp()))
      log << line;
  }
  QStringList asked;
  CLineBudget budget;
  int64_t nowMs = 0;
  bool everyLine = false;  // tests that follow the drain by its lines take every line
  void AddTimer(int kind, double seconds) override { timers.push_back({kind, seconds}); }
  void KillTimerByKind(int kind) override { killed.push_back(kind); }
  // The modal loop: runs `duringWait` (ticks, nested calls) until the dialog is ended.
  void RunWaitDialog(int total) override {
    waits.push_back(total);
    waitEnded = false;
    if (duringWait)
      duringWait();
  }
  void SetWaitDialogSeconds(int seconds) override { shownSeconds.push_back(seconds); }
  void EndWaitDialog() override { waitEnded = true; }
  void ShowTransmitterProperties(int index) override { shownTx.push_back(index); }
  void ShowReceiverProperties(int index) override { shownRx.push_back(index); }
  void RefreshAllDevicesAfterFailure(int kind, int index) override { failures.push_back({kind, index}); }
  void RefreshAllSwitchers() override { ++switcherRefreshes; }
  void TakeReportedGroups(bool receivers, const std::vector<int>& records) override {
    groupsTaken.push_back({receivers, records});
  }
  void TakeUnitMAC(bool transmitter, int record, const QString& oldMAC) override {
    macsTaken << QStringLiteral("%1 %2 was %3").arg(transmitter ? "TX" : "RX").arg(record).arg(oldMAC);
  }
  void TakeUnitNameAddress(bool transmitter, int record) override {
    namesTaken << QStringLiteral("%1 %2").arg(transmitter ? "TX" : "RX").arg(record);
  }
  void RefreshDevicesTree() override { ++treeRefreshes; }
  int EncoderCount() override { return static_cast<int>(encoders.size()); }
  CSDevice* EncoderAt(int i) override { return encoders[static_cast<size_t>(i)]; }
  int DecoderCount() override { return static_cast<int>(decoders.size()); }
  CSDevice* DecoderAt(int i) override { return decoders[static_cast<size_t>(i)]; }

  QStringList log, lasting;
  QStringList macsTaken;  // "TX 0 was <old MAC>" per new MAC a unit took
  QStringList namesTaken;  // "TX 0" per new name or address a unit took
  std::vector<std::pair<int, double>> timers;
  std::vector<int> killed, waits, shownTx, shownRx;
  std::vector<std::pair<int, int>> failures;
  int switcherRefreshes = 0, treeRefreshes = 0;
  std::vector<std::pair<bool, std::vector<int>>> groupsTaken;  // (receivers, records) per call
  std::vector<int> shownSeconds;
  bool waitEnded = false;
  std::function<void()> duringWait;
  std::vector<CSDevice*> encoders, decoders;
};

class FakeIPSockets : public IIPCommandSockets {
public:
  struct Sent {
    QString target;
    int port;
    std::vector<uint8_t> bytes;
    int code() const { return (bytes[15] << 8) | bytes[16]; }
  };
  bool SendTcp(const QString& target, int port, const uint8_t* bytes, size_t length) override {
    sent.push_back({target, port, std::vector<uint8_t>(bytes, bytes + length)});
    return sendSucceeds;
  }
  bool IsRunning() const override { return running; }
  bool IsAnyLoopRunning() const override { return running; }
  void Start() override {
    ++starts;
    running = true;
  }
  void Close() override {
    ++closes;
    running = false;
  }
  CSlotRing& Ring() override { return ring; }
  CSlotRing& InsideRing() override { return inside; }
  // As the window's queue: the engine asked for another 6303.
  void PostReplyData() override { ++posted; }
  // Runs the 6303s the engine posted to itself, as the window's event loop would.
  template <typename Engine>
  void RunPosted(Engine& engine) {
    for (int i = 0; posted > 0 && i < 100000; ++i) {
      --posted;
      engine.OnIPCommandData();
    }
  }

  std::vector<Sent> sent;
  int posted = 0;
  bool sendSucceeds = true;
  bool running = true;
  int starts = 0, closes = 0;
  CSlotRing ring, inside;
};

// A reply packet as a unit sends it; `sender` is both the named and the real address.
inline std::vector<uint8_t> ReplyPacket(uint32_t sender, int code, const std::vector<uint8_t>& payload,
                                        uint16_t port = 9001) {
  std::vector<uint8_t> p = {'I', 'P', 'T', 'V', '_', 'C', 'M', 'D',
                            static_cast<uint8_t>(sender >> 24), static_cast<uint8_t>(sender >> 16),
                            static_cast<uint8_t>(sender >> 8), static_cast<uint8_t>(sender),
                            static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 0x74,
                            static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  const int L = static_cast<int>(payload.size()) + 1;
  p.push_back(static_cast<uint8_t>(L >> 8));
  p.push_back(static_cast<uint8_t>(L));
  p.push_back(static_cast<uint8_t>(p[15] + p[16] + p[17] + p[18]));
  uint8_t sum = 0;
  for (uint8_t b : payload) {
    p.push_back(b);
    sum = static_cast<uint8_t>(sum + b);
  }
  p.push_back(sum);
  return p;
}

// A receiver's (or a transmitter's) scan reply as a unit at `from` sends it.
inline std::vector<uint8_t> ScanReplyPacket(uint32_t from, const std::string& name, bool transmitter = false) {
  std::vector<uint8_t> p(32, 0);
  std::memcpy(p.data(), name.data(), std::min<size_t>(name.size(), 31));
  p.insert(p.end(), {static_cast<uint8_t>(from >> 24), static_cast<uint8_t>(from >> 16), static_cast<uint8_t>(from >> 8),
                     static_cast<uint8_t>(from), 0x23, 0x29, 0, 1, static_cast<uint8_t>(transmitter ? 1 : 0)});
  return ReplyPacket(from, iptv::kScanReply, p);
}

inline uint32_t Address(int a, int b, int c, int d) {
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(c) << 8) |
         static_cast<uint32_t>(d);
}
