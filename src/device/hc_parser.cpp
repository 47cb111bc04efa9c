// The controller link's reply parser: collects the bytes of a reply by the reception mode of
// the command in flight and, once the reply is complete, hands it to the device record.
#include "core/nettext.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/hc_commands.h"
#include "device/hc_controller.h"
#include "device/replyparser.h"
#include "device/replytext.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>

// --- tables --------------------------------------------------------------------------------

bool ContainsText(QStringView a, QStringView b) {
  if (a.size() < b.size())
    return false;
  return a.indexOf(b, 0, Qt::CaseSensitive) >= 0;
}

namespace {

// The prompts of a link kind; null for a kind without any.
const LinkPrompts* PromptsOf(int linkKind) {
  for (const LinkPrompts& kind : kLinkPrompts)
    if (kind.linkKind == linkKind)
      return &kind;
  return nullptr;
}

// One test for the reply text in either form: the kind's prompts, each in its window of the
// text's end, or the Vel8x8NT's mark at its fixed place.
template <class View>
bool PromptCompletesIn(int linkKind, View reply) {
  if (linkKind == 2) {
    const qsizetype start = reply.size() > kVel8x8NTMarkOffset ? reply.size() - kVel8x8NTMarkOffset : 0;
    return reply.sliced(start).startsWith(kVel8x8NTMark);
  }
  const LinkPrompts* kind = PromptsOf(linkKind);
  if (!kind)
    return false;
  for (const PromptRule& rule : kind->rules) {
    if (!rule.prompt)
      break;
    const QStringView prompt(rule.prompt);
    const qsizetype window = rule.window;
    const View tail = reply.size() > window ? reply.last(window) : reply;
    if (tail.size() >= prompt.size() && tail.indexOf(prompt) >= 0)
      return true;
  }
  return false;
}

constexpr bool EveryPromptEndsAlike() {
  for (const LinkPrompts& kind : kLinkPrompts)
    for (const PromptRule& rule : kind.rules)
      if (rule.prompt && std::char_traits<char16_t>::length(rule.prompt) > 0 &&
          rule.prompt[std::char_traits<char16_t>::length(rule.prompt) - 1] != kPromptEnd)
        return false;
  return true;
}
static_assert(EveryPromptEndsAlike(), "a prompt that does not end with kPromptEnd");

constexpr int WidestPromptWindow() {
  int widest = 0;
  for (const LinkPrompts& kind : kLinkPrompts)
    for (const PromptRule& rule : kind.rules)
      widest = std::max(widest, rule.prompt ? rule.window : 0);
  return widest;
}
static_assert(WidestPromptWindow() <= PromptMatcher::kTail, "a prompt window wider than the matcher's");

// The matcher keeps the prompts as Latin-1 bytes of at most its widest window.
constexpr bool EveryPromptFitsAsBytes() {
  for (const LinkPrompts& kind : kLinkPrompts)
    for (const PromptRule& rule : kind.rules) {
      if (!rule.prompt)
        continue;
      const size_t n = std::char_traits<char16_t>::length(rule.prompt);
      if (n > static_cast<size_t>(PromptMatcher::kTail))
        return false;
      for (size_t i = 0; i < n; ++i)
        if (rule.prompt[i] > 0xFF)
          return false;
    }
  return true;
}
static_assert(EveryPromptFitsAsBytes(), "a prompt the matcher cannot keep as bytes");

// A frame that is some command's echo: its name, then nothing, its parameter or its arguments.
// The word in flight's own echo is skipped where frames close; another's is no answer either.
bool IsCommandEcho(const QString& frame) {
  for (const CommandRow& row : kCommandTable) {
    const QLatin1StringView name(row.name);
    if (frame.startsWith(name, Qt::CaseInsensitive) &&
        (frame.size() == name.size() || frame[name.size()] == u'<' || frame[name.size()] == u'['))
      return true;
  }
  return false;
}

}  // namespace

bool PromptCompletes(int linkKind, QStringView reply) { return PromptCompletesIn(linkKind, reply); }
bool PromptCompletes(int linkKind, QLatin1StringView reply) { return PromptCompletesIn(linkKind, reply); }

void ReplyBytes::Clear() {
  // A long report's room is given back: a site keeps a link per unit.
  if (m_bytes.capacity() > static_cast<size_t>(kReplyTextLimit))
    std::string().swap(m_bytes);
  else
    m_bytes.clear();
  m_nSinceEnd = kNoEnd;
}

void ReplyBytes::Assign(QByteArrayView bytes) {
  m_bytes.assign(bytes.data(), static_cast<size_t>(bytes.size()));
  CountSinceEnd();
}

void ReplyBytes::DropFront(qsizetype n) {
  m_bytes.erase(0, static_cast<size_t>(std::min(n, Size())));
  if (m_nSinceEnd >= Size())
    m_nSinceEnd = kNoEnd;
}

void ReplyBytes::CountSinceEnd() {
  const size_t at = m_bytes.rfind(kPromptEnd);
  m_nSinceEnd = at == std::string::npos ? kNoEnd : static_cast<qsizetype>(m_bytes.size() - at - 1);
}

void PromptMatcher::LoadKind(int linkKind) {
  m_nKind = linkKind;
  m_bLoaded = true;
  m_bFixedMark = linkKind == 2;
  m_nPrompts = 0;
  const LinkPrompts* kind = PromptsOf(linkKind);
  if (!kind)
    return;
  for (const PromptRule& rule : kind->rules) {
    if (!rule.prompt)
      break;
    BytePrompt& p = m_Prompts[static_cast<size_t>(m_nPrompts++)];
    p.length = static_cast<qsizetype>(std::char_traits<char16_t>::length(rule.prompt));
    for (qsizetype i = 0; i < p.length; ++i)
      p.text[static_cast<size_t>(i)] = static_cast<char>(rule.prompt[i]);
    p.window = rule.window;
  }
}

bool PromptMatcher::PromptInTail(QByteArrayView text) const {
  for (int r = 0; r < m_nPrompts; ++r) {
    const BytePrompt& p = m_Prompts[static_cast<size_t>(r)];
    const QByteArrayView tail = text.size() > p.window ? text.last(p.window) : text;
    // Both ends first: only the place of a prompt passes them, so that a reply's eight prompts
    // cost a few byte compares where none is there.
    const char first = p.text[0], last = p.text[static_cast<size_t>(p.length - 1)];
    for (qsizetype at = 0; at + p.length <= tail.size(); ++at)
      if (tail[at] == first && tail[at + p.length - 1] == last &&
          std::memcmp(tail.data() + at, p.text.data(), static_cast<size_t>(p.length)) == 0)
        return true;
  }
  return false;
}

const char* AckWordOf(int code) {
  switch (code) {
  case 8: case 10: case 11:
    return "OKAY";
  case 72:
    return "Done";
  case 9: case 12: case 18: case 19: case 20: case 21: case 22: case 23: case 33:
  case 42: case 43: case 44: case 45: case 46: case 47: case 48: case 49:
  case 51: case 53: case 55: case 57: case 59: case 61: case 63:
  case 71: case 73: case 75: case 77: case 79: case 81: case 83: case 85:
  case 88: case 90: case 92: case 94:
    return "DONE";
  default:
    return nullptr;
  }
}

int ReplyNumber(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  int64_t value = 0;
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int>::min())
                                 : std::numeric_limits<int>::max();
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i].unicode() - u'0');
    if (value > limit)
      value = limit;
  }
  return static_cast<int>(negative ? -value : value);
}

// --- collecting ----------------------------------------------------------------------------

void CControllerLink::ResetReception() {
  m_nFrameLength = 0;
  m_Reply.Clear();
  m_strSentFrame.clear();
  m_strSentLine.clear();
  m_bReplyCame = 0;
  m_bEchoSeen = 0;
  m_bWaitEnded = 0;
}

qsizetype CControllerLink::ReplyLimit(ReceptionMode mode) {
  return mode == ReceptionMode::Prompt && m_PromptMatcher.EndsReplies(m_nLinkKind) ? kPromptReplyLimit
                                                                                     : kReplyTextLimit;
}

void CControllerLink::TrimReplyText(qsizetype limit) {
  // Drop a quarter at once so that a never-ending text costs linear time.
  if (m_Reply.Size() > limit)
    m_Reply.DropFront(m_Reply.Size() - limit + limit / 4);
}

inline void CControllerLink::AppendReplyChar(uint8_t c, ReceptionMode mode) {
  m_Reply.Append(c);
  if (m_Reply.Size() > kReplyTextLimit) [[unlikely]]
    TrimReplyText(ReplyLimit(mode));
}

void CControllerLink::AppendFrameByte(uint8_t c) {
  // At most kFrameBufferSize - 1 bytes and the terminating NUL; the rest of a longer frame
  // is dropped.
  if (m_nFrameLength >= 0 && m_nFrameLength < kFrameBufferSize - 1)
    m_FrameBuffer[static_cast<size_t>(m_nFrameLength++)] = static_cast<char>(c);
}

void CControllerLink::TerminateFrame() {
  const int end = m_nFrameLength < 0 ? 0 : (m_nFrameLength < kFrameBufferSize ? m_nFrameLength : kFrameBufferSize - 1);
  m_nFrameLength = end;
  m_FrameBuffer[static_cast<size_t>(end)] = '\0';
}

QString CControllerLink::EchoName() const {
  if (m_nCurrentCommand == 0) {
    const int type = m_pDevice ? m_pDevice->m_nLinkType : 1;
    if (type >= 0 && static_cast<size_t>(type) < kOpenEchoes.size())
      return QString::fromLatin1(kOpenEchoes[static_cast<size_t>(type)]);
    return {};
  }
  return QString::fromLatin1(CommandName(m_nCurrentCommand));
}

// Out of the per-byte path: the text between the tags of a complete tagged reply.
void CControllerLink::KeepTaggedText() {
  const QByteArrayView all = m_Reply.Bytes();
  const QByteArrayView tail = all.size() > kTaggedTail ? all.last(kTaggedTail) : all;
  const qsizetype k = tail.indexOf(kTagOpen);
  if (k >= 0) {
    const qsizetype from = k + kTagOpen.size();
    const QByteArray kept = tail.sliced(from, std::max<qsizetype>(0, tail.size() - kTagClose.size() - from)).toByteArray();
    m_Reply.Assign(kept);
  } else {
    m_Reply.Clear();
  }
}

void CControllerLink::CloseFrame() {
  TerminateFrame();
  m_bReplyComplete = 1;
  const QString frame = QString::fromLatin1(m_FrameBuffer.data(), m_nFrameLength).toUpper();
  // The device's echo of the command: its bare name, or the whole text sent. A read
  // with a parameter is echoed whole, and that echo is not its answer.
  if (frame == EchoName().toUpper() || (!m_strSentFrame.isEmpty() && frame == m_strSentFrame)) {
    m_bReplyComplete = 0;
    m_bEchoSeen = 1;
  }
  m_nFrameState = 0;
  m_nFrameLength = 0;
}

void CControllerLink::OnReceiveChar(uint8_t c) {
  const ReceptionMode mode = ReceptionModeOf(m_nCurrentCommand);
  switch (mode) {
  case ReceptionMode::Prompt:
    AppendReplyChar(c, mode);
    if (m_PromptMatcher.Completes(m_nLinkKind, m_Reply))
      m_bReplyComplete = 1;
    break;
  case ReceptionMode::TaggedText:
    AppendReplyChar(c, mode);
    if (c == '>' && m_Reply.EndsWith(kTagClose)) {
      m_bReplyComplete = 1;
      KeepTaggedText();
    }
    break;
  case ReceptionMode::TaggedAck:
    AppendReplyChar(c, mode);
    if (c == '>' && m_Reply.EndsWith(kTagClose)) {
      m_bReplyComplete = 1;
      // While an answer is owed, the text tells whose this one is; else nothing is kept.
      if (m_nOwedForm == kAnswerTagged)
        KeepTaggedText();
      else
        m_Reply.Clear();
    }
    break;
  case ReceptionMode::Raw:
    AppendFrameByte(c);
    if (m_nFrameLength >= kRawReplyLength) {
      m_bReplyComplete = 1;
      TerminateFrame();
    }
    break;
  case ReceptionMode::Framed:
    if (m_nFrameState == 0) {
      if (c == '(') {
        m_nFrameState = 1;
        m_nFrameLength = 0;
        m_bReplyComplete = 0;
      }
    } else if (c == ')') {
      CloseFrame();
    } else if (c == '(') {
      m_nFrameLength = 0;
    } else {
      AppendFrameByte(c);
    }
    break;
  }

  if (m_bReplyComplete) {
    m_bReplyComplete = 0;
    DispatchReply();
    // A read-back's answer has written what the unit has: its line may now say it.
    if (m_bReadBackAnswered)
      SettleReadBackWord(true);
  }
}

void CControllerLink::OnReceiveBytes(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  while (i < count) {
    // A text reply completes only at a '>': the bytes before the next one are collected in one
    // run (no test would succeed on them), and that byte takes the one-byte path.
    const ReceptionMode mode = ReceptionModeOf(m_nCurrentCommand);
    const bool quiet = mode == ReceptionMode::TaggedText || mode == ReceptionMode::TaggedAck ||
                       (mode == ReceptionMode::Prompt && m_PromptMatcher.QuietUntilEnd(m_nLinkKind, m_Reply));
    if (quiet && bytes[i] != kPromptEnd) {
      const void* end = std::memchr(bytes + i, kPromptEnd, count - i);
      qsizetype run = static_cast<qsizetype>((end ? static_cast<const uint8_t*>(end) : bytes + count) - (bytes + i));
      // Trimmed where the one-byte path trims: the run ends on the byte that passes the limit.
      const qsizetype limit = ReplyLimit(mode);
      run = std::max<qsizetype>(1, std::min(run, limit + 1 - m_Reply.Size()));
      // A long report takes its whole room at once where the short ones' is outgrown, in place
      // of copying itself over at every doubling; pages are taken only as they are written.
      if (m_Reply.Size() + run > std::max(m_Reply.Room(), kReplyTextLimit))
        m_Reply.Reserve(limit + 1);
      m_Reply.AppendRun(bytes + i, run);
      if (m_Reply.Size() > kReplyTextLimit)
        TrimReplyText(limit);
      i += static_cast<size_t>(run);
      continue;
    }
    OnReceiveChar(bytes[i++]);
  }
}

// --- dispatch ------------------------------------------------------------------------------

void CControllerLink::AcceptAcknowledgement(int code, int parameter, const char* word) {
  if (FrameText() != QLatin1String(word))
    return;  // not (yet) the acknowledgement: the reply stays awaited
  // The confirmed setting is taken before the write's result line: a renamed unit is named
  // by its new name there.
  m_bReady = 1;
  m_nOwedForm = kAnswerNone;
  if (m_pDevice)
    m_pDevice->OnDownloadStep(code, parameter);
  SettleWriteWord(true);
}

QString CControllerLink::FrameText() const {
  // The frame is terminated before its handler runs; the length is already back at 0.
  size_t n = 0;
  while (n < m_FrameBuffer.size() - 1 && m_FrameBuffer[n] != '\0')
    ++n;
  return QString::fromLatin1(m_FrameBuffer.data(), static_cast<qsizetype>(n));
}

void CControllerLink::StoreIOName(int code, int p, const QString& reply) {
  CSDevice& d = *m_pDevice;
  const auto takeName = [&reply](const QString& label, QString& into) {
    if (!reply.startsWith(label))
      return false;
    // The name reaches the trees, the panels and the log on one line.
    into = ReplaceControlCharacters(TrimRightBlanks(reply.mid(label.size(), 16)));
    return true;
  };
  bool stored = false;
  if (code <= 98) {
    if (p < 0 || static_cast<size_t>(p) >= d.m_Inputs.size() || !d.m_Inputs[static_cast<size_t>(p)])
      return;
    IODeviceInfo& input = *d.m_Inputs[static_cast<size_t>(p)];
    // The analog and PCM names of a Tar input are kept in its host and MAC texts.
    if (code == 96)
      stored = takeName(QString::asprintf("Input %02d's Name : ", p + 1), input.m_strName);
    else if (code == 97)
      stored = takeName(QString::asprintf("Input %02dA's Name : ", p + 1), input.m_strHost);
    else
      stored = takeName(QString::asprintf("Input %02dP's Name : ", p + 1), input.m_strMAC);
  } else {
    if (p < 0 || static_cast<size_t>(p) >= d.m_Outputs.size() || !d.m_Outputs[static_cast<size_t>(p)])
      return;
    IODeviceInfo& output = *d.m_Outputs[static_cast<size_t>(p)];
    stored = takeName(QString::asprintf("Name of Output %02d : ", p + 1), output.m_strName);
    stored = takeName(QString::asprintf("Output %02d's Name : ", p + 1), output.m_strName) || stored;
  }
  if (stored) {
    d.RefreshPanel();
    d.InvalidateCanvas();
  }
}

bool CControllerLink::IsLateNameReply(int code, int p, const QString& reply) const {
  const CSDevice& d = *m_pDevice;
  const auto& list = code <= 98 ? d.m_Inputs : d.m_Outputs;
  if (p < 0 || static_cast<size_t>(p) >= list.size())
    return false;  // read and discarded as the parser always did
  QStringList expected;
  if (code == 96)
    expected << QString::asprintf("Input %02d's Name : ", p + 1);
  else if (code == 97)
    expected << QString::asprintf("Input %02dA's Name : ", p + 1);
  else if (code == 98)
    expected << QString::asprintf("Input %02dP's Name : ", p + 1);
  else
    expected << QString::asprintf("Name of Output %02d : ", p + 1) << QString::asprintf("Output %02d's Name : ", p + 1);
  for (const QString& label : expected)
    if (reply.startsWith(label))
      return false;
  // Another port's label: the answer to a name read whose wait ran out before it came.
  return reply.startsWith(u"Input ") || reply.startsWith(u"Output ") || reply.startsWith(u"Name of Output ");
}

bool CControllerLink::IsAcknowledged(int code) {
  // The words whose answer says the unit took a setting (OnDownloadStep).
  return AckWordOf(code) || code == 25 || (code >= 30 && code <= 32) || (code >= 112 && code <= 125);
}

bool CControllerLink::IsLateAnswer() {
  const int code = m_nCurrentCommand;
  const ReceptionMode mode = ReceptionModeOf(code);
  const auto drop = [&] {
    if (mode != ReceptionMode::Framed && mode != ReceptionMode::Raw)
      m_Reply.Clear();
    return true;
  };
  if (m_bWaitEnded) {
    // The word's answer after its wait: it is the late one, and takes nothing.
    m_nOwedForm = kAnswerNone;
    return drop();
  }
  if (m_bReady)
    return false;  // more of an answer already taken: handled as ever
  m_bReplyCame = 1;
  const AnswerForm owed = m_nOwedForm;
  bool alike = false;
  bool own = false;
  switch (mode) {
  case ReceptionMode::Framed: {
    // A read's answer is any frame, but never an acknowledgement word, nor the echo of the word
    // whose answer is late.
    const QString text = FrameText();
    if (owed != kAnswerNone && IsCommandEcho(text))
      return drop();
    const char* owedWord = owed == kAnswerDONE ? "DONE" : owed == kAnswerDone ? "Done" : owed == kAnswerOKAY ? "OKAY" : nullptr;
    alike = owed == kAnswerFrame ? !AckWordOf(code) : owedWord && text == QLatin1String(owedWord);
    own = m_bEchoSeen;  // a unit answers in order: what follows this word's echo is its own
    break;
  }
  case ReceptionMode::TaggedAck:
    alike = owed == kAnswerTagged;
    own = alike && m_Reply.Text() == m_strSentLine;
    if (!alike || own)
      m_Reply.Clear();
    break;
  case ReceptionMode::TaggedText:
    alike = owed == kAnswerTagged;
    // A name read's answer carries its port's label.
    own = alike && code >= 96 && code <= 99 && m_pDevice && !IsLateNameReply(code, m_nParameter, m_Reply.Text()) &&
          (m_Reply.Text().startsWith(u"Input ") || m_Reply.Text().startsWith(u"Output ") ||
           m_Reply.Text().startsWith(u"Name of Output "));
    break;
  case ReceptionMode::Prompt:
    alike = owed == kAnswerPrompt;  // a prompt names no line
    break;
  case ReceptionMode::Raw:
    break;
  }
  if (!alike || own)
    return false;  // what the word's answer takes ends what is owed
  // Taken for the late answer; the word waits on for its own, which is then taken.
  m_nOwedForm = kAnswerNone;
  return drop();
}

void CControllerLink::DispatchReply() {
  const int code = m_nCurrentCommand;
  const int p = m_nParameter;
  CSDevice* d = m_pDevice;
  if (IsLateAnswer())
    return;
  if (m_bReady && IsAcknowledged(code)) {
    // The word was answered already: a repeated answer settles nothing (it would restart the
    // unit's network a second time).
    if (ReceptionModeOf(code) != ReceptionMode::Framed && ReceptionModeOf(code) != ReceptionMode::Raw)
      m_Reply.Clear();
    return;
  }

  if (const char* word = AckWordOf(code)) {
    AcceptAcknowledgement(code, p, word);
    return;
  }
  if (code == kUnitLineWord) {
    // The unit's prompt after a unit's line: it took it. The value is the unit's before the
    // write's result line counts the answer.
    m_Reply.Clear();
    if (std::function<void()> taken = std::exchange(m_LineTaken, nullptr))
      taken();
    MarkReplyAccepted();
    return;
  }

  switch (code) {
  case 0: {
    const QString text = FrameText();
    if (text == QLatin1String("TAMBORIX")) {
      MarkReplyAccepted();
      if (d)
        d->SetMode(1);
    } else if (text == QLatin1String("WENDALUSK")) {
      MarkReplyAccepted();
      if (d)
        d->SetMode(2);
    }
    ContinueSession();
    return;
  }
  case 68:
    return;  // ReadL2 has no handler: the sender moves on after its wait
  default:
    break;
  }

  // The collected bytes become text once, for the handlers that take the reply text.
  const bool takesText = d && (code == 95 || (code >= 96 && code <= 99) || code == 126 || code == 127);
  const QString reply = takesText ? m_Reply.Text() : QString();
  if (code >= 96 && code <= 99 && d && IsLateNameReply(code, p, reply)) {
    m_Reply.Clear();  // not this command's answer: it is still awaited
    return;
  }
  MarkReplyAccepted();
  if (!d) {
    if (ReceptionModeOf(code) != ReceptionMode::Framed && ReceptionModeOf(code) != ReceptionMode::Raw)
      m_Reply.Clear();
    return;
  }

  const QString text = FrameText();
  switch (code) {
  case 1: d->IdentifyFromReply(text); break;
  case 2: d->SetNameFromReply(text); break;
  case 3: d->SetBootVersion(text); break;
  case 4: d->SetFirmwareVersion(text); break;
  case 5: d->SetVersionMV(text); break;
  case 6: d->SetReleaseDate(text); break;
  case 7: d->SetClockText(text); break;
  case 13: d->SetMACFromHex(text); break;
  case 14: d->SetIPFromHex(text); break;
  case 15: d->SetMaskFromHex(text); break;
  case 16: d->SetGatewayFromHex(text); break;
  case 17: d->SetTcpPortFromHex(text); break;
  case 34: d->IgnoreReply(text); break;
  case 35: d->SetRS232ControlMode(ReplyNumber(text)); break;
  case 36: case 37: case 38: case 39: case 40: case 41:
    d->IgnoreReplyText(QString::number(ReplyNumber(text)));
    break;
  case 56: case 58: case 60: d->IgnoreReplyText(p, ReplyNumber(text)); break;
  case 50: d->SetPortIRValue(p, ReplyNumber(text)); break;
  case 52: d->SetPortTriggerValue(p, ReplyNumber(text)); break;
  case 54: d->SetPortRSValue(p, ReplyNumber(text)); break;
  case 62: d->SetPortIOType(p, ReplyNumber(text)); break;
  case 64: case 65: case 66: case 67: d->IgnoreReplyText(text); break;
  case 69: d->EndSequenceMode(text); break;
  case 70: d->SetNDValue(ReplyNumber(text)); break;
  case 74: d->SetDCValue(ReplyNumber(text)); break;
  case 76: d->SetPortMode(p, ReplyNumber(text)); break;
  case 78: d->SetPCValue(3, ReplyNumber(text)); break;
  case 80: d->SetPortTcpPort(p, ReplyNumber(text)); break;
  case 82: d->SetPortGNValueA(p, ReplyNumber(text)); break;
  case 84: d->SetPortGNValueB(p, ReplyNumber(text)); break;
  // How a ReadRS reply carries the four serial settings is not known: it is taken and nothing
  // is stored, rather than writing its first number over another setting.
  case 86: d->IgnoreReplyText(p, ReplyNumber(text)); break;
  case 87: d->SetSAValue(ReplyNumber(text)); break;
  case 89: d->SetExpansionInputs(ReplyNumber(text)); break;
  case 91: d->SetExpansionOutputs(ReplyNumber(text)); break;
  case 93: d->SetExpansionMode(ReplyNumber(text)); break;
  case 95:
    if (m_nLinkKind == 0) {
      d->ParseScanReply(reply);
      d->OnIdentified();
      d->RefreshPanel();
    } else {
      d->TakeStatusReport(reply);
      d->StampReplyTime();
      d->RefreshPanel();
      d->InvalidateCanvas();
      d->ShowInProperties();
    }
    m_Reply.Clear();
    break;
  case 96: case 97: case 98: case 99:
    StoreIOName(code, p, reply);
    m_Reply.Clear();
    break;
  case 126: case 127:
    d->ParsePreviewAddress(code == 126 ? 37 : 38, static_cast<uint32_t>(p), reply);
    m_Reply.Clear();
    break;
  case 25: case 30: case 31: case 32:
    d->OnDownloadStep(code, 0);
    break;
  default:
    if (code >= 112 && code <= 125) {
      d->OnDownloadStep(code, p);
    } else if (code >= 106 && code <= 110) {
      // A control's type and source: the unit's prompt is its answer, which a followed Set waits for.
      m_Reply.Clear();
      MarkReplyAccepted();
    } else if (ReceptionModeOf(code) != ReceptionMode::Framed && ReceptionModeOf(code) != ReceptionMode::Raw) {
      m_Reply.Clear();  // 24, 26-29, 100-105, 111
    }
    break;
  }
}
