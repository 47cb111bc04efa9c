#include "common/fakehost.h"
#include "common/faketransport.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Words = std::vector<int>;

constexpr int W(int parameter, int code) { return parameter * 256 + code; }

const QString kFullLine = QStringLiteral("12:00:00    Error: HC Controller Queue is Full\r\n");

// A device of one kind with its controller link, its owner and its link.
struct Rig {
  explicit Rig(int kind, int linkKind = -1) {
    device.SetOwner(&host);
    device.m_nKind = kind;
    device.m_pTransport = &transport;
    device.m_pController = std::make_unique<CControllerLink>(&device, linkKind < 0 ? kind : linkKind);
  }
  CControllerLink& link() { return *device.m_pController; }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i)
      link().OnTick();
  }
  void FillRing() {
    while (!link().IsQueueFull())
      link().QueueWord(1);
  }

  FakeDeviceHost host;
  FakeControllerTransport transport;
  CSDevice device{&host};
};

// --- ring ----------------------------------------------------------------------------------

TEST(CommandRing, HoldsAt255WordsAndReportsTheRefusedOne) {
  Rig r(34);
  for (int i = 0; i < 255; ++i)
    r.link().QueueWord(i);
  EXPECT_TRUE(r.host.lines.isEmpty());
  r.link().QueueWord(999);
  EXPECT_EQ(r.host.lines, QStringList{kFullLine});
  const Words words = r.link().QueuedWords();
  ASSERT_EQ(words.size(), 255u);
  EXPECT_EQ(words.front(), 0);
  EXPECT_EQ(words.back(), 254);
}

TEST(CommandRing, WrapsAroundAfterSends) {
  Rig r(10);
  r.transport.sendResult = -1;
  for (int i = 0; i < 200; ++i)
    r.link().QueueWord(95);
  // Send 150 of them, a reply arriving after each.
  for (int i = 0; i < 150; ++i) {
    r.link().OnTick();
    r.link().MarkReplyAccepted();
  }
  EXPECT_EQ(r.link().QueuedWords().size(), 50u);
  for (int i = 0; i < 205; ++i)
    r.link().QueueWord(W(i % 8, 96));
  EXPECT_EQ(r.link().QueuedWords().size(), 255u);
  EXPECT_TRUE(r.host.lines.isEmpty());
  EXPECT_EQ(r.link().QueuedWords().back(), W(204 % 8, 96));
}

TEST(CommandRing, FullLineOnlyWithAMainFrame) {
  CSDevice device;  // no owner
  CControllerLink link(&device, 34);
  while (!link.IsQueueFull())
    link.QueueWord(1);
  link.QueueWord(2);  // refused, nothing to log to
  EXPECT_EQ(link.QueuedWords().size(), 255u);
}

TEST(CommandRing, SetDateTriesEachWordOnItsOwn) {
  Rig r(34);
  r.FillRing();
  r.link().QueueSetDate();
  EXPECT_EQ(r.host.lines.size(), 2);  // both words refused, each with its line

  Rig s(34);
  s.FillRing();
  s.device.m_pController->m_nTail = 1;  // one slot free
  s.link().QueueSetDate();
  EXPECT_EQ(s.host.lines, QStringList{kFullLine});
  EXPECT_EQ(s.link().QueuedWords().back(), 72);
}

TEST(CommandRing, FullTestComesFirstOnlyWhereItShould) {
  struct Case {
    const char* what;
    std::function<void(CControllerLink&)> queue;
    int lines;
  } cases[] = {
      {"download on a kind that has no bootloader", [](CControllerLink& l) { l.QueueDownloadFirmware(); }, 1},
      {"jump to application", [](CControllerLink& l) { l.QueueJumpToApplication(); }, 1},
      {"jump to bootloader", [](CControllerLink& l) { l.QueueJumpToBootloader(); }, 1},
      {"audio select on a kind that takes none", [](CControllerLink& l) { l.QueueAudioSelect(1); }, 1},
      {"mute on a kind that takes none", [](CControllerLink& l) { l.QueueMuteSet(1); }, 1},
      {"status poll: the kind decides first", [](CControllerLink& l) { l.QueueStatusPoll(); }, 0},
      {"set date: the kind decides first", [](CControllerLink& l) { l.QueueSetDate(); }, 0},
      {"preview: the kind decides first", [](CControllerLink& l) { l.QueuePreviewRequest(38, 2); }, 0},
  };
  for (const Case& c : cases) {
    Rig r(33);  // the lite 8x8: none of these routines queues for it
    r.FillRing();
    c.queue(r.link());
    EXPECT_EQ(r.host.lines.size(), c.lines) << c.what;
  }
}

// --- enqueue routines ----------------------------------------------------------------------

TEST(EnqueueRoutines, WordsByLinkKindModeAndInputs) {
  struct Case {
    const char* what;
    int linkKind;
    int mode;
    int inputs;
    std::function<void(CControllerLink&)> queue;
    Words words;
  } cases[] = {
      {"ReadDN", 0, 2, 0, [](CControllerLink& l) { l.QueueReadModelName(); }, {1}},
      {"command", 0, 2, 0, [](CControllerLink& l) { l.QueueCommand(9, 107); }, {W(9, 107)}},
      {"download on HC4100", 34, 2, 0, [](CControllerLink& l) { l.QueueDownloadFirmware(); }, {8}},
      {"download on Vel8x8R", 10, 2, 0, [](CControllerLink& l) { l.QueueDownloadFirmware(); }, {8}},
      {"download on Vel6x6NT", 1, 2, 0, [](CControllerLink& l) { l.QueueDownloadFirmware(); }, {}},
      {"jump to application on NV540", 38, 1, 0, [](CControllerLink& l) { l.QueueJumpToApplication(); }, {9}},
      {"firmware info", 37, 2, 0, [](CControllerLink& l) { l.QueueSaveFirmwareInfo(); }, {10, 11}},
      {"firmware info on a matrix", 7, 2, 0, [](CControllerLink& l) { l.QueueSaveFirmwareInfo(); }, {}},
      {"jump to bootloader", 32, 2, 0, [](CControllerLink& l) { l.QueueJumpToBootloader(); }, {12}},
      {"jump to bootloader in bootloader", 32, 1, 0, [](CControllerLink& l) { l.QueueJumpToBootloader(); }, {}},
      {"STA on Vel8x8R", 10, 2, 0, [](CControllerLink& l) { l.QueueStatusPoll(); }, {95}},
      {"STA on Vel8x8R in bootloader", 10, 1, 0, [](CControllerLink& l) { l.QueueStatusPoll(); }, {}},
      {"STA on RL300 with one input", 32, 2, 1, [](CControllerLink& l) { l.QueueStatusPoll(); }, {}},
      {"STA on RL300 with two inputs", 32, 2, 2, [](CControllerLink& l) { l.QueueStatusPoll(); }, {95}},
      {"STA on HC4100 without inputs", 34, 2, 0, [](CControllerLink& l) { l.QueueStatusPoll(); }, {}},
      {"STA on NV540 without inputs", 37, 2, 0, [](CControllerLink& l) { l.QueueStatusPoll(); }, {95}},
      {"STA on the lite 8x8", 33, 2, 0, [](CControllerLink& l) { l.QueueStatusPoll(); }, {}},
      {"preview number 0", 37, 2, 0, [](CControllerLink& l) { l.QueuePreviewRequest(37, 0); }, {}},
      {"decoder preview", 37, 2, 0, [](CControllerLink& l) { l.QueuePreviewRequest(38, 5); }, {W(5, 127)}},
      {"encoder preview", 38, 2, 0, [](CControllerLink& l) { l.QueuePreviewRequest(37, 3); }, {W(3, 126)}},
      {"preview on a controller", 34, 2, 0, [](CControllerLink& l) { l.QueuePreviewRequest(38, 5); }, {}},
      {"set date on HC4100", 34, 2, 0, [](CControllerLink& l) { l.QueueSetDate(); }, {72, 7}},
      {"set date on a Tar", 11, 2, 0, [](CControllerLink& l) { l.QueueSetDate(); }, {}},
      {"audio select on a Tar", 11, 2, 0, [](CControllerLink& l) { l.QueueAudioSelect(3); }, {W(3, 100)}},
      {"audio select on a Vel", 10, 2, 0, [](CControllerLink& l) { l.QueueAudioSelect(3); }, {}},
      {"mute on a Tar", 11, 2, 0, [](CControllerLink& l) { l.QueueMuteSet(4); }, {W(4, 101)}},
      {"output power", 10, 2, 0, [](CControllerLink& l) { l.QueueOutputPower(2); }, {W(2, 102)}},
      {"HDMI mode", 0, 2, 0, [](CControllerLink& l) { l.QueueHdmiMode(7); }, {W(7, 103)}},
      {"ARC", 0, 2, 0, [](CControllerLink& l) { l.QueueArcSet(1); }, {W(1, 104)}},
      {"LRM", 0, 2, 0, [](CControllerLink& l) { l.QueueLrmSet(0); }, {105}},
  };
  for (const Case& c : cases) {
    Rig r(c.linkKind);
    r.device.m_nMode = c.mode;
    r.device.m_nInputs = c.inputs;
    c.queue(r.link());
    EXPECT_EQ(r.link().QueuedWords(), c.words) << c.what;
    EXPECT_TRUE(r.host.lines.isEmpty()) << c.what;
  }
}

TEST(EnqueueRoutines, JumpToBootloaderInBootloaderStartsTheDownload) {
  Rig r(34);
  r.device.m_nMode = 1;
  r.link().QueueJumpToBootloader();
  EXPECT_TRUE(r.link().IsQueueEmpty());
  EXPECT_EQ(r.transport.bootloaderStarts, 1);
}

TEST(EnqueueRoutines, DeviceRoutinesDoNothingWithoutADevice) {
  CControllerLink link(nullptr, 11);
  link.QueueAudioSelect(1);
  link.QueueOutputPower(1);
  link.QueueStatusPoll();
  link.StartSession(0);
  link.ContinueSession();
  link.OnTick();
  EXPECT_TRUE(link.IsQueueEmpty());
  link.QueueWord(5);  // plain words need no device
  EXPECT_EQ(link.QueuedWords(), Words{5});
}

// --- sessions ------------------------------------------------------------------------------

Words Range(int code, int count) {
  Words w;
  for (int i = 0; i < count; ++i)
    w.push_back(W(i, code));
  return w;
}

Words Concat(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(Sessions, FirstWordAndNameReadsByKindAndPurpose) {
  struct Case {
    const char* what;
    int kind, linkKind, linkType, mode, inputs, outputs, purpose;
    Words words;
  } cases[] = {
      {"Vel8x8R identify", 10, 10, 1, 2, 8, 8, 0, Concat({{0}, Range(96, 8), Range(99, 8)})},
      {"Vel8x8R enter bootloader", 10, 10, 1, 2, 8, 8, 2, {0}},
      {"Vel8x8R in bootloader", 10, 10, 1, 1, 8, 8, 1, {0}},
      {"Tar8x8", 11, 11, 1, 2, 8, 8, 1,
       Concat({{0}, Range(96, 8), Range(97, 8), Range(98, 8), Range(99, 8)})},
      {"Tar4x4 identified under another kind", 0, 11, 1, 2, 4, 4, 4,
       Concat({{0}, Range(96, 4), Range(97, 4), Range(98, 4), Range(99, 4)})},
      {"Vel6x6NT opens with STA", 1, 1, 1, 2, 6, 6, 0, Concat({{95}, Range(96, 6), Range(99, 6)})},
      {"plain matrix", 7, 7, 1, 2, 4, 4, 1, {95}},
      {"unknown on USB", 0, 0, 0, 2, 0, 0, 0, {0}},
      {"unknown on the network", 0, 0, 1, 2, 0, 0, 0, {95}},
      {"unknown on RS-232", 0, 0, 2, 2, 0, 0, 0, {95}},
      {"RL300", 32, 32, 1, 2, 0, 0, 1, {0}},
      {"NV540 encoder", 37, 37, 1, 2, 0, 0, 1, {0}},
      {"HC4100 download", 34, 34, 1, 2, 0, 0, 3, {0}},
  };
  for (const Case& c : cases) {
    Rig r(c.kind, c.linkKind);
    r.device.m_nLinkType = c.linkType;
    r.device.m_nMode = c.mode;
    r.device.m_nInputs = c.inputs;
    r.device.m_nOutputs = c.outputs;
    r.link().m_bReady = 0;
    r.link().StartSession(c.purpose);
    EXPECT_EQ(r.link().QueuedWords(), c.words) << c.what;
    EXPECT_EQ(r.link().m_nPurpose, c.purpose) << c.what;
    EXPECT_EQ(r.link().m_bReady, 1) << c.what;
    EXPECT_TRUE(r.transport.sent.isEmpty()) << c.what;
  }
}

TEST(Sessions, HC4100EntersSequenceModeFirst) {
  Rig r(34);
  r.link().StartSession(kPurposeReadAll);
  EXPECT_EQ(r.transport.sent, QStringList{"\rSEQFFFFFFFFFFFFF\rSEQNFFFFFFFFFFFF\r"});
  EXPECT_EQ(r.device.m_nSequenceMode, 1);
  EXPECT_EQ(r.transport.pauses, std::vector<int>{kSequenceModePauseMs});
  EXPECT_EQ(r.link().QueuedWords(), Words{0});
  EXPECT_EQ(r.link().m_nPurpose, kPurposeReadAll);
}

TEST(Sessions, HC4100WithoutSequenceModeStartsNoSession) {
  Rig r(34);
  r.link().m_nPurpose = kPurposeKeepAlive;
  r.transport.sendResult = 0;
  r.link().StartSession(kPurposeReadAll);
  EXPECT_TRUE(r.link().IsQueueEmpty());
  EXPECT_EQ(r.link().m_nPurpose, kPurposeKeepAlive);
  EXPECT_EQ(r.device.m_nSequenceMode, 0);
}

TEST(Sessions, HC4100InBootloaderOrDownloadingSkipsSequenceMode) {
  for (auto [mode, purpose] : {std::pair{1, 1}, std::pair{2, 3}}) {
    Rig r(34);
    r.device.m_nMode = mode;
    r.link().StartSession(purpose);
    EXPECT_TRUE(r.transport.sent.isEmpty());
    EXPECT_EQ(r.link().QueuedWords(), Words{0});
  }
}

TEST(Sessions, FullRingStopsTheSessionWithOneLine) {
  Rig r(10);
  r.device.m_nInputs = 8;
  r.device.m_nOutputs = 8;
  r.link().m_nPurpose = kPurposeKeepAlive;
  r.FillRing();
  r.link().StartSession(kPurposeIdentify);
  EXPECT_EQ(r.host.lines, QStringList{kFullLine});
  EXPECT_EQ(r.link().m_nPurpose, kPurposeKeepAlive);
}

TEST(Sessions, NameReadsOfAHugeCountStopAtTheFullRing) {
  Rig r(10);
  r.device.m_nInputs = 100000;
  r.device.m_nOutputs = 100000;
  r.link().QueueNameReads();
  EXPECT_EQ(r.link().QueuedWords().size(), 255u);
  EXPECT_EQ(r.host.lines, QStringList{kFullLine});
}

TEST(Sessions, ContinueByPurpose) {
  struct Case {
    const char* what;
    int kind, purpose, inputs, sequenceMode;
    Words words;
    QStringList sent;
  } cases[] = {
      {"identify", 10, 0, 0, 0, {1}, {}},
      {"enter bootloader", 34, 2, 0, 0, {12}, {}},
      {"download", 34, 3, 0, 0, {8}, {}},
      {"keep-alive in sequence mode", 34, 4, 2, 1, {}, {"SEQFFFFFFFFFFFFF\r"}},
      {"keep-alive out of sequence mode", 34, 4, 2, 0, {}, {}},
      {"status poll, several inputs", 34, 5, 2, 1, {95}, {"SEQFFFFFFFFFFFFF\r"}},
      {"status poll, one input", 34, 5, 1, 1, {}, {"SEQFFFFFFFFFFFFF\r"}},
      {"status poll on a Tar", 11, 5, 0, 0, {95}, {}},
      {"status poll on a plain matrix", 7, 5, 4, 0, {}, {}},
  };
  for (const Case& c : cases) {
    Rig r(c.kind);
    r.device.m_nInputs = c.inputs;
    r.device.m_nSequenceMode = c.sequenceMode;
    r.link().m_nPurpose = c.purpose;
    r.link().ContinueSession();
    EXPECT_EQ(r.link().QueuedWords(), c.words) << c.what;
    EXPECT_EQ(r.transport.sent, c.sent) << c.what;
    EXPECT_EQ(r.device.m_nSequenceMode, 0) << c.what;
  }
}

// --- sender --------------------------------------------------------------------------------

// Ticks until the transport has sent `count` texts in all; returns the tick of each new send.
std::vector<int> SendTicks(Rig& r, int ticks) {
  std::vector<int> at;
  int sends = 0;
  for (int t = 1; t <= ticks; ++t) {
    r.link().OnTick();
    const int now = static_cast<int>(r.transport.sent.size()) + r.transport.openCommands;
    if (now != sends)
      at.push_back(t);
    sends = now;
  }
  return at;
}

TEST(Sender, SendsOnePerReplyOnTheTickAfterIt) {
  Rig r(10);
  for (int code = 2; code <= 6; ++code)
    r.link().QueueWord(code);
  for (int code = 13; code <= 17; ++code)
    r.link().QueueWord(code);
  // The device answers three ticks after each send.
  std::vector<int> sendTicks;
  int replyAt = -1;
  for (int t = 1; t <= 60; ++t) {
    if (t == replyAt)
      r.link().MarkReplyAccepted();
    const qsizetype before = r.transport.sent.size();
    r.link().OnTick();
    if (r.transport.sent.size() != before) {
      sendTicks.push_back(t);
      replyAt = t + 3;
    }
  }
  EXPECT_EQ(sendTicks, (std::vector<int>{1, 4, 7, 10, 13, 16, 19, 22, 25, 28}));
  EXPECT_EQ(r.transport.sent.front(), "(ReadUN)");
  EXPECT_EQ(r.transport.sent.back(), "(ReadPT)");
  EXPECT_TRUE(r.link().IsQueueEmpty());
}

TEST(Sender, SilentMatrixGetsWordsEvery300TicksThenSTAAfter2000) {
  Rig r(10);
  r.link().QueueWord(2);
  r.link().QueueWord(3);
  r.link().QueueWord(4);
  const std::vector<int> at = SendTicks(r, 5000);
  // Three words each 300 ticks of wait and kOwedHoldTicks for the late answer apart, the poll
  // 2000 ticks after the last send (queued then, sent on the next tick), and again 2000 ticks
  // after that.
  EXPECT_EQ(at, (std::vector<int>{1, 451, 901, 2902, 4903}));
  EXPECT_EQ(r.transport.sent, (QStringList{"(ReadUN)", "(ReadBV)", "(ReadAV)", "STA\r", "STA\r"}));
  EXPECT_EQ(r.link().m_nCurrentCommand, 95);
}

TEST(Sender, SilentControllerIsPolledWithTheOpenCommand) {
  struct Case {
    const char* what;
    int kind, mode, inputs;
    std::vector<int> ticks;
    int purpose;
  } cases[] = {
      {"HC4100 in application mode", 34, 2, 0, {1, 2001, 4001}, kPurposeKeepAlive},
      {"HC4100 with inputs", 34, 2, 2, {1, 2001, 4001}, kPurposeStatusPoll},
      {"HC4100 in bootloader mode", 34, 1, 0, {1, 501, 1001}, kPurposeKeepAlive},
      {"Tar8x8", 11, 2, 8, {1, 2001, 4001}, kPurposeStatusPoll},
      {"NV540 decoder", 38, 2, 0, {1, 2001, 4001}, kPurposeKeepAlive},
  };
  for (const Case& c : cases) {
    Rig r(c.kind);
    r.device.m_nMode = c.mode;
    r.device.m_nInputs = c.inputs;
    r.link().QueueWord(2);
    const std::vector<int> at = SendTicks(r, c.ticks.back());
    EXPECT_EQ(at, c.ticks) << c.what;
    EXPECT_EQ(r.transport.openCommands, 2) << c.what;
    EXPECT_EQ(r.link().m_nPurpose, c.purpose) << c.what;
    EXPECT_EQ(r.link().m_bReady, 0) << c.what;
    EXPECT_EQ(r.link().m_nCurrentCommand, 0) << c.what;
  }
}

TEST(Sender, OtherKindsAreNotPolled) {
  Rig r(33);
  EXPECT_TRUE(SendTicks(r, 5000).empty());
}

TEST(Sender, ResetIdleTicksPostponesThePoll) {
  Rig r(10);
  r.Ticks(1999);
  r.link().ResetIdleTicks();
  r.Ticks(1999);
  EXPECT_TRUE(r.transport.sent.isEmpty());
  r.Ticks(2);
  EXPECT_EQ(r.transport.sent, QStringList{"STA\r"});
}

TEST(Sender, FailedSendEmptiesTheRing) {
  Rig r(10);
  for (int i = 0; i < 20; ++i)
    r.link().QueueWord(2);
  r.link().m_nCurrentCommand = 5;
  r.transport.sendResult = 0;
  r.link().OnTick();
  EXPECT_EQ(r.transport.sent.size(), 1);
  EXPECT_TRUE(r.link().IsQueueEmpty());
  EXPECT_EQ(r.link().m_nCurrentCommand, 0);
  EXPECT_EQ(r.link().m_bReady, 1);
  EXPECT_TRUE(r.host.lines.isEmpty());
}

TEST(Sender, ParameterAndGroupOfTheWordSent) {
  Rig r(37);
  r.link().QueueWord(W(40, 126));
  r.link().QueueWord(W(9, 107));
  r.link().OnTick();
  EXPECT_EQ(r.transport.sent.back(), "SPCE0032PRV\r");
  EXPECT_EQ(r.link().m_nParameter, 32);
  EXPECT_EQ(r.link().m_nCurrentCommand, 126);
  r.link().MarkReplyAccepted();
  r.link().OnTick();
  EXPECT_EQ(r.transport.sent.back(), "SPI02IR1S01\r");
  EXPECT_EQ(r.link().m_nParameter, 1);
  EXPECT_EQ(r.link().m_nGroup, 1);
}

TEST(Sender, WordOutsideTheTableIsDroppedAlone) {
  Rig r(10);
  r.link().QueueWord(200);
  r.link().QueueWord(2);
  r.link().OnTick();
  EXPECT_TRUE(r.transport.sent.isEmpty());
  r.link().OnTick();
  EXPECT_EQ(r.transport.sent, QStringList{"(ReadUN)"});
}

TEST(Sender, ClosedLinkReconnectsThenDropsTheCanvasDevice) {
  Rig r(10);
  r.transport.linkOpen = false;
  r.link().QueueWord(2);
  r.Ticks(10);
  EXPECT_EQ(r.transport.reconnects, 10);
  EXPECT_TRUE(r.host.canvasSelected.empty());
  EXPECT_EQ(r.transport.openCommands, 0);  // a matrix is not opened
  EXPECT_EQ(r.link().QueuedWords(), Words{2});
  r.link().OnTick();
  ASSERT_EQ(r.host.canvasSelected.size(), 1u);
  EXPECT_EQ(r.host.canvasSelected[0].device, nullptr);
  EXPECT_FALSE(r.host.canvasSelected[0].showAgain);
  EXPECT_EQ(r.transport.reconnects, 10);
}

TEST(Sender, ClosedLinkOpensAgainWhenTheControllerLinkIsBack) {
  Rig r(34);
  r.transport.linkOpen = false;
  r.link().QueueWord(2);
  r.host.tcp.connected = false;
  r.link().OnTick();
  EXPECT_EQ(r.transport.openCommands, 0);
  r.host.tcp.connected = true;
  r.link().OnTick();
  EXPECT_EQ(r.transport.openCommands, 1);
  EXPECT_EQ(r.link().m_bReady, 0);
  EXPECT_EQ(r.link().QueuedWords(), Words{2});
  // A failed open command drops the queued words.
  r.transport.openResult = 0;
  r.link().OnTick();
  EXPECT_TRUE(r.link().IsQueueEmpty());
  // The link comes back: the count starts again.
  r.transport.linkOpen = true;
  r.link().OnTick();
  EXPECT_EQ(r.link().m_nLinkDownTicks, 0);
}

// A reconnect the TCP link finishes on later ticks: those ticks neither count as link-down
// ticks nor ask again, and the open command follows once the link is up.
TEST(Sender, AReconnectUnderWayHoldsTheTickAndTheOpenCommandFollowsIt) {
  Rig r(34);
  r.transport.linkOpen = false;
  r.transport.onConnect = [&] { r.transport.busy = true; };
  r.link().QueueWord(2);
  r.link().OnTick();
  EXPECT_EQ(r.transport.reconnects, 1);
  r.Ticks(3 * kLinkDownLimitTicks);
  EXPECT_EQ(r.transport.reconnects, 1);
  EXPECT_EQ(r.link().m_nLinkDownTicks, 1);
  EXPECT_TRUE(r.host.canvasSelected.empty());
  EXPECT_EQ(r.transport.openCommands, 0);
  r.transport.busy = false;
  r.transport.linkOpen = true;
  r.host.tcp.connected = true;
  r.link().OnTick();
  EXPECT_EQ(r.transport.openCommands, 1);
  EXPECT_EQ(r.link().m_bReady, 0);
  EXPECT_EQ(r.link().QueuedWords(), Words{2});
}

TEST(Sender, NothingWithoutAMainFrame) {
  CSDevice device;
  FakeControllerTransport transport;
  device.m_pTransport = &transport;
  CControllerLink link(&device, 10);
  link.QueueWord(2);
  for (int i = 0; i < 3000; ++i)
    link.OnTick();
  EXPECT_TRUE(transport.sent.isEmpty());
}

TEST(Sender, KeepAliveSessionOfAnHC4100EndToEnd) {
  Rig r(34);
  r.device.m_nInputs = 2;
  r.device.m_nSequenceMode = 1;
  r.Ticks(2000);
  ASSERT_EQ(r.transport.openCommands, 1);
  // The open reply arrives: the parser continues the session and marks the link ready.
  r.link().ContinueSession();
  r.link().MarkReplyAccepted();
  r.link().OnTick();
  EXPECT_EQ(r.transport.sent, (QStringList{"SEQFFFFFFFFFFFFF\r", "STA\r"}));
}

// --- answers after a word's wait, and what an apply takes

// An NV540 decoder on the network whose answers the test gives, as the unit would send them.
struct UnitRig : Rig {
  UnitRig() : Rig(KIND_NV540DEC) {
    device.m_nLinkType = 1;
    device.m_Dev.m_strIP = "127.0.0.6";
    device.m_Dev.m_strMask = "255.0.0.0";
    device.m_Edit = device.m_Dev;
  }
  void Feed(const std::string& bytes) {
    link().OnReceiveBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // Ticks until a word goes out; its text.
  QString SendNext() {
    const qsizetype before = transport.sent.size();
    for (int i = 0; i < 2 * kReplyWaitTicks && transport.sent.size() == before; ++i)
      link().OnTick();
    return transport.sent.size() == before ? QString() : transport.sent.back();
  }
  // The unit's answers: a framed word's echo, a line repeated between the tags.
  static std::string Echo(const QString& sent) { return sent.toStdString(); }
  static std::string Tagged(const QString& sent) {
    return "<user>" + sent.chopped(sent.endsWith(u'\r') ? 1 : 0).toStdString() + "</user>";
  }
  bool Awaiting(int code) const { return device.m_pController->m_nCurrentCommand == code && !device.m_pController->m_bReady; }
};

// SPCETIPA's address is the unit's only at SPCETIPB's answer, and only while that answer is
// awaited: however the wait ends, a later apply whose words do not carry the address (the user
// typed back what the unit has, and changed its mask) takes none.
TEST(LateAnswers, AnApplyTakesOnlyWhatItsOwnWordsCarried) {
  struct Case {
    const char* how;
    std::function<void(UnitRig&)> endWait;
  } cases[] = {
      {"its wait runs out", [](UnitRig& r) { r.Ticks(kReplyWaitTicks); }},
      {"the link closes",
       [](UnitRig& r) {
         r.transport.linkOpen = false;
         r.Ticks(1);
         r.transport.linkOpen = true;
       }},
      {"the user's Read", [](UnitRig& r) { r.link().StartFollowedRead(); }},
      {"the link goes", [](UnitRig& r) { r.device.m_pController = std::make_unique<CControllerLink>(&r.device, KIND_NV540DEC); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    UnitRig r;
    r.device.m_Edit.m_strIP = "127.0.0.7";
    r.link().QueueWord(24);
    r.link().QueueWord(25);
    const QString address = r.SendNext();
    ASSERT_TRUE(address.startsWith("SPCETIPA"));
    r.Feed(UnitRig::Tagged(address));
    ASSERT_EQ(r.SendNext(), "SPCETIPB\r");
    c.endWait(r);
    // An answer now answers no word awaited.
    r.Feed(UnitRig::Tagged("SPCETIPB\r"));
    EXPECT_EQ(r.device.m_Dev.m_strIP, "127.0.0.6");
    EXPECT_EQ(r.host.tcp.resets, 0) << "no restart";

    // The next apply: the session a case started is left out.
    r.link().m_nTail = r.link().m_nHead;
    r.link().m_bReady = 1;
    r.device.m_Edit.m_strIP = "127.0.0.6";
    r.device.m_Edit.m_strMask = "255.255.0.0";
    r.link().QueueWord(20);
    r.link().QueueWord(25);
    const QString mask = r.SendNext();
    ASSERT_TRUE(mask.startsWith("(SaveSM")) << mask.toStdString();
    r.Feed(UnitRig::Echo(mask) + "(DONE)");
    ASSERT_EQ(r.SendNext(), "SPCETIPB\r");
    r.Feed(UnitRig::Tagged("SPCETIPB\r"));
    EXPECT_EQ(r.host.tcp.resets, 1) << "the apply's answer restarts the unit's network";
    EXPECT_EQ(r.device.m_Dev.m_strMask, "255.255.0.0");
    EXPECT_EQ(r.device.m_Dev.m_strIP, "127.0.0.6");
  }
}

// A word's answer after its wait ran out, while the next word with an answer alike waits: it
// takes nothing and leaves that word waiting; the next word's own answer takes its value. A
// unit that echoes its frames shows whose answer is whose; one that does not, or a prompt,
// does not, and the first such answer is taken for the late one.
TEST(LateAnswers, ALateAnswerTakesNothingAndTheNextWordsOwnAnswerTakesIt) {
  const auto mask = [](const CSDevice& d) { return d.m_Dev.m_strMask == "255.255.0.0"; };
  struct Case {
    const char* what;
    int late, next;
    bool echo;
    const char *lateValue, *nextValue;  // a framed word's answer
    std::function<bool(const CSDevice&)> nextTaken;
  } cases[] = {
      {"DONE, no echo", 18, 20, false, "DONE", "DONE", mask},
      {"DONE after the echo", 18, 20, true, "DONE", "DONE", mask},
      {"a read, no echo", 13, 14, false, "001A2B3C4D5E", "C0A80114",
       [](const CSDevice& d) { return d.m_Dev.m_strIP == "192.168.001.020"; }},
      {"a read after the echo", 13, 14, true, "001A2B3C4D5E", "C0A80114",
       [](const CSDevice& d) { return d.m_Dev.m_strIP == "192.168.001.020"; }},
      {"a tagged line", W(1, 115), W(1, 116), false, "", "", [](const CSDevice& d) { return d.m_Dev.m_aPortIOType[1] == 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitRig r;
    r.device.m_Edit.m_strMAC = "00:1A:2B:00:10:07";
    r.device.m_Edit.m_strMask = "255.255.0.0";
    r.device.m_Edit.m_aPortControlMode[1] = 2;
    r.device.m_Edit.m_aPortIOType[1] = 3;
    r.link().QueueWord(c.late);
    r.link().QueueWord(c.next);
    const QString late = r.SendNext();
    const QString next = r.SendNext();  // the first one's wait ran out
    ASSERT_FALSE(next.isEmpty());
    const auto answer = [&](const QString& sent, const char* value) {
      if (!sent.startsWith(u'('))
        return UnitRig::Tagged(sent);
      return (c.echo ? UnitRig::Echo(sent) : std::string()) + "(" + value + ")";
    };
    r.Feed(answer(late, c.lateValue));
    EXPECT_FALSE(c.nextTaken(r.device));
    EXPECT_TRUE(r.Awaiting(c.next & 0xFF));
    r.Feed(answer(next, c.nextValue));
    EXPECT_TRUE(c.nextTaken(r.device));
    EXPECT_FALSE(r.Awaiting(c.next & 0xFF));
  }
}

TEST(LateAnswers, ALatePromptIsNotTheNextLinesAnswer) {
  UnitRig r;
  std::vector<int> taken;
  r.link().QueueUnitLine("SPD0006AV30\r", [&] { taken.push_back(1); });
  r.link().QueueUnitLine("SPD0006AB40\r", [&] { taken.push_back(2); });
  r.SendNext();
  r.SendNext();
  r.Feed("\r\nQX-NV540>");
  EXPECT_TRUE(taken.empty());
  r.Feed("\r\nQX-NV540>");
  EXPECT_EQ(taken, std::vector<int>{2});
}

// A word that never answers: the next word's own answer, when nothing shows whose it is, is
// taken for the late one, so that word is not counted taken (its value stays the user's); the
// word after it is answered as ever. With its echo first, the next word's answer is its own.
TEST(LateAnswers, AfterAWordThatNeverAnswersOnlyOneAnswerIsInDoubt) {
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "echo" : "no echo");
    UnitRig r;
    r.device.m_Edit.m_strMAC = "00:1A:2B:00:10:07";
    r.device.m_Edit.m_strMask = "255.255.0.0";
    r.device.m_Edit.m_strGateway = "127.0.0.1";
    r.link().BeginWrite("Update");
    for (const int code : {18, 20, 21})
      r.link().QueueWord(code);
    r.link().EndWrite();
    r.SendNext();  // SaveMC: no answer
    const QString mask = r.SendNext();
    r.Feed((echo ? UnitRig::Echo(mask) : std::string()) + "(DONE)");
    EXPECT_EQ(r.device.m_Dev.m_strMask, echo ? "255.255.0.0" : "255.0.0.0");
    const QString gateway = r.SendNext();
    ASSERT_TRUE(gateway.startsWith("(SaveDG")) << gateway.toStdString();
    r.Feed((echo ? UnitRig::Echo(gateway) : std::string()) + "(DONE)");
    EXPECT_EQ(r.device.m_Dev.m_strGateway, "127.0.0.1");
    EXPECT_FALSE(r.link().IsWriteFollowed());
    EXPECT_FALSE(r.link().LastWriteTaken());
  }
}

// A unit whose answers name no word ("(DONE)" answers every Save word, the line between tags
// every SPCETIPB), answering each word as its plan says, tick by tick. An answer is taken only
// for its own word: a late one takes nothing (the value stays the user's, unsent), the next word
// waits for it (up to kOwedHoldTicks), and a repeat takes nothing and restarts nothing again.
TEST(LateAnswers, EachAnswerTakesOnlyItsOwnWordsValue) {
  struct Plan {
    int delay;  // ticks after its word; -1: never
    bool twice = false;
  };
  struct Case {
    const char* what;
    std::vector<Plan> plans;  // SaveMC, SaveSM, SaveDG, SPCETIPB
    bool mac, mask, gateway;  // taken as the unit's
    int restarts;
  };
  const int kPast = kReplyWaitTicks + 20;  // 3.2 s
  const Case cases[] = {
      {"answered at once", {{3}, {3}, {3}, {3}}, true, true, true, 1},
      {"late once", {{kPast}, {3}, {3}, {3}}, false, true, true, 1},
      {"late twice in a row", {{kPast}, {kPast}, {3}, {3}}, false, false, true, 1},
      {"answered twice", {{3, true}, {3}, {3, true}, {3, true}}, true, true, true, 1},
      {"every word just past its wait", {{kPast}, {kPast}, {kPast}, {kPast}}, false, false, false, 0},
      // Past the grace the next word goes: its answer, which nothing shows as its own, is taken
      // for the late one, and that word's value stays in doubt.
      {"one never answered", {{-1}, {3}, {3}, {3}}, false, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitRig r;
    r.device.m_Edit.m_strMAC = "00:1A:2B:00:10:07";
    r.device.m_Edit.m_strMask = "255.255.0.0";
    r.device.m_Edit.m_strGateway = "127.0.0.1";
    const ControllerSettings before = r.device.m_Dev;
    for (const int code : {18, 20, 21, 25})
      r.link().QueueWord(code);
    std::vector<std::pair<int, std::string>> due;
    size_t sent = 0;
    for (int tick = 0; tick < 6 * kReplyWaitTicks; ++tick) {
      r.link().OnTick();
      for (; sent < static_cast<size_t>(r.transport.sent.size()) && sent < c.plans.size(); ++sent) {
        const QString word = r.transport.sent[static_cast<qsizetype>(sent)];
        const Plan plan = c.plans[sent];
        const std::string answer = word.startsWith(u'(') ? std::string("(DONE)") : UnitRig::Tagged(word);
        if (plan.delay >= 0)
          due.push_back({tick + plan.delay, plan.twice ? answer + answer : answer});
      }
      for (auto it = due.begin(); it != due.end();) {
        if (it->first != tick) {
          ++it;
          continue;
        }
        r.Feed(it->second);
        it = due.erase(it);
      }
    }
    ASSERT_GE(r.transport.sent.size(), 4);
    EXPECT_EQ(r.device.m_Dev.m_strMAC, c.mac ? r.device.m_Edit.m_strMAC : before.m_strMAC);
    EXPECT_EQ(r.device.m_Dev.m_strMask, c.mask ? r.device.m_Edit.m_strMask : before.m_strMask);
    EXPECT_EQ(r.device.m_Dev.m_strGateway, c.gateway ? r.device.m_Edit.m_strGateway : before.m_strGateway);
    EXPECT_EQ(r.host.tcp.resets, c.restarts);
  }
}

// An NV540 unit's lines, each answered by its prompt, which names no line: a line is taken only
// at its own prompt. A late prompt takes nothing (its line's value stays the user's), the next
// line waits for it, and a repeated prompt takes no other line.
TEST(LateAnswers, EachUnitLineIsTakenOnlyAtItsOwnPrompt) {
  struct Case {
    const char* what;
    std::vector<int> delays;  // per line, ticks after it; -1 never; a second prompt when negative below -1
    std::vector<int> taken;
  };
  const int kPast = kReplyWaitTicks + 20;
  const Case cases[] = {
      {"answered at once", {3, 3, 3}, {1, 2, 3}},
      {"late once", {kPast, 3, 3}, {2, 3}},
      {"late twice in a row", {3, kPast, kPast}, {1}},
      {"answered twice", {-3, 3, 3}, {1, 2, 3}},
      {"every line just past its wait", {kPast, kPast, kPast}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitRig r;
    std::vector<int> taken;
    for (int line = 1; line <= 3; ++line)
      r.link().QueueUnitLine(QByteArray("SPD0006AV3") + char('0' + line) + "\r", [&taken, line] { taken.push_back(line); });
    std::vector<std::pair<int, std::string>> due;
    size_t sent = 0;
    for (int tick = 0; tick < 5 * kReplyWaitTicks; ++tick) {
      r.link().OnTick();
      for (; sent < static_cast<size_t>(r.transport.sent.size()); ++sent) {
        const int delay = c.delays[sent];
        if (delay >= 0 || delay < -1)
          due.push_back({tick + std::abs(delay), delay < -1 ? "\r\nQX-NV540>\r\nQX-NV540>" : "\r\nQX-NV540>"});
      }
      for (auto it = due.begin(); it != due.end();) {
        if (it->first != tick) {
          ++it;
          continue;
        }
        r.Feed(it->second);
        it = due.erase(it);
      }
    }
    EXPECT_EQ(r.transport.sent.size(), 3);
    EXPECT_EQ(taken, c.taken);
  }
}

}  // namespace

namespace {

// A followed write's word left in doubt (never answered, or answered just past its wait) is read
// back once the write has ended, by the read the unit's Read has for it: the controller's own
// read of the value, an NV540 unit's status. The read's answer is the unit's value (what the user
// set stays theirs, unsent, where the unit lacks it); a unit silent to the read too leaves nothing
// counted as the unit's, and the line says what is in doubt. The unit echoes every framed word.
TEST(LateAnswers, AWordInDoubtIsReadBackFromTheUnit) {
  const int kPast = kReplyWaitTicks + 20;
  struct Case {
    const char* what;
    int kind;
    int maskDelay;      // SaveSM's DONE, ticks after it; -1 never
    bool readAnswered;  // the unit answers the read-back
    bool unitTook;      // the unit has the mask it was sent
    const char* line;   // the read-back's line says; null: no read-back
  };
  const Case cases[] = {
      {"answered at once", KIND_HC4100, 3, true, true, nullptr},
      {"never answered", KIND_HC4100, -1, true, false, "read back: the unit has net mask 255.000.000.000."},
      {"answered late", KIND_HC4100, kPast, true, true, "read back: the unit has net mask 255.255.000.000."},
      {"never answered, silent to the read too", KIND_HC4100, -1, false, false,
       "in doubt: nothing read back tells whether the unit took SaveSM."},
      {"answered late, silent to the read too", KIND_HC4100, kPast, false, true,
       "in doubt: nothing read back tells whether the unit took SaveSM."},
      {"an NV540 unit, never answered", KIND_NV540DEC, -1, true, false, "read back: the panel shows what the unit has."},
      {"an NV540 unit, answered late", KIND_NV540DEC, kPast, true, true, "read back: the panel shows what the unit has."},
      {"an NV540 unit silent to its status", KIND_NV540DEC, kPast, false, true,
       "in doubt: nothing read back tells whether the unit took SaveSM."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r(c.kind);
    r.device.m_nLinkType = 1;
    r.device.m_Dev.m_strMask = "255.0.0.0";
    r.device.m_Dev.m_strGateway = "127.0.0.1";
    r.device.m_Edit = r.device.m_Dev;
    r.device.m_Edit.m_strMask = "255.255.0.0";
    r.device.m_Edit.m_strGateway = "127.0.0.2";
    const QString unitMask = c.unitTook ? "FFFF0000" : "FF000000";
    r.link().BeginWrite("Update");
    r.link().QueueWord(20);
    r.link().QueueWord(21);
    r.link().EndWrite();

    std::vector<std::pair<int, std::string>> due;
    qsizetype sent = 0;
    for (int tick = 0; tick < 8 * kReplyWaitTicks; ++tick) {
      r.link().OnTick();
      for (; sent < r.transport.sent.size(); ++sent) {
        const QString word = r.transport.sent[sent];
        const std::string echo = word.toStdString();
        if (word.startsWith("(SaveSM") && c.maskDelay >= 0)
          due.push_back({tick + c.maskDelay, echo + "(DONE)"});
        else if (word.startsWith("(SaveDG"))
          due.push_back({tick + 3, echo + "(DONE)"});
        else if (word == "(ReadSM)" && c.readAnswered)
          due.push_back({tick + 3, echo + "(" + unitMask.toStdString() + ")"});
        else if (word.startsWith("STA") && c.readAnswered)
          due.push_back({tick + 3, std::string("Device Name = Lobby           System Group ID = 0012\r"
                                               "MAC Address = 00:11:22:33:44:55--\rHost IP Address = 127.000.000.006--\r"
                                               "Net Mask = ") +
                                       (c.unitTook ? "255.255.000.000" : "255.000.000.000") +
                                       "--\rRouter IP Address = 127.000.000.002--\rTCP Port = 23\r\r\nQX-NV540>"});
      }
      for (auto it = due.begin(); it != due.end();) {
        if (it->first != tick) {
          ++it;
          continue;
        }
        r.link().OnReceiveBytes(reinterpret_cast<const uint8_t*>(it->second.data()), it->second.size());
        it = due.erase(it);
      }
    }
    const QStringList reads = r.transport.sent.filter(QRegularExpression("^\\(ReadSM\\)$|^STA"));
    EXPECT_EQ(reads.size(), c.line ? 1 : 0) << "once per write, only for what is in doubt";
    // The unit's value is what its read answered, or still what it was known to have.
    const bool unitHasIt = c.line ? c.readAnswered && c.unitTook : true;
    EXPECT_TRUE(IsSameIPAddress(r.device.m_Dev.m_strMask, QString::fromLatin1(unitHasIt ? "255.255.0.0" : "255.0.0.0")))
        << r.device.m_Dev.m_strMask.toStdString();
    EXPECT_EQ(r.device.m_Edit.m_strMask, "255.255.0.0") << "the user's value stays theirs";
    EXPECT_TRUE(IsSameIPAddress(r.device.m_Dev.m_strGateway, QStringLiteral("127.0.0.2")));
    EXPECT_FALSE(r.link().LastWriteTaken() && c.line != nullptr) << "a word in doubt is not taken";
    const QStringList readBack = r.host.lines.filter(QRegularExpression("read back|in doubt"));
    if (!c.line) {
      EXPECT_TRUE(readBack.isEmpty()) << readBack.join("").toStdString();
      continue;
    }
    ASSERT_EQ(readBack.size(), 1) << r.host.lines.join("").toStdString();
    EXPECT_TRUE(readBack[0].contains(c.line)) << readBack[0].toStdString();
    EXPECT_TRUE(r.host.lines.filter("Update of").first().contains("failed: no reply to 1 of 2"));
  }
}

}  // namespace
