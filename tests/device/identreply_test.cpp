/*
 * Feeds text replies to a CSDevice and checks what they change in it. ParseDeviceReply reads
 * replies that open with a mode tag and passes the others to ParseScanReply, which reads either a
 * labelled device line or a banner with a header and, once the kind is known, the network block
 * behind it. A listed model also sets the kind and port counts and can lead to CreateIPSwitcher,
 * which builds the input and output records itself or leaves them to the service its owner offers.
 * The scan tests compare snapshots from before and after the call, so a change that no row lists
 * fails as well.
 */
#include "common/fakehost.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/replytestutil.h"

#include <gtest/gtest.h>

namespace {

// A status reply long enough to be read: `text` behind a neutral first line.
QString Long(const QString& text, int length = 120) {
  // The result is exactly length characters when the text leaves room for the two returns,
  // otherwise text.size() + 2, as the clamp at 0 then gives no dots. The 67-character ident line
  // in Forms gets 30 dots at length 99 and 31 at length 100, which puts it on either side of the
  // shortest reply that is read.
  QString pad = QStringLiteral("\r") + QString(std::max<qsizetype>(0, length - text.size() - 2), u'.') + u'\r';
  return pad + text;
}

// The maker's status dump with one header line and a body behind the separator.
QString Banner(const QString& header, const QString& body = {}) {
  // The two dashes close the last value of the header, and the row of six dashes is the separator.
  // Forms shows that five dashes, or another first word, leave the reply unread.
  return Long(QStringLiteral("Tessaly Electronics\r") + header + QStringLiteral("--\r------\r") + body);
}

// Only the space character is removed: "a\tb \r\n c" loses its two spaces and keeps the tab, the
// return and the line feed.
TEST(RemoveBlanks, OnlyBlanksGo) {
  const struct { const char* in; const char* out; } cases[] = {
      {" 1 2 ", "12"}, {"     ", ""}, {"", ""}, {"a\tb \r\n c", "a\tb\r\nc"}, {"QX-HC4100", "QX-HC4100"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CSDevice::RemoveBlanks(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

// The first tag gives the mode, the second is looked up as a model and the third is the name. The
// lookup may return another text than the tag: RL300 becomes QX-RL300 and QX-VEL8x becomes
// QX-Vel8x8R. A name counts only if its bracket follows the model tag directly, is closed and
// holds something; otherwise "unknown" is expected. An unlisted model tag still lets the mode
// change.
TEST(ParseDeviceReply, TaggedReplies) {
  // The device starts as kind 7 "Old" in mode 0, so that every write shows.
  const struct { const char* reply; int mode, kind; const char* model, *name; } cases[] = {
      {"(WENDALUSK)(QX-HC4100       )(Main)", 2, 34, "QX-HC4100", "Main"},
      {"(TAMBORIX)(QX-VEL8x)(Hall)", 1, 10, "QX-Vel8x8R", "Hall"},
      {"(TAMBORIX)(QX-Vel8x8R)(Hall 2)", 1, 10, "QX-Vel8x8R", "Hall 2"},
      {"(TAMBORIX)(RL300        )(A)", 1, 32, "QX-RL300", "A"},
      {"(WENDALUSK)(RL300)(B)", 2, 32, "QX-RL300", "B"},
      {"(TAMBORIX)(QX-NV540DEC)(Lobby)", 1, 38, "QX-NV540DEC", "Lobby"},
      {"(WENDALUSK)(QX-NV540ENC)(Door)rest", 2, 37, "QX-NV540ENC", "Door"},
      {"(WENDALUSK)(QX-Tar4x4)(T)", 2, 11, "QX-Tar4x4", "T"},
      {"(TAMBORIX)(WENDALUSK)(QX-Tar8x8)(T)", 2, 11, "QX-Tar8x8", "T"},  // both tags: the later wins
      {"(WENDALUSK)(QX-Other)(X)", 2, 7, "Old", "unknown"},    // unlisted model tag
      {"(WENDALUSK)(RL300 )(X)", 2, 7, "Old", "unknown"},      // neither width of the relay tag
      {"(WENDALUSK)(RL300)()", 2, 32, "QX-RL300", "unknown"},  // an empty name is not taken
      {"(WENDALUSK)(RL300) (B)", 2, 32, "QX-RL300", "unknown"},
      {"(WENDALUSK)(RL300)(Open", 2, 32, "QX-RL300", "unknown"},
      {"(WENDALUSK)(RL300)", 2, 32, "QX-RL300", "unknown"},
      {"(TAMBORIX)", 1, 7, "Old", "unknown"},
      // The name reaches the log and the trees: its control characters are replaced.
      {"(TAMBORIX)(RL300)(Ha\r\nll\t)", 1, 32, "QX-RL300", "Ha??ll?"},
  };
  for (const auto& c : cases) {
    CSDevice d;
    d.m_nKind = 7;
    d.m_strModel = "Old";
    d.m_nMode = 0;
    // One input and one preset are put in so that their removal shows; it is expected even for a
    // reply whose model tag is not listed.
    d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
    d.m_Presets.push_back(std::make_unique<Switcher_Preset>());
    d.ParseDeviceReply(QString::fromLatin1(c.reply));
    EXPECT_EQ(d.m_nMode, c.mode) << c.reply;
    EXPECT_EQ(d.m_nKind, c.kind) << c.reply;
    EXPECT_EQ(d.m_strModel, c.model) << c.reply;
    // The name must reach both copies, m_Edit and m_Dev.
    EXPECT_EQ(d.m_Edit.m_strName, c.name) << c.reply;
    EXPECT_EQ(d.m_Dev.m_strName, c.name) << c.reply;
    EXPECT_TRUE(d.m_Inputs.empty() && d.m_Presets.empty()) << c.reply;
  }
}

TEST(ParseDeviceReply, UntaggedReplyGoesToScanReply) {
  CSDevice d;
  const Snapshot before = TakeSnapshot(d);
  d.ParseDeviceReply("(QX-HC4100       )(Main)");  // a model tag without a mode tag: short, ignored
  EXPECT_EQ(Changes(before, TakeSnapshot(d)), std::vector<std::string>{});
  // The device that ignored the short reply must still take its kind from a full one.
  d.ParseDeviceReply(Fixture("ident_hc4100.txt"));
  EXPECT_EQ(d.m_nKind, KIND_HC4100);
  EXPECT_EQ(d.m_nMode, 2);
}

// Each row: a reply, and every member it changes on a device of kind 0 with 4 inputs and
// 4 outputs.
struct ScanCase {
  const char* what;
  QString reply;
  // Entries are "field=value" in alphabetical order, because the lists are compared as whole
  // vectors. A value such as "mac=A/A" shows both copies of a field, while ports is
  // inputs/outputs.
  std::vector<std::string> changes;
};

TEST(ParseScanReply, Forms) {
  // Blanks inside a value are dropped, so "2.0 7" is expected as fw=2.07 and "QX-Thing 2" in the
  // next line as QX-Thing2. The version runs up to the closing Done; a Done that only stands ahead
  // of it does not count.
  const QString ident = QStringLiteral("Device Type: QXS-HC4100 Mac: 00:1A:2B:3C:4D:5E Firmware: 2.0 7 Done");
  const QString other = QStringLiteral("Device Type: QX-Thing 2 Mac: 0A Firmware: 9 Done");
  // A listed model sets kind and ports, an unlisted one only its text and what else the reply
  // carries. Versions with unit prefixes are split: "BV1.0,MV2.1,AV3.2" gives boot 1.0, fw 2.1 and
  // mv 3.2. Without the AV part fw keeps the whole text and mv takes 2.1, and a plain "1.2.3" goes
  // to both fw and mv.
  const std::vector<ScanCase> cases = {
      {"99 characters", Long(ident, 99), {}},
      {"100 characters", Long(ident, 100),
       {"fw=2.07", "kind=34", "mac=00:1A:2B:3C:4D:5E/00:1A:2B:3C:4D:5E", "model=QXS-HC4100", "name=QXS-HC4100/QXS-HC4100", "ports=0/0"}},
      {"another device type", Long(other), {"fw=9", "mac=0A/0A", "model=QX-Thing2"}},
      {"no Firmware key", Long(Replaced(ident, "Firmware:", "Version:")), {}},
      {"no closing Done after the version", Long(QStringLiteral("Done ") + ident.left(ident.size() - 4)), {}},
      {"Done at position 0", QStringLiteral("Done") + Long(ident), {}},
      {"no banner", Long(QStringLiteral("Tesaly\rQX-HC4100 F/W Version : 1--\r------\r")), {}},
      {"banner without separator", Long(QStringLiteral("Tessaly\rQX-HC4100 F/W Version : 1--\r-----\r")), {}},
      {"renamed model", Banner("QX-QRNX4x2 System Address : 01 F/W version : 3.0"),
       {"fw=3.0", "kind=3", "model=QX-QRN4x2", "ports=4/2"}},
      {"system id from the third character", Banner("QX12 System Address : 01 F/W version : 3.0"),
       {"fw=3.0", "model=QX12", "sysid=12/12"}},
      {"unlisted addressed model", Banner("QX-Tar9x9 System Address : 01"), {"model=QX-Tar9x9"}},
      // An unknown model's control characters are replaced, as a name's are.
      {"unlisted model with a return", Banner("QX\r System Address : 01"), {"model=QX?"}},
      {"MAC and version with control characters", Long(QStringLiteral("Device Type: QX-Thing Mac: 0A\x1b:0B Firmware: 9\r1 Done")),
       {"fw=9?1", "mac=0A?:0B/0A?:0B", "model=QX-Thing"}},
      {"versions with control characters", Banner("QX-RL300  F/W Version : 1\a.5"), {"fw=1?.5", "kind=32", "model=QX-RL300", "ports=0/0"}},
      {"device type with a bell", Long(Replaced(other, "QX-Thing", "QX\aThing")), {"fw=9", "mac=0A/0A", "model=QX?Thing2"}},
      {"unit versions", Banner("QX-NV540ENC F/W Version : BV1.0,MV2.1,AV3.2"),
       {"boot=1.0", "fw=2.1", "kind=37", "model=QX-NV540ENC", "mv=3.2", "ports=0/0"}},
      {"unit versions without AV", Banner("QX-NV540ENC F/W Version : BV1.0,MV2.1"),
       {"boot=1.0", "fw=BV1.0,MV2.1", "kind=37", "model=QX-NV540ENC", "mv=2.1", "ports=0/0"}},
      {"unit versions without BV", Banner("QX-NV540DEC F/W Version : 1.2.3"),
       {"fw=1.2.3", "kind=38", "model=QX-NV540DEC", "mv=1.2.3", "ports=0/0"}},
      {"relay interface", Banner("QX-RL300  F/W Version : 1 .5"), {"fw=1.5", "kind=32", "model=QX-RL300", "ports=0/0"}},
      {"control matrix without switcher view", Banner("QX-BR8x8SLIM Status"),
       {"kind=33", "model=QX-BR8x8SLIM", "name=QX-BR8x8SLIM/QX-BR8x8SLIM", "ports=8/8"}},
      {"unlisted control matrix", Banner("QX-Vel9x9NT Status"), {"model=QX-Vel9x9NT"}},
  };
  for (const ScanCase& c : cases) {
    CSDevice d;
    // Starting at 4/4 makes a model without ports show up as "ports=0/0"; an unlisted model leaves
    // the counts alone and so has no ports entry.
    d.m_nInputs = d.m_nOutputs = 4;
    const Snapshot before = TakeSnapshot(d);
    d.ParseScanReply(c.reply);
    EXPECT_EQ(Changes(before, TakeSnapshot(d)), c.changes) << c.what;
  }
}

// The network block follows the banner whenever the kind is known, even from an earlier reply.
TEST(ParseScanReply, KnownKindReadsNetworkWithoutHeader) {
  const QString body = QStringLiteral(
      "MAC Address = 00:01:02:03:04:05--\rHost IP Address = 10.0.0.9--\rNet Mask = 255.0.0.0--\r"
      "Router IP Address = 10.0.0.1--\rTCP Port = 4000 \rDHCP = Enable \r");
  CSDevice d;
  // The kind is set by hand because the header in this reply names no model; it stands for what an
  // earlier reply found.
  d.m_nKind = KIND_HC4100;
  d.m_strModel = "QX-HC4100";
  d.ParseScanReply(Long(QStringLiteral("Tessaly\rno header here\r------\r") + body));
  EXPECT_EQ(d.m_Dev.m_strIP, "10.0.0.9");
  EXPECT_EQ(d.m_Edit.m_strTcpPort, "4000");

  CSDevice unknown;  // kind 0: no network parse
  unknown.ParseScanReply(Long(QStringLiteral("Tessaly\rno header here\r------\r") + body));
  // This is the address the device held before the reply, so nothing of the network block was
  // taken.
  EXPECT_EQ(unknown.m_Dev.m_strIP, "0.0.0.1");
}

class RecordingSwitcherService : public IIPSwitcherService {
public:
  bool CreateIPSwitcher(CSDevice& device, const QString& name, int inputs, int outputs, int firstId) override {
    // One line per call, as name, inputs, outputs and first id, for example "QX-Vel8x8R 8 8 1".
    calls << QString::asprintf("%s %d %d %d", qPrintable(name), inputs, outputs, firstId);
    // The device's own record building sets this flag to 1, so a 7 afterwards proves that the
    // service did the work instead.
    device.m_bModified = 7;
    return true;
  }
  QStringList calls;
};

TEST(CreateIPSwitcher, BasicRecords) {
  CSDevice d;
  d.m_nKind = KIND_NV540_SWITCHER;
  // The old input must make way for the new records, while the preset below has to survive the
  // call.
  d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
  d.m_Presets.push_back(std::make_unique<Switcher_Preset>());
  EXPECT_TRUE(d.CreateIPSwitcher("Hall", 2, 3, 10));
  EXPECT_EQ(d.m_strSwitcherFile, "Hall.qsw");
  EXPECT_EQ(d.m_Edit.m_strName, "Hall");
  EXPECT_EQ(d.m_nStart, 10);
  EXPECT_EQ(d.m_bModified, 1);
  EXPECT_EQ(d.m_Presets.size(), 1u);  // presets are not the switcher's size
  const Snapshot s = TakeSnapshot(d);
  // Inputs and outputs are numbered separately, both from the first id: the two inputs get 10 and
  // 11, the three outputs 10 to 12.
  EXPECT_EQ(s.at("ports"), "2/3");
  EXPECT_EQ(s.at("inputs"), "Input 1|00:00:00:00:00:00|0.0.0.0|-1|10|10|0;"
                            "Input 2|00:00:00:00:00:00|0.0.0.0|-1|11|11|0");
  EXPECT_EQ(s.at("outputs"), "Output 1|00:00:00:00:00:00|0.0.0.0|-1|10|10|0;"
                             "Output 2|00:00:00:00:00:00|0.0.0.0|-1|11|11|0;"
                             "Output 3|00:00:00:00:00:00|0.0.0.0|-1|12|12|0");

  // The file extension follows the kind: .qsw for the kind above, .swt for this one.
  d.m_nKind = KIND_IP_SWITCHER;
  d.CreateIPSwitcher("Hall", 0, -1, 0x7fffffff);  // no records; ids would wrap, not overflow
  EXPECT_EQ(d.m_strSwitcherFile, "Hall.swt");
  // A count of zero or below still clears the records left by the first call, two inputs and three
  // outputs.
  EXPECT_TRUE(d.m_Inputs.empty() && d.m_Outputs.empty());
}

TEST(CreateIPSwitcher, TheIPSwitcherSystemTakesOverWhenPresent) {
  FakeDeviceHost host;
  RecordingSwitcherService service;
  host.ipSwitcher = &service;
  CSDevice d;
  // The owner has to be set before the reply is parsed, since the switcher is created during that
  // parse.
  d.SetOwner(&host);
  d.ParseDeviceReply(Fixture("status_vel8x8r.txt"));
  EXPECT_EQ(service.calls, QStringList{"QX-Vel8x8R 8 8 1"});
  EXPECT_EQ(d.m_bModified, 7);
  // The recording service adds no records, so an empty list shows that the device added none of
  // its own either.
  EXPECT_TRUE(d.m_Inputs.empty());
}

}  // namespace
