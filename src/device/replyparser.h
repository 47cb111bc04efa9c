// How the controller link collects a reply: the reception mode of each command, the prompts
// that end a text reply by link kind, and the words that acknowledge a write.
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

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
  if (code == 95 || (code >= 100 && code <= 111))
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
// Text replies longer than this keep only their newest part: a link kind without a prompt
// never completes its replies.
constexpr qsizetype kReplyTextLimit = 64 * 1024;

inline constexpr QStringView kTagOpen = u"<user>";
inline constexpr QStringView kTagClose = u"</user>";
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

// True when a prompt-mode reply text of the link kind is complete.
bool PromptCompletes(int linkKind, QStringView reply);

// PromptCompletes, quick for the usual text: the prompts of the link kind all end with one
// character, loaded when the kind changes; a text whose last kTail + 1 characters hold none
// has no prompt in any window, and only other texts get the whole test.
class PromptMatcher {
public:
  bool Completes(int linkKind, QStringView reply);

  // Characters looked at before the last: at least the widest window.
  static constexpr int kTail = 16;

private:
  void Load(int linkKind);

  int m_nKind = -1;
  bool m_bLoaded = false;
  bool m_bFixedMark = false;  // the Vel8x8NT: a mark at a fixed distance from the end
  bool m_bAnyRule = false;
  bool m_bOneEnd = true;      // every prompt of the kind ends with m_cEnd
  char16_t m_cEnd = 0;
};

// The word that acknowledges a write command ("DONE", "Done" or "OKAY"), or null when the code
// is not acknowledged by a word.
const char* AckWordOf(int code);

// A reply read as a decimal integer: leading blanks and a sign allowed, 0 without digits,
// saturated at 32 bits.
int ReplyNumber(QStringView text);
