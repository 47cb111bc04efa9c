// A simulated NV540 encoder or decoder as the subnet probe, discovery, an IP switcher and its
// property panel meet it: on TCP port 23 of its own loopback address it answers "\r", "STA\r",
// the identity commands and "STAA\r", and takes the switcher's "SPCSID%04d\r\n",
// "SPO%04dSI%04d\r\n", "SPO%04dVWD\r\n" and the 36-byte video-wall settings record (recognised
// by "SVW" and taken whole, whatever bytes it holds; answered with the prompt when its check
// value is right), and the switcher panel's wall mute,
// rotation, level, audio mute and power lines at any number width; a discovery responder answers its
// family's query on UDP 4579 from the unit's own address. The relay interface's responder
// answers "name=QX-RL300" the same way.
//
// A controller session reads the unit's versions and addresses in frames and its settings from
// the status report, and writes the name ("SaveUN"), the MAC, mask, gateway and DHCP flag
// ("SaveMC", "SaveSM", "SaveDG", "SaveND"), the address and port ("SPCETIPA", "SavePT": kept as
// "ip" and "tcp_port"; after "SPCETIPB" or "SPAETIPB" the server listens there once that link
// closes, as the unit restarts its network), the main extension port ("SaveAP" with port 0),
// the system id ("SPCSID"), the control ports ("SPB" forms) and the video network ("SPAET"
// lines); the panel's lines to the unit's own system id (audio, output, debugging,
// input, audio source) and the wall record change its own status. The report is rendered from
// the values kept, which the state file shows under "settings".
#pragma once

#include "controller/simswitcherload.h"

#include <json/json.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct SimNV540Options {
  bool decoder = false;
  bool shortStatus = false;    // STA answers a prompt only (under 80 characters)
  bool silentCapture = false;  // STAA answers nothing
  bool closeAfterStatus = false;
  std::string name = "Unit";
  std::string id = "1";
  int systemId = 0;        // reported as "System ID = " and kept as the switcher state's
  std::string stateFile;  // rewritten (whole, then renamed) after every change of the state
  bool relay = false;     // answers as a QX-RL300 relay interface instead
  std::string address;    // the unit's own address, reported in its status (the server sets it)
  std::string mac;        // 17 characters; empty: "00:1A:2B:00:10:" and the id in two digits
  // The system table an encoder keeps about the NV540 network, in the report's row layout
  // (SimNV540EncoderRow, SimNV540DecoderRow); empty: none.
  std::string table;
  SimSwitcherLoadOptions switcherLoad;  // how it answers an IP switcher download
};

// One row of the encoder table, and of the decoder table; `wall` > 0 puts the decoder at
// `position` of a `columns` x `rows` wall of that id.
struct SimTableRow {
  std::string name, mac, address;
  int group = 0;
  int input = 0;  // decoders: the input shown
  int wall = 0, columns = 1, rows = 1, position = 1;
};
std::string SimNV540EncoderRow(int row, const SimTableRow& r);
std::string SimNV540DecoderRow(int row, const SimTableRow& r);
// Both tables with their titles.
std::string SimNV540Table(const std::vector<SimTableRow>& encoders, const std::vector<SimTableRow>& decoders);

// What the switcher's commands leave in a unit; shared by the connections to it.
struct SimNV540State {
  static constexpr size_t kRecordBytes = 36;
  int systemId = 0;
  std::map<int, int> routes;  // output system id -> input
  int wallOn = 0;
  int wallRecords = 0;        // records whose check value was right
  int wallRejected = 0;
  std::array<uint8_t, kRecordBytes> lastRecord{};  // the last accepted record
  std::vector<int> wallOff;   // the outputs told to leave their wall ("SPO%04dVWD"), in order
  std::vector<int> wallSysids;  // the system ids of the accepted records, in order
  SimSwitcherRecords switcher;  // the last switcher download
  // What the switcher panel's lines left per number they carry (a system id, or an output's
  // number for the "SPE" forms): "vm" wall mute, "srr" rotation, "input", the levels "av" to
  // "ad", "mute" and "power"; "all" for the all-outputs forms. The "SPD" forms' inputs apart.
  Json::Value units{Json::objectValue};
  Json::Value inputUnits{Json::objectValue};
  // The switcher lines and records as they came ("record <sysid>"), the latest kLogLines.
  static constexpr size_t kLogLines = 256;
  std::vector<std::string> lineLog;
  // The unit's settings and own status (simnv540settings.cpp); null until a unit starts.
  Json::Value settings;
  // Where the unit listens, and where "SPCETIPA" and "SavePT" told it to: it moves there when
  // the link that applied a network ("SPCETIPB", "SPAETIPB") closes.
  std::string listenAddress;
  int listenPort = 23;
  std::string toldAddress;
  int toldPort = 0;
  bool netRestart = false;
};

// The protocol side: bytes in, the unit's answer out; `close` asks the link to end.
class SimNV540 {
public:
  explicit SimNV540(SimNV540Options options, std::shared_ptr<SimNV540State> state = nullptr,
                    std::shared_ptr<std::mutex> lock = nullptr);
  std::string Feed(std::string_view bytes, bool& close);
  std::string Model() const {
    return m_options.relay ? "QX-RL300" : m_options.decoder ? "QX-NV540DEC" : "QX-NV540ENC";
  }
  std::string Mac() const;
  // STA answers the status, STAA the same with the control ports.
  std::string StatusReport(bool ports = false) const;
  std::string FullStatus() const;
  static constexpr char kPrompt[] = "QX-NV540>";
  SimNV540State State() const;
  // The state as the state file holds it.
  static std::string StateJson(const SimNV540State& state);

  // The values a unit starts with (simnv540settings.cpp).
  static Json::Value InitialSettings(const SimNV540Options& options);

private:
  // A switcher command line; false when it is none of them.
  bool TakeSwitcherLine(const std::string& line);
  // A panel line's value kept under the number it carries; false when it is none. The lock is held.
  bool NoteUnitLine(const std::string& line);
  void LogLine(const std::string& line);
  // A whole frame's echo and answer; a settings line's answer (false: not one). The lock is held.
  std::string AnswerFrame(const std::string& body);
  bool TakeSettingsLine(const std::string& line, std::string& answer);
  bool TakeLockedSettingsLine(const std::string& line, std::string& answer);
  // The identity and network block, the control ports and the own status.
  std::string NetworkBlock(const std::string& ip) const;
  std::string PortsBlock() const;
  std::string OwnStatus() const;
  void TakeRecordValues(const std::array<uint8_t, SimNV540State::kRecordBytes>& r);
  bool TakeRecord();  // false: its check value was wrong
  void SaveState();

  SimNV540Options m_options;
  std::shared_ptr<SimNV540State> m_state;
  std::shared_ptr<std::mutex> m_lock;
  std::string m_line;
  std::string m_frames;
  std::string m_record;  // a video-wall record being received
};

// One TCP listener on address:port running SimNV540 sessions (one client at a time) and,
// optionally, the discovery responder; both on threads that Stop ends.
class SimNV540Server {
public:
  ~SimNV540Server() { Stop(); }
  // `address` host byte order. `discovery`: "NV540" or "RL300" answers that query, "" none.
  bool Start(uint32_t address, uint16_t port, SimNV540Options options, const std::string& discovery = "NV540");
  void Stop();
  int Connections() const { return m_connections.load(); }
  int Queries() const { return m_queries.load(); }
  // The port listened on (the one the system chose for port 0).
  uint16_t Port() const { return m_port; }
  SimNV540State State() const;
  // A silent unit takes its connections and reads what comes, and answers nothing.
  void SetSilent(bool silent) { m_silent = silent; }

private:
  void ServeTcp();
  // After a link that applied a network closed: listens where the unit was told to.
  void MoveAfterRestart();
  void ServeDiscovery();

  std::atomic<uint32_t> m_address{0};  // the discovery responder answers from it
  uint16_t m_port = 0;
  SimNV540Options m_options;
  std::shared_ptr<SimNV540State> m_state;
  std::shared_ptr<std::mutex> m_lock = std::make_shared<std::mutex>();
  std::string m_family;
  int m_listener = -1, m_udp = -1;
  int m_wake[2] = {-1, -1};
  std::thread m_tcpThread, m_udpThread;
  std::atomic<int> m_connections{0}, m_queries{0};
  std::atomic<bool> m_silent{false};
};

// A reply in the discovery grammar.
std::string SimDiscoveryReply(const std::string& product, const std::string& name, const std::string& id,
                              const std::string& address);
