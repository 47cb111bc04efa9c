// Discovery: the queries to UDP port 4579, the reply grammar, and the discovery list that
// replies become (one device per distinct replying address).
#pragma once

#include "core/addressindex.h"
#include "core/linesource.h"
#include "core/seededhash.h"
#include "network/probetable.h"
#include "network/receivering.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class CSDevice;
class CSlotRing;
class IDeviceHost;

namespace discovery {

constexpr uint16_t kQueryPort = 4579;
constexpr char kQueryNV540[] = "name=QX-NV540";
constexpr char kQueryRL300[] = "name=QX-RL300";
constexpr int kQueryLength = 13;
constexpr int kSlotTableSize = 512;
constexpr char kIdKey[] = ",\"Id\":\"";
constexpr char kIpKey[] = ",\"Ip\":\"";
constexpr char kPortKey[] = ",\"Port\":\"";
// The line that says how many units found were not written starts with this.
constexpr char kCountLabel[] = "UDP Scan:";

// What one scan's list keeps of the units that answer from outside the scanned /24 (the hosts
// of the /24 itself are at most 254, and are always kept): UDP lets one host answer from any
// address it names, and each address kept is a device of about 7 KiB, one more when it says it
// is a relay. The tables serve at most 2048 video units (1024 transmitters, 1024 receivers):
// twice that leaves room for units the tables do not take (a second site on the LAN). A site
// has a handful of relays; 256 is a whole /24 of them. At the bounds the list holds about
// 30 MB whatever answers; the units past them are counted and said once, at the scan's end.
constexpr size_t kKeptVideoUnits = 4096;
constexpr size_t kKeptRelays = 256;
// Distinct addresses past the bounds counted exactly (a table of 1 MB); past this many the
// line says "more than".
constexpr size_t kKeptOutCounted = size_t{1} << 17;
// Slots one address may look at in that table: with the process's hash key and the table at most
// half full a run this long does not come by chance, and a datagram's work stays bounded even if
// it did (the address is then counted as one more, and the line says "more than").
constexpr int kKeptOutProbes = 64;

struct ProductHeader {
  int kind;
  const char* model;
  const char* label;
  const char* header;  // exact start of the datagram
};
constexpr ProductHeader kProducts[] = {
    {32, "QX-RL300", "UDP Scan found RL300:", "{\"Product\":\"QX-RL300\",\"Name\":\""},
    {37, "QX-NV540TX", "UDP Scan found NV540TX:", "{\"Product\":\"QX-NV540\",\"Name\":\""},
    {37, "QX-NV540TX", "UDP Scan found NV540TX:", "{\"Product\":\"QX-NV540ENC\",\"Name\":\""},
    {38, "QX-NV540RX", "UDP Scan found NV540RX:", "{\"Product\":\"QX-NV540DEC\",\"Name\":\""},
};

struct Reply {
  const ProductHeader* product = nullptr;
  QString name, id, address, port;
};

// Reads one datagram (only its `length` bytes). False: not a reply, malformed, or its "Ip"
// is not the datagram's real source (a reply's address is a claim; the socket's is a fact).
bool ParseReply(const uint8_t* bytes, size_t length, uint32_t sourceAddress, Reply& out);

// Builds a reply in the grammar (the simulator and the tests send these).
std::string FormatReply(const char* header, const std::string& name, const std::string& id,
                        const std::string& address, const std::string& port = {});

}  // namespace discovery

// What discovery needs of the main window.
class IDiscoveryHost {
public:
  virtual ~IDiscoveryHost() = default;
  virtual QString FormatTimeStamp() = 0;
  virtual void AddStatusLine(const QString& text) = 0;
  // A line the user must see (units kept out), which routine lines do not push out.
  virtual void AddLastingStatusLine(const QString& text) = 0;
  // One line of an outside source, within the log's budget (see IIPCommandHost::WriteSourceLine).
  virtual void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label,
                               const char* noun, const std::function<QString()>& line) = 0;
  // The owner given to new devices.
  virtual IDeviceHost* DiscoveryDeviceOwner() = 0;
};

// The discovery list: one device per distinct replying address, each found by its address at
// once (a walk of the list per reply grows with the square of the hosts that answer). Devices
// are only appended and deleted all together, so the index changes with every change of the
// list; a listed device's address is not changed.
class CDiscoveryList {
public:
  using Devices = std::vector<std::unique_ptr<CSDevice>>;
  CDiscoveryList();
  ~CDiscoveryList();
  CDiscoveryList(const CDiscoveryList&) = delete;
  CDiscoveryList& operator=(const CDiscoveryList&) = delete;

  size_t size() const { return m_devices.size(); }
  bool empty() const { return m_devices.empty(); }
  Devices::const_iterator begin() const { return m_devices.begin(); }
  Devices::const_iterator end() const { return m_devices.end(); }
  const std::unique_ptr<CSDevice>& operator[](size_t i) const { return m_devices[i]; }
  const Devices& All() const { return m_devices; }

  // `bounded`: the unit answered from outside the scanned /24 and counts to its bound.
  void Add(std::unique_ptr<CSDevice> device, bool bounded = false);
  // Room for one more unit of `kind` from outside the scanned /24.
  bool HasRoomFor(int kind) const;
  // Deletes the devices from the last to the first.
  void Clear();
  // The first listed device whose address (device copy, four numbers as ParseDottedAddress
  // reads them) is `address`; null when none.
  CSDevice* Find(uint32_t address) const;
  // Slots of the index that lookups have read so far.
  uint64_t LookupSteps() const { return m_byAddress.ProbeSteps(); }

private:
  Devices m_devices;
  qxms::AddressIndex<CSDevice*> m_byAddress;  // the first device listed at each address
  size_t m_boundedVideo = 0, m_boundedRelays = 0;
};

// Distinct addresses, counted exactly up to a fixed number (open addressing in a table made
// once, so a flood of addresses costs it no allocation, its slots picked by the seeded hash);
// past it the count stays and is "more than": an address answering again is never counted twice.
class CAddressCount {
public:
  explicit CAddressCount(size_t exactly);
  // True when `address` was not counted before (or could not be told from a new one).
  bool Add(uint32_t address);
  // Distinct addresses counted; with Exact() false, more than this many answered.
  size_t Count() const { return m_count; }
  bool Exact() const { return !m_beyond; }
  void Clear();
  // Slots the adds have looked at so far (tests: what one address costs).
  uint64_t ProbeSteps() const { return m_probeSteps; }

private:
  static constexpr size_t kFirstSlots = 256;
  // The same addresses in a table of `size` slots (a power of two).
  void Grow(size_t size);
  std::vector<uint32_t> m_slots;  // address + 1, 0 for an empty slot; 255.255.255.255 is a flag
  bool m_hasAllOnes = false;
  size_t m_count = 0, m_limit;
  bool m_beyond = false;  // an address that could not be counted came
  uint64_t m_probeSteps = 0;
};

class CDiscovery {
public:
  CDiscovery(IDiscoveryHost* host, CDiscoveryList& list, ProbeTable& probe)
      : m_host(host), m_list(list), m_probe(probe) {}

  // Message 6306: takes what the rings hold into the slot table, the scanned /24's first, and
  // parses it; re-entry (through a nested message loop) leaves the bytes in the rings for the
  // next message.
  void OnDiscoveryData(CSlotRing& inside, CSlotRing& ring, const QString& ownAddress);
  // Parses every filled slot, then empties the slot table.
  void ParseDiscoveryReplies(const QString& ownAddress);
  // A scan starts: nothing kept out yet.
  void BeginScan();
  // The scan ended: the units past the bounds, if any, are said in one lasting line.
  void SayKeptOut();
  // Tests and the ring both fill slots this way.
  bool AddSlot(const ReceivedMessage& message);
  int SlotCount() const { return static_cast<int>(m_slots.size()); }

private:
  IDiscoveryHost* m_host;
  CDiscoveryList& m_list;
  ProbeTable& m_probe;
  std::vector<ReceivedMessage> m_slots;
  CAddressCount m_keptOut{discovery::kKeptOutCounted};
  bool m_busy = false;
  bool m_drainAgain = false;  // a 6306 came while a pass was under way
};
