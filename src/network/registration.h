// Device registration at the end of a scan: alive probe entries become encoders, decoders and
// controllers, discovered relay interfaces join the controllers, and repeated addresses, MAC
// addresses and group ids are reported. Clash lines only report; nothing is changed.
#pragma once

#include "network/discovery.h"
#include "network/probetable.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class CIPCommandEngine;
class CSDevice;

namespace registration {
inline constexpr char kSeparator[] = " - \"";
inline constexpr char kJoiner[] = "\" and \"";
inline constexpr char kFoundTail[] = "\" Device found";
inline constexpr char kUnknownDevice[] = "Unknown Device: ";
inline constexpr char kConfiguration[] = " (Configuration)\r\n";
inline constexpr char kSameIP[] = "NV6200/NV070: Same IP Address:";
inline constexpr char kSameMAC[] = "NV6200/NV070: Same MAC Address:";
inline constexpr char kSameGroup[] = "NV6200/NV070: Same Group ID:";
inline constexpr char kRelayModel[] = "QX-RL300";
// The relay interfaces that discovery found are lines of one outside source, within the log's
// budget (the hosts that answer set how many); the rest are counted in one line that starts
// with the label. Discovery's own lines are source 0 of the kind.
inline constexpr uint32_t kRelayLineSource = 1;
inline constexpr char kRelayCountLabel[] = "QX-RL300:";
// Units of one address, MAC or group named pair by pair in clash lines (20 units, 190 lines);
// the rest are counted in one line for the key.
inline constexpr int kClashUnitsNamed = 20;
// Pair lines a registration writes at most; the rest are counted.
inline constexpr int kClashLinesWritten = 2048;
}  // namespace registration

using DeviceList = std::vector<std::unique_ptr<CSDevice>>;

// The main window's lists that registration fills (each owns its devices).
struct FoundLists {
  DeviceList& controllers;
  const CDiscoveryList& discovered;
  DeviceList& encoders;  // kind 37, ascending address
  DeviceList& decoders;  // kind 38, ascending address
  CSDevice*& configuration;
};

class CDeviceRegistration {
public:
  CDeviceRegistration(IDiscoveryHost* host, FoundLists lists) : m_host(host), m_lists(lists) {}

  // Steps 2 to 6: the probe's alive entries, the discovery list, then the clash lines.
  void Register(ProbeTable& table, const CIPCommandEngine& engine, int verbose);
  void RegisterProbeResults(ProbeTable& table, int verbose);
  void RegisterDiscoveryResults();
  void ReportClashes(const CIPCommandEngine& engine);

  // Before the first device whose address (device copy, as numbers) is greater.
  static void InsertByAddress(DeviceList& list, std::unique_ptr<CSDevice> device);
  // "<stamp><address> - \"<name>\" Device found"
  QString FoundLine(const CSDevice& device) const;

private:
  void AddTimed(const QString& text);

  IDiscoveryHost* m_host;
  FoundLists m_lists;
};
