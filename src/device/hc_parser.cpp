// The controller link's reply parser: collects the bytes of a reply by the reception mode of
// the command in flight and, once the reply is complete, hands it to the device record.
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/hc_commands.h"
#include "device/hc_controller.h"
#include "device/replyparser.h"
#include "device/replytext.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <string>

// --- tables --------------------------------------------------------------------------------

bool ContainsText(QStringView a, QStringView b) {
  if (a.size() < b.size())
    return false;
  return a.indexOf(b, 0, Qt::CaseSensitive) >= 0;
}

bool PromptCompletes(int linkKind, QStringView reply) {
  if (linkKind == 2) {
    const qsizetype start = reply.size() > kVel8x8NTMarkOffset ? reply.size() - kVel8x8NTMarkOffset : 0;
    return MidClamped(reply, start, kVel8x8NTMark.size()) == kVel8x8NTMark;
  }
  for (const LinkPrompts& kind : kLinkPrompts) {
    if (kind.linkKind != linkKind)
      continue;
    for (const PromptRule& rule : kind.rules) {
      if (!rule.prompt)
        break;
      const qsizetype window = rule.window;
      const QStringView tail = reply.size() > window ? reply.last(window) : reply;
      if (ContainsText(tail, QStringView(rule.prompt)))
        return true;
    }
    return false;
  }
  return false;
}

namespace {

constexpr int WidestPromptWindow() {
  int widest = 0;
  for (const LinkPrompts& kind : kLinkPrompts)
    for (const PromptRule& rule : kind.rules)
      widest = std::max(widest, rule.prompt ? rule.window : 0);
  return widest;
}
static_assert(WidestPromptWindow() <= PromptMatcher::kTail, "a prompt window wider than the kept tail");

}  // namespace

void PromptMatcher::Load(int linkKind) {
  m_nKind = linkKind;
  m_bLoaded = true;
  m_bFixedMark = linkKind == 2;
  m_bAnyRule = false;
  m_cEnd = 0;
  m_bOneEnd = true;
  for (const LinkPrompts& kind : kLinkPrompts) {
    if (kind.linkKind != linkKind)
      continue;
    for (const PromptRule& rule : kind.rules) {
      if (!rule.prompt || !rule.prompt[0])
        break;
      const char16_t end = rule.prompt[std::char_traits<char16_t>::length(rule.prompt) - 1];
      if (m_bAnyRule && end != m_cEnd)
        m_bOneEnd = false;
      m_cEnd = end;
      m_bAnyRule = true;
    }
    break;
  }
}

bool PromptMatcher::Completes(int linkKind, QStringView reply) {
  if (!m_bLoaded || linkKind != m_nKind)
    Load(linkKind);
  if (m_bFixedMark)
    return PromptCompletes(linkKind, reply);  // one compare at a fixed place already
  if (!m_bAnyRule)
    return false;
  const qsizetype n = reply.size();
  if (m_bOneEnd && n > kTail + 1) {
    // A prompt inside a window ends inside it, with the prompts' last character: unless the
    // new character or one of the kTail + 1 before it is that character, no window holds
    // one. The two newest are read one by one: they were stored a moment ago.
    const char16_t* text = reply.utf16();
    if (text[n - 1] != m_cEnd && text[n - 2] != m_cEnd) {
      const char16_t* older = text + n - 2 - kTail;
      if (std::find(older, older + kTail, m_cEnd) == older + kTail)
        return false;
    }
  }
  return PromptCompletes(linkKind, reply);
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
  m_strReply.clear();
  m_strSentFrame.clear();
}

void CControllerLink::TrimReplyText() {
  // Drop a quarter at once so that a never-ending text costs linear time.
  m_strReply.remove(0, m_strReply.size() - kReplyTextLimit + kReplyTextLimit / 4);
}

inline void CControllerLink::AppendReplyChar(uint8_t c) {
  m_strReply.append(QChar(static_cast<char16_t>(c)));  // Latin-1
  if (m_strReply.size() > kReplyTextLimit) [[unlikely]]
    TrimReplyText();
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
  const QString tail = m_strReply.right(kTaggedTail);
  const qsizetype k = tail.indexOf(kTagOpen);
  if (k >= 0) {
    const qsizetype from = k + kTagOpen.size();
    m_strReply = tail.mid(from, tail.size() - kTagClose.size() - from);
  } else {
    m_strReply.clear();
  }
}

void CControllerLink::CloseFrame() {
  TerminateFrame();
  m_bReplyComplete = 1;
  const QString frame = QString::fromLatin1(m_FrameBuffer.data(), m_nFrameLength).toUpper();
  // The device's echo of the command: its bare name, or the whole text sent. A read
  // with a parameter is echoed whole, and that echo is not its answer.
  if (frame == EchoName().toUpper() || (!m_strSentFrame.isEmpty() && frame == m_strSentFrame))
    m_bReplyComplete = 0;
  m_nFrameState = 0;
  m_nFrameLength = 0;
}

void CControllerLink::OnReceiveChar(uint8_t c) {
  switch (ReceptionModeOf(m_nCurrentCommand)) {
  case ReceptionMode::Prompt:
    AppendReplyChar(c);
    if (m_PromptMatcher.Completes(m_nLinkKind, m_strReply))
      m_bReplyComplete = 1;
    break;
  case ReceptionMode::TaggedText:
    AppendReplyChar(c);
    if (c == '>' && m_strReply.endsWith(kTagClose)) {
      m_bReplyComplete = 1;
      KeepTaggedText();
    }
    break;
  case ReceptionMode::TaggedAck:
    AppendReplyChar(c);
    if (c == '>' && m_strReply.endsWith(kTagClose)) {
      m_bReplyComplete = 1;
      m_strReply.clear();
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
  }
}

// --- dispatch ------------------------------------------------------------------------------

void CControllerLink::AcceptAcknowledgement(int code, int parameter, const char* word) {
  if (FrameText() != QLatin1String(word))
    return;  // not (yet) the acknowledgement: the reply stays awaited
  MarkReplyAccepted();
  if (m_pDevice)
    m_pDevice->OnDownloadStep(code, parameter);
}

QString CControllerLink::FrameText() const {
  // The frame is terminated before its handler runs; the length is already back at 0.
  size_t n = 0;
  while (n < m_FrameBuffer.size() - 1 && m_FrameBuffer[n] != '\0')
    ++n;
  return QString::fromLatin1(m_FrameBuffer.data(), static_cast<qsizetype>(n));
}

void CControllerLink::StoreIOName(int code, int p) {
  CSDevice& d = *m_pDevice;
  const auto takeName = [this](const QString& label, QString& into) {
    if (!m_strReply.startsWith(label))
      return false;
    into = TrimRightBlanks(m_strReply.mid(label.size(), 16));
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

bool CControllerLink::IsLateNameReply(int code, int p) const {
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
    if (m_strReply.startsWith(label))
      return false;
  // Another port's label: the answer to a name read whose wait ran out before it came.
  return m_strReply.startsWith(u"Input ") || m_strReply.startsWith(u"Output ") ||
         m_strReply.startsWith(u"Name of Output ");
}

void CControllerLink::DispatchReply() {
  const int code = m_nCurrentCommand;
  const int p = m_nParameter;
  CSDevice* d = m_pDevice;

  if (const char* word = AckWordOf(code)) {
    AcceptAcknowledgement(code, p, word);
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

  if (code >= 96 && code <= 99 && d && IsLateNameReply(code, p)) {
    m_strReply.clear();  // not this command's answer: it is still awaited
    return;
  }
  MarkReplyAccepted();
  if (!d) {
    if (ReceptionModeOf(code) != ReceptionMode::Framed && ReceptionModeOf(code) != ReceptionMode::Raw)
      m_strReply.clear();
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
      d->ParseScanReply(m_strReply);
      d->OnIdentified();
      d->RefreshPanel();
    } else {
      d->ParseNetworkStatus(m_strReply);
      d->StampReplyTime();
      d->RefreshPanel();
      d->InvalidateCanvas();
      d->ShowInProperties();
    }
    m_strReply.clear();
    break;
  case 96: case 97: case 98: case 99:
    StoreIOName(code, p);
    m_strReply.clear();
    break;
  case 126: case 127:
    d->ParsePreviewAddress(code == 126 ? 37 : 38, static_cast<uint32_t>(p), m_strReply);
    m_strReply.clear();
    break;
  case 25: case 30: case 31: case 32:
    d->OnDownloadStep(code, 0);
    break;
  default:
    if (code >= 112 && code <= 125)
      d->OnDownloadStep(code, p);
    else if (ReceptionModeOf(code) != ReceptionMode::Framed && ReceptionModeOf(code) != ReceptionMode::Raw)
      m_strReply.clear();  // 24, 26-29, 100-111
    break;
  }
}
