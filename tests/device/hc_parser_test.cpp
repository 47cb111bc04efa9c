// The controller link's reply parser: reception modes, prompts, acknowledgement words, the
// handlers, and whole replies fed byte by byte and in random chunks.
#include "common/fakehost.h"
#include "common/testutil.h"
#include "common/fakeswitcherpanel.h"
#include "common/faketransport.h"
#include "controller/simnv540.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_commands.h"
#include "device/hc_controller.h"
#include "device/replyparser.h"
#include "device/replytestutil.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

namespace {

constexpr int W(int parameter, int code) { return parameter * 256 + code; }

// A device with its controller link, owner, panel logic and link.
struct Rig {
  explicit Rig(int kind, int linkKind = -1) {
    device.SetOwner(&host);
    host.panelLogic = &panel;
    device.m_nKind = kind;
    device.m_pTransport = &transport;
    device.m_pController = std::make_unique<CControllerLink>(&device, linkKind < 0 ? kind : linkKind);
  }
  CControllerLink& link() { return *device.m_pController; }
  // A command in flight, as the sender leaves it.
  // As the link sends a word: the device notes what the word carries, which its answer takes.
  // Its whole framed text is its echo, as the link keeps it.
  void Awaiting(int code, int parameter = 0) {
    device.NoteWordSent(code);
    link().m_nCurrentCommand = code;
    link().m_nParameter = parameter;
    link().m_bReady = 0;
    const QString text = BuildCommandText(code, parameter, device, link().m_nLinkKind).text;
    if (text.startsWith(u'(') && text.endsWith(u')'))
      link().m_strSentFrame = text.mid(1, text.size() - 2).toUpper();
  }
  // The bytes in one hand-over, as the link's drain passes what it holds.
  void Feed(const std::string& bytes) {
    link().OnReceiveBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  void FeedByteByByte(const std::string& bytes) {
    for (char c : bytes)
      link().OnReceiveChar(static_cast<uint8_t>(c));
  }
  void Feed(const QString& text) { Feed(text.toLatin1().toStdString()); }

  FakeDeviceHost host;
  FakeSwitcherPanelLogic panel;
  FakeControllerTransport transport;
  CSDevice device{&host};
};

void AddRecords(CSDevice& d, int inputs, int outputs) {
  for (int i = 0; i < inputs; ++i)
    d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
  for (int i = 0; i < outputs; ++i)
    d.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
  d.m_nInputs = inputs;
  d.m_nOutputs = outputs;
}

// --- tables --------------------------------------------------------------------------------

TEST(ReplyParserTables, ReceptionModeByCode) {
  using M = ReceptionMode;
  const std::vector<std::pair<int, M>> cases = {
      {95, M::Prompt},      {100, M::Prompt},     {111, M::Prompt},     {96, M::TaggedText},
      {99, M::TaggedText},  {126, M::TaggedText}, {127, M::TaggedText}, {24, M::TaggedAck},
      {32, M::TaggedAck},   {112, M::TaggedAck},  {125, M::TaggedAck},  {7, M::Raw},
      {0, M::Framed},       {1, M::Framed},       {6, M::Framed},       {8, M::Framed},
      {23, M::Framed},      {33, M::Framed},      {72, M::Framed},      {94, M::Framed},
  };
  for (const auto& [code, mode] : cases)
    EXPECT_EQ(ReceptionModeOf(code), mode) << code;
}

TEST(ReplyParserTables, PromptsAndTheirWindows) {
  const QString nt = QStringLiteral("-- 08: Input = ");
  struct Case {
    int linkKind;
    QString reply;
    bool complete;
  };
  const std::vector<Case> cases = {
      // Not yet identified: any model's prompt, some with room for trailing characters.
      {0, "status\rQX-Tar8x8>", true},
      {0, "status\rQX-Tar8x8>\r\n ", true},   // three more characters
      {0, "status\rQX-Tar8x8>\r\n  ", false}, // four
      {0, "QX-NV540>", true},
      {0, "QX-NV540> ", false},
      {0, "QX-ZQ4x4VEL>", true},
      {0, "QX-QRNX4x2>", true},
      {0, "QX-RL300>", true},
      {0, "QX-HC4100>", true},
      {0, "QX-LU4x4E>", true},
      {0, "QX-LU8x8E>", true},
      {0, "QX-Vel8x8R>", false},
      {34, "x\rQX-HC4100>", true},
      {34, "x\rQX-HC4100> ", false},
      {34, "QX-HC4100", false},
      {34, "qx-hc4100>", false},
      {34, "QX-RL300>", false},
      {32, "QX-RL300>", true},
      {3, "QX-QRN4x2>", true},
      {3, "QX-QRN4x2> ", true},
      {3, "QX-QRN4x2Vel>", true},
      {3, "QX-QRNX4x2>", true},
      {4, "QX-ZQ4x4VEL>", true},
      {10, "QX-Vel8x8R>", true},
      {11, "QX-Tar8x8>", true},
      {11, "QX-Tar4x4>", true},
      {11, "QX-Tar4x4> ", false},
      {12, "QX-LU4x4E>", true},
      {13, "QX-LU8x8E>", true},
      {37, "QX-NV540>", true},
      {38, "QX-NV540>", true},
      // No prompt at all.
      {1, "QX-Vel6x6NT>", false},
      {5, "QX-Vel2x1>", false},
      {33, "QX-HC4100>", false},
      // The Vel8x8NT: its mark 423 characters before the end, or at the start of a short text.
      {2, nt + QString(408, 'x'), true},
      {2, "y" + nt + QString(408, 'x'), true},
      {2, nt + QString(407, 'x'), true},  // shorter than 423: the first 15 characters
      {2, nt + QString(409, 'x'), false},
      {2, "abc", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PromptCompletes(c.linkKind, c.reply), c.complete) << c.linkKind << " " << c.reply.right(20).toStdString();
}

TEST(ReplyParserTables, ContainsText) {
  EXPECT_TRUE(ContainsText(u"abcdef", u"cde"));
  EXPECT_TRUE(ContainsText(u"abc", u"abc"));
  EXPECT_FALSE(ContainsText(u"ab", u"abc"));
  EXPECT_FALSE(ContainsText(u"ABC", u"abc"));
}

TEST(ReplyParserTables, AcknowledgementWords) {
  EXPECT_STREQ(AckWordOf(19), "DONE");
  EXPECT_STREQ(AckWordOf(33), "DONE");
  EXPECT_STREQ(AckWordOf(9), "DONE");
  EXPECT_STREQ(AckWordOf(94), "DONE");
  EXPECT_STREQ(AckWordOf(72), "Done");
  EXPECT_STREQ(AckWordOf(8), "OKAY");
  EXPECT_STREQ(AckWordOf(10), "OKAY");
  EXPECT_STREQ(AckWordOf(11), "OKAY");
  for (int code : {0, 1, 2, 7, 24, 25, 35, 68, 86, 95, 96, 112, 126})
    EXPECT_EQ(AckWordOf(code), nullptr) << code;
}

TEST(ReplyParserTables, ReplyNumber) {
  const std::vector<std::pair<QString, int>> cases = {
      {"42", 42},   {"  7", 7},   {"-5", -5},   {"+8", 8},  {"abc", 0},  {"", 0},
      {"12abc", 12}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(ReplyNumber(text), value) << text.toStdString();
}

// --- acknowledgements ----------------------------------------------------------------------

TEST(ReplyParser, AcknowledgementWordsAreExact) {
  struct Case {
    int code;
    const char* frame;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {19, "(DONE)", true},  {19, "(done)", false}, {19, "(Done)", false}, {19, "(OKAY)", false},
      {72, "(Done)", true},  {72, "(DONE)", false}, {8, "(OKAY)", true},   {10, "(OKAY)", true},
      {11, "(OKAY)", true},  {11, "(DONE)", false}, {9, "(DONE)", true},   {23, "(DONE)", true},
      // The echo of a command with a value reaches the handler and is refused there.
      {33, "(SaveUN<Hall    >)", false},
      {33, "(SaveUN)", false},  // a plain echo
  };
  for (const Case& c : cases) {
    Rig r(34);
    r.device.m_Edit.m_strIP = QStringLiteral("10.0.0.9");
    r.Awaiting(c.code);
    r.Feed(std::string(c.frame));
    EXPECT_EQ(r.link().m_bReady, c.accepted ? 1 : 0) << c.code << " " << c.frame;
    if (c.code == 19) {  // the acknowledged IP address is confirmed
      EXPECT_EQ(r.device.m_Dev.m_strIP == QStringLiteral("10.0.0.9"), c.accepted) << c.frame;
    }
  }
}

TEST(ReplyParser, AcknowledgementAfterTheEchoConfirmsTheName) {
  Rig r(34);
  r.device.m_Edit.m_strName = QStringLiteral("Hall");
  r.Awaiting(33);
  r.Feed(std::string("(SaveUN<Hall    >)"));
  EXPECT_EQ(r.link().m_bReady, 0);
  EXPECT_NE(r.device.m_Dev.m_strName, QStringLiteral("Hall"));
  r.Feed(std::string("(DONE)"));
  EXPECT_EQ(r.link().m_bReady, 1);
  EXPECT_EQ(r.device.m_Dev.m_strName, QStringLiteral("Hall"));
  EXPECT_EQ(r.host.projectRefreshes, 1);  // a new name shows in the trees
}

// --- framed replies ------------------------------------------------------------------------

TEST(ReplyParser, OpenReplyAfterItsEcho) {
  Rig r(34);
  r.device.m_nLinkType = 0;  // USB: the echo is (OpenUB)
  r.device.m_nMode = 0;
  r.link().m_nPurpose = kPurposeIdentify;
  r.Awaiting(0);
  r.Feed(std::string("(OpenUB)(openub)"));
  EXPECT_EQ(r.link().m_bReady, 0);
  EXPECT_TRUE(r.link().QueuedWords().empty());
  r.Feed(std::string("(WENDALUSK)"));
  EXPECT_EQ(r.link().m_bReady, 1);
  EXPECT_EQ(r.device.m_nMode, 2);
  EXPECT_EQ(r.link().QueuedWords(), std::vector<int>{1});  // the session goes on: ReadDN

  Rig boot(34);
  boot.Awaiting(0);
  boot.Feed(std::string("(OpenIP)(TAMBORIX)"));
  EXPECT_EQ(boot.device.m_nMode, 1);
  EXPECT_EQ(boot.link().m_bReady, 1);

  // Any other word continues the session but leaves the reply awaited.
  Rig other(34);
  other.link().m_nPurpose = kPurposeIdentify;
  other.Awaiting(0);
  other.Feed(std::string("(HELLO)"));
  EXPECT_EQ(other.link().m_bReady, 0);
  EXPECT_EQ(other.link().QueuedWords(), std::vector<int>{1});
}

TEST(ReplyParser, FramedReadsReachTheirSetters) {
  struct Case {
    int code;
    int parameter;
    const char* frame;
    std::function<std::string(const CSDevice&)> read;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {2, 0, "(ReadUN)(Main Hall   )", [](const CSDevice& d) { return (d.m_Edit.m_strName + "/" + d.m_Dev.m_strName).toStdString(); }, "Main Hall/Main Hall"},
      // The name reaches the log and the trees: its control characters are replaced.
      {2, 0, "(ReadUN)(Main\r\nHall\x1b\t )", [](const CSDevice& d) { return (d.m_Edit.m_strName + "/" + d.m_Dev.m_strName).toStdString(); }, "Main?\?Hall?\?/Main?\?Hall?\?"},
      {3, 0, "(1.02)", [](const CSDevice& d) { return d.m_strBootVersion.toStdString(); }, "1.02"},
      {4, 0, "(3.12)", [](const CSDevice& d) { return d.m_strFirmwareVersion.toStdString(); }, "3.12"},
      {5, 0, "(2.5)", [](const CSDevice& d) { return d.m_strMVVersion.toStdString(); }, "2.5"},
      {6, 0, "(2026-01-02)", [](const CSDevice& d) { return d.m_strReleaseDate.toStdString(); }, "2026-01-02"},
      {13, 0, "(ReadMC)(001A2B3C4D5E)", [](const CSDevice& d) { return d.m_Dev.m_strMAC.toStdString(); }, "00:1A:2B:3C:4D:5E"},
      {14, 0, "(C0A80114)", [](const CSDevice& d) { return d.m_Dev.m_strIP.toStdString(); }, "192.168.001.020"},
      {15, 0, "(FFFFFF00)", [](const CSDevice& d) { return d.m_Dev.m_strMask.toStdString(); }, "255.255.255.000"},
      {16, 0, "(C0A80101)", [](const CSDevice& d) { return d.m_Dev.m_strGateway.toStdString(); }, "192.168.001.001"},
      {17, 0, "(1300)", [](const CSDevice& d) { return d.m_Dev.m_strTcpPort.toStdString(); }, "19"},
      {35, 0, "( 2)", [](const CSDevice& d) { return std::to_string(d.m_Dev.m_nRC); }, "2"},
      {70, 0, "(1)", [](const CSDevice& d) { return std::to_string(d.m_Dev.m_nND); }, "1"},
      {74, 0, "(x)", [](const CSDevice& d) { return std::to_string(d.m_Dev.m_nDC); }, "0"},
      {78, 0, "(4)", [](const CSDevice& d) { return std::to_string(d.m_Dev.m_nPC); }, "4"},
      {87, 0, "(-3)", [](const CSDevice& d) { return std::to_string(d.m_nSystemIdDev); }, "-3"},
      {89, 0, "(4)", [](const CSDevice& d) { return std::to_string(d.m_nExpInputsDev); }, "4"},
      {91, 0, "(2)", [](const CSDevice& d) { return std::to_string(d.m_nExpOutputsDev); }, "2"},
      {93, 0, "(1)", [](const CSDevice& d) { return std::to_string(d.m_nExpModeDev); }, "1"},
      {50, 2, "(7)", [](const CSDevice& d) { return std::to_string(d.m_Dev.m_aPortIRTX[2]); }, "7.000000"},
      {52, 3, "(5)", [](const CSDevice& d) { return std::to_string(d.m_Dev.m_aPortTrigTX[3]); }, "5.000000"},
      {54, 1, "(6)", [](const CSDevice& d) { return std::to_string(d.m_Dev.m_aPortRSTX[1]); }, "6.000000"},
      {62, 4, "(3)", [](const CSDevice& d) { return std::to_string(d.m_Dev.m_aPortIOType[4]); }, "3"},
      {76, 2, "(ReadPM<2>)(2)", [](const CSDevice& d) { return std::to_string(d.m_Dev.m_aPortIOType[2]); }, "2"},
      {80, 3, "(4999)", [](const CSDevice& d) { return std::to_string(d.m_Dev.m_aPortTcpPort[3]); }, "4999"},
      {82, 1, "(11)", [](const CSDevice& d) { return std::to_string(d.m_Dev.m_aPortGroupA[1]); }, "11"},
      {84, 1, "(12)", [](const CSDevice& d) { return std::to_string(d.m_Dev.m_aPortGroupB[1]); }, "12"},
  };
  for (const Case& c : cases) {
    Rig r(32);
    r.Awaiting(c.code, c.parameter);
    r.Feed(std::string(c.frame));
    EXPECT_EQ(r.link().m_bReady, 1) << c.code;
    EXPECT_EQ(c.read(r.device), c.expected) << c.code << " " << c.frame;
  }
}

// A read with a parameter is echoed whole: that echo is skipped, so the answer that follows
// lands on its own command and not on the next one.
TEST(ReplyParser, WholeEchoOfAReadWithAParameterIsSkipped) {
  Rig r(32);
  r.link().QueueWord(W(2, 76));
  r.link().QueueWord(W(2, 80));
  r.link().OnTick();
  ASSERT_EQ(r.transport.sent, QStringList{"(ReadPM<2>)"});
  r.Feed(std::string("(ReadPM<2>)"));
  EXPECT_EQ(r.link().m_bReady, 0);
  r.link().OnTick();
  EXPECT_EQ(r.transport.sent.size(), 1);  // still waiting for the answer
  r.Feed(std::string("(readpm<2>)(3)"));
  EXPECT_EQ(r.link().m_bReady, 1);
  EXPECT_EQ(r.device.m_Dev.m_aPortIOType[2], 3);
  r.link().OnTick();
  r.Feed(std::string("(ReadAP<2>)(4700)"));
  EXPECT_EQ(r.device.m_Dev.m_aPortTcpPort[2], 4700);
  // An echo that differs from the text sent still reaches the handler.
  r.link().QueueWord(73);
  r.link().OnTick();
  r.Feed(std::string("(SaveDC<9>)"));
  EXPECT_EQ(r.link().m_bReady, 0);
}

TEST(ReplyParser, ReadRSIsTakenWithoutTouchingOtherSettings) {
  Rig r(32);
  r.device.m_Dev.m_aPortIRTX[2] = 3;
  r.Awaiting(86, 2);
  r.Feed(std::string("(ReadRS<2>)(57600,8,0,1)"));
  EXPECT_EQ(r.link().m_bReady, 1);
  EXPECT_EQ(r.device.m_Dev.m_aPortIRTX[2], 3);
  EXPECT_EQ(r.device.m_Dev.m_aPortBaud[2], r.device.m_Edit.m_aPortBaud[2]);
}

TEST(ReplyParser, ReadL2HasNoHandler) {
  Rig r(34);
  r.link().QueueWord(68);
  r.link().QueueWord(2);
  r.link().OnTick();
  ASSERT_EQ(r.transport.sent.size(), 1);
  r.Feed(std::string("(ReadL2)(anything)"));
  EXPECT_EQ(r.link().m_bReady, 0);
  for (int i = 0; i < 299; ++i)
    r.link().OnTick();
  EXPECT_EQ(r.transport.sent.size(), 1);
  r.link().OnTick();
  EXPECT_EQ(r.transport.sent.size(), 2);  // ReadUN goes out 300 ticks after the send
}

TEST(ReplyParser, BytesOutsideFramesAreDropped) {
  Rig r(34);
  r.Awaiting(2);
  r.Feed(std::string("QX-HC4100>\r\nnoise)(ReadUN)more(Name)"));
  EXPECT_EQ(r.device.m_Dev.m_strName, QStringLiteral("Name"));
  // A "(" inside a frame starts it again.
  r.Awaiting(2);
  r.Feed(std::string("(Old(New)"));
  EXPECT_EQ(r.device.m_Dev.m_strName, QStringLiteral("New"));
}

TEST(ReplyParser, LongFrameStaysInsideTheBuffer) {
  Rig r(34);
  r.Awaiting(2);
  r.Feed("(" + std::string(500, 'A') + ")");
  EXPECT_EQ(r.device.m_Dev.m_strName, QString(kFrameBufferSize - 1, 'A'));
  r.Awaiting(2);
  r.Feed(std::string("(Short)"));
  EXPECT_EQ(r.device.m_Dev.m_strName, QStringLiteral("Short"));
}

// --- the clock's raw reply -----------------------------------------------------------------

TEST(ReplyParser, ClockReplyIsTwentyEightRawBytes) {
  const std::string clock = "(1.02-03-26)\r(12:34:56)\r\nxxx";  // 28 bytes, brackets included
  ASSERT_EQ(clock.size(), 28u);
  Rig r(34);
  r.link().QueueWord(7);
  r.link().OnTick();
  ASSERT_EQ(r.transport.sent, QStringList{"\rGETRTC\r"});
  r.Feed(clock.substr(0, 27));
  EXPECT_EQ(r.link().m_bReady, 0);
  r.Feed(clock.substr(27));
  EXPECT_EQ(r.link().m_bReady, 1);
  EXPECT_EQ(r.device.m_Dev.m_strClock, QString::fromStdString(clock));
}

TEST(ReplyParser, SendStartsTheClockReplyAfresh) {
  // A frame cut short by a silent device leaves its length behind; the next send clears it.
  Rig r(34);
  r.Awaiting(2);
  r.Feed("(" + std::string(60, 'B'));
  ASSERT_EQ(r.link().m_nFrameLength, 60);
  r.link().m_bReady = 1;
  r.link().QueueWord(7);
  r.link().OnTick();
  r.Feed(std::string(28, 'C'));
  EXPECT_EQ(r.link().m_bReady, 1);
  EXPECT_EQ(r.device.m_Dev.m_strClock, QString(28, 'C'));
}

// --- tagged replies ------------------------------------------------------------------------

TEST(ReplyParser, TaggedNames) {
  struct Case {
    int code;
    int parameter;
    std::string reply;
    std::function<QString(const CSDevice&)> read;
    QString expected;
    bool refreshed;
  };
  auto in = [](int i, QString IODeviceInfo::*field) {
    return [=](const CSDevice& d) { return (*d.m_Inputs[static_cast<size_t>(i)]).*field; };
  };
  auto out = [](int i) { return [=](const CSDevice& d) { return d.m_Outputs[static_cast<size_t>(i)]->m_strName; }; };
  const std::vector<Case> cases = {
      {96, 2, "SPI03RN\r\n<user>Input 03's Name : DVD Player      </user>", in(2, &IODeviceInfo::m_strName), "DVD Player", true},
      {96, 2, "<user>Input 03's Name : A Name Longer Than Sixteen</user>", in(2, &IODeviceInfo::m_strName), "A Name Longer Th", true},
      {97, 0, "<user>Input 01A's Name : Analog One</user>", in(0, &IODeviceInfo::m_strHost), "Analog One", true},
      {98, 1, "<user>Input 02P's Name : PCM Two</user>", in(1, &IODeviceInfo::m_strMAC), "PCM Two", true},
      {99, 3, "<user>Name of Output 04 : Projector</user>", out(3), "Projector", true},
      {99, 3, "<user>Output 04's Name : Screen</user>", out(3), "Screen", true},
      // Control characters in a name are replaced, so that it stays on one line of the log and the trees.
      {96, 2, "<user>Input 03's Name : DVD\r\nPlayer\x7f\x1b</user>", in(2, &IODeviceInfo::m_strName), "DVD??Player??", true},
      {99, 3, "<user>Output 04's Name : Pro\tjector\x85</user>", out(3), QString::fromLatin1("Pro?jector?"), true},
      // More than 67 characters between the tags: the opening tag is cut off, nothing stored.
      {96, 0, "<user>Input 01's Name : Stage" + std::string(60, ' ') + "</user>", in(0, &IODeviceInfo::m_strName), "", false},
  };
  for (const Case& c : cases) {
    Rig r(11);
    AddRecords(r.device, 4, 4);
    r.Awaiting(c.code, c.parameter);
    r.Feed(c.reply);
    EXPECT_EQ(r.link().m_bReady, 1) << c.reply;
    EXPECT_EQ(c.read(r.device), c.expected) << c.reply;
    EXPECT_EQ(r.panel.refreshes.size(), c.refreshed ? 1u : 0u) << c.reply;
    EXPECT_EQ(r.panel.invalidations.size(), c.refreshed ? 1u : 0u) << c.reply;
    EXPECT_TRUE(r.link().m_Reply.IsEmpty());
  }
}

// A name reply labelled for another port answers an earlier read whose wait ran out: it is
// dropped and the reply of the command in flight is still awaited.
TEST(ReplyParser, LateNameRepliesAreNotTheAnswer) {
  for (int code : {96, 97, 98, 99}) {
    Rig r(11);
    AddRecords(r.device, 4, 4);
    r.Awaiting(code, 2);
    r.Feed(std::string("<user>Input 02's Name : Late</user><user>Output 02's Name : Late</user>") +
           "<user>Input 02A's Name : Late</user><user>Name of Output 02 : Late</user>");
    EXPECT_EQ(r.link().m_bReady, 0) << code;
    EXPECT_TRUE(r.panel.refreshes.empty()) << code;
    const char* label = code == 96 ? "Input 03's Name : " : code == 97 ? "Input 03A's Name : "
                        : code == 98 ? "Input 03P's Name : " : "Output 03's Name : ";
    r.Feed(std::string("<user>") + label + "Right</user>");
    EXPECT_EQ(r.link().m_bReady, 1) << code;
    EXPECT_EQ(r.panel.refreshes.size(), 1u) << code;
  }
}

TEST(ReplyParser, NamesBeyondTheListsAreDiscarded) {
  Rig r(11);
  AddRecords(r.device, 2, 2);
  for (int code : {96, 97, 98, 99}) {
    r.Awaiting(code, 2);
    r.Feed(QString::asprintf("<user>Input 03's Name : X</user><user>Output 03's Name : X</user>"));
    EXPECT_EQ(r.link().m_bReady, 1);
  }
  EXPECT_TRUE(r.panel.refreshes.empty());
}

TEST(ReplyParser, TaggedAcknowledgements) {
  Rig r(38);
  r.device.m_Edit.m_aPortControlMode[2] = 3;
  r.Awaiting(115, 2);
  r.Feed(std::string("SPB2CM3\r\n<user>OK</user"));
  EXPECT_EQ(r.link().m_bReady, 0);
  r.Feed(std::string(">"));
  EXPECT_EQ(r.link().m_bReady, 1);
  EXPECT_EQ(r.device.m_Dev.m_aPortControlMode[2], 3);
  EXPECT_TRUE(r.link().m_Reply.IsEmpty());

  for (int code : {24, 26, 27, 28, 29, 25, 30, 31, 32}) {
    Rig t(38);
    t.Awaiting(code);
    t.Feed(std::string("anything</user>"));
    EXPECT_EQ(t.link().m_bReady, 1) << code;
  }
}

// --- status and prompt replies -------------------------------------------------------------

TEST(ReplyParser, StatusOfAKnownDevice) {
  Rig r(34);
  r.Awaiting(95);
  const QString reply = Fixture("status_hc4100.txt") + "QX-HC4100>";
  r.Feed(reply.left(reply.size() - 1));
  EXPECT_EQ(r.link().m_bReady, 0);
  r.Feed(reply.right(1));
  EXPECT_EQ(r.link().m_bReady, 1);
  EXPECT_EQ(r.device.m_Dev.m_strIP, QStringLiteral("192.168.001.020"));
  EXPECT_EQ(r.device.m_Dev.m_strTcpPort, QStringLiteral("2323"));
  EXPECT_GT(r.device.m_tLastReply, 0);
  EXPECT_EQ(r.panel.refreshes.size(), 1u);
  EXPECT_EQ(r.panel.invalidations.size(), 1u);
  EXPECT_EQ(r.panel.propertiesShown.size(), 1u);
  EXPECT_TRUE(r.link().m_Reply.IsEmpty());
}

// A status report on the link of a known controller: the edit copy takes an address the unit
// now reports, keeps an edit not yet sent when the unit's address stayed, and the title and the
// trees are drawn again only when the name, the address or the size changed.
TEST(ReplyParser, StatusReportRetitlesWhatItChanged) {
  struct Case {
    const char* what;
    const char* devIP;
    const char* editIP;
    int inputs, outputs;
    const char* expectEditIP;
    bool retitled;
  };
  const Case cases[] = {
      {"first report after the identification", "0.0.0.1", "", 0, 0, "192.168.1.20", true},
      {"same address, an edit not sent yet", "192.168.001.020", "010.000.000.009", 5, 3, "010.000.000.009", false},
      {"same address and size", "192.168.001.020", "192.168.001.020", 5, 3, "192.168.001.020", false},
      {"the unit moved", "192.168.001.099", "192.168.001.099", 5, 3, "192.168.1.20", true},
      {"new tables only", "192.168.001.020", "192.168.001.020", 2, 2, "192.168.001.020", true},
  };
  for (const Case& c : cases) {
    Rig r(KIND_HC4100);
    r.device.m_strModel = "QX-HC4100";
    r.device.m_Dev.m_strName = r.device.m_Edit.m_strName = "Main";
    r.device.m_Dev.m_strIP = c.devIP;
    r.device.m_Edit.m_strIP = c.editIP;
    AddRecords(r.device, c.inputs, c.outputs);
    r.Awaiting(95);
    r.Feed(Fixture("report_hc4100.txt") + "QX-HC4100>");
    ASSERT_EQ(r.link().m_bReady, 1) << c.what;
    EXPECT_TRUE(IsSameIPAddress(r.device.m_Edit.m_strIP, c.expectEditIP))
        << c.what << ": " << r.device.m_Edit.m_strIP.toStdString();
    EXPECT_EQ(r.device.m_nInputs, 5) << c.what;
    EXPECT_EQ(r.device.m_nOutputs, 3) << c.what;
    EXPECT_EQ(r.device.m_Edit.m_strName, "Main") << c.what;
    EXPECT_EQ(r.panel.retitles.size(), c.retitled ? 1u : 0u) << c.what;
    EXPECT_EQ(r.host.projectRefreshes, c.retitled ? 1 : 0) << c.what;
    EXPECT_EQ(r.panel.refreshes.size(), 1u) << c.what;
  }
}

TEST(ReplyParser, StatusOfAnUnidentifiedDevice) {
  Rig r(0);
  r.Awaiting(95);
  r.Feed(Fixture("status_tar8x8.txt") + "QX-Tar8x8>\r\n");
  EXPECT_EQ(r.link().m_bReady, 1);
  EXPECT_EQ(r.device.m_nKind, KIND_TAR8X8);
  EXPECT_EQ(r.panel.refreshes.size(), 1u);
  EXPECT_TRUE(r.panel.invalidations.empty());
  EXPECT_TRUE(r.panel.propertiesShown.empty());
}

TEST(ReplyParser, PromptlessTextIsCappedAndClearedAtTheNextSend) {
  Rig r(1);  // the Vel6x6NT has no prompt: its status text never completes
  r.Awaiting(95);
  const std::string block(4096, 'z');
  for (int i = 0; i < 40; ++i)
    r.Feed(block);
  EXPECT_EQ(r.link().m_bReady, 0);
  EXPECT_LE(r.link().m_Reply.Size(), kReplyTextLimit);
  EXPECT_GE(r.link().m_Reply.Size(), kReplyTextLimit / 2);
  r.link().QueueWord(2);
  for (int i = 0; i < kReplyWaitTicks; ++i)
    r.link().OnTick();
  EXPECT_EQ(r.transport.sent.size(), 1);
  EXPECT_TRUE(r.link().m_Reply.IsEmpty());
}

// Where something ends a text reply it may grow to the largest report; where nothing does (a
// link kind without a prompt, a tagged reply that keeps only its tail) the text stays capped.
TEST(ReplyParser, ReplyTextLimitsByModeAndLinkKind) {
  const struct {
    int linkKind;
    int code;
    qsizetype limit;
  } cases[] = {
      {34, 95, kPromptReplyLimit},   // a prompt ends it
      {0, 95, kPromptReplyLimit},    // a scan reply: any model's prompt
      {2, 95, kPromptReplyLimit},    // the Vel8x8NT's mark ends it
      {1, 95, kReplyTextLimit},      // no prompt
      {34, 96, kReplyTextLimit},     // tagged text
      {34, 24, kReplyTextLimit},     // tagged acknowledgement
  };
  const std::string block(64 * 1024, 'z');
  for (const auto& c : cases) {
    Rig r(34, c.linkKind);
    r.Awaiting(c.code);
    r.Feed(std::string("first line\r"));
    for (qsizetype fed = 0; fed < c.limit - 100; fed += static_cast<qsizetype>(block.size()))
      r.Feed(block.substr(0, static_cast<size_t>(std::min<qsizetype>(block.size(), c.limit - 100 - fed))));
    // Up to the limit nothing is lost.
    EXPECT_TRUE(r.link().m_Reply.Bytes().startsWith("first line\r")) << c.linkKind << " " << c.code;
    for (int i = 0; i < 20; ++i)
      r.Feed(block);
    EXPECT_EQ(r.link().m_bReady, 0);
    EXPECT_LE(r.link().m_Reply.Size(), c.limit) << c.linkKind << " " << c.code;
    EXPECT_GE(r.link().m_Reply.Size(), c.limit / 2) << c.linkKind << " " << c.code;
  }
}

// A drain's hand-over of many bytes gives what one call per byte gives: the same replies at
// the same bytes, the same text kept, also across the limits and around the prompts.
TEST(ReplyParser, BytesHandedOverAtOnceActAsOneByOne) {
  const std::vector<std::string> pieces = {"QX-", "HC4100>", "Tar8x8>", "NV540>", "QRN4x2Vel>", ">", "\r",
                                           " ", "<user>", "</user>", "Input 01's Name : N", "(", ")", "DONE",
                                           "-- 08: Input = ", std::string(700, 'x'), std::string(9000, 'y')};
  std::mt19937 random(69);
  for (const auto& [linkKind, code] : std::vector<std::pair<int, int>>{
           {34, 95}, {0, 95}, {2, 95}, {1, 95}, {11, 100}, {11, 96}, {38, 24}, {34, 19}, {34, 7}}) {
    Rig one(34, linkKind), many(34, linkKind);
    AddRecords(one.device, 4, 4);
    AddRecords(many.device, 4, 4);
    one.Awaiting(code);
    many.Awaiting(code);
    std::string text;
    while (text.size() < 160000)
      text += pieces[random() % pieces.size()];
    for (size_t pos = 0; pos < text.size();) {
      const size_t n = std::min<size_t>(1 + random() % 3000, text.size() - pos);
      one.FeedByteByByte(text.substr(pos, n));
      many.Feed(text.substr(pos, n));
      pos += n;
      ASSERT_EQ(many.link().m_Reply.Bytes(), one.link().m_Reply.Bytes()) << linkKind << " " << code << " at " << pos;
      ASSERT_EQ(many.link().m_bReady, one.link().m_bReady) << linkKind << " " << code << " at " << pos;
      ASSERT_EQ(many.panel.refreshes.size(), one.panel.refreshes.size()) << linkKind << " " << code << " at " << pos;
      one.link().m_bReady = many.link().m_bReady = 0;
    }
    EXPECT_EQ(TakeSnapshot(many.device), TakeSnapshot(one.device)) << linkKind << " " << code;
  }
}

// An NV540 decoder's status with a system table of 256 decoders (about 90 KB) through the
// link as TCP hands it over: the unit's own identity at the start of the report and every row
// of the table are read.
TEST(ReplyParserSession, NV540ReportOf256RowsArrivesWhole) {
  std::vector<SimTableRow> rows(256);
  for (int i = 0; i < 256; ++i) {
    SimTableRow& row = rows[static_cast<size_t>(i)];
    row.name = "Display " + std::to_string(i + 1);
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:1A:2B:01:%02X:%02X", i / 256, i % 256);
    row.mac = mac;
    row.address = "10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
    row.group = 200 + i;
  }
  SimNV540Options o;
  o.decoder = true;
  o.address = "192.168.1.41";
  o.mac = "00:1A:2B:00:10:29";
  o.table = SimNV540Table({}, rows);
  SimNV540 unit(o);
  bool close = false;
  const std::string report = unit.Feed("STA\r", close);
  ASSERT_GT(static_cast<qsizetype>(report.size()), kReplyTextLimit);

  Rig r(KIND_NV540DEC);
  r.Awaiting(95);
  for (size_t pos = 0; pos < report.size(); pos += 1448)  // TCP segments
    r.Feed(report.substr(pos, 1448));
  ASSERT_EQ(r.link().m_bReady, 1);
  EXPECT_EQ(r.device.m_Dev.m_strIP, QStringLiteral("192.168.001.041"));
  EXPECT_EQ(r.device.m_Dev.m_strMAC, QStringLiteral("00:1A:2B:00:10:29"));
  ASSERT_EQ(r.device.m_Outputs.size(), 256u);
  EXPECT_EQ(r.device.m_nOutputs, 256);
  for (int i = 0; i < 256; ++i) {
    const IODeviceInfo& out = *r.device.m_Outputs[static_cast<size_t>(i)];
    const SimTableRow& row = rows[static_cast<size_t>(i)];
    EXPECT_EQ(out.m_strName.toStdString(), row.name) << i;
    EXPECT_EQ(out.m_strMAC.toStdString(), row.mac) << i;
    EXPECT_EQ(out.m_nSystemId, row.group) << i;
  }
}

TEST(ReplyParser, OutputCommandsEmptyTheirReply) {
  Rig r(11);
  r.Awaiting(100, 1);
  r.Feed(std::string("SPI02AS1\r\nQX-Tar8x8>"));
  EXPECT_EQ(r.link().m_bReady, 1);
  EXPECT_TRUE(r.link().m_Reply.IsEmpty());
}

TEST(ReplyParser, PreviewReplyReachesTheMainWindow) {
  Rig r(37);
  r.device.m_Dev.m_strIP = QStringLiteral("192.168.001.041");
  r.device.m_Dev.m_strMask = QStringLiteral("255.255.255.000");
  r.Awaiting(126, 5);
  r.Feed(std::string("SPCE0005PRV\r\n<user>ASPEED preview image is being generated at: 192.168.1.41\r\n</user>"));
  EXPECT_EQ(r.link().m_bReady, 1);
  ASSERT_EQ(r.host.previewResponses.size(), 1u);
  EXPECT_EQ(r.host.previewResponses[0].address, QStringLiteral("192.168.1.41"));
  EXPECT_EQ(r.host.previewResponses[0].key, 5u);
  EXPECT_EQ(r.host.previewResponses[0].unitKind, 37);

  r.Awaiting(127, 6);
  r.Feed(std::string("<user>no picture</user>"));
  EXPECT_EQ(r.host.previewFailures, std::vector<uint32_t>{6});
}

// --- whole sessions in chunks --------------------------------------------------------------

// Plays the device: each command text the link sends is answered with its echo and a reply.
struct Responder {
  std::map<QString, std::string> replies;
  std::string Answer(const QString& sent) const {
    auto it = replies.find(sent);
    if (it != replies.end())
      return it->second;
    if (sent.startsWith('('))
      return sent.toStdString() + "(DONE)";  // a write
    return {};                               // sequence-mode texts and the like
  }
};

// Runs the link until its ring is empty and its last reply is in; replies arrive in chunks
// cut by `split`, with a tick of the sender between chunks.
void RunSession(Rig& r, const Responder& device, const std::function<size_t(size_t)>& split) {
  qsizetype answered = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    r.link().OnTick();
    while (answered < r.transport.sent.size()) {
      const std::string bytes = device.Answer(r.transport.sent[answered++]);
      for (size_t pos = 0; pos < bytes.size();) {
        const size_t n = std::min(split(bytes.size() - pos), bytes.size() - pos);
        r.Feed(bytes.substr(pos, n));
        pos += n;
        r.link().OnTick();
      }
    }
    if (r.link().IsQueueEmpty() && r.link().m_bReady)
      return;
  }
  FAIL() << "the session did not end";
}

Responder Hc4100Device() {
  Responder d;
  auto& m = d.replies;
  m["(OpenIP)"] = "(OpenIP)(WENDALUSK)";
  m["(ReadUN)"] = "(ReadUN)(Rack One        )";
  m["(ReadBV)"] = "(ReadBV)(1.01)";
  m["(ReadAV)"] = "(ReadAV)(3.12)";
  m["(ReadRD)"] = "(ReadRD)(2026-05-01)";
  m["\rGETRTC\r"] = "(7.12-13-26)(14:00:00)\r\n>>>>";
  m["(ReadMC)"] = "(ReadMC)(001A2B3C4D5E)";
  m["(ReadIP)"] = "(ReadIP)(C0A80114)";
  m["(ReadSM)"] = "(ReadSM)(FFFFFF00)";
  m["(ReadDG)"] = "(ReadDG)(C0A80101)";
  m["(ReadPT)"] = "(ReadPT)(1700)";
  m["(ReadRC)"] = "(ReadRC)(2)";
  for (int p = 1; p <= 6; ++p) {
    m[QString::asprintf("(ReadSSM[%d])", p)] = QString::asprintf("(ReadSSM[%d])(%d)", p, p % 4).toStdString();
    for (const char* name : {"ReadASV", "ReadASA", "ReadTSM"})
      m[QString::asprintf("(%s[%d])", name, p)] = QString::asprintf("(%s[%d])(9)", name, p).toStdString();
  }
  m["(ReadL1)"] = "(ReadL1)(L1)";
  m["(ReadIS)"] = "(ReadIS)(IS)";
  m["STA\r"] = (Fixture("status_hc4100.txt") + "QX-HC4100>").toStdString();
  return d;
}

TEST(ReplyParserSession, Hc4100ReadAllGivesTheSameResultForAnySplit) {
  const Responder device = Hc4100Device();
  std::vector<Snapshot> results;
  std::vector<QStringList> sent;
  std::mt19937 random(20261213);
  const std::vector<std::function<size_t(size_t)>> splits = {
      [](size_t rest) { return rest; },  // whole replies
      [](size_t) { return size_t{1}; },  // byte by byte
      [&](size_t) { return size_t{1} + random() % 7; },
      [&](size_t rest) { return size_t{1} + random() % rest; },
  };
  for (int round = 0; round < 12; ++round) {
    Rig r(34);
    r.device.m_nLinkType = 1;
    r.device.m_strModel = QStringLiteral("QX-HC4100");
    r.link().StartSession(kPurposeReadAll);
    RunSession(r, device, splits[static_cast<size_t>(round) % splits.size()]);
    Snapshot s = TakeSnapshot(r.device);
    s["clock"] = r.device.m_Dev.m_strClock.toStdString();
    s["rc"] = std::to_string(r.device.m_Dev.m_nRC);
    s["iotype"] = std::to_string(r.device.m_Dev.m_aPortIOType[3]);
    s["sequence"] = std::to_string(r.device.m_nSequenceMode);
    results.push_back(s);
    sent.push_back(r.transport.sent);
  }
  const Snapshot& first = results.front();
  // ReadUN stored "Rack One", and the final status report keeps it.
  EXPECT_EQ(first.at("name"), "Rack One/Rack One");
  EXPECT_EQ(first.at("ip"), "192.168.001.020/192.168.001.020");
  EXPECT_EQ(first.at("mac"), "00:1A:2B:3C:4D:5E/00:1A:2B:3C:4D:5E");
  EXPECT_EQ(first.at("fw"), "3.12");
  EXPECT_EQ(first.at("boot"), "1.01");
  EXPECT_EQ(first.at("clock"), "(7.12-13-26)(14:00:00)\r\n>>>>");
  EXPECT_EQ(first.at("rc"), "2");
  EXPECT_EQ(first.at("iotype"), "3");
  EXPECT_EQ(first.at("sequence"), "0");  // ReadIS left sequence mode
  // The session text, the open command, 38 reads and the sequence-off text after ReadIS.
  EXPECT_EQ(sent.front().size(), 1 + 1 + 38 + 1);
  EXPECT_EQ(sent.front().back(), QStringLiteral("STA\r"));
  for (size_t i = 1; i < results.size(); ++i) {
    EXPECT_EQ(results[i], first) << "round " << i;
    EXPECT_EQ(sent[i], sent.front()) << "round " << i;
  }
}

// Each status fixture, as the answer to STA on its own link kind: byte by byte and in random
// chunks it fills the device exactly as the whole text does.
TEST(ReplyParserSession, StatusFixturesInAnySplit) {
  struct Case {
    const char* file;
    int kind;
    const char* prompt;
  };
  const std::vector<Case> cases = {
      {"status_hc4100.txt", 34, "QX-HC4100>"}, {"status_rl300.txt", 32, "QX-RL300>"},
      {"status_nv540dec.txt", 38, "QX-NV540>"}, {"status_tar8x8.txt", 11, "QX-Tar8x8>"},
      {"status_lu4x4e.txt", 12, "QX-LU4x4E>"},  {"status_vel8x8r.txt", 10, "QX-Vel8x8R>"},
      {"status_tar8x8.txt", 0, "QX-Tar8x8>"},   {"ident_hc4100.txt", 0, "\rQX-HC4100>"},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    const std::string bytes = (Fixture(c.file) + c.prompt).toLatin1().toStdString();
    std::vector<Snapshot> results;
    for (int round = 0; round < 6; ++round) {
      Rig r(c.kind);
      AddRecords(r.device, 8, 8);
      r.Awaiting(95);
      for (size_t pos = 0; pos < bytes.size();) {
        const size_t n = round == 0 ? bytes.size() : round == 1 ? 1 : 1 + random() % 40;
        r.Feed(bytes.substr(pos, std::min(n, bytes.size() - pos)));
        pos += n;
        if (pos < bytes.size()) {
          ASSERT_EQ(r.link().m_bReady, 0) << c.file << " completed early at " << pos;
        }
      }
      EXPECT_EQ(r.link().m_bReady, 1) << c.file;
      results.push_back(TakeSnapshot(r.device));
    }
    CSDevice fresh;
    EXPECT_NE(results.front(), TakeSnapshot(fresh)) << c.file;
    for (size_t i = 1; i < results.size(); ++i)
      EXPECT_EQ(results[i], results.front()) << c.file << " round " << i;
  }
}

// Every fixture as the reply of a device not yet identified: in any split it completes at the
// prompt, not before, and gives the same device as the whole reply.
TEST(ReplyParserSession, EveryFixtureAsAScanReplyInAnySplit) {
  const QDir folder(FixturePath("/device/fixtures"));
  const QStringList files = folder.entryList({"*.txt"}, QDir::Files, QDir::Name);
  ASSERT_GE(files.size(), 11);
  std::mt19937 random(11);
  for (const QString& file : files) {
    const std::string bytes = (Fixture(file.toLatin1().constData()) + "\rQX-LU8x8E>").toLatin1().toStdString();
    std::vector<Snapshot> results;
    for (int round = 0; round < 5; ++round) {
      Rig r(0);
      r.Awaiting(95);
      for (size_t pos = 0; pos < bytes.size();) {
        const size_t n = round == 0 ? bytes.size() : round == 1 ? 1 : 1 + random() % 64;
        r.Feed(bytes.substr(pos, std::min(n, bytes.size() - pos)));
        pos += n;
        if (pos < bytes.size()) {
          ASSERT_EQ(r.link().m_bReady, 0) << file.toStdString() << " completed early at " << pos;
        }
      }
      EXPECT_EQ(r.link().m_bReady, 1) << file.toStdString();
      results.push_back(TakeSnapshot(r.device));
    }
    for (size_t i = 1; i < results.size(); ++i)
      EXPECT_EQ(results[i], results.front()) << file.toStdString() << " round " << i;
  }
}

}  // namespace
