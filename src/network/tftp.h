// The TFTP client of the NV540 units: uploads the video firmware one step per timer tick on
// the UI thread, and downloads a preview picture on a receive thread of its own.
#pragma once

#include "device/firmware.h"
#include "network/tftppacket.h"
#include "platform/message.h"
#include "platform/socket.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// What the client reports to: the main window in the program.
class ITftpObserver {
public:
  virtual ~ITftpObserver() = default;
  // Starts the tick that steps an upload: 0, or negative when it could not.
  virtual int StartFirmwareTimer() = 0;
  // 0 to 100 progress, -1 to -6 a failed upload.
  virtual void OnFirmwareLoadProgress(int result) = 0;
  virtual void OnFirmwareLoadFinished() = 0;
  // Any thread: a download's log line (without time stamp) for the UI thread to append.
  virtual void PostTftpLogLine(const QString& line) = 0;
};

class CTftpClient {
public:
  enum State : int {
    kIdle = 0,
    kRequestBuilt = 3,
    kWriteRequestSent = 4,
    kWriteRequestAcked = 5,
    kDataSent = 6,
    kDownloading = 8,
    kLastDataAcked = 9,
    kClosingSent = 10,
    kFinishing = 11,
  };
  // Start results and upload failures.
  enum Result : int {
    kOk = 0,
    kNoObserver = -1,
    kTimerFailed = -2,
    kTooLarge = -3,     // StartUpload: more blocks than the block numbers allow
    kNoSocket = -4,
    kBadAddress = -5,
    kNotWritable = -6,
    kNoThread = -7,
  };
  // Upload failures reported through OnFirmwareLoadProgress.
  static constexpr int kFailSequenceWriteRequest = -1;
  static constexpr int kFailSequenceData = -2;
  static constexpr int kFailSequenceClosing = -3;
  static constexpr int kFailStartTimeout = -4;
  static constexpr int kFailDataTimeout = -5;
  static constexpr int kFailFinishTimeout = -6;

  static constexpr uint16_t kDefaultServerPort = 69;
  static constexpr int kWriteRequestRetries = 2;
  static constexpr int kBlockRetries = 10;
  static constexpr int kIdleTicks = 4;                 // ticks between a time-out and the resend
  static constexpr int kWriteRequestWaitMs = 60000;
  static constexpr int kBlockWaitMs = 2000;
  static constexpr int kReceiveWaitMs = 1000;          // one pass of the receive thread
  static constexpr int kReadRequestRetries = 2;
  static constexpr int kAckRetries = 4;
  static constexpr int kImageBufferBytes = 2000000;

  explicit CTftpClient(int previewIndex = 0);
  ~CTftpClient();
  CTftpClient(const CTftpClient&) = delete;
  CTftpClient& operator=(const CTftpClient&) = delete;

  void SetTarget(ITftpObserver* observer, const QString& address);
  // Where message 6310 goes at the end of a download.
  void SetWindow(qxms::IMessagePoster* window) { m_window = window; }
  // The port requests go to (a setting; the units listen on 69).
  void SetServerPort(uint16_t port) { m_serverPort = port; }

  // --- upload
  int StartUpload(const QString& remoteName, FirmwareBytes image, int size);
  // One tick of the upload; the caller's timer runs it.
  void Step();

  // --- download
  int StartDownload(const QString& remoteName);
  // Sets the stop flag, wakes the receive thread and joins it.
  void Stop();
  // Joins a receive thread that has ended (after its 6310); the image is stable from then on.
  void Join();
  // Tests shorten the receive thread's wait.
  void SetReceiveWaitMs(int ms) { m_receiveWaitMs = ms; }

  int GetState() const { return m_state.load(); }
  const QString& Address() const { return m_address; }
  int PreviewIndex() const { return m_previewIndex; }
  int ReceivedCount() const { return m_received.load(); }
  const uint8_t* ImageBuffer() const { return m_imageBuffer.data(); }
  int BlockNumber() const { return m_block; }

private:
  int Prepare();
  void CloseSocket();
  // Upload: send the packet in the send buffer and wait (without blocking) for the answer.
  void SendAndWait(int waitMs);
  // Reads what has arrived; true when the wait is over.
  bool PollAnswer();
  void Report(int result);
  void SendNextBlock();
  // Counts down the idle ticks, then resends; false when no retry is left.
  bool RetryOrGiveUp(int waitMs);
  // Accepts a datagram's sender: the unit's address, then only the port of its first answer.
  bool AcceptSender(const qxms::net::Endpoint& from);
  void ReceiveLoop();
  void Log(const QString& line);

  ITftpObserver* m_observer = nullptr;
  qxms::IMessagePoster* m_window = nullptr;
  QString m_address;
  qxms::net::Endpoint m_server;          // the unit's address and the request port
  qxms::net::Endpoint m_peer;            // locked on to by the first answer
  bool m_locked = false;
  uint16_t m_serverPort = kDefaultServerPort;
  const int m_previewIndex;

  int m_ack = 0;          // 0 nothing yet, 1 the packet was acknowledged, -1 another answer
  int m_busy = 0;         // the step runs (a modal loop in a report may tick again)
  int m_lastPercent = 0;
  int m_retries = 0;
  int m_waitTicks = 0;
  bool m_waiting = false;
  int64_t m_waitDeadline = 0;

  qxms::net::Socket m_socket;
  FirmwareBytes m_image;
  int m_imageSize = 0;
  int m_sent = 0;
  int m_sendLength = 0;
  int m_block = 0;
  std::array<uint8_t, tftp::kPacketBytes> m_send{};
  std::array<uint8_t, tftp::kPacketBytes> m_receive{};
  std::vector<uint8_t> m_imageBuffer;
  std::atomic<int> m_received{0};
  std::atomic<int> m_state{kIdle};
  std::atomic<int> m_stop{0};
  std::thread m_thread;
  qxms::net::Waker m_waker;
  int m_receiveWaitMs = kReceiveWaitMs;
};
