// The simulated device answers every command of a read-all session, write-changed sequence and
// name read in exactly the bytes the program's driver expects.
#include "controller/simcontroller.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Each test calls this for a controller of its own, so the settings one test writes are not what
// the next one reads. A failed load is recorded but does not end the test, because ASSERT_TRUE
// cannot be used in a function that returns a value.
SimController Load(const char* name) {
  SimProfile p;
  std::string error;
  EXPECT_TRUE(LoadSimProfile(ProfilePath(name, DefaultProfileFolder()), p, &error)) << error;
  return SimController(std::move(p));
}

using Exchange = std::pair<std::string, std::string>;  // sent -> answered

// The rows share one controller and run in order, so a read can check what an earlier row saved.
// EXPECT_EQ goes on after a mismatch, and one wrong write may therefore show up again at its later
// read.
void ExpectExchanges(SimController& sim, const std::vector<Exchange>& table) {
  for (const auto& [sent, want] : table)
    EXPECT_EQ(sim.Feed(sent), want) << "for " << sent;
}

// The read-all session of an HC4100 on a USB link, word by word: open, identification, then
// the 38 reads of the identified controller except the closing STA.
std::vector<Exchange> Hc4100ReadAll() {
  // Most answers repeat the command and add the value in brackets, but GETRTC is a plain line and
  // is answered without echo. Addresses are hex, two digits a byte: C0A80164 is 192.168.1.100. The
  // port has its low byte first, so 1700 is 0x0017, the 23 of the status report.
  std::vector<Exchange> t = {
      {"(OpenUB)", "(OpenUB)(WENDALUSK)"},
      {"(ReadDN)", "(ReadDN)(QX-HC4100       )"},
      {"(ReadUN)", "(ReadUN)(Main            )"},
      {"(ReadBV)", "(ReadBV)(1.02)"},
      {"(ReadAV)", "(ReadAV)(1.05)"},
      {"(ReadRD)", "(ReadRD)(2026-03-01)"},
      {"\rGETRTC\r", "[7.12-13-26][13:45:00]      "},
      {"(ReadMC)", "(ReadMC)(001A2B3C4D5E)"},
      {"(ReadIP)", "(ReadIP)(C0A80164)"},
      {"(ReadSM)", "(ReadSM)(FFFFFF00)"},
      {"(ReadDG)", "(ReadDG)(C0A80101)"},
      {"(ReadPT)", "(ReadPT)(1700)"},
      {"(ReadRC)", "(ReadRC)(0)"},
  };
  // One character for each port, read at p - 1: port 1 answers "1" and port 3 answers "3". It is
  // added to a std::string as a character, not as a number.
  const char* ioTypes = "113322";
  for (int p = 1; p <= 6; ++p) {
    const std::string i = "[" + std::to_string(p) + "]";
    t.push_back({"(ReadSSM" + i + ")", "(ReadSSM" + i + ")(" + ioTypes[p - 1] + ")"});
    t.push_back({"(ReadASV" + i + ")", "(ReadASV" + i + ")(0)"});
    t.push_back({"(ReadASA" + i + ")", "(ReadASA" + i + ")(0)"});
    t.push_back({"(ReadTSM" + i + ")", "(ReadTSM" + i + ")(0)"});
  }
  t.push_back({"(ReadL1)", "(ReadL1)(0)"});
  t.push_back({"(ReadIS)", "(ReadIS)(0)"});
  return t;
}

TEST(SimController, Hc4100ReadAllSessionByteExact) {
  SimController sim = Load("hc4100");
  // The keep-alive's sequence texts come first and get no answer.
  EXPECT_EQ(sim.Feed("\rSEQFFFFFFFFFFFFF\rSEQNFFFFFFFFFFFF\r"), "");
  // The text with N came last and switched the mode on. The F text that closes the session
  // switches it off again, and the whole table in between is answered with the mode on.
  EXPECT_TRUE(sim.InSequenceMode());
  const auto table = Hc4100ReadAll();
  // This checks the table itself, so that a lost row cannot pass unnoticed: 13 fixed rows, 6 ports
  // with 4 reads each and 2 closing reads make 39.
  EXPECT_EQ(table.size(), 2u + 10u + 1u + 24u + 2u);
  ExpectExchanges(sim, table);
  EXPECT_EQ(sim.Feed("SEQFFFFFFFFFFFFF\r"), "");
  EXPECT_FALSE(sim.InSequenceMode());
}

TEST(SimController, Hc4100StatusReportInTheLayoutTheParsersRead) {
  SimController sim = Load("hc4100");
  const std::string sta = sim.Feed("STA\r");
  const std::string prompt = "QX-HC4100>";
  // This must be fatal: with an answer shorter than the prompt, the unsigned subtraction below
  // would wrap round and substr would throw.
  ASSERT_GE(sta.size(), 100u);
  EXPECT_EQ(sta.substr(sta.size() - prompt.size()), prompt);
  // find gives the first match, so a match at the very end means that the prompt occurs once. A
  // reader that waits for the prompt would otherwise stop in the middle of the report.
  EXPECT_EQ(sta.find(prompt), sta.size() - prompt.size()) << "the prompt must not come early";
  EXPECT_NE(sta.find("Tessaly"), std::string::npos);
  // Neighbouring literals without a comma join into one piece. That ties a device's IP line to its
  // own name line, and a comma put between them would let the two match in different places.
  const char* pieces[] = {
      "\r\nQX-HC4100        F/W Version : 1.05 --\r\n------",
      "------\r\n-- MAC Address = 00:1A:2B:3C:4D:5E --\r\n",
      "-- Host IP Address = 192.168.1.100 --\r\n-- Net Mask = 255.255.255.0 --\r\n",
      "-- Router IP Address = 192.168.1.1 --\r\n-- TCP Port =   23 --\r\n-- DHCP = Disable --\r\n",
      "Video Input TX Status\r\n0001: Device ID = Encoder Lobby       , MAC = 00:1A:2B:00:10:01\r\n"
      "--       IP = 192.168.1.11, IGMP Group = 1,  LINK = OK\r\n0002: Device ID = Encoder Stage",
      "Video Output RX Status\r\n0001: Device ID = Decoder Hall        , MAC = 00:1A:2B:00:20:01\r\n"
      "--       IP = 192.168.1.21, Video Input = 2,  LINK = OK\r\n",
      "0003: Device ID = Decoder Spare       , MAC = 00:1A:2B:00:20:03\r\n"
      "--       IP = 192.168.1.23, Video Input = 1,  LINK = NC\r\n",
  };
  for (const char* piece : pieces)
    EXPECT_NE(sta.find(piece), std::string::npos) << piece;
}

TEST(SimController, Hc4100WritesAreAcknowledgedAndKept) {
  SimController sim = Load("hc4100");
  // All the writes come before the reads, so a value stored in the wrong member would show. The
  // name is sent padded with blanks to 16 characters and comes back with them. Port E411 has its
  // low byte first: 0x11E4 is 4580, which the report below must print.
  ExpectExchanges(sim, {
      // The write-changed sequence of a controller: name, RS-232 mode read back, network, apply.
      {"(SaveUN<Lobby           >)", "(SaveUN<Lobby           >)(DONE)"},
      {"(ReadRC)", "(ReadRC)(0)"},
      {"(SaveMC<0A1B2C3D4E5F>)", "(SaveMC<0A1B2C3D4E5F>)(DONE)"},
      {"(SaveSM<FFFF0000>)", "(SaveSM<FFFF0000>)(DONE)"},
      {"(SaveDG<C0A80001>)", "(SaveDG<C0A80001>)(DONE)"},
      {"(SavePT<E411>)", "(SavePT<E411>)(DONE)"},
      {"(SaveIP<C0A800EF>)", "(SaveIP<C0A800EF>)(DONE)"},
      {"(AppNET)", "(AppNET)(DONE)"},
      // Read back as the device now holds them.
      {"(ReadUN)", "(ReadUN)(Lobby           )"},
      {"(ReadMC)", "(ReadMC)(0A1B2C3D4E5F)"},
      {"(ReadSM)", "(ReadSM)(FFFF0000)"},
      {"(ReadDG)", "(ReadDG)(C0A80001)"},
      {"(ReadPT)", "(ReadPT)(E411)"},
      {"(ReadIP)", "(ReadIP)(C0A800EF)"},
      // Setting the clock answers "Done"; the next GETRTC gives the new time.
      {"\rSETDATE[1.12-14-26]\rSETTIME[09:30:00]\r", "(Done)"},
      {"\rGETRTC\r", "[1.12-14-26][09:30:00]      "},
  });
  // The same values appear here in their readable form: the MAC address gains colons, and the hex
  // address C0A800EF becomes 192.168.0.239.
  const std::string sta = sim.StatusReport();
  for (const char* piece : {"MAC Address = 0A:1B:2C:3D:4E:5F --", "Host IP Address = 192.168.0.239 --",
                            "Net Mask = 255.255.0.0 --", "Router IP Address = 192.168.0.1 --",
                            "TCP Port = 4580 --"})
    EXPECT_NE(sta.find(piece), std::string::npos) << piece;
}

TEST(SimController, PerPortWritesAndFirmwareCommands) {
  SimController sim = Load("hc4100");
  // Order matters in several places. Both GN values of port 2 are saved before either is read, so
  // a shared member would give 9 twice. After JumpBP the same OpenUB is answered with another word
  // and STA with nothing, until JumpAP brings back the first state. RSO takes its port in square
  // brackets and its value in angle brackets.
  ExpectExchanges(sim, {
      {"(SaveAP<0,4000>)", "(SaveAP<0,4000>)(DONE)"},
      {"(ReadAP<0>)", "(ReadAP<0>)(4000)"},
      {"(SavePM<3,2>)", "(SavePM<3,2>)(DONE)"},
      {"(ReadPM<3>)", "(ReadPM<3>)(2)"},
      {"(ReadSSM[3])", "(ReadSSM[3])(2)"},  // the same member as ReadPM
      {"(SaveGN<2,1,7>)", "(SaveGN<2,1,7>)(DONE)"},
      {"(SaveGN<2,0,9>)", "(SaveGN<2,0,9>)(DONE)"},
      {"(ReadGN<2,1>)", "(ReadGN<2,1>)(7)"},
      {"(ReadGN<2,0>)", "(ReadGN<2,0>)(9)"},
      {"(SaveRS<2,9600,8,0,1>)", "(SaveRS<2,9600,8,0,1>)(DONE)"},
      {"(ReadRS<2>)", "(ReadRS<2>)(9600,8,0,1)"},
      {"(SaveRSO[2]<7>)", "(SaveRSO[2]<7>)(DONE)"},
      {"(ReadRSO[2])", "(ReadRSO[2])(7)"},
      {"(SaveDC<3>)", "(SaveDC<3>)(DONE)"},
      {"(ReadDC)", "(ReadDC)(3)"},
      {"(SavePC<3,5>)", "(SavePC<3,5>)(DONE)"},
      {"(ReadPC<3>)", "(ReadPC<3>)(5)"},
      {"(SaveND<1>)", "(SaveND<1>)(DONE)"},
      {"(ReadND)", "(ReadND)(1)"},
      {"(SaveSSM[1])", "(SaveSSM[1])(DONE)"},
      // Firmware: "OKAY" for DownFW and the two information commands, "DONE" for the jumps.
      {"(DownFW)", "(DownFW)(OKAY)"},
      {"(SaveAV<1.06>)", "(SaveAV<1.06>)(OKAY)"},
      {"(SaveRD<2026-12-01>)", "(SaveRD<2026-12-01>)(OKAY)"},
      {"(ReadAV)", "(ReadAV)(1.06)"},
      {"(JumpBP)", "(JumpBP)(DONE)"},
      {"(OpenUB)", "(OpenUB)(TAMBORIX)"},
      {"STA\r", ""},  // the bootloader has no status report
      {"(JumpAP)", "(JumpAP)(DONE)"},
      {"(OpenIP)", "(OpenIP)(WENDALUSK)"},
  });
  // The ND value of 1 saved in the table is what turns this line to Enable. The report is read
  // after JumpAP, since the bootloader has none.
  EXPECT_NE(sim.StatusReport().find("DHCP = Enable  --"), std::string::npos);
}

TEST(SimController, WhatTheModelCannotAnswerGetsTheEchoOnly) {
  SimController sim = Load("hc4100");
  // The frames fail for different reasons: an unknown word, hex of the wrong length or with a G in
  // it, a port number that is too high or no number, an empty value, a value given to a read that
  // takes none, and text between the last ">" and ")". The caller still gets the echo, but no
  // second bracket.
  for (const char* frame : {"(Bogus)", "(SaveIP<zz>)", "(SaveIP<C0A800>)", "(SaveMC<0A1B2C3D4E5G>)",
                            "(SavePT<1>)", "(ReadMV)", "(ReadSSM[40])", "(ReadSSM[x])", "(SaveAP<99,1>)",
                            "(ReadGN<1,2>)", "(SaveDC<>)", "(ReadDN<1>)", "(SaveDC<3>x)"})
    EXPECT_EQ(sim.Feed(frame), frame);
  // Unknown lines and name reads of a model without names get nothing at all.
  EXPECT_EQ(sim.Feed("HELLO\rSPI01RN\r"), "");
  // Two of the frames above tried to write the IP address. Reading the profile's own value shows
  // that neither was stored, not even in part.
  EXPECT_EQ(sim.Feed("(ReadIP)"), "(ReadIP)(C0A80164)") << "the bad commands changed nothing";
}

// The reference answer comes from one call with the whole session. The same bytes are then fed in
// pieces to fresh controllers, since the session writes a name and a used controller would start
// from other values.
TEST(SimController, AnySplitOfTheInputGivesTheSameAnswer) {
  std::string session;
  std::string whole;
  {
    SimController sim = Load("hc4100");
    for (const auto& [sent, want] : Hc4100ReadAll())
      session += sent;
    // The end of the session adds the harder cases: a frame with a ")" inside its value, directly
    // followed by a line that ends with "\r" instead of a bracket.
    session += "(SaveUN<A(1) >)STA\r";
    whole = sim.Feed(session);
  }
  // Step 1 cuts inside every command, while 64 puts several short ones into one call, so both
  // waiting for the rest and going on after a complete command are covered.
  for (size_t step : {1u, 2u, 3u, 7u, 64u}) {
    SimController sim = Load("hc4100");
    std::string out;
    // substr shortens the last piece by itself when fewer than step bytes are left.
    for (size_t i = 0; i < session.size(); i += step)
      out += sim.Feed(std::string_view(session).substr(i, step));
    EXPECT_EQ(out, whole) << "step " << step;
  }
  // A ")" inside the name of SaveUN belongs to the name.
  EXPECT_NE(whole.find("(SaveUN<A(1) >)(DONE)"), std::string::npos);
  // Without this, the comparisons above would also hold if the report were missing from all the
  // answers alike.
  EXPECT_NE(whole.find("QX-HC4100>"), std::string::npos);
}

TEST(SimController, OverlongAndBrokenCommandsAreDroppedWhole) {
  SimController sim = Load("hc4100");
  // Both are 50 characters or more over the limit. The line ends in "STA" on purpose: dropping
  // only its first part would leave a valid command at the end and bring a report, so the rest has
  // to be skipped up to the "\r". The frame must likewise be skipped up to its ")", without an
  // echo.
  const std::string longFrame = "(" + std::string(SimController::kMaxCommand + 50, 'A') + ")";
  const std::string longLine = std::string(SimController::kMaxCommand + 50, 'B') + "STA\r";
  EXPECT_EQ(sim.Feed(longFrame + "(ReadDN)"), "(ReadDN)(QX-HC4100       )");
  EXPECT_EQ(sim.Feed(longLine + "(ReadBV)"), "(ReadBV)(1.02)");
  // Brackets inside a name belong to the name.
  EXPECT_EQ(sim.Feed("(SaveUN<a<b) c>d        >)"), "(SaveUN<a<b) c>d        >)(DONE)");
  // The name is 16 characters long, 8 visible and 8 blanks, and comes back whole with its "<", ")"
  // and ">".
  EXPECT_EQ(sim.Feed("(ReadUN)"), "(ReadUN)(a<b) c>d        )");
  // A "(" starts the frame again, as on the program's side.
  EXPECT_EQ(sim.Feed("(Rea(ReadBV)"), "(ReadBV)(1.02)");
  // A new connection forgets a half-received command.
  EXPECT_EQ(sim.Feed("(ReadD"), "");
  // Without the reset, "(ReadD" and "N)" would join into a ReadDN and be answered. After it, the
  // "N)" has no opening bracket and gets nothing, while the complete frame behind it works.
  sim.ResetLink();
  EXPECT_EQ(sim.Feed("N)(ReadBV)"), "(ReadBV)(1.02)");
}

TEST(SimController, Vel8x8rReadAllAndNameReads) {
  SimController sim = Load("vel8x8r");
  // The unit name of this model is 8 characters wide, against 16 on the HC4100, while the names of
  // inputs and outputs are 16 wide. The SaveUN and SPO02OFF rows also prepare the report checked
  // further down.
  ExpectExchanges(sim, {
      {"(OpenUB)", "(OpenUB)(WENDALUSK)"},
      {"(ReadDN)", "(ReadDN)(QX-Vel8x8R      )"},
      {"(ReadUN)", "(ReadUN)(Hall    )"},
      {"(ReadBV)", "(ReadBV)(1.00)"},
      {"(ReadAV)", "(ReadAV)(2.10)"},
      {"(ReadRD)", "(ReadRD)(2026-02-14)"},
      {"(ReadMC)", "(ReadMC)(001A2B3C4D60)"},
      {"(ReadIP)", "(ReadIP)(C0A80178)"},
      {"(ReadSM)", "(ReadSM)(FFFFFF00)"},
      {"(ReadDG)", "(ReadDG)(C0A80101)"},
      {"SPI01RN\r", "<user>Input 01's Name : Blu-ray         </user>"},
      {"SPI08RN\r", "<user>Input 08's Name : Spare In        </user>"},
      {"SPO02RN\r", "<user>Output 02's Name : Lobby TV        </user>"},
      {"SPI09RN\r", ""},  // beyond the inputs
      {"SPI01ARN\r", ""},  // the audio names belong to the audio matrix
      {"(SaveUN<Lobby   >)", "(SaveUN<Lobby   >)(DONE)"},
      {"(ReadUN)", "(ReadUN)(Lobby   )"},
      {"SPO02OFF\r", "\r\nQX-Vel8x8R>"},
  });
  // The names themselves are not compared here. The label and the length are enough to show that
  // each output answers under its own two-digit number with a padded name.
  for (int i = 1; i <= 8; ++i) {
    char cmd[16], label[32];
    std::snprintf(cmd, sizeof cmd, "SPO%02dRN\r", i);
    std::snprintf(label, sizeof label, "<user>Output %02d's Name : ", i);
    const std::string reply = sim.Feed(cmd);
    // rfind with position 0 looks at the start of the reply only, which makes it a test for a
    // prefix.
    EXPECT_EQ(reply.rfind(label, 0), 0u) << reply;
    // The 16 is the width of the name and the 7 is the length of "</user>".
    EXPECT_EQ(reply.size(), std::string(label).size() + 16 + 7) << reply;
  }

  const std::string sta = sim.Feed("STA\r");
  const std::string prompt = "QX-Vel8x8R>";
  ASSERT_GE(sta.size(), 100u);
  EXPECT_EQ(sta.find(prompt), sta.size() - prompt.size());
  // Some pieces depend on the rows above: the unit name is the saved "Lobby   ", and output 02 is
  // OFF after SPO02OFF, while output 01 still shows ON.
  const char* pieces[] = {
      "Tessaly Technology\r\nQX-Vel8x8R Status\r\n------",
      "------\r\nUnit Name : Lobby    F/W Version : 2.10 --\r\nMAC Address = 00:1A:2B:3C:4D:60 --\r\n",
      "Extenal I/O Status\r\n-- RELAY1 = OFF,  RELAY2 = ON\r\n-- 01: I/O TYPE = IR, SRC = HDMI Input[01]\r\n",
      "Video Input Status\r\n01: EDID = DEFAULT01, Link = ON, HDCP = 1.4, Video = 1080P60(ON)\r\n",
      "Video Output Status\r\n01: Input = 01, Mode = HDMI, VM = UNMUTED, Output = ON\r\n",
      "02: Input = 02, Mode = HDMI, VM = UNMUTED, Output = OFF\r\n",
      "04: Input = 01, Mode = ",
      "--  CAT5=HDBT\r\n--     LRM = OFF, SRC = External I/O[05], ARC = OFF\r\n",
      "Audio Output DSP Status\r\n-- 01: IN=HDMI, V=50, B=20, L=12, M=12, T=12, LP=00, MUTE=DISABLE\r\n",
  };
  for (const char* piece : pieces)
    EXPECT_NE(sta.find(piece), std::string::npos) << piece;
}

TEST(SimController, Rl300ReadAllWithItsPerPortReads) {
  SimController sim = Load("rl300");
  // This model gives its identity as "RL300" without padding and without the "QX-" that its prompt
  // and report carry, so the three texts cannot be derived from each other by a plain copy.
  std::vector<Exchange> t = {
      {"(ReadDN)", "(ReadDN)(RL300)"},
      {"(ReadUN)", "(ReadUN)(Relays          )"},
      {"(ReadBV)", "(ReadBV)(1.02)"},
      {"(ReadAV)", "(ReadAV)(1.05)"},
      {"(ReadRD)", "(ReadRD)(2026-03-01)"},
      {"(ReadMC)", "(ReadMC)(001A2B3C4D70)"},
      {"(ReadIP)", "(ReadIP)(C0A80182)"},
      {"(ReadSM)", "(ReadSM)(FFFFFF00)"},
      {"(ReadDG)", "(ReadDG)(C0A80101)"},
      {"(ReadPT)", "(ReadPT)(1700)"},
      {"(ReadND)", "(ReadND)(0)"},
      {"(ReadRSO[1])", "(ReadRSO[1])(7)"},
      {"(ReadRSO[2])", "(ReadRSO[2])(5)"},
      {"(ReadRSO[3])", "(ReadRSO[3])(7)"},
      {"(ReadDC)", "(ReadDC)(2)"},
  };
  // Each entry is a full answer, from which the command is cut below. Port 1 has no RS read, so a
  // null pointer fills its row up to five.
  const char* perPort[3][5] = {
      {"(ReadPM<1>)(4)", "(ReadAP<1>)(5001)", "(ReadGN<1,1>)(1)", "(ReadGN<1,0>)(1)", nullptr},
      {"(ReadPM<2>)(1)", "(ReadAP<2>)(5002)", "(ReadGN<2,1>)(1)", "(ReadGN<2,0>)(2)", "(ReadRS<2>)(9600,8,0,1)"},
      {"(ReadPM<3>)(2)", "(ReadAP<3>)(5003)", "(ReadGN<3,1>)(2)", "(ReadGN<3,0>)(2)", "(ReadRS<3>)(57600,8,0,1)"},
  };
  for (const auto& port : perPort)
    for (const char* exchange : port)
      if (exchange) {
        // The answer begins with the command's echo, so everything up to the first ")" is what has
        // to be sent: "(ReadPM<1>)(4)" gives "(ReadPM<1>)". This works as long as no command here
        // has a ")" inside its value.
        const std::string e = exchange;
        t.push_back({e.substr(0, e.find(')') + 1), e});
      }
  // The 15 fixed rows and the 4 + 5 + 5 rows of the ports make 29.
  EXPECT_EQ(t.size(), 1u + 28u);
  ExpectExchanges(sim, t);
  const std::string sta = sim.Feed("STA\r");
  // The prompt is 9 characters long, and its first occurrence has to be the end of the report.
  EXPECT_EQ(sta.find("QX-RL300>"), sta.size() - 9);
  EXPECT_NE(sta.find("\r\nQX-RL300         F/W Version : 1.05 --\r\n"), std::string::npos);
}

TEST(SimController, DirectCommandsAnswerByTheirReceptionMode) {
  SimController sim = Load("vel8x8r");
  ExpectExchanges(sim, {
      // Prompt mode (switching commands).
      {"SPC2RLY OFF\r", "\r\nQX-Vel8x8R>"},
      {"SPOARC03ON\r", "\r\nQX-Vel8x8R>"},
      {"SPI02IR3S04\r", "\r\nQX-Vel8x8R>"},
      // Tagged acknowledgements.
      {"SPCNI04\r", "<user>SPCNI04</user>"},
      {"SPB2OSL7\r", "<user>SPB2OSL7</user>"},
      // No preview address in this profile: no answer.
      {"SPCE0032PRV\r", ""},
  });
  // The lines count from 1 and the arrays from 0, so SPOARC03ON is found at index 2. SPCNI04 left
  // its number 4 in exp_inputs.
  EXPECT_EQ(sim.Settings()["relay2"].asInt(), 0);
  EXPECT_EQ(sim.Settings()["outputs"][2]["arc"].asInt(), 1);
  EXPECT_EQ(sim.Settings()["exp_inputs"].asInt(), 4);
  // Settings() gives access to the live values, so the address can be set in the running device,
  // and the next preview line is answered with it.
  sim.Settings()["preview_address"] = "192.168.1.77";
  EXPECT_EQ(sim.Feed("SPCD0005PRV\r"), "<user>ASPEED preview image is being generated at: 192.168.1.77</user>");
}

// The audio matrix without echo: frames get their answer only, name reads their tagged labels,
// and STA a report with one line per analog input and output.
TEST(SimController, TarAnswersWithoutEcho) {
  // Load is not used here because echo has to be changed in the profile before the controller
  // takes it over. In a test body ASSERT_TRUE is allowed, so a failed load ends the test.
  SimProfile p;
  std::string error;
  ASSERT_TRUE(LoadSimProfile(ProfilePath("tar8x8", DefaultProfileFolder()), p, &error)) << error;
  p.echo = false;
  SimController sim(std::move(p));
  ExpectExchanges(sim, {
                           {"(OpenUB)", "(WENDALUSK)"},
                           {"(ReadDN)", "(QX-Tar8x8)"},
                           {"(ReadNI)", "(0)"},
                           {"SPI03ARN\r", "<user>Input 03A's Name : Lectern A       </user>"},
                           {"SPO08RN\r", "<user>Output 08's Name : Spare Out       </user>"},
                       });
  const std::string report = sim.Feed("STA\r");
  EXPECT_NE(report.find("-- 02: Analog Input = Balanced        , Association = PCM\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("-- 08 : Analog Out = PCM In 08   , Mono = OFF, V=47"), std::string::npos) << report;
  // The last 10 characters are the length of this prompt. Turning the echo off leaves the prompt
  // after the report in place.
  EXPECT_EQ(report.substr(report.size() - 10), "QX-Tar8x8>");
}

// The audio matrix keeps the wiring and the names it is given ('.' standing for a blank) and
// shows the wiring in its report; a line of another shape or for a missing input is not kept.
TEST(SimController, TarKeepsWiringAndNames) {
  SimController sim = Load("tar8x8");
  // The lines ending in "\r\n" must bring one prompt only, so the "\n" gives no answer of its own.
  // AWN writes the analog name that ARN reads back, WN the plain name and PWN the pname, each a
  // separate member. "BLU.RAY" returns as "BLU RAY", padded to 16.
  ExpectExchanges(sim, {
                           {"SPI03AS3\r", "\r\nQX-Tar8x8>"},
                           {"SPI08AS4\r", "\r\nQX-Tar8x8>"},
                           {"SPI02AWNBLU.RAY\r\n", "\r\nQX-Tar8x8>"},
                           {"SPI04WNDVD\r\n", "\r\nQX-Tar8x8>"},
                           {"SPI05PWNPC.2\r\n", "\r\nQX-Tar8x8>"},
                           {"SPO01WNZONE.A\r\n", "\r\nQX-Tar8x8>"},
                           {"SPI02ARN\r", "<user>Input 02A's Name : BLU RAY         </user>"},
                           {"SPO01RN\r", "<user>Output 01's Name : ZONE A          </user>"},
                       });
  const Json::Value& inputs = sim.Settings()["inputs"];
  EXPECT_EQ(inputs[2]["wiring"].asString(), "Balanced");
  EXPECT_EQ(inputs[3]["name"].asString(), "DVD");
  EXPECT_EQ(inputs[4]["pname"].asString(), "PC 2");
  const std::string report = sim.StatusReport();
  EXPECT_NE(report.find("-- 03: Analog Input = Balanced        , Association"), std::string::npos) << report;
  EXPECT_NE(report.find("-- 08: Analog Input = Not Connected   , Association"), std::string::npos) << report;

  const Json::Value before = sim.Settings();
  // These are an input beyond the eight, wiring 5 after the highest one kept above, a missing
  // digit, and two input commands sent to an output. The replies do not matter, only that the
  // settings stay equal to the copy.
  for (const char* line : {"SPI09AS1\r", "SPI01AS5\r", "SPI01AS\r", "SPO01AS2\r", "SPO01AWNX\r"})
    sim.Feed(line);
  EXPECT_EQ(sim.Settings(), before);
}

// The pro matrix keeps long range, video format and its control outputs (the source taken back
// from the two numbers, or the trigger value) and shows them in its report; the format is kept
// only.
TEST(SimController, VelKeepsLongRangeFormatAndControls) {
  SimController sim = Load("vel8x8r");
  const std::string before = sim.StatusReport();
  // The number after S counts from 1 and the report from 0: in SPOC03IRR1S05 the 1 selects the
  // external I/O and S05 becomes [04], while in SPOH02IR2S01 the 2 selects the HDMI inputs and S01
  // becomes [00]. TRO1 has no source, so its value 1 is shown unchanged as [01].
  for (const char* line : {"SPO05LRMON\r", "SPO02LRMON\r", "SPO04HFMH\r", "SPOC03IRR1S05\r", "SPE01RS1S01\r",
                           "SPI08TRO1\r", "SPOH02IR2S01\r", "SPOARC05ON\r", "SPI02WNBLU.RAY\r\n"})
    EXPECT_EQ(sim.Feed(line), "\r\nQX-Vel8x8R>") << line;
  const Json::Value& outputs = sim.Settings()["outputs"];
  // The letter is stored as a number, H as 2, for output 04 at index 3.
  EXPECT_EQ(outputs[3]["hfm"].asInt(), 2);
  EXPECT_EQ(outputs[1]["lrm"].asInt(), 1);
  EXPECT_EQ(sim.Settings()["inputs"][1]["name"].asString(), "BLU RAY");
  const std::string report = sim.StatusReport();
  EXPECT_NE(report.find("-- 01: I/O TYPE = RS232, SRC = External I/O[00]\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("--     Control I/O TYPE = TRIGGER, SRC = External I/O[01]\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("--     Control I/O TYPE = IR, SRC = HDMI Input[00], ARC = OFF\r\n"), std::string::npos) << report;
  // This setting holds the finished report line, not the separate numbers, so its exact text
  // counts.
  EXPECT_EQ(outputs[2]["cat5"].asString(), "--     Control I/O TYPE = IR, SRC = External I/O[04]");
  // Two lines to output 05 meet here, SPO05LRMON and SPOARC05ON, and neither of them changes the
  // source between them.
  EXPECT_NE(report.find("--     LRM = ON, SRC = External I/O[05], ARC = ON\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("HFM"), std::string::npos);

  // Malformed or out-of-range lines keep nothing.
  const Json::Value kept = sim.Settings();
  // The output 09 does not exist, R0 and R5 lie outside the numbers that can be turned into a
  // source, the X follows a complete line, TRO lacks its value, and X is not a known format
  // letter.
  for (const char* line : {"SPO09LRMON\r", "SPOC09IRR1S05\r", "SPOC03IRR0S05\r", "SPOC03IRR5S05\r", "SPOC03IRR1S05X\r",
                           "SPE01TRO\r", "SPO01HFMX\r"})
    sim.Feed(line);
  EXPECT_EQ(sim.Settings(), kept);
  EXPECT_NE(before, report);
}

// The LU8x8E's status dump: the "System Address" header, the network block with its TCP port,
// and the HDMI and audio lines of its eight ports.
TEST(SimController, LUReportsItsNetworkAndPorts) {
  SimController sim = Load("lu8x8e");
  const std::string report = sim.Feed("STA\r");
  EXPECT_NE(report.find("QX-LU8x8E System Address : 01 F/W version : 1.02--\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Router IP Address = 127.0.0.1--\r\nTCP Port =   23\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("HDMI Input 03  : EDID = Output  01\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Audio Output 02 : IN = 02, Balanced = Disabled, PCM = Enabled\r\n"), std::string::npos)
      << report;
  EXPECT_EQ(sim.Feed("(SaveDG<0A000001>)"), "(SaveDG<0A000001>)(DONE)");
  // The frame carries hex, but the setting is kept as dotted text: 0A000001 becomes 10.0.0.1.
  EXPECT_EQ(sim.Settings()["gateway"].asString(), "10.0.0.1");
}

// Delayed answers carry their delay; the first rule whose prefix matches counts.
TEST(SimController, ReplyDelaysByCommand) {
  SimController sim = Load("tar4x4");
  // The longer prefix has to be added first. With "SPI" in front, SPI02RN would match that rule
  // and get 100 instead of 1800.
  sim.AddReplyDelay("SPI02RN", 1800);
  sim.AddReplyDelay("SPI", 100);
  // One call returns an entry for each of the three commands, in the order sent. ReadBV matches
  // neither rule and so has a delay of 0.
  const auto answers = sim.FeedTimed("(ReadBV)SPI02RN\rSPI03ARN\r");
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].bytes, "(ReadBV)(1.01)");
  EXPECT_EQ(answers[0].delayMs, 0);
  EXPECT_EQ(answers[1].delayMs, 1800);
  EXPECT_EQ(answers[2].bytes, "<user>Input 03A's Name : Media A         </user>");
  EXPECT_EQ(answers[2].delayMs, 100);
}

TEST(SimProfile, TemplatePlaceholders) {
  Json::Value values;
  values["num"] = 7;
  values["text"] = "ab";
  values["rows"].append(Json::Value(Json::objectValue));
  values["rows"][0]["text"] = "row";
  // The second row is left empty on purpose, so that its {text} has to come from the outer values.
  values["rows"].append(Json::Value(Json::objectValue));
  struct Case {
    const char* line;
    const char* want;
  };
  // A width with a leading 0 pads a number with zeros, "<" and ">" pad with blanks on the right or
  // left, and "?" takes the first word for a nonzero value and the second for zero. "{{" gives a
  // plain brace. Text in a number format counts as 0, hence "0000" for "ab".
  const Case cases[] = {
      {"{num:04}|{text:<5}|{text:>5}|{num}", "0007|ab   |   ab|7"},
      {"{num:?ON,OFF} {zero:?ON,OFF} {{x}", "ON OFF {x}"},
      {"{text:04}", "0000"},
  };
  values["zero"] = 0;
  for (const Case& c : cases) {
    Json::Value lines(Json::arrayValue);
    lines.append(c.line);
    std::string out, error;
    ASSERT_TRUE(RenderTemplate(lines, values, out, &error)) << error;
    EXPECT_EQ(out, std::string(c.want) + "\r\n");
  }
  // Loops: the row's own keys first, then the values; {n} counts from 1.
  Json::Value loop(Json::arrayValue);
  Json::Value entry;
  entry["for"] = "rows";
  entry["lines"].append("{n}:{text}");
  loop.append(entry);
  std::string out, error;
  ASSERT_TRUE(RenderTemplate(loop, values, out, &error)) << error;
  // The first row has its own text, and the second falls back to the outer "ab".
  EXPECT_EQ(out, "1:row\r\n2:ab\r\n");

  // In order: an unknown key, a missing closing brace, a width without a leading 0 or direction, a
  // width that is no number, one word where two are needed, and an array used as a value.
  for (const char* bad : {"{missing}", "{num", "{num:9}", "{num:<x}", "{num:?ON}", "{rows}"}) {
    Json::Value lines(Json::arrayValue);
    lines.append(bad);
    std::string o, e;
    EXPECT_FALSE(RenderTemplate(lines, values, o, &e)) << bad;
    EXPECT_FALSE(e.empty());
  }
}

TEST(SimProfile, MalformedProfilesAreRefusedWithAReason) {
  // After the two texts that are no JSON object come a missing model, settings given as an array,
  // a placeholder and a loop that name nothing in the settings, and a name width of 0. The
  // placeholder and loop cases show that the status template is tried out when the profile is
  // parsed, not at the first report.
  const char* bad[] = {
      "not json",
      "[]",
      R"({"identity": "X", "prompt": "X>", "settings": {}, "status": []})",
      R"({"model": "X", "identity": "X", "prompt": "X>", "settings": [], "status": []})",
      R"({"model": "X", "identity": "X", "prompt": "X>", "settings": {}, "status": ["{name}"]})",
      R"({"model": "X", "identity": "X", "prompt": "X>", "settings": {}, "status": [{"for": "rows", "lines": []}]})",
      R"({"model": "X", "identity": "X", "prompt": "X>", "name_width": 0, "settings": {}, "status": []})",
  };
  for (const char* text : bad) {
    SimProfile p;
    std::string error;
    EXPECT_FALSE(ParseSimProfile(text, p, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  SimProfile p;
  std::string error;
  EXPECT_FALSE(LoadSimProfile("/nonexistent/x.json", p, &error));
  // A bare name gets the folder and ".json". A name that already ends in ".json" or contains a
  // slash is taken as it stands.
  EXPECT_EQ(ProfilePath("hc4100", "/p"), "/p/hc4100.json");
  EXPECT_EQ(ProfilePath("my.json", "/p"), "my.json");
  EXPECT_EQ(ProfilePath("./x", "/p"), "./x");
}

}  // namespace

namespace {

// The result is in output order, so index 2 is output 3.
std::vector<int> RoutedInputs(const SimController& sim) {
  std::vector<int> inputs;
  for (const Json::Value& o : sim.Settings()["outputs"])
    inputs.push_back(o["input"].asInt());
  return inputs;
}

}  // namespace

// A matrix keeps its routes in its outputs and its next report; one output may refuse them.
TEST(SimController, MatrixRoutesAreKeptAndOneOutputMayRefuse) {
  SimController sim = Load("vel6x6nt");
  const size_t outputs = sim.Settings()["outputs"].size();
  ASSERT_EQ(outputs, 6u);
  // This model's prompt line is empty, so a switching command is answered with the line break
  // alone.
  EXPECT_EQ(sim.Feed("SPO03SI05\r\n"), "\r\n");
  EXPECT_EQ(RoutedInputs(sim)[2], 5);
  EXPECT_NE(sim.Feed("STA\r").find("-- 03: Input = 05"), std::string::npos);
  sim.Feed("SPOASI02\r\n");
  EXPECT_EQ(RoutedInputs(sim), std::vector<int>(outputs, 2));
  // The refusal starts after all the outputs were set to 2. SPOAPT then gives each output the
  // input of its own number, and output 4 alone keeps its 2.
  sim.SetRefusedOutput(4);
  sim.Feed("SPOAPT\r\n");
  EXPECT_EQ(RoutedInputs(sim), (std::vector<int>{1, 2, 3, 2, 5, 6}));
  sim.Feed("SPO04SI01\r\nSPO07SI01\r\nSPO01SI09X\r\n");
  EXPECT_EQ(RoutedInputs(sim), (std::vector<int>{1, 2, 3, 2, 5, 6})) << "refused, out of range, malformed";
}

// A controller routes its receivers: each takes the stream group of the transmitter it is given,
// which its row of the next report shows as its video input.
TEST(SimController, ControllersRouteReceiversToTransmitterGroups) {
  auto videoInputs = [](const SimController& sim) {
    std::vector<int> groups;
    for (const Json::Value& r : sim.Settings()["rx"])
      groups.push_back(r["video_input"].asInt());
    return groups;
  };
  SimController hc = Load("hc4100");
  // Group 7 differs from the transmitter's number 2, so the test can tell whether a route stores
  // the group or the number. Receivers that already hold 2 are not changed by this, as the next
  // check shows.
  hc.Settings()["tx"][1]["group"] = 7;
  EXPECT_EQ(videoInputs(hc), (std::vector<int>{2, 2, 1}));
  EXPECT_EQ(hc.Feed("SPO02SI01\r\n"), "\r\nQX-HC4100>");
  EXPECT_EQ(videoInputs(hc), (std::vector<int>{2, 1, 1}));
  EXPECT_NE(hc.Feed("STA\r").find("--       IP = 192.168.1.22, Video Input = 1,  LINK = OK"), std::string::npos);
  hc.Feed("SPOASI02\r\n");
  EXPECT_EQ(videoInputs(hc), (std::vector<int>{7, 7, 7}));
  // Receiver 2 takes transmitter 2 with its group 7. There is no third transmitter for receiver 3,
  // which comes out with group 1.
  hc.Feed("SPOAPT\r\n");
  EXPECT_EQ(videoInputs(hc), (std::vector<int>{1, 7, 1}));
  hc.Feed("SPO04SI01\r\nSPO01SI03\r\nSPO00SI01\r\nSPO01SI2\r\n");
  EXPECT_EQ(videoInputs(hc), (std::vector<int>{1, 7, 1})) << "no such receiver or transmitter, malformed";

  SimController rl = Load("rl300");
  rl.SetRefusedOutput(1);
  rl.Feed("SPO01SI01\r\n");
  EXPECT_EQ(videoInputs(rl), std::vector<int>{2}) << "refused";
  // Receivers count from 1, so 0 matches none and lifts the refusal. The same line that was
  // refused before is now kept.
  rl.SetRefusedOutput(0);
  EXPECT_EQ(rl.Feed("SPO01SI01\r\n"), "\r\nQX-RL300>");
  EXPECT_EQ(videoInputs(rl), std::vector<int>{1});
}
