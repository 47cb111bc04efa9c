// The read-all and write-changed batches, and the confirmation of acknowledged writes.
#include "common/fakehost.h"
#include "common/faketransport.h"
#include "device/csdevice.h"
#include "device/hc_commands.h"
#include "device/hc_controller.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Words = std::vector<int>;

// A queue word packs the port into the multiples of 256 and the code into the remainder, so W(2,
// 121) is 633. Codes must stay below 256, and a word without a port is simply its code.
constexpr int W(int parameter, int code) { return parameter * 256 + code; }

// Joins a real device and its controller link to a fake host and a fake transport, so a test can
// read the queue and see what was sent. The same kind goes to the device and to the link, which
// keeps the two in agreement.
struct Rig {
  explicit Rig(int linkKind) {
    device.SetOwner(&host);
    device.m_nKind = linkKind;
    device.m_pTransport = &transport;
    device.m_pController = std::make_unique<CControllerLink>(&device, linkKind);
  }
  CControllerLink& link() { return *device.m_pController; }

  // The order of these members matters: the device is built with the host's address, so the host
  // comes first. Destruction runs in reverse, so the device goes while the host and the transport
  // it points to still exist.
  FakeDeviceHost host;
  FakeControllerTransport transport;
  CSDevice device{&host};
};

// The device copies made equal to the edited values, as after a read-all.
void Settle(CSDevice& d) {
  // This assignment covers the settings held in the two structures. The expansion, id and
  // auxiliary network values live on the device itself as separate pairs, so each pair needs its
  // own line below; a pair left out could queue words that no case asked for.
  d.m_Dev = d.m_Edit;
  d.m_nExpInputsDev = d.m_nExpInputs;
  d.m_nExpOutputsDev = d.m_nExpOutputs;
  d.m_nExpModeDev = d.m_nExpMode;
  d.m_nSystemIdDev = d.m_nSystemId;
  d.m_nAuxNetModeDev = d.m_nAuxNetMode;
  d.m_strAuxIPDev = d.m_strAuxIP;
  d.m_strAuxMaskDev = d.m_strAuxMask;
  d.m_strAuxGatewayDev = d.m_strAuxGateway;
}

// Builds an expected batch as head, then the per-port codes for ports from to to inclusive, then
// tail. For example, Range({35}, 1, 2, {62, 56}, {67}) gives 35, 318, 312, 574, 568, 67.
Words Range(std::initializer_list<int> head, int from, int to, std::initializer_list<int> perPort,
            std::initializer_list<int> tail) {
  Words w(head);
  // The port is the outer loop, so one port's codes stay together. The vectors are compared in
  // order, and swapping the loops would give the same words in a sequence that no longer matches.
  for (int p = from; p <= to; ++p)
    for (int c : perPort)
      w.push_back(W(p, c));
  w.insert(w.end(), tail);
  return w;
}

// --- read-all ------------------------------------------------------------------------------

TEST(ReadAllSettings, WordsByLinkKind) {
  // The base lists are what mode 1 reads for these kinds: they end at 17, before the per-port
  // words and the words around them.
  const Words hcBase = {2, 3, 4, 6, 7, 13, 14, 15, 16, 17};
  Words hc = Range({2, 3, 4, 6, 7, 13, 14, 15, 16, 17, 35}, 1, 6, {62, 56, 58, 60}, {67, 69, 95});
  const Words rlBase = {2, 3, 4, 6, 13, 14, 15, 16, 17};
  // Port 1 has no 86 here while ports 2 and 3 do, which is why the port words are written out
  // instead of built with Range.
  Words rl = {2, 3, 4, 6, 13, 14, 15, 16, 17, 70, W(1, 54), W(2, 54), W(3, 54), 74,
              W(1, 76), W(1, 80), W(1, 82), W(1, 84),
              W(2, 76), W(2, 80), W(2, 82), W(2, 84), W(2, 86),
              W(3, 76), W(3, 80), W(3, 82), W(3, 84), W(3, 86)};
  struct Case {
    int linkKind;
    int mode;
    Words words;
  };
  // Kinds 34 and 32 read a shorter list in mode 1, while kind 11 reads the same list in both
  // modes. Kind 0 queues only the word 1.
  const std::vector<Case> cases = {
      {0, 2, {1}},
      {34, 2, hc},
      {34, 1, hcBase},
      {11, 2, {2, 3, 4, 6, 87, 89, 91, 93, 13, 14, 15, 16, 95}},
      {11, 1, {2, 3, 4, 6, 87, 89, 91, 93, 13, 14, 15, 16, 95}},
      {37, 2, {2, 3, 5, 4, 6, 13, 14, 15, 16, 95}},
      {38, 1, {2, 3, 4, 6, 13, 14, 15, 16}},
      {10, 2, {2, 3, 4, 6, 13, 14, 15, 16, 95}},
      {2, 2, {2, 3, 4, 6, 13, 14, 15, 16, 95}},
      {1, 1, {2, 3, 4, 6, 13, 14, 15, 16, 95}},
      {32, 2, rl},
      {32, 1, rlBase},
      {12, 2, rl},  // any other kind reads as the relay interface does
  };
  for (const Case& c : cases) {
    // A new rig for each case starts with an empty queue, so words from one case can't show up in
    // the next.
    Rig r(c.linkKind);
    r.device.m_nMode = c.mode;
    r.link().QueueReadAllSettings();
    EXPECT_EQ(r.link().QueuedWords(), c.words) << "kind " << c.linkKind << " mode " << c.mode;
  }
  // These two checks guard the expected lists, not the link: 11 head words, 6 ports of 4 codes and
  // 3 tail words make 38.
  EXPECT_EQ(hc.size(), 38u);
  EXPECT_EQ(rl.size(), 28u);
}

TEST(ReadAllSettings, StopsAtAFullRing) {
  Rig r(34);
  // The ring holds 255 words, so filling it to 250 leaves room for exactly five. The filler code
  // is arbitrary for this purpose; only the count matters.
  while (r.link().QueuedWords().size() < 250)
    r.link().QueueWord(95);
  r.link().QueueReadAllSettings();
  const Words words = r.link().QueuedWords();
  ASSERT_EQ(words.size(), 255u);
  // The five free places take the first five words of the kind 34 list, and the sixth, 13, no
  // longer fits.
  EXPECT_EQ(Words(words.begin() + 250, words.end()), (Words{2, 3, 4, 6, 7}));
  EXPECT_EQ(r.host.lines.size(), 1);  // one line, then the routine stops

  // A link without a device must queue nothing and must not touch the null pointer.
  CControllerLink orphan(nullptr, 34);
  orphan.QueueReadAllSettings();
  EXPECT_TRUE(orphan.IsQueueEmpty());
}

// --- write-changed -------------------------------------------------------------------------

struct ChangeCase {
  // Label printed when the case fails, since many cases share a link kind.
  const char* what;
  int linkKind;
  // Runs after the device copies have been made equal, so the edits made here are the only
  // differences the batch can find.
  std::function<void(CSDevice&)> change;
  // The exact words in queue order; an empty list means that the change must not cause a write.
  Words words;
};

// The table is built once, on the first call, and handed out by reference. The lambdas capture
// nothing and act only on the device passed to them, so the cases don't depend on each other.
const std::vector<ChangeCase>& ChangeCases() {
  static const std::vector<ChangeCase> cases = {
      {"nothing changed", 34, [](CSDevice&) {}, {}},
      {"new gateway", 34, [](CSDevice& d) { d.m_Edit.m_strGateway = "192.168.1.254"; }, {21, 23}},
      // No MAC pending (only the unit's own copy is known): none is written, by any kind.
      {"empty MAC, controller", 34, [](CSDevice& d) { d.m_Edit.m_strMAC.clear(); }, {}},
      {"empty MAC, audio matrix", 11, [](CSDevice& d) { d.m_Edit.m_strMAC = " "; }, {}},
      {"empty MAC, NV540", 37, [](CSDevice& d) { d.m_Edit.m_strMAC.clear(); }, {}},
      {"empty MAC and a new gateway, LU8x8E", 13,
       [](CSDevice& d) {
         // Only the gateway may produce a word here: 21, followed by the closing 23. A cleared MAC
         // must not add an 18.
         d.m_Edit.m_strMAC.clear();
         d.m_Edit.m_strGateway = "192.168.1.254";
       },
       {21, 23}},
      {"new MAC, LU8x8E", 13, [](CSDevice& d) { d.m_Edit.m_strMAC = "00:1A:2B:3C:4D:5F"; }, {18, 23}},
      {"name and address", 34,
       [](CSDevice& d) {
         d.m_Edit.m_strName = "Hall";
         d.m_Edit.m_strIP = "192.168.1.30";
       },
       {33, 19, 23}},
      {"same port, other text", 34, [](CSDevice& d) { d.m_Dev.m_strTcpPort = "23"; d.m_Edit.m_strTcpPort = "0023"; }, {}},
      {"same address, other text", 34, [](CSDevice& d) { d.m_Edit.m_strIP = "192.168.1.20"; }, {}},
      {"RS-232 mode is read back", 34, [](CSDevice& d) { d.m_Edit.m_nRC = 2; }, {35}},
      {"the whole network", 10,
       [](CSDevice& d) {
         // The order of the edits doesn't decide the order of the words. The address word 19 comes
         // after the other network values and just before 23.
         d.m_Edit.m_strMAC = "00:1A:2B:3C:4D:99";
         d.m_Edit.m_strMask = "255.255.0.0";
         d.m_Edit.m_strGateway = "192.168.1.2";
         d.m_Edit.m_strTcpPort = "24";
         d.m_Edit.m_strIP = "192.168.1.31";
       },
       {18, 20, 21, 22, 19, 23}},
      {"Tar expansion, id, DHCP and address", 11,
       [](CSDevice& d) {
         // For kind 11 the expansion values go out as 112, 113 and 114. The same three fields give
         // 90, 92 and 94 for kind 13 in the next case.
         d.m_nExpInputs = 4;
         d.m_nExpOutputs = 2;
         d.m_nExpMode = 1;
         d.m_nSystemId = 7;
         d.m_Edit.m_nND = 1;
         d.m_Edit.m_strIP = "192.168.1.32";
       },
       {112, 113, 114, 88, 71, 19, 23}},
      {"LU expansion and system address", 13,
       [](CSDevice& d) {
         d.m_nExpInputs = 12;
         d.m_nExpOutputs = 16;
         d.m_nExpMode = 2;
         d.m_nSystemId = 5;
       },
       {90, 92, 94, 88}},
      {"Tar TCP port is not written", 11, [](CSDevice& d) { d.m_Edit.m_strTcpPort = "24"; }, {}},
      {"NV540 aux and main address", 38,
       [](CSDevice& d) {
         // This kind doesn't use 19 and 23 for its main address. The 26 and 30 at the end are also
         // what a change of the aux mode alone produces.
         d.m_strAuxIP = "169.254.10.42";
         d.m_Edit.m_strIP = "192.168.1.42";
       },
       {24, 27, 26, 30}},
      {"NV540 aux mode alone", 37, [](CSDevice& d) { d.m_nAuxNetMode = 1; }, {26, 30}},
      {"NV540 DHCP alone", 37, [](CSDevice& d) { d.m_Edit.m_nND = 1; }, {71, 25}},
      {"NV540 id and global port", 37,
       [](CSDevice& d) {
         // The id is written as 32 here, where kinds 11 and 13 use 88. The global port is a bare
         // 79, with no port part in the word.
         d.m_nSystemId = 3;
         d.m_Edit.m_nGlobalTcpPort = 5000;
       },
       {32, 79}},
      {"NV540 RS-232 port 2 baud", 38,
       [](CSDevice& d) {
         // The type is set on both sides so that it causes no word itself; the baud rate is then
         // the only difference. The next case makes the same edit on port 1 and expects nothing.
         d.m_Edit.m_aPortIOType[2] = d.m_Dev.m_aPortIOType[2] = 3;
         d.m_Edit.m_aPortBaud[2] = 9600;
       },
       {W(2, 121)}},
      {"NV540 RS-232 port 1 baud", 38,
       [](CSDevice& d) {
         d.m_Edit.m_aPortIOType[1] = d.m_Dev.m_aPortIOType[1] = 3;
         d.m_Edit.m_aPortBaud[1] = 9600;
       },
       {}},
      {"NV540 port 3 serial and port values", 38,
       [](CSDevice& d) {
         // The serial type is itself new here, yet the serial values are expected in the same
         // batch, so they can't wait for the unit to confirm the type. The baud rate is untouched,
         // hence no 121.
         d.m_Edit.m_aPortIOType[3] = 3;
         d.m_Edit.m_aPortRSTX[3] = 2;
         d.m_Edit.m_aPortControlMode[3] = 2;
         d.m_Edit.m_aPortTcpPort[3] = 4003;
         d.m_Edit.m_aPortGroupA[3] = 1;
         d.m_Edit.m_aPortGroupB[3] = 2;
         d.m_Edit.m_aPortDataBits[3] = 7;
         d.m_Edit.m_aPortParity[3] = 1;
         d.m_Edit.m_aPortStopBits[3] = 2;
       },
       {W(3, 117), W(3, 115), W(3, 116), W(3, 118), W(3, 119), W(3, 120), W(3, 122), W(3, 123), W(3, 124)}},
      {"NV540 IR port 1 IRS", 37,
       [](CSDevice& d) {
         d.m_Edit.m_aPortIOType[1] = d.m_Dev.m_aPortIOType[1] = 1;
         d.m_Edit.m_aPortIRS[1] = 4;
         d.m_Edit.m_aPortIRS[2] = 4;  // port 2 has no IRS number
       },
       {W(1, 125)}},
      {"relay interface ports", 32,
       [](CSDevice& d) {
         // Port 2 gives words from 512 up, such as 567 for W(2, 55). The stop bits of port 3 go
         // out under 85, the word that also carries the baud rate.
         d.m_Edit.m_aPortRSTX[2] = 5;
         d.m_Edit.m_aPortIOType[2] = 3;
         d.m_Edit.m_aPortTcpPort[2] = 4002;
         d.m_Edit.m_aPortGroupA[2] = 1;
         d.m_Edit.m_aPortGroupB[2] = 1;
         d.m_Edit.m_aPortStopBits[3] = 2;
         d.m_Edit.m_aPortParity[1] = 2;  // port 1 has no serial settings
       },
       {W(2, 55), W(2, 75), W(2, 79), W(2, 81), W(2, 83), W(3, 85)}},
      {"relay interface DC and PC", 32,
       [](CSDevice& d) {
         d.m_Edit.m_nDC = 3;
         // A known unit value different from 3 makes the DC word certain, whatever the default is.
         d.m_Dev.m_nDC = 2;
         d.m_Edit.m_nPC = 5;
       },
       {73, 77}},
      {"PC without DC 3", 32,
       [](CSDevice& d) {
         // DC is 2 on both sides, so the changed PC value has nothing to go with and stays unsent.
         // The case above, with DC 3, does send 77.
         d.m_Edit.m_nDC = d.m_Dev.m_nDC = 2;
         d.m_Edit.m_nPC = 5;
       },
       {}},
      {"relay interface global port and network", 32,
       [](CSDevice& d) {
         d.m_Edit.m_nGlobalTcpPort = 4600;
         d.m_Edit.m_strName = "Relays";
         d.m_Edit.m_nND = 1;
         d.m_Edit.m_strIP = "192.168.1.33";
         d.m_Edit.m_strTcpPort = "25";
       },
       {33, 79, 22, 71, 19, 23}},
  };
  return cases;
}

TEST(ChangedSettings, WordsByLinkKind) {
  for (const ChangeCase& c : ChangeCases()) {
    Rig r(c.linkKind);
    CSDevice& d = r.device;
    d.m_Edit.m_strName = "Rack";
    d.m_Edit.m_strMAC = "00:1A:2B:3C:4D:5E";
    d.m_Edit.m_strIP = "192.168.001.020";
    d.m_Edit.m_strMask = "255.255.255.000";
    d.m_Edit.m_strGateway = "192.168.001.001";
    d.m_strAuxIP = "169.254.10.41";
    d.m_strAuxMask = "255.255.0.0";
    d.m_strAuxGateway = "169.254.0.1";
    // Settling must come after the base values and before the change. If it ran after the change,
    // the edit would be copied to the unit's side and no difference would remain.
    Settle(d);
    c.change(d);
    r.link().QueueChangedSettings();
    EXPECT_EQ(r.link().QueuedWords(), c.words) << c.what;
  }
}

TEST(ChangedSettings, StopsAtAFullRing) {
  Rig r(34);
  Settle(r.device);
  r.device.m_Edit.m_strName = "Hall";
  r.device.m_Edit.m_strGateway = "10.0.0.1";
  r.device.m_Edit.m_strIP = "10.0.0.2";
  // With 253 words queued, two places are left. The three edits would need 33, 21, 19 and 23, so
  // the batch ends after 21.
  while (r.link().QueuedWords().size() < 253)
    r.link().QueueWord(95);
  r.link().QueueChangedSettings();
  const Words words = r.link().QueuedWords();
  EXPECT_EQ(Words(words.begin() + 253, words.end()), (Words{33, 21}));
  EXPECT_EQ(r.host.lines.size(), 1);
}

// --- confirmations -------------------------------------------------------------------------

TEST(WriteConfirmation, GlobalTcpPortIsSentAndConfirmedAsTheGlobalValue) {
  Rig r(32);
  Settle(r.device);
  r.device.m_Edit.m_nGlobalTcpPort = 5000;
  // Slot 0 of the per-port array gets its own value, equal on both sides. It causes no word, and a
  // mix-up with the global port would show as 4000 in the sent text or as 5000 in this slot.
  r.device.m_Edit.m_aPortTcpPort[0] = r.device.m_Dev.m_aPortTcpPort[0] = 4000;
  r.link().QueueChangedSettings();
  ASSERT_EQ(r.link().QueuedWords(), Words{79});
  r.link().OnTick();
  ASSERT_EQ(r.transport.sent, QStringList{"(SaveAP<0,5000>)"});
  // The answer arrives one character at a time: the echo of the command, then the completion mark.
  // Only after both does the test expect the link to be ready again.
  for (char c : std::string("(SaveAP<0,5000>)(DONE)"))
    r.link().OnReceiveChar(static_cast<uint8_t>(c));
  EXPECT_EQ(r.link().m_bReady, 1);
  EXPECT_EQ(r.device.m_Dev.m_nGlobalTcpPort, 5000);
  EXPECT_EQ(r.device.m_Dev.m_aPortTcpPort[0], 4000);
  // Per-port words keep their form.
  EXPECT_EQ(BuildCommandText(79, 2, r.device, 32).text, QString("(SaveAP<2,%1>)").arg(r.device.m_Edit.m_aPortTcpPort[2]));
}

TEST(WriteConfirmation, ConfirmedCopiesByCode) {
  struct Case {
    int code;
    int port;
    std::function<void(CSDevice&)> edit;
    // Tells whether the unit's copy is as expected after the answer. For some codes that means a
    // value must not have been copied.
    std::function<bool(const CSDevice&)> confirmed;
    // Expected return value of the step. A 0 doesn't mean that nothing was copied: 73 and 77
    // update the unit's copy and still return 0.
    uint8_t result;
  };
  const std::vector<Case> cases = {
      {18, 0, [](CSDevice& d) { d.m_Edit.m_strMAC = "01:02:03:04:05:06"; },
       [](const CSDevice& d) { return d.m_Dev.m_strMAC == "01:02:03:04:05:06"; }, 1},
      {22, 0, [](CSDevice& d) { d.m_Edit.m_strTcpPort = "99"; }, [](const CSDevice& d) { return d.m_Dev.m_strTcpPort == "99"; }, 1},
      {73, 0, [](CSDevice& d) { d.m_Edit.m_nDC = 1; }, [](const CSDevice& d) { return d.m_Dev.m_nDC == 1; }, 0},
      {77, 0, [](CSDevice& d) { d.m_Edit.m_nPC = 9; }, [](const CSDevice& d) { return d.m_Dev.m_nPC == 9; }, 0},
      {85, 3,
       [](CSDevice& d) {
         // Code 85 confirms the baud rate and the stop bits together, while 121 below confirms the
         // baud rate alone and must leave the stop bits as they were.
         d.m_Edit.m_aPortBaud[3] = 9600;
         d.m_Edit.m_aPortStopBits[3] = 2;
       },
       [](const CSDevice& d) { return d.m_Dev.m_aPortBaud[3] == 9600 && d.m_Dev.m_aPortStopBits[3] == 2; }, 1},
      {121, 3,
       [](CSDevice& d) {
         d.m_Edit.m_aPortBaud[3] = 9600;
         d.m_Edit.m_aPortStopBits[3] = 2;
       },
       [](const CSDevice& d) { return d.m_Dev.m_aPortBaud[3] == 9600 && d.m_Dev.m_aPortStopBits[3] != 2; }, 1},
      {118, 2, [](CSDevice& d) { d.m_Edit.m_aPortTcpPort[2] = 1234; },
       [](const CSDevice& d) { return d.m_Dev.m_aPortTcpPort[2] == 1234; }, 1},
      {75, 32, [](CSDevice& d) { d.m_Edit.m_aPortIOType[31] = 5; },
       [](const CSDevice& d) { return d.m_Dev.m_aPortIOType[31] != 5; }, 0},  // no port 32
      {114, 0, [](CSDevice& d) { d.m_nExpMode = 2; }, [](const CSDevice& d) { return d.m_nExpModeDev == 2; }, 1},
      {9, 0, [](CSDevice&) {}, [](const CSDevice&) { return true; }, 0},
      {95, 0, [](CSDevice&) {}, [](const CSDevice&) { return true; }, 0},
  };
  for (const Case& c : cases) {
    // Relay interface codes such as 75 and 85 are run on kind 38 as well, so the copying here goes
    // by the code and not by the link kind.
    Rig r(38);
    Settle(r.device);
    c.edit(r.device);
    // This records the values that the word carries, so it has to follow the edit and come before
    // the answer.
    r.device.NoteWordSent(c.code);
    EXPECT_EQ(r.device.OnDownloadStep(c.code, c.port), c.result) << c.code;
    EXPECT_TRUE(c.confirmed(r.device)) << c.code;
    // The properties are shown once when the step returns 1 and not at all when it returns 0.
    EXPECT_EQ(r.host.shown.size(), c.result ? 1u : 0u) << c.code;
    EXPECT_EQ(r.host.projectRefreshes, 0) << c.code;
  }
}

TEST(WriteConfirmation, IdentityRefreshesTheTreesOnlyWhenItChanged) {
  Rig r(34);
  Settle(r.device);
  r.device.m_Edit.m_strIP = "192.168.1.50";
  // An address change is part of the unit's identity, so its first confirmation must refresh the
  // project, the IP switcher and the canvas once each.
  r.device.NoteWordSent(19);
  EXPECT_EQ(r.device.OnDownloadStep(19, 0), 1);
  EXPECT_EQ(r.host.projectRefreshes, 1);
  EXPECT_EQ(r.host.ipSwitcherRefreshes, 1);
  EXPECT_EQ(r.host.canvasInvalidations, 1);
  EXPECT_EQ(r.device.OnDownloadStep(19, 0), 1);  // already equal: properties only
  EXPECT_EQ(r.host.projectRefreshes, 1);
  EXPECT_EQ(r.host.shown.size(), 2u);
}

// A value typed while a write is on its way is not in it: the answer takes what the word
// carried when it left, and the newer value stays the user's, unsent.
TEST(WriteConfirmation, TheAnswerTakesWhatItsWordCarriedNotWhatWasTypedSince) {
  struct Case {
    int code;
    int port;
    // Stores the number in the field under test. The two readers below turn text and
    // floating-point fields back into int, so one pair of checks serves them all.
    std::function<void(CSDevice&, int)> type;
    std::function<int(const CSDevice&)> unit;
    std::function<int(const CSDevice&)> user;
  };
  const std::vector<Case> cases = {
      {33, 0, [](CSDevice& d, int v) { d.m_Edit.m_strName = QString::number(v); },
       [](const CSDevice& d) { return d.m_Dev.m_strName.toInt(); }, [](const CSDevice& d) { return d.m_Edit.m_strName.toInt(); }},
      {22, 0, [](CSDevice& d, int v) { d.m_Edit.m_strTcpPort = QString::number(v); },
       [](const CSDevice& d) { return d.m_Dev.m_strTcpPort.toInt(); },
       [](const CSDevice& d) { return d.m_Edit.m_strTcpPort.toInt(); }},
      {81, 2, [](CSDevice& d, int v) { d.m_Edit.m_aPortGroupA[2] = v; },
       [](const CSDevice& d) { return d.m_Dev.m_aPortGroupA[2]; }, [](const CSDevice& d) { return d.m_Edit.m_aPortGroupA[2]; }},
      {85, 2, [](CSDevice& d, int v) { d.m_Edit.m_aPortBaud[2] = v; },
       [](const CSDevice& d) { return d.m_Dev.m_aPortBaud[2]; }, [](const CSDevice& d) { return d.m_Edit.m_aPortBaud[2]; }},
      {90, 0, [](CSDevice& d, int v) { d.m_nExpInputs = v; }, [](const CSDevice& d) { return d.m_nExpInputsDev; },
       [](const CSDevice& d) { return d.m_nExpInputs; }},
      {32, 0, [](CSDevice& d, int v) { d.m_nSystemId = v; }, [](const CSDevice& d) { return d.m_nSystemIdDev; },
       [](const CSDevice& d) { return d.m_nSystemId; }},
      {117, 1, [](CSDevice& d, int v) { d.m_Edit.m_aPortRSTX[1] = static_cast<float>(v); },
       [](const CSDevice& d) { return static_cast<int>(d.m_Dev.m_aPortRSTX[1]); },
       [](const CSDevice& d) { return static_cast<int>(d.m_Edit.m_aPortRSTX[1]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Rig r(38);
    Settle(r.device);
    c.type(r.device, 7);
    r.device.NoteWordSent(c.code);
    // The 7 was recorded when the word left, so the answer must put 7 in the unit's copy. If the
    // step read the edited value instead, both sides would hold 9, and the next write-changed
    // batch would find no difference and never send it.
    c.type(r.device, 9);  // typed while the word is on its way
    r.device.OnDownloadStep(c.code, c.port);
    EXPECT_EQ(c.unit(r.device), 7);
    EXPECT_EQ(c.user(r.device), 9);
  }
}

}  // namespace
