// The switcher download's line protocol, apart from any link: the commands and records sent
// to the unit that runs the switching, and how its "STATUS[...]" replies are read.
#pragma once

#include <QString>
#include <string>

struct IODeviceInfo;

namespace swload {

// Commands (8-bit text).
inline constexpr char kReset[] = "SWCR\r";
inline constexpr char kFinish[] = "SWCU\r";
inline constexpr char kInputRecord[] = "SWTA%04d";
inline constexpr char kOutputRecord[] = "SWRA%04d";
inline constexpr char kWallOff[] = "SPO%04dVWD\r\n";
inline constexpr char kReplyTerminator[] = "\r";

// The step's timer: kind 28 of the canvas timer service, every 0.1 s.
constexpr int kTimerKind = 28;
constexpr double kTickSeconds = 0.1;
// Steps a reply is waited for (5 s), and repeats of a command answered otherwise.
constexpr int kReplyWaitTicks = 50;
constexpr int kMaxRepeats = 5;
// The finish command is given kReplyWaitTicks more for every further 48 records.
constexpr int kFinishRecordsPerWait = 48;
// A reply line counts from this length; only its last characters are read.
constexpr int kMinReplyLength = 10;
constexpr int kReplyTail = 16;
constexpr int kNameWidth = 16;

// The input record of 1-based `position`: "SWTA%04d", MAC, address, id and (kind 39) name, "\r".
std::string InputRecord(int position, const IODeviceInfo& entry, bool nv540);
// The output record: the number is the `sysid` for kind 39, the `id` otherwise.
std::string OutputRecord(int position, const IODeviceInfo& entry, bool nv540);
// The record's parts, each as the record carries it.
std::string MacField(const QString& mac);
std::string AddressField(const QString& host);
std::string NameField(const QString& name);

enum class ReplyKind {
  None,      // not a reply: ignored
  Other,     // a "STATUS" reply that is not what was awaited: not accepted
  Confirm,   // the command or record was taken
  Refuse,    // the record was refused with `code`
};
struct Reply {
  ReplyKind kind = ReplyKind::None;
  int code = 0;
};
// A reply line (with its terminator) to the reset or the finish command.
Reply ReadCommandReply(const QString& line);
// A reply line to the record of `position`.
Reply ReadRecordReply(const QString& line, int position);
// The text of a refusal code for an input or output record; empty for a code not known there.
QString RefusalText(int code, bool input, int position);
// Steps the finish confirmation is waited for.
int FinishWaitTicks(int inputs, int outputs);

}  // namespace swload
