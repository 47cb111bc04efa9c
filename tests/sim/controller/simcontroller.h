// The device side of the controller text protocol: bytes from the program in, the device's
// answer out. No I/O here, so tests drive it directly and the pty/TCP loop stays thin.
//
// What the device receives and sends:
//   framed   "(" name [ "[" p "]" ] [ "<" args ">" ] ")"  -> the frame echoed, then "(" answer ")"
//   open     "(OpenUB)" / "(OpenIP)" / "(OpenRS)"           -> echo, "(WENDALUSK)" or "(TAMBORIX)"
//   direct   name + parameters + "\r"                       -> a prompt-ended, tagged or no answer
//   clock    "\rGETRTC\r" -> 28 raw bytes; "\rSETDATE[..]\rSETTIME[..]\r" -> "(Done)"
//   sequence "SEQNFFFFFFFFFFFF\r" / "SEQFFFFFFFFFFFFF\r"       -> no answer
// A command the model cannot answer (a value its profile lacks, a malformed parameter) gets its
// echo only, as a device that does not know it; the program then gives up after its wait.
// The bootloader's firmware transfer is raw bytes with no framing: it belongs in front of
// OnByte as a state of its own that takes every byte while it runs.
#pragma once

#include "controller/simbootloader.h"
#include "controller/simprofile.h"
#include "controller/simswitcherload.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SimController {
public:
  explicit SimController(SimProfile profile);

  // Takes bytes as they arrive (any split) and returns what the device sends back.
  std::string Feed(std::string_view bytes);
  // As Feed, one answer per command, each with the delay its command was given.
  struct Answer {
    std::string bytes;
    int delayMs = 0;
  };
  std::vector<Answer> FeedTimed(std::string_view bytes);
  // The answer to every command whose text (frame body or line) starts with `prefix` comes
  // `ms` milliseconds late, like a slow device.
  void AddReplyDelay(const std::string& prefix, int ms);
  // Output `output` (from 1) answers routes but keeps its input; 0: every output routes.
  void SetRefusedOutput(int output) { m_refusedOutput = output; }
  // "refuse" or "silent": control output lines are not taken (empty: they are).
  void SetControlAnswer(std::string how) { m_controlAnswer = std::move(how); }
  // A new connection: half-received commands are forgotten, the settings stay.
  void ResetLink();

  const Json::Value& Settings() const { return m_values; }
  Json::Value& Settings() { return m_values; }
  const SimProfile& Profile() const { return m_profile; }
  bool InBootloader() const { return m_bootloader; }
  bool InSequenceMode() const { return m_sequence; }
  std::string Clock() const;
  // The answer to STA without its prompt.
  std::string StatusReport() const;

  // The bootloader's transfer and its faults.
  void SetFaults(SimFaults faults);
  // How a profile that takes a switcher download answers it.
  void SetSwitcherLoad(SimSwitcherLoadOptions options) { m_switcherLoad = SimSwitcherLoad(std::move(options)); }
  SimBootloader& Loader() { return m_loader; }
  // True once after JumpBP or JumpAP was answered: the device restarts and its link drops.
  bool TakeLinkRestart() { return Take(m_linkRestart); }
  // True once after AppNET was answered: the device restarts its network at its new address.
  bool TakeNetworkRestart() { return Take(m_netRestart); }

  static constexpr size_t kMaxCommand = 256;  // longer frames and lines are dropped whole
  static constexpr size_t kClockReplyBytes = 28;
  static constexpr int kMaxPort = 32;         // per-port parameters from 0 to this

private:
  void OnByte(char c, std::string& out);
  void OnFrame(const std::string& body, std::string& out);
  void OnLine(const std::string& line, std::string& out);
  bool AnswerFrame(const std::string& name, int index, bool hasIndex, const std::string& args,
                   bool hasArgs, std::string& answer);
  bool AnswerDirect(const std::string& line, std::string& out);
  // The audio matrix's input wiring ("SPI%02dAS%d") and renames ("SPI%02dWN", "AWN", "PWN",
  // "SPO%02dWN" with '.' for a blank); true when the line was one of them and was kept.
  bool KeepAudioMatrixLine(const std::string& line);
  // The pro matrix's long range ("SPO%02dLRMON"), video format ("SPO%02dHFMA", "D", "H") and
  // control outputs ("SP" + E, I, OH or OC + "%02d" + IRR, IR, RSS or RS + "%dS%02d", or + TRO
  // "%d"): the type and the source they name are kept and shown in the report.
  bool KeepProMatrixLine(const std::string& line);
  // The audio lines of the pro matrices and the audio matrix (simaudiopanels.cpp): video mute,
  // power, mono, levels, audio mute, the audio matrix's routes and associations.
  bool KeepAudioPanelLine(const std::string& line);
  // The video-wall processor's modes, wall input and connectors, and the multiviewer's layouts,
  // display modes, sources, swap and connectors (simwall.cpp).
  bool KeepWallLine(const std::string& line);
  Json::Value* Port(int p, bool create);
  int DelayOf(const std::string& command) const;

  static bool Take(bool& flag) {
    const bool f = flag;
    flag = false;
    return f;
  }

  SimProfile m_profile;
  SimFaults m_faults;
  SimSwitcherLoad m_switcherLoad;
  SimSwitcherRecords m_switcher;
  SimBootloader m_loader;
  bool m_linkRestart = false;
  bool m_netRestart = false;
  Json::Value m_values;
  bool m_bootloader = false;
  bool m_sequence = false;
  std::string m_pendingDate;
  std::vector<std::pair<std::string, int>> m_delays;
  int m_lastDelay = 0;  // of the command completed last
  int m_refusedOutput = 0;
  std::string m_controlAnswer;
  bool m_bControlHeld = false;  // the line just read was a control output's, not taken

  // Receive state.
  bool m_inFrame = false;
  bool m_skipping = false;  // an overlong frame or line, dropped up to its end
  bool m_inArgs = false;    // inside "<...>" a ")" belongs to the argument (a name may hold one)
  std::string m_buffer;
};
