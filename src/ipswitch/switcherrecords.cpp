/*
 * Turns the entries of a switcher into text records made of fields in a set order, and sorts the
 * unit's answers into confirmed, refused, unexpected or no reply. A record is built left to right
 * from command and position, MAC, address, number and, when nv540 is set, name, with a carriage
 * return closing it. An answer is first cut down to its STATUS text, then judged against the
 * command or the position that was sent. No state is kept here, so the caller has to know which
 * position it is waiting for.
 */
#include "ipswitch/switcherrecords.h"

#include "core/texthelpers.h"
#include "device/iorecords.h"
#include "platform/text8.h"

#include <cstdio>

namespace swload {

namespace {

// A character that would end or bend a record line goes in as a blank of a name does.
bool IsControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }

// Replaces one for one, so the length stays and the pair positions MacField counts on do not move.
QString WithoutControls(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (IsControl(c))
      c = u'.';
  return out;
}

std::string Record(const char* format, int position, const IODeviceInfo& entry, int number, bool nv540) {
  char head[32];
  std::snprintf(head, sizeof head, format, position);
  char id[16];
  std::snprintf(id, sizeof id, "%04d", number);
  std::string line = head + MacField(entry.m_strMAC) + AddressField(entry.m_strHost) + id;
  if (nv540)
    line += NameField(entry.m_strName);
  return line + "\r";
}

// The text from "STATUS" to the line's end, when the line counts as a reply; else empty.
QString StatusPart(const QString& line) {
  if (line.size() < kMinReplyLength)
    return {};
  const QString tail = line.right(kReplyTail);
  const qsizetype at = tail.indexOf(QLatin1String("STATUS"));
  return at < 0 ? QString() : tail.mid(at);
}

}  // namespace

std::string MacField(const QString& mac) {
  // The pairs at 1-2, 4-5, ... 16-17 of "xx:xx:xx:xx:xx:xx"; a pair the text does not reach whole is "00".
  const QString text = WithoutControls(mac);
  QString out;
  for (int pair = 0; pair < 6; ++pair) {
    // The last pair starts at 15 and needs 17 characters; "aa:bb:c" gives aabb00000000, since its
    // third pair has only one character.
    const qsizetype at = pair * 3;
    out += at + 2 <= text.size() ? text.mid(at, 2) : QStringLiteral("00");
  }
  return qxms::ToEightBit(out);
}

std::string AddressField(const QString& host) {
  int n[4] = {0, 0, 0, 0};
  ScanDecimalNumbers(qxms::ToEightBit(host), '.', n, 4);
  char out[48];
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X", static_cast<unsigned>(n[0]), static_cast<unsigned>(n[1]),
                static_cast<unsigned>(n[2]), static_cast<unsigned>(n[3]));
  return out;
}

std::string NameField(const QString& name) {
  QString text = WithoutControls(name);
  // The padding goes in as blanks before the replacement, so "TV 1" leaves as TV.1 followed by
  // twelve more dots.
  if (text.size() < kNameWidth)
    text += QString(kNameWidth - text.size(), u' ');
  return qxms::ToEightBit(ReplaceCharacter(text, u' ', u'.'));
}

std::string InputRecord(int position, const IODeviceInfo& entry, bool nv540) {
  return Record(kInputRecord, position, entry, entry.m_nId, nv540);
}

std::string OutputRecord(int position, const IODeviceInfo& entry, bool nv540) {
  return Record(kOutputRecord, position, entry, nv540 ? entry.m_nSystemId : entry.m_nId, nv540);
}

Reply ReadCommandReply(const QString& line) {
  const QString status = StatusPart(line);
  if (status.isEmpty())
    return {};
  if (status.startsWith(QLatin1String("STATUS[0]")))
    return {ReplyKind::Confirm, 0};
  return {ReplyKind::Other, 0};
}

Reply ReadRecordReply(const QString& line, int position) {
  QString status = StatusPart(line);
  if (status.isEmpty())
    return {};
  status.chop(1);  // the line's last character
  const QString head = QStringLiteral("STATUS[%1,").arg(position);
  if (status.startsWith(head + QStringLiteral("0]")))
    return {ReplyKind::Confirm, 0};
  if (!status.startsWith(head))
    return {ReplyKind::Other, 0};
  qsizetype i = head.size();
  const qsizetype digits = i;
  int code = 0;
  // isDigit also accepts digits of other scripts, hence the ASCII limit; at most nine digits keep
  // the code within an int.
  while (i < status.size() && status.at(i).isDigit() && status.at(i).unicode() < 128 && i - digits < 9)
    code = code * 10 + (status.at(i++).unicode() - '0');
  // For position 3, "STATUS[3,241]" and its terminator give Refuse with 241; without a digit or
  // the closing bracket the reply is Other.
  if (i == digits || i >= status.size() || status.at(i) != u']')
    return {ReplyKind::Other, 0};
  return {ReplyKind::Refuse, code};
}

QString RefusalText(int code, bool input, int position) {
  const char* side = input ? "TX" : "RX";
  switch (code) {
    case 240: return QString::asprintf("Error: %s %d has Wrong Index.", side, position);
    case 241: return QString::asprintf("Error: %s %d has Duplicated MAC Address.", side, position);
    case 242:
      if (input)
        return QString::asprintf("Error: TX %d has Duplicated Group ID.", position);
      return {};
    default: return {};
  }
}

int FinishWaitTicks(int inputs, int outputs) {
  // The division counts whole groups of 48: 47 records give 50 steps, 48 give 100.
  return ((inputs + outputs) / kFinishRecordsPerWait + 1) * kReplyWaitTicks;
}

}  // namespace swload
