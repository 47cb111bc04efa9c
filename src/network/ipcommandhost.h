// What the video-over-IP command engine needs of the main window and of the command socket
// object. The main window implements the host; tests pass recording fakes.
#pragma once

#include "core/linesource.h"
#include "network/receivering.h"

#include <QString>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class CSDevice;
class CSocketServer;

class IIPCommandHost {
public:
  virtual ~IIPCommandHost() = default;

  virtual QString FormatTimeStamp() = 0;
  virtual void AddStatusLine(const QString& text) = 0;
  // A line the log keeps when it lets go of its front for room (the lines that name units
  // kept out of the tables): what floods the log after it does not push it out.
  virtual void AddLastingStatusLine(const QString& text) = 0;
  // One line of an outside source (a unit's reply, a sender's, a forged packet; a reply to
  // what the user asked is LineSource::Asked): written when the log's budget lets it, `line`
  // making it whole (stamp and line end) only then or when it is kept to stand for itself;
  // else the log counts it and says the count in a line of its own that starts with what
  // `label` gives ("R << (192.168.1.20)").
  virtual void WriteSourceLine(LineSource kind, uint32_t sender, const std::function<QString()>& label,
                               const char* noun, const std::function<QString()>& line) = 0;
  // The timer service's owner-less timers (kind 2 is the reply time-out, which calls
  // CIPCommandEngine::OnReplyTimeout).
  virtual void AddTimer(int kind, double seconds) = 0;
  virtual void KillTimerByKind(int kind) = 0;
  // The wait dialog (CDialogWait): created with the total seconds (which choose its wording)
  // and run modally until EndWaitDialog; shows the remaining seconds; ends with its OK.
  virtual void RunWaitDialog(int totalSeconds) = 0;
  virtual void SetWaitDialogSeconds(int seconds) = 0;
  virtual void EndWaitDialog() = 0;
  // Shows a transmitter record (page 29) or a receiver record (page 30) in Properties.
  virtual void ShowTransmitterProperties(int index) = 0;
  virtual void ShowReceiverProperties(int index) = 0;
  // Re-binds the IP switchers to the tables and redraws trees and canvas after a unit was
  // declared lost (35 transmitter, 36 receiver; both arguments are informative only).
  virtual void RefreshAllDevicesAfterFailure(int kind, int index) = 0;
  // Re-synchronises the edited IP switchers with the tables and rebuilds the IP System tree.
  virtual void RefreshAllSwitchers() = 0;
  // These records of one table (receivers, else transmitters) answered with their group, or
  // confirmed a group change: the scan's own switcher and its panel show the routes they have.
  virtual void TakeReportedGroups(bool /*receivers*/, const std::vector<int>& /*records*/) {}
  // The unit of this record (of the transmitters, else of the receivers) said Done to a new MAC,
  // which the record has now: the IP switchers' entries that named the unit by its old MAC
  // follow it, so that they stay bound to it.
  virtual void TakeUnitMAC(bool /*transmitter*/, int /*record*/, const QString& /*oldMAC*/) {}
  // The unit of this record said Done to a new name or address, which the record has now: the IP
  // switchers' entries bound to the record take them (what a configuration saves is what the
  // unit has).
  virtual void TakeUnitNameAddress(bool /*transmitter*/, int /*record*/) {}
  // Rebuilds the Devices tree.
  virtual void RefreshDevicesTree() = 0;
  // The found NV540 encoders and decoders, in list order.
  virtual int EncoderCount() = 0;
  virtual CSDevice* EncoderAt(int index) = 0;
  virtual int DecoderCount() = 0;
  virtual CSDevice* DecoderAt(int index) = 0;
};

// The command socket object as the engine uses it.
class IIPCommandSockets {
public:
  virtual ~IIPCommandSockets() = default;
  virtual bool SendTcp(const QString& target, int port, const uint8_t* bytes, size_t length) = 0;
  // Sending one request: the bytes once, and when that fails and `retry` is set, once more.
  // Returns a number that names the send for TakeRequestOutcome. The program's sockets do it
  // on a worker and post 6303 when it has ended; this default does it at once through SendTcp.
  struct RequestOutcome {
    bool first = false;   // the first send reached the unit
    bool second = false;  // the second did
  };
  virtual int BeginRequestSend(const QString& target, int port, const uint8_t* bytes, size_t length, bool retry) {
    m_lastSend = m_lastSend < INT_MAX ? m_lastSend + 1 : 1;
    RequestOutcome& o = m_outcomes[m_lastSend];
    o.first = SendTcp(target, port, bytes, length);
    o.second = !o.first && retry && SendTcp(target, port, bytes, length);
    return m_lastSend;
  }
  // The next request's reply may come from `address` too (an address change the unit may take
  // before it answers): it is awaited there as well.
  virtual void AlsoAwaitFrom(uint32_t /*address*/) {}
  // True once that send has ended, with its outcome (taken once).
  virtual bool TakeRequestOutcome(int send, RequestOutcome& outcome) {
    const auto it = m_outcomes.find(send);
    outcome = it != m_outcomes.end() ? it->second : RequestOutcome{};
    if (it != m_outcomes.end())
      m_outcomes.erase(it);
    return true;
  }
  virtual bool IsRunning() const = 0;         // the UDP receive loop
  virtual bool IsAnyLoopRunning() const = 0;  // the UDP loop or the TCP listener
  virtual void Start() = 0;
  virtual void Close() = 0;
  virtual CSlotRing& Ring() = 0;
  // The scanned network's datagrams, each sender within its share; taken before the rest.
  virtual CSlotRing& InsideRing() = 0;
  // Posts 6303 once more: the engine left replies for a later pass.
  virtual void PostReplyData() = 0;

private:
  std::map<int, RequestOutcome> m_outcomes;
  int m_lastSend = 0;
};

// The engine's view of the program's CSocketServer.
class CSocketServerSockets : public IIPCommandSockets {
public:
  explicit CSocketServerSockets(CSocketServer& server) : m_server(server) {}
  bool SendTcp(const QString& target, int port, const uint8_t* bytes, size_t length) override;
  int BeginRequestSend(const QString& target, int port, const uint8_t* bytes, size_t length, bool retry) override;
  void AlsoAwaitFrom(uint32_t address) override { m_alsoFrom = address; }
  bool TakeRequestOutcome(int send, RequestOutcome& outcome) override;
  bool IsRunning() const override;
  bool IsAnyLoopRunning() const override;
  void Start() override;
  void Close() override;
  CSlotRing& Ring() override;
  CSlotRing& InsideRing() override;
  void PostReplyData() override;

private:
  CSocketServer& m_server;
  uint32_t m_alsoFrom = 0;
};
