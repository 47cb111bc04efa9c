// The switcher download's step machine on driven ticks, against the simulated unit's answers
// (the simulator's own protocol side) or scripted ones.
#include "common/fakeprompts.h"
#include "controller/simswitcherload.h"
#include "ipmatrixfakes.h"
#include "ui/dialogswitcherloading.h"

#include <gtest/gtest.h>

namespace {

// Drives the switcher download by hand, step by step, and checks what is sent, what the dialog
// shows and how long it takes. Make adds a switcher; Download starts the transfer from inside the
// loading dialog's callback and steps it until its timer is gone. What the machine sends goes to
// Answer, which feeds it to the simulator and lets a test's script replace the reply. The results
// come back in an Outcome, whose -1 values mean that no loading dialog ran. Step counts are exact,
// so a change in the machine's timing shows up here.
struct Outcome {
  QString status;
  int result = -1;
  int progress = -1;
  int steps = 0;
};

class SwitcherDownload : public ::testing::Test {
protected:
  SwitcherDownload() {
    // Looks at sim and script at the moment of each send, so a test may replace either after the
    // fixture is built.
    f.host.unit = [this](const std::string& bytes) { return Answer(bytes); };
  }

  // The simulated unit's answer to one send.
  QString Answer(const std::string& bytes) {
    // A wall command such as SPO0101VWD ends in a line feed after the carriage return, so it stops
    // here.
    if (bytes.empty() || bytes.back() != '\r')
      return {};  // the video-wall commands and records are not answered
    std::string answer;
    // The simulator takes the line before script is looked at, so it follows the download even
    // when its reply is then replaced. A line it does not take is not offered to script.
    if (!sim.TakeLine(bytes.substr(0, bytes.size() - 1), records, answer) || !script)
      return QString::fromStdString(answer);
    return script(bytes, answer);
  }

  // Makes entry 2: a switcher of `kind` with that many inputs and outputs.
  CSDevice& Make(int kind, int inputs, int outputs) {
    auto sw = IPMatrixFixture::Switcher(kind);
    sw->SetOwner(&f.host.owner);
    f.model.CreateIPSwitcher(*sw, "Hall", inputs, outputs, 1);
    for (int i = 0; i < inputs; ++i) {
      IODeviceInfo& e = *sw->m_Inputs[static_cast<size_t>(i)];
      e.m_strMAC = QString::asprintf("00:1A:2B:00:00:%02X", i + 1);
      e.m_strHost = QString::asprintf("10.0.0.%d", i + 1);
    }
    for (int o = 0; o < outputs; ++o) {
      IODeviceInfo& e = *sw->m_Outputs[static_cast<size_t>(o)];
      e.m_strMAC = QString::asprintf("00:1A:2B:00:01:%02X", o + 1);
      e.m_strHost = QString::asprintf("10.0.1.%d", o + 1);
    }
    sw->m_bLinked = 1;
    sw->m_bModified = 0;
    f.switchers.push_back(std::move(sw));
    return *f.switchers.back();
  }

  // Runs command 592: the loading dialog's "Start Load" with `prepare` done to it first, then
  // steps until the step timer stops.
  Outcome Download(const std::function<void(CDialogSwitcherLoading&)>& prepare = {}) {
    Outcome out;
    f.host.answer = [&](CDialog& d) {
      auto* dialog = dynamic_cast<CDialogSwitcherLoading*>(&d);
      if (!dialog)
        return 2;
      // An address selects one unit; prepare may clear it to choose all devices.
      dialog->m_strAddress = "127.0.0.7";
      if (prepare)
        prepare(*dialog);
      dialog->m_nNextDevice = 0;
      f.matrix.StartSwitcherDownload();
      // The machine stops its timer when it is done. The cap of 5000 keeps a download that never
      // ends from hanging the test.
      while (f.host.timers.count(swload::kTimerKind) && out.steps < 5000) {
        // The link advances once a step, so connectDelay is counted in steps.
        f.host.AdvanceLink();
        f.matrix.StepSwitcherDownload();
        ++out.steps;
      }
      out.status = dialog->m_strStatus;
      out.result = dialog->m_nResult;
      out.progress = dialog->m_nProgress;
      return 1;
    };
    // The dialog comes up and the whole download runs inside this call. If the warning about
    // missing units is cancelled, the callback is not reached and the Outcome keeps its initial
    // values.
    f.matrix.CheckDevicesConnected();
    return out;
  }

  QStringList Sent() const {
    QStringList out;
    // Latin-1 with an explicit size turns each byte into one character, so binary wall records
    // keep their length, zero bytes included.
    for (const std::string& s : f.host.sent)
      out << QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
    return out;
  }
  int CountSent(const QString& prefix) const {
    int n = 0;
    for (const QString& s : Sent())
      n += s.startsWith(prefix) ? 1 : 0;
    return n;
  }

  FakePrompts prompts;
  IPMatrixFixture f;
  // Has an effect only once sim is built anew from it, as the refused input test does.
  SimSwitcherLoadOptions options;
  SimSwitcherLoad sim;
  SimSwitcherRecords records;
  // Replaces the simulator's answer when set: the command sent and its proper answer.
  std::function<QString(const std::string&, const std::string&)> script;
};

TEST_F(SwitcherDownload, An8x8SwitcherArrivesAsResetRecordsAndFinish) {
  Make(KIND_IP_SWITCHER, 8, 8);
  const Outcome out = Download();
  QStringList want{"SWCR\r"};
  for (int i = 1; i <= 8; ++i)
    want << QString::asprintf("SWTA%04d001A2B0000%02X0A0000%02X%04d\r", i, i, i, i);
  // The last field stays 0001 because each output begins on id 1, the start that Make passes.
  for (int o = 1; o <= 8; ++o)
    want << QString::asprintf("SWRA%04d001A2B0001%02X0A0001%02X0001\r", o, o, o);
  want << "SWCU\r";
  EXPECT_EQ(Sent(), want);
  EXPECT_EQ(records.resets, 1);
  EXPECT_EQ(records.finishes, 1);
  EXPECT_EQ(f.host.connects, QStringList{"127.0.0.7:23"});
  EXPECT_TRUE(f.host.log.contains("T Switcher Configuration Loaded Successfully.\r\n"));
  EXPECT_EQ(out.status, "Switcher Configuration Loaded Successfully!!!");
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.progress, 100);
  // The sum is 35, which is also 1 + 2 * 16 + 2: one step for the reset, two for each of the 16
  // records and two for the finish. The counts in the other tests can be read the same way.
  EXPECT_EQ(out.steps, 8 + 8 + 2 + 2 * 8 + 1) << "one command a step, each reply taken a step later";
  EXPECT_EQ(f.matrix.m_nState, 0);
  EXPECT_FALSE(f.host.connected) << "the link is closed at the end";
}

TEST_F(SwitcherDownload, ARefusedInputEndsTheDownloadWithItsReason) {
  Make(KIND_IP_SWITCHER, 2, 2);
  options.ParseRefusal("tx/1/242");
  sim = SimSwitcherLoad(options);
  const Outcome out = Download();
  EXPECT_EQ(out.status, "Error: TX 1 has Duplicated Group ID.");
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(f.host.log.last(), "T Downloading switcher not Completed.\r\n");
  EXPECT_TRUE(f.host.log.contains("T Error: TX 1 has Duplicated Group ID.\r\n"));
  EXPECT_EQ(CountSent("SWRA"), 0);
}

TEST_F(SwitcherDownload, UnansweredAndMisreadRepliesTimeOut) {
  struct Case {
    const char* what;
    std::function<QString(const std::string&, const std::string&)> script;
    const char* status;
    // A silent unit costs 1 + 50 + 1 + 1 = 53 steps: the reset, the wait, the timeout and the
    // failed end. Replies of 9 or 17 characters come to the same.
    int steps;
  } cases[] = {
      // 50 steps of waiting; the 51st in state 2 times out and the next runs the failed end.
      {"a silent unit", [](const std::string&, const std::string&) { return QString(); },
       "Timeout: HC Device Not Detected.", 1 + 50 + 1 + 1},
      {"9-character replies", [](const std::string&, const std::string&) { return QString("STATUS[0\r"); },
       "Timeout: HC Device Not Detected.", 53},
      {"17-character replies", [](const std::string&, const std::string&) { return QString("STATUS[1000,240]\r"); },
       "Timeout: HC Device Not Detected.", 53},
      // An output refused for a duplicated group id is not a refusal known there: it waits on.
      {"an output refused with 242",
       [](const std::string& sent, const std::string& answer) {
         // For an input, code 242 ends the download with a message of its own. Here the wait runs
         // out instead, after 56 steps in all.
         return sent.rfind("SWRA", 0) == 0 ? QString("STATUS[1,242]\r") : QString::fromStdString(answer);
       },
       "Timeout: RX 1 Device Not Added.", 1 + 1 + 1 + 1 + 50 + 1 + 1},
      {"an unknown refusal code",
       [](const std::string& sent, const std::string& answer) {
         return sent.rfind("SWTA", 0) == 0 ? QString("STATUS[1,17]\r") : QString::fromStdString(answer);
       },
       "Timeout: TX 1 Device Not Added.", 1 + 1 + 50 + 1 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the switcher of the case before, so that the new one is entry 2 again.
    f.switchers.resize(2);
    f.host.sent.clear();
    script = c.script;
    Make(KIND_IP_SWITCHER, 1, 1);
    const Outcome out = Download();
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.steps, c.steps);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(f.host.log.last(), "T Downloading switcher not Completed.\r\n");
  }
}

TEST_F(SwitcherDownload, OtherStatusRepliesRepeatTheCommandFiveTimes) {
  Make(KIND_IP_SWITCHER, 1, 1);
  // Record 12's confirmation is not record 1's: the record goes again, five times more.
  script = [](const std::string& sent, const std::string& answer) {
    return sent.rfind("SWTA", 0) == 0 ? QString("STATUS[12,0]\r") : QString::fromStdString(answer);
  };
  Outcome out = Download();
  // One send and five repeats; after those the wait runs out as it does for a silent unit.
  EXPECT_EQ(CountSent("SWTA0001"), 6);
  EXPECT_TRUE(f.host.log.contains("T TX 1 info Sent (Repeat).\r\n"));
  EXPECT_EQ(out.status, "Timeout: TX 1 Device Not Added.");

  // CountSent goes through the whole list, so the first download's commands have to go before the
  // second is counted.
  f.host.sent.clear();
  script = [](const std::string&, const std::string&) { return QString("xySTATUS[5]\r"); };
  out = Download();
  EXPECT_EQ(CountSent("SWCR"), 6);
  EXPECT_EQ(out.status, "Timeout: HC Device Not Detected.");
  EXPECT_EQ(out.steps, 53) << "the repeats share the reset's time limit";
}

TEST_F(SwitcherDownload, TheFinishIsAwaitedLongerForLargeSwitchers) {
  Make(KIND_IP_SWITCHER, 60, 40);
  // Just the finish is left unanswered; the reset and the 100 records get their proper replies.
  script = [](const std::string& sent, const std::string& answer) {
    return sent == "SWCU\r" ? QString() : QString::fromStdString(answer);
  };
  const Outcome out = Download();
  EXPECT_EQ(out.status, "Timeout: Download switcher Not Finished.");
  // The finish is given 150 steps here, where a reset or a record gets 50: 1 + 200 + 1 + 150 + 1 +
  // 1 = 354.
  EXPECT_EQ(out.steps, 1 + 100 * 2 + 1 + 150 + 1 + 1);
  EXPECT_TRUE(f.host.log.contains("T Timeout: Download switcher Not Finished\r\n"));
}

TEST_F(SwitcherDownload, APathThatCannotOpenFailsWithItsMessage) {
  // A connect that cannot start, then one that starts and is refused (at once or after a
  // while): the link is not open after connecting.
  const struct {
    // With accept false the connect cannot start; with refuse true it starts and then fails.
    // Either way the end comes 2 steps after the delay, 3 + 2 = 5 in the last case.
    bool accept, refuse;
    int delay, steps;
    const char* text;
  } cases[] = {
      {false, false, 0, 2, "Create Socket failed. Please check Network connection."},
      {true, true, 0, 2, "Send Project Image failed. Socket not Opened. Please check Network connection."},
      {true, true, 3, 5, "Send Project Image failed. Socket not Opened. Please check Network connection."},
  };
  Make(KIND_IP_SWITCHER, 1, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delay);
    prompts.boxes.clear();
    f.host.acceptConnect = c.accept;
    f.host.refuseConnect = c.refuse;
    f.host.connectDelay = c.delay;
    // The host's counter runs on through the cases, so it is compared with its value before this
    // download: a failed connect must be followed by a disconnect too.
    const int disconnects = f.host.disconnects;
    const Outcome out = Download();
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, c.text);
    EXPECT_EQ(prompts.boxes[0].caption, "Download Switcher configuration is Failed.");
    EXPECT_EQ(out.status, c.text);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.steps, c.steps);
    EXPECT_GT(f.host.disconnects, disconnects);
    EXPECT_TRUE(f.host.sent.empty());
  }
}

TEST_F(SwitcherDownload, AConnectThatTakesItsTimeIsWaitedFor) {
  Make(KIND_IP_SWITCHER, 1, 1);
  f.host.connectDelay = 5;
  const Outcome out = Download();
  EXPECT_EQ(out.result, 1);
  // The 5 steps of waiting come on top of the 7 that a 1x1 download takes without a delay.
  EXPECT_EQ(out.steps, 5 + 1 + 2 * 2 + 2);
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(SwitcherDownload, AllDevicesLoadsEveryUnitInTurnThenTheVideoWalls) {
  // Units are added for input 1 and output 4 alone; the outputs left without one bring up the
  // warning.
  CSDevice& sw = Make(KIND_NV540_SWITCHER, 1, 6);
  CSDevice& encoder = f.modelHost.AddUnit(false, 8);
  encoder.m_Dev.m_strMAC = sw.m_Inputs[0]->m_strMAC;
  CSDevice& decoder = f.modelHost.AddUnit(true, 9);
  decoder.m_Dev.m_strMAC = sw.m_Outputs[3]->m_strMAC;
  // Ties output 4 to decoder 0, the one just added.
  sw.m_Outputs[3]->m_nIndex = 0;
  decoder.m_OwnEntry.m_aStream[SV_BWL] = 77;  // an adjustment the decoder keeps
  for (int o = 0; o < 6; ++o)
    sw.m_Outputs[static_cast<size_t>(o)]->m_nSystemId = 101 + o;
  auto wall = std::make_unique<VideoWallInfo>();
  // Starting at output 3 with its default size, the wall covers outputs 3 to 6.
  wall->m_nFirstOutput = 3;
  wall->m_nNumber = 4;
  sw.m_VideoWalls.push_back(std::move(wall));
  // The other outputs have no unit: the user goes on past the warning.
  prompts.answers.push_back(qxms::IDOK);
  const Outcome out = Download([](CDialogSwitcherLoading& d) { d.m_strAddress.clear(); });  // "All Devices"
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].caption, "Warning: Not all devices connected!");
  EXPECT_TRUE(prompts.boxes[0].text.startsWith("Not Connected Devices:\r\nDEC:Output 1 (00:1A:2B:00:01:01, 10.0.1.1)\r\n"))
      << prompts.boxes[0].text.toStdString();
  EXPECT_EQ(f.host.connects, (QStringList{"127.0.0.8:23", "127.0.0.9:23"}));
  // Each unit gets the full configuration, so everything doubles: two resets, two finishes and 6 *
  // 2 = 12 output records.
  EXPECT_EQ(CountSent("SWCR"), 2);
  EXPECT_EQ(CountSent("SWCU"), 2);
  EXPECT_EQ(CountSent("SWRA"), 12);
  // For this kind the record goes on with the name in 16 characters, with dots for the blank and
  // for the filling.
  EXPECT_TRUE(Sent().contains(QString("SWTA0001001A2B0000010A0000010001Input.1.........\r")));

  // Then, to the last unit: outputs 1 and 2 leave any wall, 3 to 6 get their wall's record.
  const std::vector<std::string> walls(f.host.sent.end() - 6, f.host.sent.end());
  EXPECT_EQ(walls[0], "SPO0101VWD\r\n");
  EXPECT_EQ(walls[1], "SPO0102VWD\r\n");
  // The byte after SVW is the output's system id as a number, not as digits: k = 2 stands for
  // output 3 and gives 103.
  for (int k = 2; k < 6; ++k) {
    ASSERT_EQ(walls[static_cast<size_t>(k)].size(), 36u);
    EXPECT_EQ(walls[static_cast<size_t>(k)].substr(0, 3), "SVW");
    EXPECT_EQ(static_cast<uint8_t>(walls[static_cast<size_t>(k)][3]), 101 + k);
  }
  // Values pass both ways: the decoder's 77 reaches the switcher's entry, and the wall's number 4
  // reaches the decoder's.
  EXPECT_EQ(sw.m_Outputs[3]->m_aStream[SV_BWL], 77) << "the decoder's adjustment";
  EXPECT_EQ(decoder.m_OwnEntry.m_aStream[SV_VID], 4) << "the wall's number";
  EXPECT_EQ(out.status, "All Switcher Configurations Loaded Successfully!!!");
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.progress, 100);
  EXPECT_TRUE(f.host.log.contains("T Load Video Walls Configuration\r\n"));
}

TEST_F(SwitcherDownload, CancelInTheWarningSendsNothingAndTheNextLoadStartsAfresh) {
  // No unit is added, so the warning about missing devices comes up before the loading dialog.
  Make(KIND_NV540_SWITCHER, 1, 1);
  prompts.answers.push_back(qxms::IDCANCEL);
  Download();
  EXPECT_EQ(f.host.dialogs, 0);
  EXPECT_TRUE(f.host.sent.empty());
  EXPECT_EQ(f.matrix.LoadingDialog(), nullptr);
  prompts.answers.push_back(qxms::IDOK);
  const Outcome out = Download();
  // The counter covers both downloads: the cancelled one opened no dialog, the second opened one.
  EXPECT_EQ(f.host.dialogs, 1);
  EXPECT_EQ(out.result, 1);
}

}  // namespace
