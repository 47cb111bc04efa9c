/*
 * Runs a CSDevice against a fake host and a fake transport and checks both directions of its
 * settings traffic. The request tests ask the device for something and look at the integer words
 * left in its controller link, which go out as text only when the link ticks. The reply tests call
 * the setters that take a unit's answers and compare two copies of the settings: m_Edit, which the
 * user changes, and m_Dev, which holds what the unit last reported. The host counts refreshes, so
 * the tests also pin how often a setter asks for the views to be redrawn.
 */
#include "common/fakehost.h"
#include "common/faketransport.h"
#include "device/csdevice.h"
#include "device/hc_controller.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Words = std::vector<int>;

// Packs a request as the link queues it, with the code in the low byte and the parameter above it.
// W(2, 100) is 2 * 256 + 100 = 612, and with parameter 0 the word is simply the code.
constexpr int W(int parameter, int code) { return parameter * 256 + code; }

// A device wired to a link, with nothing queued yet. The host and transport are declared before
// the device because members are destroyed in reverse order: the device, which holds pointers to
// both, goes first.
struct Rig {
  explicit Rig(int kind) {
    device.SetOwner(&host);
    device.m_nKind = kind;
    device.m_pTransport = &transport;
    // The link is built with the same kind as the device. Both must agree, since the tests choose
    // kinds to decide whether a request is taken.
    device.m_pController = std::make_unique<CControllerLink>(&device, kind);
  }
  Words Queued() const { return device.m_pController->QueuedWords(); }

  FakeDeviceHost host;
  FakeControllerTransport transport;
  CSDevice device{&host};
};

// An HC4100's status report with the mask given.
QString StatusReport(const char* mask) {
  // Only the mask varies, through %1, so two reports built here differ in that one setting and a
  // test can change the unit's mask without touching the other lines.
  return QStringLiteral("\r\nTessaly Technology\r\nQX-HC4100        F/W Version : 1.05 --\r\n"
                        "------------------------------------------------------------\r\n"
                        "-- MAC Address = 00:1A:2B:3C:4D:5E --\r\n-- Host IP Address = 192.168.1.100 --\r\n"
                        "-- Net Mask = %1 --\r\n-- Router IP Address = 192.168.1.1 --\r\n-- TCP Port =   23 --\r\n"
                        "-- DHCP = Disable --\r\n------------------------------------------------------------\r\n")
      .arg(QLatin1String(mask));
}

// --- requests ------------------------------------------------------------------------------

struct RequestCase {
  const char* what;
  int kind;
  std::function<void(CSDevice&)> request;
  // What the queue must hold afterwards, in order. An empty list means that the device drops the
  // request for this kind.
  Words words;
};

// The kind decides the outcome in several rows: audio select and mute queue on 11 but not on 10 or
// 34, and the clock sync queues its two words, 72 then 7, on 34 but not on 11. RS-232 send for
// index 0 gives plain 109, because W(0, 109) adds nothing. The last row expects one word of value
// 0, which is not the same as an empty queue.
const RequestCase kRequests[] = {
    {"audio select on a Tar", 11, [](CSDevice& d) { d.QueueAudioSelect(2); }, {W(2, 100)}},
    {"audio select elsewhere", 10, [](CSDevice& d) { d.QueueAudioSelect(2); }, {}},
    {"mute on a Tar", 11, [](CSDevice& d) { d.QueueMuteSet(3); }, {W(3, 101)}},
    {"mute elsewhere", 34, [](CSDevice& d) { d.QueueMuteSet(3); }, {}},
    {"output power", 10, [](CSDevice& d) { d.QueueOutputPower(1); }, {W(1, 102)}},
    {"HDMI mode", 10, [](CSDevice& d) { d.QueueHdmiMode(4); }, {W(4, 103)}},
    {"ARC", 10, [](CSDevice& d) { d.QueueArcSet(5); }, {W(5, 104)}},
    {"LRM", 10, [](CSDevice& d) { d.QueueLrmSet(6); }, {W(6, 105)}},
    {"IR repeat", 10, [](CSDevice& d) { d.QueueIRRepeat(9); }, {W(9, 106)}},
    {"IR send", 10, [](CSDevice& d) { d.QueueIRSend(17); }, {W(17, 107)}},
    {"RS-232 repeat", 10, [](CSDevice& d) { d.QueueRS232Repeat(25); }, {W(25, 108)}},
    {"RS-232 send", 10, [](CSDevice& d) { d.QueueRS232Send(0); }, {109}},
    {"trigger out", 10, [](CSDevice& d) { d.QueueTriggerOut(31); }, {W(31, 110)}},
    {"relay", 10, [](CSDevice& d) { d.QueueRelaySet(1); }, {W(1, 111)}},
    {"clock of an HC4100", 34, [](CSDevice& d) { d.SyncControllerClock(); }, {72, 7}},
    {"clock elsewhere", 11, [](CSDevice& d) { d.SyncControllerClock(); }, {}},
    {"full read of a plain matrix", 7, [](CSDevice& d) { d.RequestFullRead(); }, {95}},
    {"full read of an RL300", 32, [](CSDevice& d) { d.RequestFullRead(); }, {0}},
};

// A fresh rig per row keeps one request's words from making the link busy for the next. No tick
// runs, so the words are still in the queue when they are compared.
TEST(SettingsRequests, QueueTheirWordOnAnIdleLink) {
  for (const RequestCase& c : kRequests) {
    Rig r(c.kind);
    c.request(r.device);
    EXPECT_EQ(r.Queued(), c.words) << c.what;
  }
}

// The audio select says whether it queued: only on a Tar link with nothing queued.
TEST(SettingsRequests, AudioSelectReportsWhetherItQueued) {
  Rig tar(11);
  EXPECT_TRUE(tar.device.QueueAudioSelect(2));
  EXPECT_FALSE(tar.device.QueueAudioSelect(3));  // busy
  Rig vel(10);
  EXPECT_FALSE(vel.device.QueueAudioSelect(2));
  // The kind is the accepted one here, so the refusal can come only from the missing link.
  Rig none(11);
  none.device.m_pController.reset();
  EXPECT_FALSE(none.device.QueueAudioSelect(2));
}

// A request is dropped whole when the link is busy, not appended. Word 2 is put in first, and the
// queue must still be exactly that one word. The empty transport shows that a refused request does
// not bypass the queue and send directly.
TEST(SettingsRequests, DroppedWhileTheLinkHasQueuedWords) {
  for (const RequestCase& c : kRequests) {
    Rig r(c.kind);
    r.device.m_pController->QueueWord(2);
    c.request(r.device);
    EXPECT_EQ(r.Queued(), Words{2}) << c.what;
    EXPECT_TRUE(r.transport.sent.isEmpty()) << c.what;
  }
}

// The device has no link at all, yet its kind is set as in the table, so a request that passes its
// kind check still has to cope with a null m_pController.
TEST(SettingsRequests, NothingWithoutALink) {
  for (const RequestCase& c : kRequests) {
    CSDevice d;
    d.m_nKind = c.kind;
    c.request(d);  // must not crash
    d.ResetLinkIdleTicks();
  }
}

// Follows one relay request from refusal to the wire. The first call is lost because word 95 is
// waiting, and it is not remembered: the caller has to ask again once the queue is empty.
TEST(SettingsRequests, RelaySetAfterTheQueueDrains) {
  Rig r(10);
  // The queued word carries only the relay's index, not its state. Word 111 means index 0, and the
  // ON in the text sent later comes from this entry.
  r.device.m_aRelay[0] = 1;
  r.device.m_pController->QueueWord(95);
  r.device.QueueRelaySet(0);
  EXPECT_EQ(r.Queued(), Words{95});
  r.device.m_pController->OnTick();  // STA goes out
  r.device.QueueRelaySet(0);
  EXPECT_EQ(r.Queued(), Words{111});
  // Stands for the unit's answer to the first command, so that the next tick can send the relay
  // word. Index 0 appears as 1 in the text, since the unit counts from one.
  r.device.m_pController->MarkReplyAccepted();
  r.device.m_pController->OnTick();
  EXPECT_EQ(r.transport.sent.back(), "SPC1RLY ON\r");
}

// Resetting the idle count is not a request, so a waiting word must not block it. The queue is
// filled on purpose, and 1500 is just a value that differs from the expected 0.
TEST(SettingsRequests, ResetIdleTicksIgnoresTheQueue) {
  Rig r(10);
  r.device.m_pController->m_nIdleTicks = 1500;
  r.device.m_pController->QueueWord(95);
  r.device.ResetLinkIdleTicks();
  EXPECT_EQ(r.device.m_pController->m_nIdleTicks, 0);
}

// --- reply setters -------------------------------------------------------------------------

TEST(ReplySetters, TextAndHexSettersStoreBothCopies) {
  // Each row feeds a setter the raw reply text and gives the text that both copies must then hold.
  // Hex is read in pairs: C0A800EF is 192, 168, 0 and 239, and each part is padded to three
  // digits, giving 192.168.000.239. A pair that is missing or not hex counts as zero, so 0A1
  // yields 0A followed by five zero bytes. A MAC stops after six pairs and is written in upper
  // case.
  struct Case {
    const char* what;
    std::function<void(CSDevice&)> set;
    std::function<QString(const ControllerSettings&)> member;
    // The port arrives low byte first, unlike the addresses: 8813 is 0x88 plus 0x13 * 256, which
    // is 0x1388 or 5000. The stored form is decimal text without padding.
    const char* stored;
  } cases[] = {
      {"clock", [](CSDevice& d) { d.SetClockText("12:01:02"); },
       [](const ControllerSettings& s) { return s.m_strClock; }, "12:01:02"},
      {"MAC", [](CSDevice& d) { d.SetMACFromHex("001a2B030405FFFF"); },
       [](const ControllerSettings& s) { return s.m_strMAC; }, "00:1A:2B:03:04:05"},
      {"short MAC", [](CSDevice& d) { d.SetMACFromHex("0A1"); },
       [](const ControllerSettings& s) { return s.m_strMAC; }, "0A:00:00:00:00:00"},
      {"IP", [](CSDevice& d) { d.SetIPFromHex("C0A800EF"); },
       [](const ControllerSettings& s) { return s.m_strIP; }, "192.168.000.239"},
      {"mask", [](CSDevice& d) { d.SetMaskFromHex("FFFFFF00"); },
       [](const ControllerSettings& s) { return s.m_strMask; }, "255.255.255.000"},
      {"gateway", [](CSDevice& d) { d.SetGatewayFromHex("C0A80001"); },
       [](const ControllerSettings& s) { return s.m_strGateway; }, "192.168.000.001"},
      {"gateway of a bad text", [](CSDevice& d) { d.SetGatewayFromHex("C0xx"); },
       [](const ControllerSettings& s) { return s.m_strGateway; }, "192.000.000.000"},
      {"TCP port, low byte first", [](CSDevice& d) { d.SetTcpPortFromHex("8813"); },
       [](const ControllerSettings& s) { return s.m_strTcpPort; }, "5000"},
      {"name", [](CSDevice& d) { d.SetNameFromReply("Lobby  "); },
       [](const ControllerSettings& s) { return s.m_strName; }, "Lobby"},
      // Only blanks are trimmed; a tab, as every control character, is replaced.
      {"name with a trailing tab", [](CSDevice& d) { d.SetNameFromReply("Hall\t "); },
       [](const ControllerSettings& s) { return s.m_strName; }, "Hall?"},
  };
  for (const Case& c : cases) {
    FakeDeviceHost host;
    CSDevice d(&host);
    d.SetOwner(&host);
    c.set(d);
    EXPECT_EQ(c.member(d.m_Edit), c.stored) << c.what;
    EXPECT_EQ(c.member(d.m_Dev), c.stored) << c.what;
    // Comparing the whole list checks both that this device was shown and that it was shown once,
    // although two copies were written.
    EXPECT_EQ(host.shown, std::vector<CSDevice*>{&d}) << c.what;
  }
}

// A read writes what the unit has; what the user set and the unit lacks stays the user's, and
// a value the user never set follows the unit. The status poll's report reads the same way.
TEST(ReplySetters, AReadKeepsWhatTheUserSet) {
  using M = QString ControllerSettings::*;
  // The member pointer lets one loop check the same field in both copies. The address and mask
  // rows type unpadded text while hex replies store padded text, so the user's text must survive
  // exactly as typed.
  struct Case {
    const char* what;
    M member;
    std::function<void(CSDevice&)> first, again;
    const char* user;     // typed by the user between the two reads
    const char* unitNow;  // what the unit has after the second
  } cases[] = {
      {"name", &ControllerSettings::m_strName, [](CSDevice& d) { d.SetNameFromReply("Main"); },
       [](CSDevice& d) { d.SetNameFromReply("Hall"); }, "Stage", "Hall"},
      {"MAC", &ControllerSettings::m_strMAC, [](CSDevice& d) { d.SetMACFromHex("001A2B030405"); },
       [](CSDevice& d) { d.SetMACFromHex("001A2B030406"); }, "00:1A:2B:03:04:99", "00:1A:2B:03:04:06"},
      {"IP", &ControllerSettings::m_strIP, [](CSDevice& d) { d.SetIPFromHex("C0A80064"); },
       [](CSDevice& d) { d.SetIPFromHex("C0A80065"); }, "192.168.1.50", "192.168.000.101"},
      {"mask", &ControllerSettings::m_strMask, [](CSDevice& d) { d.SetMaskFromHex("FFFFFF00"); },
       [](CSDevice& d) { d.SetMaskFromHex("FFFF0000"); }, "255.255.255.128", "255.255.000.000"},
      {"gateway", &ControllerSettings::m_strGateway, [](CSDevice& d) { d.SetGatewayFromHex("C0A80001"); },
       [](CSDevice& d) { d.SetGatewayFromHex("C0A80002"); }, "192.168.1.254", "192.168.000.002"},
      {"port", &ControllerSettings::m_strTcpPort, [](CSDevice& d) { d.SetTcpPortFromHex("1700"); },
       [](CSDevice& d) { d.SetTcpPortFromHex("1800"); }, "8023", "24"},
      {"the status report's mask", &ControllerSettings::m_strMask,
       [](CSDevice& d) { d.TakeStatusReport(StatusReport("255.255.255.0")); },
       [](CSDevice& d) { d.TakeStatusReport(StatusReport("255.255.0.0")); }, "255.255.255.128", "255.255.0.0"},
  };
  for (const Case& c : cases) {
    FakeDeviceHost host;
    CSDevice d(&host);
    d.SetOwner(&host);
    d.m_nKind = 34;
    // The first read lands on default copies, which already differ for most rows; a new name is
    // empty in m_Edit and a blank in m_Dev. A plain difference between the copies therefore must
    // not count as a user's change, or the first reply would never show.
    c.first(d);
    const QString unitBefore = d.m_Dev.*c.member;
    EXPECT_EQ(d.m_Edit.*c.member, unitBefore) << c.what << ": none set, the unit's shows";
    // Typing changes only m_Edit. In the name row the unit said Main, the user types Stage and the
    // unit then says Hall, so m_Dev ends as Hall and m_Edit as Stage.
    d.m_Edit.*c.member = c.user;
    c.again(d);
    EXPECT_EQ(d.m_Dev.*c.member, c.unitNow) << c.what;
    EXPECT_EQ(d.m_Edit.*c.member, c.user) << c.what << ": the read keeps what the user set";
    // The user's Read (or No) drops it: then reads show the unit's value again.
    d.m_Edit.*c.member = d.m_Dev.*c.member;
    // With the copies equal again, nothing counts as set by the user, so this read must move both.
    // It repeats the first reply, which differs from the value held at this point.
    c.first(d);
    EXPECT_EQ(d.m_Edit.*c.member, d.m_Dev.*c.member) << c.what;
  }
}

// The same rule for numbers and per-port values, including the system id, whose two copies are
// members of the device itself. The value from the first read is the base against which a user's
// change shows.
TEST(ReplySetters, AReadOfANumberOrAPortKeepsWhatTheUserSet) {
  FakeDeviceHost host;
  CSDevice d(&host);
  d.SetOwner(&host);
  d.SetDCValue(1);
  d.SetSAValue(3);
  d.SetPortBaudRate(2, 9600);
  d.SetPortRSValue(2, 5);
  // From here DC, the system id and the baud rate of port 2 are the user's. The RS value of port 2
  // is left alone as the control: it must follow the unit from 5 to 6 in both copies.
  d.m_Edit.m_nDC = 2;
  d.m_nSystemId = 7;
  d.m_Edit.m_aPortBaud[2] = 19200;
  d.SetDCValue(4);
  d.SetSAValue(5);
  d.SetPortBaudRate(2, 38400);
  d.SetPortRSValue(2, 6);
  EXPECT_EQ(std::pair(d.m_Edit.m_nDC, d.m_Dev.m_nDC), std::pair(2, 4));
  EXPECT_EQ(std::pair(d.m_nSystemId, d.m_nSystemIdDev), std::pair(7, 5));
  EXPECT_EQ(std::pair(d.m_Edit.m_aPortBaud[2], d.m_Dev.m_aPortBaud[2]), std::pair(19200, 38400));
  EXPECT_EQ(std::pair(d.m_Edit.m_aPortRSTX[2], d.m_Dev.m_aPortRSTX[2]), std::pair(6.0f, 6.0f)) << "none set there";
}

// Version texts have no edited copy, as the user does not set them. They are stored as received,
// and each of the four setters refreshes the host once.
TEST(ReplySetters, VersionTexts) {
  FakeDeviceHost host;
  CSDevice d(&host);
  d.SetOwner(&host);
  d.SetBootVersion("B1");
  d.SetFirmwareVersion("F2");
  d.SetVersionMV("M3");
  d.SetReleaseDate("2024-01-07");
  EXPECT_EQ(d.m_strBootVersion, "B1");
  EXPECT_EQ(d.m_strFirmwareVersion, "F2");
  EXPECT_EQ(d.m_strMVVersion, "M3");
  EXPECT_EQ(d.m_strReleaseDate, "2024-01-07");
  EXPECT_EQ(host.shown.size(), 4u);
}

// The costlier project refresh depends on a real change against the unit's earlier value, not
// against m_Edit, which is still empty when the first IP arrives.
TEST(ReplySetters, IPAndNameRefreshTheViewsOnlyWhenChanged) {
  FakeDeviceHost host;
  CSDevice d(&host);
  d.SetOwner(&host);
  // This is the padded form that C0A800EF converts to, so the first reply brings nothing new. The
  // next one ends in F0, which is 240, and refreshes the project, IP switcher and canvas once
  // each.
  d.m_Dev.m_strIP = "192.168.000.239";
  d.SetIPFromHex("C0A800EF");
  EXPECT_EQ(host.projectRefreshes, 0);
  d.SetIPFromHex("C0A800F0");
  EXPECT_EQ(host.projectRefreshes, 1);
  EXPECT_EQ(host.ipSwitcherRefreshes, 1);
  EXPECT_EQ(host.canvasInvalidations, 1);

  qxms::FakeClock clock;
  qxms::SetClock(&clock);
  d.m_Dev.m_strName = "Lobby";
  // The trailing blank is trimmed before the comparison, so this is the same name and the count
  // stays at 1. The reply time is stamped all the same, because even an unchanged name shows that
  // the unit answered.
  d.SetNameFromReply("Lobby ");
  EXPECT_EQ(host.projectRefreshes, 1);
  EXPECT_EQ(d.m_tLastReply, clock.NowSeconds());
  d.SetNameFromReply("Hall");
  EXPECT_EQ(host.projectRefreshes, 2);
  // The fake clock is a local object and must be unhooked before it goes out of scope, or later
  // code would read time through a dangling pointer.
  qxms::SetClock(nullptr);
}

TEST(ReplySetters, NumberSettersStoreBothCopies) {
  struct Case {
    const char* what;
    std::function<void(CSDevice&, int)> set;
    // Returns the edited copy first and the device copy second. An accessor is needed because some
    // settings live in the two ControllerSettings while others, such as the system id and the
    // expansion counts, are paired members of CSDevice.
    std::function<std::pair<int, int>(const CSDevice&)> copies;
  } cases[] = {
      {"ND", [](CSDevice& d, int v) { d.SetNDValue(v); },
       [](const CSDevice& d) { return std::pair{d.m_Edit.m_nND, d.m_Dev.m_nND}; }},
      {"DC", [](CSDevice& d, int v) { d.SetDCValue(v); },
       [](const CSDevice& d) { return std::pair{d.m_Edit.m_nDC, d.m_Dev.m_nDC}; }},
      {"RC", [](CSDevice& d, int v) { d.SetRS232ControlMode(v); },
       [](const CSDevice& d) { return std::pair{d.m_Edit.m_nRC, d.m_Dev.m_nRC}; }},
      {"PC, port ignored", [](CSDevice& d, int v) { d.SetPCValue(99, v); },
       [](const CSDevice& d) { return std::pair{d.m_Edit.m_nPC, d.m_Dev.m_nPC}; }},
      {"SA", [](CSDevice& d, int v) { d.SetSAValue(v); },
       [](const CSDevice& d) { return std::pair{d.m_nSystemId, d.m_nSystemIdDev}; }},
      {"NI", [](CSDevice& d, int v) { d.SetExpansionInputs(v); },
       [](const CSDevice& d) { return std::pair{d.m_nExpInputs, d.m_nExpInputsDev}; }},
      {"NO", [](CSDevice& d, int v) { d.SetExpansionOutputs(v); },
       [](const CSDevice& d) { return std::pair{d.m_nExpOutputs, d.m_nExpOutputsDev}; }},
      {"EX", [](CSDevice& d, int v) { d.SetExpansionMode(v); },
       [](const CSDevice& d) { return std::pair{d.m_nExpMode, d.m_nExpModeDev}; }},
      {"global TCP port", [](CSDevice& d, int v) { d.SetGlobalTcpPort(v); },
       [](const CSDevice& d) { return std::pair{d.m_Edit.m_nGlobalTcpPort, d.m_Dev.m_nGlobalTcpPort}; }},
  };
  for (const Case& c : cases) {
    FakeDeviceHost host;
    CSDevice d(&host);
    d.SetOwner(&host);
    c.set(d, 42);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(c.copies(d), (std::pair{42, 42})) << c.what;
    EXPECT_EQ(host.shown.size(), 1u) << c.what;
  }
}

TEST(ReplySetters, PortSettersTouchOnlyTheirPort) {
  struct Case {
    const char* what;
    std::function<void(CSDevice&, int port, int value)> set;
    // Reads as double so that integer and float tables fit one signature; the small integers used
    // here convert exactly.
    std::function<double(const ControllerSettings&, int port)> read;
  } cases[] = {
      {"IR", [](CSDevice& d, int p, int v) { d.SetPortIRValue(p, v); },
       [](const ControllerSettings& s, int p) { return double(s.m_aPortIRTX[p]); }},
      {"trigger", [](CSDevice& d, int p, int v) { d.SetPortTriggerValue(p, v); },
       [](const ControllerSettings& s, int p) { return double(s.m_aPortTrigTX[p]); }},
      {"RS", [](CSDevice& d, int p, int v) { d.SetPortRSValue(p, v); },
       [](const ControllerSettings& s, int p) { return double(s.m_aPortRSTX[p]); }},
      {"I/O type", [](CSDevice& d, int p, int v) { d.SetPortIOType(p, v); },
       [](const ControllerSettings& s, int p) { return double(s.m_aPortIOType[p]); }},
      {"mode", [](CSDevice& d, int p, int v) { d.SetPortMode(p, v); },
       [](const ControllerSettings& s, int p) { return double(s.m_aPortIOType[p]); }},
      {"TCP port", [](CSDevice& d, int p, int v) { d.SetPortTcpPort(p, v); },
       [](const ControllerSettings& s, int p) { return double(s.m_aPortTcpPort[p]); }},
      {"group A", [](CSDevice& d, int p, int v) { d.SetPortGNValueA(p, v); },
       [](const ControllerSettings& s, int p) { return double(s.m_aPortGroupA[p]); }},
      {"group B", [](CSDevice& d, int p, int v) { d.SetPortGNValueB(p, v); },
       [](const ControllerSettings& s, int p) { return double(s.m_aPortGroupB[p]); }},
      {"baud", [](CSDevice& d, int p, int v) { d.SetPortBaudRate(p, v); },
       [](const ControllerSettings& s, int p) { return double(s.m_aPortBaud[p]); }},
      {"data bits", [](CSDevice& d, int p, int v) { d.SetPortDataBits(p, v); },
       [](const ControllerSettings& s, int p) { return double(s.m_aPortDataBits[p]); }},
      {"parity", [](CSDevice& d, int p, int v) { d.SetPortParity(p, v); },
       [](const ControllerSettings& s, int p) { return double(s.m_aPortParity[p]); }},
      {"stop bits", [](CSDevice& d, int p, int v) { d.SetPortStopBits(p, v); },
       [](const ControllerSettings& s, int p) { return double(s.m_aPortStopBits[p]); }},
  };
  for (const Case& c : cases) {
    FakeDeviceHost host;
    CSDevice d(&host);
    d.SetOwner(&host);
    // A snapshot of the edited copy serves as the reference for both copies, so the test also
    // relies on their port tables starting out alike.
    const ControllerSettings before = d.m_Edit;
    c.set(d, 2, 5);
    for (int p = 0; p < kPortCount; ++p) {
      const double expected = p == 2 ? 5.0 : c.read(before, p);
      EXPECT_EQ(c.read(d.m_Edit, p), expected) << c.what << " port " << p;
      EXPECT_EQ(c.read(d.m_Dev, p), expected) << c.what << " port " << p;
    }
    EXPECT_EQ(host.shown.size(), 1u) << c.what;
    // Ports outside the tables are dropped (the sanitizers watch the writes).
    c.set(d, kPortCount, 6);
    // Both edges are tried: kPortCount is the first index past the table and -1 the last one
    // before it. A dropped port must not refresh the host either, so the count stays at 1.
    c.set(d, -1, 6);
    EXPECT_EQ(host.shown.size(), 1u) << c.what;
  }
}

// Two different replies write the same table entry, so the latest one wins in either order: 3 then
// 2 leaves 2, and a following 5 replaces it.
TEST(ReplySetters, SSMAndPMShareTheIOType) {
  CSDevice d;
  d.SetPortIOType(1, 3);
  d.SetPortMode(1, 2);
  EXPECT_EQ(d.m_Edit.m_aPortIOType[1], 2);
  d.SetPortIOType(1, 5);
  EXPECT_EQ(d.m_Dev.m_aPortIOType[1], 5);
}

TEST(ReplySetters, SerialSettingsOfOnePort) {
  FakeDeviceHost host;
  CSDevice d(&host);
  d.SetOwner(&host);
  // The arguments are port, baud rate, data bits, parity and stop bits. The neighbouring port must
  // keep its default of 57600.
  d.SetPortSerialSettings(3, 9600, 7, 1, 2);
  for (const ControllerSettings* s : {&d.m_Edit, &d.m_Dev}) {
    EXPECT_EQ(s->m_aPortBaud[3], 9600);
    EXPECT_EQ(s->m_aPortDataBits[3], 7);
    EXPECT_EQ(s->m_aPortParity[3], 1);
    EXPECT_EQ(s->m_aPortStopBits[3], 2);
    EXPECT_EQ(s->m_aPortBaud[2], 57600);
  }
  // Valid ports are 0 to 31, so 32 is dropped without a refresh. The count of 1 also shows that
  // four values set together cost a single refresh.
  d.SetPortSerialSettings(32, 1, 1, 1, 1);
  EXPECT_EQ(host.shown.size(), 1u);
}

// An ignored reply still refreshes the host, once per call, though its content goes nowhere. That
// holds for the text form and the two-number form too.
TEST(ReplySetters, IgnoredRepliesStoreNothing) {
  FakeDeviceHost host;
  CSDevice d(&host);
  d.SetOwner(&host);
  const QString name = d.m_Edit.m_strName;
  d.IgnoreReply("FP");
  d.IgnoreReplyText("R1");
  d.IgnoreReplyText(2, 7);
  EXPECT_EQ(d.m_Edit.m_strName, name);
  EXPECT_EQ(host.shown.size(), 3u);
}

// The command reaches the transport without a tick, so it does not wait in the link's queue. The
// mode is cleared with it, which makes a repeated reply harmless: a second call finds mode 0 and
// sends nothing.
TEST(ReplySetters, EndSequenceModeOnlyInSequenceMode) {
  Rig r(34);
  r.device.EndSequenceMode("IS");
  EXPECT_TRUE(r.transport.sent.isEmpty());
  r.device.m_nSequenceMode = 1;
  r.device.EndSequenceMode("IS");
  EXPECT_EQ(r.transport.sent, QStringList{"SEQFFFFFFFFFFFFF\r"});
  EXPECT_EQ(r.device.m_nSequenceMode, 0);
  EXPECT_TRUE(r.host.shown.empty());
}

// The owner is optional. Storing has to work with a null m_pOwner, and only the refresh is left
// out; 0A000001 still becomes 010.000.000.001.
TEST(ReplySetters, WithoutAnOwnerNothingIsShown) {
  CSDevice d;
  d.SetIPFromHex("0A000001");
  d.SetNameFromReply("X");
  d.SetPortRSValue(1, 3);
  EXPECT_EQ(d.m_Edit.m_strIP, "010.000.000.001");
  EXPECT_EQ(d.m_Dev.m_aPortRSTX[1], 3.0f);
}

}  // namespace
