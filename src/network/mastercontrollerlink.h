// The main window's TCP link to a master controller (or any unit that speaks the controller
// text protocol over TCP): connect and reset, command sends with their log lines, the
// controller reply buffer and the handlers of messages 6300, 6302, 6308 and 6309.
#pragma once

#include "device/controllertcp.h"
#include "network/controllerlinkhost.h"
#include "network/tcpclient.h"

#include <QString>

class CMasterControllerLink {
public:
  // Pauses around a reset and before a replaced link reconnects.
  static constexpr int kResetWaitBeforeMs = 300;
  static constexpr int kResetWaitAfterMs = 100;
  static constexpr int kReplaceWaitMs = 1000;
  // Outside a rescan the reply buffer is cut to its last 1536 characters past 2048.
  static constexpr int kReplyBufferLimit = 2048;
  static constexpr int kReplyBufferKeep = 1536;

  explicit CMasterControllerLink(IControllerLinkHost* host) : m_host(host) {}

  CTcpClient& Client() { return m_client; }
  void SetWindow(qxms::IMessagePoster* window) { m_client.SetWindow(window); }

  bool IsControllerConnected() const { return m_client.IsConnected(); }
  void ResetControllerLink();
  int ReconnectController(const QString& address, const QString& port);
  int SendRawToController(const uint8_t* bytes, size_t length);
  int SendControllerCommand(const QString& text);
  QString TakeControllerReply(const QString& terminator);

  void OnControllerData();    // 6300
  void OnControllerClosed();  // 6302
  void OnCommData(uintptr_t wParam, intptr_t lParam);  // 6308
  void OnBootloaderDone();    // 6309

  // The collected controller replies (switcher download, rescan).
  QString& ReplyBuffer() { return m_replyBuffer; }
  int CaptureWord() const { return m_captureWord; }

private:
  QString LogName();
  void DrainOnce();

  IControllerLinkHost* m_host;
  CTcpClient m_client;
  QString m_replyBuffer;
  int m_captureWord = 0;  // 0 idle, 1 moving bytes, 2 cutting a reply
  bool m_drainAgain = false;  // a 6300 arrived while a pass was under way
};

// The link as the device layer sees it (devices reached over the network send through it).
class CControllerTcpAdapter : public IControllerTcpLink {
public:
  explicit CControllerTcpAdapter(CMasterControllerLink& link) : m_link(link) {}
  bool IsControllerConnected() override { return m_link.IsControllerConnected(); }
  int ReconnectController(const QString& ip, const QString& port) override {
    return m_link.ReconnectController(ip, port);
  }
  void ResetControllerLink() override { m_link.ResetControllerLink(); }
  int SendRawToController(const uint8_t* bytes, int count) override {
    return count > 0 ? m_link.SendRawToController(bytes, static_cast<size_t>(count)) : 0;
  }
  int SendControllerCommand(const QString& text) override { return m_link.SendControllerCommand(text); }

private:
  CMasterControllerLink& m_link;
};
