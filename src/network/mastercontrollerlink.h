// The main window's TCP link to a master controller (or any unit that speaks the controller
// text protocol over TCP): connect and reset, command sends with their log lines, the
// controller reply buffer and the handlers of messages 6300, 6302, 6308 and 6309.
#pragma once

#include "device/controllertcp.h"
#include "network/controllerlinkhost.h"
#include "network/tcpclient.h"

#include <QString>
#include <deque>
#include <string>

// Timer kind of the link's own tick (an owner-less job of the canvas timer service).
constexpr int kTimerKindControllerLink = 29;

// Nothing here waits on the UI thread: the pauses around a reset and a reconnect, and the
// connect itself, are steps run in order by the link's own tick. A send that comes while steps
// are pending goes in behind them, so that the bytes keep the order in which they were given.
class CMasterControllerLink {
public:
  static constexpr double kTickSeconds = 0.01;
  static constexpr int kTickMs = 10;
  // Pauses around a reset and before a replaced link reconnects, in ticks.
  static constexpr int kResetWaitBeforeTicks = 300 / kTickMs;
  static constexpr int kResetWaitAfterTicks = 100 / kTickMs;
  static constexpr int kReplaceWaitTicks = 1000 / kTickMs;
  // A connect that has not completed after this many ticks has failed.
  static constexpr int kConnectTimeoutTicks = CTcpClient::kConnectTimeoutMs / kTickMs;
  // Outside a rescan the reply buffer is cut to its last 1536 characters past 2048.
  static constexpr int kReplyBufferLimit = 2048;
  static constexpr int kReplyBufferKeep = 1536;
  // During a rescan the whole reply is kept, up to this many characters (a unit's status is a
  // few kilobytes); the rest is dropped and the rescan refuses the reply.
  static constexpr int kRescanReplyLimit = 256 * 1024;

  explicit CMasterControllerLink(IControllerLinkHost* host) : m_host(host) {}

  CTcpClient& Client() { return m_client; }
  void SetWindow(qxms::IMessagePoster* window) { m_client.SetWindow(window); }
  // Where a pass of 6300 that starts now stops (see DrainDeadline).
  void SetDrainDeadline(DrainDeadline deadline) { m_drainDeadline = deadline; }

  // Connected, with no reset or connect pending (sends and pauses may be).
  bool IsControllerConnected() const;
  // Connected as above, and the connection is to this address and port.
  bool IsControllerConnectedTo(const QString& address, const QString& port) const;
  // Steps are pending: a reset, a connect, a pause or sends behind them.
  bool IsBusy() const { return !m_steps.empty(); }
  // A connect is pending or under way.
  bool IsReconnecting() const;
  // Pause, disconnect, pause.
  void ResetControllerLink();
  // A reconnect to the address and port (reset first, and a longer pause, when connected).
  // 1 when it is under way or done, 0 when it failed at once or is refused because a reconnect
  // to the same address and port is under way (the callers ask again on a later tick); one to
  // another address goes in after the one under way, so that the link ends at the last asked.
  int ReconnectController(const QString& address, const QString& port);
  // A pause of `ms` among the link's steps.
  void PauseLink(int ms);
  // Sent at once when no step is pending (1 sent, 0 failed); else sent in turn, 1.
  int SendRawToController(const uint8_t* bytes, size_t length);
  int SendControllerCommand(const QString& text);
  QString TakeControllerReply(const QString& terminator);
  // One tick: the next steps run.
  void OnTick();
  // The window is going: the pending sends go out now, the pauses are skipped and the link
  // is closed.
  void CloseNow();

  void OnControllerData();    // 6300
  // 6302 with the identity of the connection that ended; a report about an earlier
  // connection than the current one changes nothing.
  void OnControllerClosed(uintptr_t connection);
  void OnCommData(uintptr_t wParam, intptr_t lParam);  // 6308
  void OnBootloaderDone();    // 6309

  // The collected controller replies (switcher download, rescan).
  QString& ReplyBuffer() { return m_replyBuffer; }
  int CaptureWord() const { return m_captureWord; }

private:
  struct Step {
    enum Kind { kWait, kDisconnect, kConnect, kSend };
    explicit Step(Kind k = kWait, int t = 0) : kind(k), ticks(t) {}
    Kind kind;
    int ticks;          // wait: ticks left; connect: ticks spent
    bool started = false;   // connect: begun
    QString address;        // connect
    int port = 0;
    QString text;           // send: a command text, or raw bytes
    std::string raw;
    bool isRaw = false;
  };

  QString LogName();
  void QueueReset();
  // Runs the steps that are due; `tick` is one tick of the link's timer to spend.
  void RunSteps(bool tick);
  void UpdateTimer();
  int SendRawNow(const uint8_t* bytes, size_t length);
  int SendCommandNow(const QString& text);
  void DrainOnce();

  IControllerLinkHost* m_host;
  CTcpClient m_client;
  // Where the connection made last goes (empty: none); set once it is made.
  QString m_peerAddress;
  int m_peerPort = 0;
  std::deque<Step> m_steps;
  bool m_bTimerRunning = false;
  QString m_replyBuffer;
  int m_captureWord = 0;  // 0 idle, 1 moving bytes, 2 cutting a reply
  bool m_drainAgain = false;  // a 6300 arrived while a pass was under way
  DrainDeadline m_drainDeadline = PlainDrainDeadline;
};

// The link as the device layer sees it (devices reached over the network send through it).
class CControllerTcpAdapter : public IControllerTcpLink {
public:
  explicit CControllerTcpAdapter(CMasterControllerLink& link) : m_link(link) {}
  bool IsControllerConnected() override { return m_link.IsControllerConnected(); }
  bool IsControllerConnectedTo(const QString& ip, const QString& port) override {
    return m_link.IsControllerConnectedTo(ip, port);
  }
  int ReconnectController(const QString& ip, const QString& port) override {
    return m_link.ReconnectController(ip, port);
  }
  void ResetControllerLink() override { m_link.ResetControllerLink(); }
  bool IsControllerBusy() override { return m_link.IsBusy(); }
  void PauseControllerLink(int ms) override { m_link.PauseLink(ms); }
  int SendRawToController(const uint8_t* bytes, int count) override {
    return count > 0 ? m_link.SendRawToController(bytes, static_cast<size_t>(count)) : 0;
  }
  int SendControllerCommand(const QString& text) override { return m_link.SendControllerCommand(text); }

private:
  CMasterControllerLink& m_link;
};
