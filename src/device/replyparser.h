// How the controller link collects a reply: the reception mode of each command, the prompts
// that end a text reply by link kind, and the words that acknowledge a write.
#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <string>

// How the bytes of a reply are collected while a command is current.
enum class ReceptionMode : uint8_t {
  Prompt,     // into the reply text, complete at the device's prompt
  TaggedText, // into the reply text, complete at "</user>"; the text between the tags is kept
  TaggedAck,  // into the reply text, complete at "</user>"; nothing is kept
  Raw,        // into the frame buffer, complete after kRawReplyLength bytes
  Framed,     // into the frame buffer between "(" and ")"; the command's echo is skipped
};

// Inline: the parser asks at every byte.
inline ReceptionMode ReceptionModeOf(int code) {
  // 128: a unit's line (CControllerLink::kUnitLineWord), answered by the prompt.
  if (code == 95 || (code >= 100 && code <= 111) || code == 128)
    return ReceptionMode::Prompt;
  if ((code >= 96 && code <= 99) || code == 126 || code == 127)
    return ReceptionMode::TaggedText;
  if ((code >= 24 && code <= 32) || (code >= 112 && code <= 125))
    return ReceptionMode::TaggedAck;
  if (code == 7)
    return ReceptionMode::Raw;
  return ReceptionMode::Framed;
}

// GETRTC answers with this many bytes, unframed.
constexpr int kRawReplyLength = 28;
// Text replies longer than this keep only their newest part where nothing ends them: a link
// kind without a prompt never completes its replies, and a tagged reply keeps only its tail.
constexpr qsizetype kReplyTextLimit = 64 * 1024;
// A reply that a prompt ends holds the largest report a unit sends (an NV540 status with 256
// table rows is about 100 KB); only a text that runs past this loses its oldest part.
constexpr qsizetype kPromptReplyLimit = 1024 * 1024;

inline constexpr QByteArrayView kTagOpen = "<user>";
inline constexpr QByteArrayView kTagClose = "</user>";
// A tagged text keeps only this many characters before its tags are looked for.
constexpr qsizetype kTaggedTail = 80;

// One prompt and the count of final characters of the reply text it must occur in.
struct PromptRule {
  const char16_t* prompt;
  int window;
};

// The prompts of one link kind; at most eight.
struct LinkPrompts {
  int linkKind;
  std::array<PromptRule, 8> rules;
};

inline constexpr std::array<LinkPrompts, 11> kLinkPrompts = {{
    {0,
     {{{u"QX-NV540>", 9},
       {u"QX-Tar8x8>", 13},
       {u"QX-ZQ4x4VEL>", 12},
       {u"QX-QRNX4x2>", 11},
       {u"QX-RL300>", 9},
       {u"QX-HC4100>", 10},
       {u"QX-LU4x4E>", 10},
       {u"QX-LU8x8E>", 10}}}},
    {3, {{{u"QX-QRN4x2>", 11}, {u"QX-QRN4x2Vel>", 13}, {u"QX-QRNX4x2>", 11}}}},
    {4, {{{u"QX-ZQ4x4VEL>", 12}}}},
    {10, {{{u"QX-Vel8x8R>", 11}}}},
    {11, {{{u"QX-Tar8x8>", 10}, {u"QX-Tar4x4>", 10}}}},
    {12, {{{u"QX-LU4x4E>", 10}}}},
    {13, {{{u"QX-LU8x8E>", 10}}}},
    {32, {{{u"QX-RL300>", 9}}}},
    {34, {{{u"QX-HC4100>", 10}}}},
    {37, {{{u"QX-NV540>", 9}}}},
    {38, {{{u"QX-NV540>", 9}}}},
}};

// The Vel8x8NT has no prompt: its status text is complete when this text stands at
// kVel8x8NTMarkOffset characters before the end (at the start of a shorter text).
inline constexpr QStringView kVel8x8NTMark = u"-- 08: Input = ";
constexpr qsizetype kVel8x8NTMarkOffset = 423;

// True when `b` occurs in `a`; false when `a` is shorter than `b`. Case-sensitive.
bool ContainsText(QStringView a, QStringView b);

// True when a prompt-mode reply text of the link kind is complete; the second form reads the
// text as the link keeps it, Latin-1 bytes.
bool PromptCompletes(int linkKind, QStringView reply);
bool PromptCompletes(int linkKind, QLatin1StringView reply);

// Every prompt ends with this character: a window holds a prompt only while one of its last
// characters is this one.
constexpr char kPromptEnd = '>';

// The reply text as the link collects it: the received bytes (Latin-1), made text once when a
// handler takes them, and the count of bytes since the last kPromptEnd, so that the prompt
// test after each byte is constant work.
class ReplyBytes {
public:
  void Append(uint8_t c) {
    m_bytes.push_back(static_cast<char>(c));
    m_nSinceEnd = c == static_cast<uint8_t>(kPromptEnd) ? 0 : m_nSinceEnd + 1;
  }
  // A run of bytes that holds no kPromptEnd.
  void AppendRun(const uint8_t* bytes, qsizetype n) {
    m_bytes.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    m_nSinceEnd += n;
  }
  void Clear();
  // Room for `n` bytes without growing again on the way.
  void Reserve(qsizetype n) { m_bytes.reserve(static_cast<size_t>(n)); }
  qsizetype Room() const { return static_cast<qsizetype>(m_bytes.capacity()); }
  void Assign(QByteArrayView bytes);
  // Drops the oldest n bytes (all when n is larger).
  void DropFront(qsizetype n);

  qsizetype Size() const { return static_cast<qsizetype>(m_bytes.size()); }
  bool IsEmpty() const { return m_bytes.empty(); }
  // Bytes after the last kPromptEnd; at least the size when the text holds none.
  qsizetype SinceEnd() const { return m_nSinceEnd; }
  QLatin1StringView View() const { return QLatin1StringView(m_bytes.data(), Size()); }
  QByteArrayView Bytes() const { return QByteArrayView(m_bytes.data(), Size()); }
  bool EndsWith(QByteArrayView tail) const { return Bytes().endsWith(tail); }
  QString Text() const { return QString::fromLatin1(m_bytes.data(), Size()); }

private:
  static constexpr qsizetype kNoEnd = qsizetype(1) << 40;
  void CountSinceEnd();

  std::string m_bytes;
  qsizetype m_nSinceEnd = kNoEnd;
};

// PromptCompletes after every byte in constant work: the whole test runs only while a
// kPromptEnd is within the widest window of the text's end, and at every byte for the
// Vel8x8NT's mark (one compare at a fixed place). The kind's prompts are kept as bytes, so
// that the test reads the collected bytes as they are.
class PromptMatcher {
public:
  bool Completes(int linkKind, const ReplyBytes& reply) {
    Load(linkKind);
    if (m_bFixedMark)
      return PromptCompletes(linkKind, reply.View());
    if (m_nPrompts == 0 || reply.SinceEnd() >= kTail)
      return false;
    return PromptInTail(reply.Bytes());
  }
  // True when something in a prompt-mode text of the link kind ends the reply.
  bool EndsReplies(int linkKind) {
    Load(linkKind);
    return m_bFixedMark || m_nPrompts > 0;
  }
  // True when no byte but a kPromptEnd can complete a reply that has `reply` so far: the
  // bytes up to the next one need no test.
  bool QuietUntilEnd(int linkKind, const ReplyBytes& reply) {
    Load(linkKind);
    return !m_bFixedMark && (m_nPrompts == 0 || reply.SinceEnd() >= kTail - 1);
  }

  // The widest window: a prompt in it ends at most this many characters before the end.
  static constexpr int kTail = 13;

private:
  void Load(int linkKind) {
    if (!m_bLoaded || linkKind != m_nKind)
      LoadKind(linkKind);
  }
  void LoadKind(int linkKind);
  // PromptCompletes' rule test on the text's last kTail bytes at most.
  bool PromptInTail(QByteArrayView text) const;

  struct BytePrompt {
    std::array<char, kTail> text;
    qsizetype length;
    qsizetype window;
  };

  int m_nKind = -1;
  bool m_bLoaded = false;
  bool m_bFixedMark = false;  // the Vel8x8NT: a mark at a fixed distance from the end
  int m_nPrompts = 0;
  std::array<BytePrompt, 8> m_Prompts{};
};

// The word that acknowledges a write command ("DONE", "Done" or "OKAY"), or null when the code
// is not acknowledged by a word.
const char* AckWordOf(int code);

// A reply read as a decimal integer: leading blanks and a sign allowed, 0 without digits,
// saturated at 32 bits.
int ReplyNumber(QStringView text);
