// The per-device driver of the controller text protocol: the ring of command words, the
// sessions that fill it, and the tick-driven sender that sends one command at a time.
// Everything runs on the UI thread; no lock is needed.
#pragma once

#include "device/replyparser.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class CSDevice;
class IDeviceHost;
class IControllerTransport;

// Ring of command words: 256 slots, at most 255 words (full when head + 1 == tail).
constexpr int kCommandRingSize = 256;
// Ticks with the link closed before the canvas drops the device (dropped on the 11th).
constexpr int kLinkDownLimitTicks = 10;
// Ticks a reply is awaited; then the next command is sent regardless, without a retry.
constexpr int kReplyWaitTicks = 300;
// A word whose wait ran out with no reply at all still owes its answer, which names no word: the
// next word waits this many ticks more for it (1.5 s), so that it is not taken for the next one's.
constexpr int kOwedHoldTicks = 150;
// Ticks after the last send before an idle device is polled, in bootloader and application mode.
constexpr int kPollBootloaderTicks = 500;
constexpr int kPollApplicationTicks = 2000;
// Milliseconds the HC4100 is given to enter sequence mode before the session's first word
// (a pause of the device's ticks).
constexpr int kSequenceModePauseMs = 100;
// Size of the parser's frame buffer.
constexpr int kFrameBufferSize = 80;

// HC4100 sequence mode: the session start leaves and re-enters it; the keep-alive leaves it.
inline constexpr char kSessionSequenceText[] = "\rSEQFFFFFFFFFFFFF\rSEQNFFFFFFFFFFFF\r";
inline constexpr char kSequenceOffText[] = "SEQFFFFFFFFFFFFF\r";
// Status-log text of a refused word.
inline constexpr char kQueueFullText[] = "Error: HC Controller Queue is Full\r\n";

// Session purposes.
enum SessionPurpose : int {
  kPurposeIdentify = 0,
  kPurposeReadAll = 1,
  kPurposeEnterBootloader = 2,
  kPurposeDownload = 3,
  kPurposeKeepAlive = 4,
  kPurposeStatusPoll = 5,
};

class CControllerLink {
public:
  CControllerLink(CSDevice* device, int linkKind);
  ~CControllerLink();
  CControllerLink(const CControllerLink&) = delete;
  CControllerLink& operator=(const CControllerLink&) = delete;

  // The main window is the owning device's owner; null without one.
  IDeviceHost* MainFrame() const;

  bool IsQueueEmpty() const { return m_nHead == m_nTail; }
  bool IsQueueFull() const { return (m_nHead + 1) % kCommandRingSize == m_nTail; }
  // The queued words, oldest first.
  std::vector<int> QueuedWords() const;
  void ClearCurrentCommand();
  void ResetIdleTicks() { m_nIdleTicks = 0; }
  // The reply parser calls this when it has accepted the reply to the command in flight.
  void MarkReplyAccepted() {
    m_bReady = 1;
    m_nOwedForm = kAnswerNone;  // the unit answers in order: an earlier answer is not coming
    if (m_bReadBackInFlight)
      m_bReadBackAnswered = 1;  // settled once its handler has written what the unit has
    SettleWriteWord(true);
  }
  // The link stops waiting for the word in flight without its answer (the link closes): what
  // that answer would have taken is dropped, and a reply before the next send takes nothing.
  void AbandonWait();
  void StartTimer(double seconds);
  void StopTimer();

  // Sessions: the open command (or STA), then, once the device answers, a batch by purpose.
  void StartSession(int purpose);
  void ContinueSession();
  void QueueNameReads();

  // Enqueue routines; a full ring is reported in the status log and refuses the word. Those
  // the panels call say whether the word was queued.
  bool QueueCommand(int parameter, int code);
  void QueueWord(int word);
  void QueueReadModelName();
  void QueueDownloadFirmware();
  void QueueJumpToApplication();
  void QueueSaveFirmwareInfo();
  void QueueJumpToBootloader();
  void QueueStatusPoll();
  void QueuePreviewRequest(int kind, int number);
  void QueueSetDate();
  // True when the word was queued (a Tar link with room in the ring).
  bool QueueAudioSelect(int input);
  void QueueMuteSet(int output);
  bool QueueOutputPower(int output);
  bool QueueHdmiMode(int output);
  bool QueueArcSet(int output);
  bool QueueLrmSet(int output);
  // The read-all and write-changed batches (hc_sequences.cpp).
  void QueueReadAllSettings();
  void QueueChangedSettings();

  // A line a unit's panel makes whole (an NV540's audio, output and wall lines, its 36-byte wall
  // record) rides the ring as this word: sent as it is when its turn comes, and taken when the
  // unit's prompt answers it. `taken` then runs (the value becomes the unit's), before a followed
  // write counts the answer. False when the ring is full.
  static constexpr int kUnitLineWord = 128;
  bool QueueUnitLine(QByteArray bytes, std::function<void()> taken);
  // The lines queued and not yet sent, oldest first.
  std::vector<QByteArray> QueuedUnitLines() const;

  // A write the user asked for (Update, Set Time): the words queued between BeginWrite and
  // EndWrite are followed to their replies, and one status line says how the write ended.
  // EndWrite gives the number of words queued; with none, no line follows.
  void BeginWrite(const QString& what);
  int EndWrite();
  bool IsWriteFollowed() const { return !m_strWrite.isEmpty(); }
  // Followed writes that have ended, and whether the last one's every word was answered (a
  // write that had nothing to send counts as taken): a sender notes the count before it writes.
  int WritesEnded() const { return m_nWritesEnded; }
  bool LastWriteTaken() const { return m_bLastWriteTaken != 0; }
  // A read of every setting the user asked for (Read): the session is followed until its last
  // word is answered or given up, and one status line says how it ended.
  void StartFollowedRead();
  bool IsReadFollowed() const { return m_bReadFollowed != 0; }
  // A followed write that left words in doubt (no answer of their own within their wait, or only
  // a late one) reads what the unit has for them once it has ended: the read its Read has for
  // that value (the NV540 units' status), once per write, and one status line says what came.
  bool IsReadingBack() const { return !m_strReadBack.isEmpty(); }
  // The read that tells what the unit has for a write word; 0 where no read does.
  int ReadBackWordOf(int word) const;

  // One step of the sender, once per tick of the owning device.
  void OnTick();

  // The reply parser (hc_parser.cpp): the device link hands over every received byte while no
  // bootloader download runs.
  void OnReceiveChar(uint8_t c);
  // The same for the bytes a drain hands over at once; the result is that of one call per byte.
  void OnReceiveBytes(const uint8_t* bytes, size_t count);

  // The SETDATE argument: "[%d.%02d-%02d-%02d]\rSETTIME[%02d:%02d:%02d]" of the local time,
  // weekday Monday 1 to Sunday 7, seconds always 0.
  static QString FormatSetTimeCommand();

  // --- state, in the order the protocol describes it
  CSDevice* m_pDevice = nullptr;  // not owned; fixed at construction
  int m_nLinkKind = 0;            // the device kind when the link was made or last opened
  int m_nCurrentCommand = 0;      // code whose reply is awaited; 0 none
  int m_nFrameState = 0;          // parser: 0 waiting for "(", 1 inside a frame
  uint8_t m_bReplyComplete = 0;
  uint8_t m_bReady = 1;           // no reply awaited
  int m_nPurpose = 0;
  int m_nFrameLength = 0;
  int m_nParameter = 0;           // parameter of the command last sent
  int m_nGroup = 0;               // group of the command last sent (codes 106-110)
  std::array<char, kFrameBufferSize> m_FrameBuffer{};
  std::array<int, kCommandRingSize> m_Ring{};
  int m_nHead = 0;
  int m_nTail = 0;
  int m_nIdleTicks = 0;
  int m_nLinkDownTicks = 0;
  uint8_t m_bReconnecting = 0;    // a tick asked for a reconnect that the TCP link still runs
  ReplyBytes m_Reply;  // the reply text
  // The bracketed part of the framed command last sent, in upper case: its echo is skipped
  // like the echo of a bare name.
  QString m_strSentFrame;
  // The write being followed: what it is ("Update"; empty: none), the words queued before it
  // still to send, its words not sent yet, its words, those that got no reply, and whether
  // the word in flight is one of them.
  QString m_strWrite;
  int m_nWriteAhead = 0;
  int m_nWriteLeft = 0;
  int m_nWriteWords = 0;
  int m_nWriteMissed = 0;
  uint8_t m_bWriteInFlight = 0;
  int m_nWritesEnded = 0;
  uint8_t m_bLastWriteTaken = 0;
  // The read being followed: its words sent and those that got no reply.
  uint8_t m_bReadFollowed = 0;
  int m_nReadSent = 0;
  int m_nReadMissed = 0;
  int m_nWordSent = 0;  // the ring word in flight
  // The followed write's words left in doubt, in their order.
  std::vector<int> m_WriteDoubt;
  // The read-back under way: the write it follows (empty: none), the words queued before its
  // reads still to send, its reads still to settle (each with the write words it tells about),
  // the one in flight and whether it was answered, and how each settled read went.
  struct ReadBack {
    int read = 0;
    std::vector<int> writes;
  };
  QString m_strReadBack;
  int m_nReadBackAhead = 0;
  std::deque<ReadBack> m_ReadBackLeft;
  uint8_t m_bReadBackInFlight = 0;
  uint8_t m_bReadBackAnswered = 0;
  std::vector<ReadBack> m_ReadBackDone;
  std::vector<ReadBack> m_ReadBackMissed;
  // How an answer looks (AnswerFormOf): a late answer is only mistaken for a word's own when
  // both look alike. "DONE" answers every Save word, a tagged text every SPB, SPAET and SPI
  // line, the prompt every prompt-ended line: such an answer does not say which word it is for.
  enum AnswerForm : uint8_t { kAnswerNone, kAnswerDONE, kAnswerDone, kAnswerOKAY, kAnswerFrame, kAnswerTagged, kAnswerPrompt };
  static AnswerForm AnswerFormOf(int code);
  // The form of the answer that the word before still owes: its wait ran out with no reply at
  // all. The first reply of that form to the word in flight is then taken for the late one
  // unless it shows itself as the word's own (its echo came first, or the tagged text is the
  // line sent), and the word waits on for its own. kAnswerNone: nothing owed.
  AnswerForm m_nOwedForm = kAnswerNone;
  uint8_t m_bReplyCame = 0;  // a reply completed during the wait of the word in flight
  int m_nOwedHeld = 0;       // ticks since the owed answer's word's wait ran out
  uint8_t m_bEchoSeen = 0;   // the word in flight's echo came
  // The word in flight's wait ended without its answer (ran out, the link closed, a session
  // went before it): a reply until the next send is late and takes nothing.
  uint8_t m_bWaitEnded = 0;
  QString m_strSentLine;     // the line last sent, without its "\r": what its tagged answer repeats

private:
  struct UnitLine {
    QByteArray bytes;
    std::function<void()> taken;
  };

  IControllerTransport* Transport() const;
  // Every queued word goes (a closed link): their lines with them.
  void DropQueue();
  // Writes the word at head; false (with the status-log line) when the ring is full.
  bool Push(int word);
  bool ReportIfFull();
  void SendNextWord();
  // The next word waits for the answer a word before it still owes (at most kOwedHoldTicks).
  bool OwedHoldsNext();
  void PollIdleDevice();
  // What a link-down tick does once its reconnect has finished: the open command when the
  // link is up.
  void OnLinkReconnected();
  bool InBootloader() const;
  // The followed write's word in flight got its reply (or its wait ended without one).
  void SettleWriteWord(bool answered);
  // A word leaves the ring: counts it against the followed write.
  void CountWriteWord(bool sent);
  // The followed write's status line; `failure` empty: as its replies went.
  void EndWriteReport(const QString& failure);
  void EndReadReport(const QString& failure);
  // The write has ended: its words in doubt are read back.
  void StartReadBack(const QString& what);
  // A word leaves the ring: counts it against the read-back.
  void CountReadBackWord(bool sent);
  void SettleReadBackWord(bool answered);
  // The read-back's status line; every read not settled counts as unanswered.
  void EndReadBackReport();
  // What the unit has, as the read-back's line names it; empty where the read tells no one value.
  QString ReadBackValue(int read) const;
  void NoteLinkLost();
  // A word whose reply did not come in time.
  void NoteMissedReply();
  // Nothing is taken for the word in flight from here on (its wait ended without its answer).
  void DropWaitRecord();
  // "<what> of <model> "<name>" done: ..." or "... failed: ...", as the status log says it.
  QString FollowedResultLine(const QString& what, const QString& failure, int missed, int words) const;

  // Reply parser helpers (hc_parser.cpp).
  // Called at each send: the frame length and the reply text start afresh.
  void ResetReception();
  void AppendReplyChar(uint8_t c, ReceptionMode mode);
  // How long the reply text of the mode may grow before its oldest part is dropped.
  qsizetype ReplyLimit(ReceptionMode mode);
  void TrimReplyText(qsizetype limit);
  void AppendFrameByte(uint8_t c);
  void TerminateFrame();
  void KeepTaggedText();
  void CloseFrame();
  QString EchoName() const;
  QString FrameText() const;
  void DispatchReply();
  void AcceptAcknowledgement(int code, int parameter, const char* word);
  void StoreIOName(int code, int p, const QString& reply);
  // A name reply labelled for another port than the one asked (a reply that came after the
  // sender stopped waiting for it) is not the answer to the command in flight.
  bool IsLateNameReply(int code, int p, const QString& reply) const;
  // A completed reply that answers no word awaited: the word's wait ended without it, or it
  // looks like the answer the word before still owes and does not show itself as the current
  // word's. It takes nothing.
  bool IsLateAnswer();
  static bool IsAcknowledged(int code);

  PromptMatcher m_PromptMatcher;
  // The lines of the queued unit-line words, in their order; what the one in flight does once
  // the unit takes it.
  std::deque<UnitLine> m_UnitLines;
  std::function<void()> m_LineTaken;
};
