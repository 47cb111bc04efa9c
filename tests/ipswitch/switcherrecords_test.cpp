// The switcher download's records and the reading of the unit's replies, without a link.
#include "device/iorecords.h"
#include "ipswitch/switcherrecords.h"

#include <gtest/gtest.h>

using namespace swload;

namespace {

IODeviceInfo Entry(const QString& mac, const QString& host, int id, int sysid = 0, const QString& name = {}) {
  IODeviceInfo e;
  e.m_strMAC = mac;
  e.m_strHost = host;
  e.m_nId = id;
  e.m_nSystemId = sysid;
  e.m_strName = name;
  return e;
}

}  // namespace

TEST(SwitcherRecords, InputAndOutputRecordsCarryMacAddressNumberAndFor4KTheName) {
  const IODeviceInfo cam = Entry("00:1A:2b:3C:4D:5E", "192.168.1.20", 7, 12, "Cam 1");
  EXPECT_EQ(InputRecord(3, cam, false), "SWTA0003001A2b3C4D5EC0A801140007\r");
  EXPECT_EQ(InputRecord(3, cam, true), "SWTA0003001A2b3C4D5EC0A801140007Cam.1...........\r");
  // An output's number is its system id in a 4K switcher, its group id otherwise.
  EXPECT_EQ(OutputRecord(1, cam, false), "SWRA0001001A2b3C4D5EC0A801140007\r");
  EXPECT_EQ(OutputRecord(1, cam, true), "SWRA0001001A2b3C4D5EC0A801140012Cam.1...........\r");
}

TEST(SwitcherRecords, FieldsOfUnusualEntries) {
  struct Case {
    const char* what;
    std::string got, want;
  } cases[] = {
      {"a 20-character name goes whole", NameField("Lobby Left Display 2"), "Lobby.Left.Display.2"},
      {"an unreadable host", AddressField("unit.local"), "00000000"},
      {"a host read up to its first bad number", AddressField("10.1.x.4"), "0A010000"},
      {"a short MAC text gives 00 for missing pairs", MacField("00:1A:2"), "001A00000000"},
      {"an empty MAC text", MacField(""), "000000000000"},
      {"a control character in a MAC text", MacField("00:1A:2B:3C:4D:\r5"), "001A2B3C4D.5"},
      // A name cannot end the record line and add a command of its own.
      {"a name holding a carriage return", NameField("A\rSWCR\r"), "A.SWCR.........."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
  const std::string record = InputRecord(1, Entry("00:00:00:00:00:01", "1.2.3.4", 1, 0, "x\ry\n"), true);
  EXPECT_EQ(record.find('\r'), record.size() - 1) << "one line";
  EXPECT_EQ(record.find('\n'), std::string::npos);
}

TEST(SwitcherRecords, RepliesToTheResetAndFinishCommands) {
  struct Case {
    const char* line;
    ReplyKind kind;
  } cases[] = {
      {"STATUS[0]\r", ReplyKind::Confirm},
      {"abcdefSTATUS[0]\r", ReplyKind::Confirm},  // six in front: the last 16 still hold it whole
      {"abcdefgSTATUS[0]\r", ReplyKind::Confirm},  // only the line's end is read
      {"STATUS[0]abcdefg\r", ReplyKind::None},     // "STATUS" is no longer in its last 16
      {"STATUS[0\r", ReplyKind::None},            // 9 characters do not count
      {"STATUS[1]\r", ReplyKind::Other},
      {"STATUS[1000,240]\r", ReplyKind::None},    // 17: its last 16 lack "STATUS"
      {"QX-NV540>\r", ReplyKind::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadCommandReply(QString::fromLatin1(c.line)).kind, c.kind) << c.line;
}

TEST(SwitcherRecords, RepliesToARecord) {
  struct Case {
    const char* line;
    int position;
    ReplyKind kind;
    int code;
  } cases[] = {
      {"STATUS[1,0]\r", 1, ReplyKind::Confirm, 0},
      {"STATUS[12,0]\r", 12, ReplyKind::Confirm, 0},
      {"STATUS[12,0]\r", 1, ReplyKind::Other, 0},  // record 12's, not record 1's
      {"STATUS[1,242]\r", 1, ReplyKind::Refuse, 242},
      {"STATUS[1,17]\r", 1, ReplyKind::Refuse, 17},
      {"STATUS[1,00]\r", 1, ReplyKind::Refuse, 0},
      {"STATUS[1,2x]\r", 1, ReplyKind::Other, 0},
      {"STATUS[1000,240]\r", 1000, ReplyKind::None, 0},
      {"xxxSTATUS[3,241]\r", 3, ReplyKind::Refuse, 241},
  };
  for (const Case& c : cases) {
    const Reply r = ReadRecordReply(QString::fromLatin1(c.line), c.position);
    EXPECT_EQ(r.kind, c.kind) << c.line;
    EXPECT_EQ(r.code, c.code) << c.line;
  }
  EXPECT_EQ(RefusalText(242, true, 1), "Error: TX 1 has Duplicated Group ID.");
  EXPECT_EQ(RefusalText(242, false, 1), "") << "not known for an output";
  EXPECT_EQ(RefusalText(240, false, 4), "Error: RX 4 has Wrong Index.");
  EXPECT_EQ(RefusalText(241, true, 2), "Error: TX 2 has Duplicated MAC Address.");
  EXPECT_EQ(RefusalText(17, true, 1), "");
}

TEST(SwitcherRecords, TheFinishIsGivenMoreTimeForEvery48Records) {
  EXPECT_EQ(FinishWaitTicks(8, 8), 50);
  EXPECT_EQ(FinishWaitTicks(47, 0), 50);
  EXPECT_EQ(FinishWaitTicks(24, 24), 100);
  EXPECT_EQ(FinishWaitTicks(60, 40), 150);
}
