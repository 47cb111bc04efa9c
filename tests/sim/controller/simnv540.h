// A simulated NV540 encoder or decoder as the subnet probe and discovery meet it: on TCP port
// 23 of its own loopback address it answers "\r", "STA\r", the identity commands and "STAA\r";
// a discovery responder answers its family's query on UDP 4579 from the unit's own address.
// The relay interface's responder answers "name=QX-RL300" the same way.
#pragma once

#include <atomic>
#include <cstdint>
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
};

// The protocol side: bytes in, the unit's answer out; `close` asks the link to end.
class SimNV540 {
public:
  explicit SimNV540(SimNV540Options options) : m_options(std::move(options)) {}
  std::string Feed(std::string_view bytes, bool& close);
  std::string Model() const { return m_options.decoder ? "QX-NV540DEC" : "QX-NV540ENC"; }
  std::string StatusReport() const;
  std::string FullStatus() const;
  static constexpr char kPrompt[] = "QX-NV540>";

private:
  SimNV540Options m_options;
  std::string m_line;
  std::string m_frames;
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

private:
  void ServeTcp();
  void ServeDiscovery();

  uint32_t m_address = 0;
  SimNV540Options m_options;
  std::string m_family;
  int m_listener = -1, m_udp = -1;
  int m_wake[2] = {-1, -1};
  std::thread m_tcpThread, m_udpThread;
  std::atomic<int> m_connections{0}, m_queries{0};
};

// A reply in the discovery grammar.
std::string SimDiscoveryReply(const std::string& product, const std::string& name, const std::string& id,
                              const std::string& address);
