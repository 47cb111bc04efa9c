#include "network/discovery.h"

#include "core/nettext.h"
#include "device/csdevice.h"
#include "device/netreport.h"

#include <QStringList>
#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>
#include <utility>

bool ParseDottedAddress(const QString& text, uint32_t& address) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4)
    return false;
  uint32_t value = 0;
  for (const QString& part : parts) {
    if (part.isEmpty() || part.size() > 3)
      return false;
    uint n = 0;
    for (QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        return false;  // no blanks, signs or other bases
      n = n * 10 + (c.unicode() - '0');
    }
    if (n > 255)
      return false;
    value = (value << 8) | n;
  }
  address = value;
  return true;
}

bool SameAddress(const QString& a, const QString& b) {
  uint32_t x = 0, y = 0;
  return ParseDottedAddress(a, x) && ParseDottedAddress(b, y) && x == y;
}

namespace discovery {
namespace {

bool StartsWith(const uint8_t* bytes, size_t length, size_t at, const char* text) {
  const size_t n = std::strlen(text);
  return at <= length && length - at >= n && std::memcmp(bytes + at, text, n) == 0;
}

// The value from `at` up to the next double quote; false when none is within the bytes.
bool ReadQuoted(const uint8_t* bytes, size_t length, size_t& at, QString& value) {
  for (size_t i = at; i < length; ++i) {
    if (bytes[i] == '"') {
      // The texts go into the log line and the device's fields: no line breaks of their own.
      value = ReplaceControlCharacters(
          QString::fromLatin1(reinterpret_cast<const char*>(bytes + at), static_cast<qsizetype>(i - at)));
      at = i + 1;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseReply(const uint8_t* bytes, size_t length, uint32_t sourceAddress, Reply& out) {
  out = Reply{};
  out.port = QStringLiteral("23");
  size_t at = 0;
  for (const ProductHeader& p : kProducts) {
    if (StartsWith(bytes, length, 0, p.header)) {
      out.product = &p;
      at = std::strlen(p.header);
      break;
    }
  }
  if (!out.product)
    return false;
  if (!ReadQuoted(bytes, length, at, out.name))
    return false;
  // No unit's name field holds more: a longer one is cut as the status reports' names are.
  out.name.truncate(netreport::kDeviceNameWidth);
  if (!StartsWith(bytes, length, at, kIdKey))
    return false;
  at += std::strlen(kIdKey);
  if (!ReadQuoted(bytes, length, at, out.id))
    return false;
  if (!StartsWith(bytes, length, at, kIpKey))
    return false;
  at += std::strlen(kIpKey);
  if (!ReadQuoted(bytes, length, at, out.address))
    return false;
  if (StartsWith(bytes, length, at, kPortKey)) {
    at += std::strlen(kPortKey);
    QString port;
    if (ReadQuoted(bytes, length, at, port))
      out.port = port;
  }
  uint32_t claimed = 0;
  return ParseDottedAddress(out.address, claimed) && claimed == sourceAddress;
}

std::string FormatReply(const char* header, const std::string& name, const std::string& id,
                        const std::string& address, const std::string& port) {
  std::string s = std::string(header) + name + "\"" + kIdKey + id + "\"" + kIpKey + address + "\"";
  if (!port.empty())
    s += std::string(kPortKey) + port + "\"";
  return s + "}";
}

}  // namespace discovery

namespace {

// The probe's entries for units outside the own /24, as one pass of replies asks them: the first
// entry of each address and the empty entries in order, read once a pass, not once a reply
// (only the window's thread writes their addresses).
class OutsideEntries {
public:
  explicit OutsideEntries(ProbeTable& probe) : m_probe(probe) {
    std::lock_guard lock(probe.lock);
    for (int e = kFirstOutsideEntry; e < kProbeEntries; ++e) {
      const QString& text = probe.entries[static_cast<size_t>(e)].address;
      uint32_t address = 0;
      if (text.isEmpty())
        m_empty.push_back(e);
      else if (ParseDottedAddress(text, address))
        m_first.emplace(address, e);
    }
  }
  // The address takes the first empty entry, unless an entry before that one holds it already
  // (as a walk from the first outside entry that stops at either).
  void Take(uint32_t address, const QString& text) {
    if (m_next >= m_empty.size())
      return;
    const int empty = m_empty[m_next];
    const auto same = m_first.find(address);
    if (same != m_first.end() && same->second < empty)
      return;
    std::lock_guard lock(m_probe.lock);
    ProbeEntry& entry = m_probe.entries[static_cast<size_t>(empty)];
    entry.alive = 0;
    entry.reply.clear();
    entry.address = text;
    m_first.insert_or_assign(address, empty);
    ++m_next;
  }

private:
  ProbeTable& m_probe;
  qxms::SeededMap<uint32_t, int> m_first;
  std::vector<int> m_empty;
  size_t m_next = 0;
};

}  // namespace

CDiscoveryList::CDiscoveryList() = default;

CDiscoveryList::~CDiscoveryList() { Clear(); }

namespace {
constexpr int kRelayKind = 32;
}

bool CDiscoveryList::HasRoomFor(int kind) const {
  return kind == kRelayKind ? m_boundedRelays < discovery::kKeptRelays : m_boundedVideo < discovery::kKeptVideoUnits;
}

void CDiscoveryList::Add(std::unique_ptr<CSDevice> device, bool bounded) {
  if (device && bounded)
    ++(device->m_nKind == kRelayKind ? m_boundedRelays : m_boundedVideo);
  uint32_t address = 0;
  // An address that does not read as four numbers equals nothing: it is listed, not indexed.
  if (device && ParseDottedAddress(device->m_Dev.m_strIP, address))
    m_byAddress.Add(address, device.get());
  m_devices.push_back(std::move(device));
}

void CDiscoveryList::Clear() {
  m_byAddress.Clear();
  m_boundedVideo = m_boundedRelays = 0;
  for (auto it = m_devices.rbegin(); it != m_devices.rend(); ++it)
    it->reset();
  m_devices.clear();
}

CSDevice* CDiscoveryList::Find(uint32_t address) const {
  CSDevice* const* found = m_byAddress.Find(address);
  return found ? *found : nullptr;
}

CAddressCount::CAddressCount(size_t exactly) : m_limit(exactly) {}

bool CAddressCount::Add(uint32_t address) {
  if (address == 0xFFFFFFFFu) {
    if (m_hasAllOnes)
      return false;
    if (m_count >= m_limit) {
      m_beyond = true;
      return true;
    }
    m_hasAllOnes = true;
    ++m_count;
    return true;
  }
  // Half full at most (short probes). The table grows with what it counts: one that made its
  // whole bound at the first address zeroed a megabyte in that turn, for however few came.
  const size_t most = std::bit_ceil(m_limit * 2);
  if (m_slots.size() < most && (m_count + 1) * 2 > m_slots.size())
    Grow(std::min(most, std::max(kFirstSlots, m_slots.size() * 2)));
  const size_t mask = m_slots.size() - 1;
  // Where an address lands is the process's secret: chosen addresses fall apart like any others.
  size_t at = static_cast<size_t>(qxms::SeededHash64(address)) & mask;
  for (int probe = 0; m_slots[at] != 0; at = (at + 1) & mask) {
    ++m_probeSteps;
    if (m_slots[at] == address + 1)
      return false;
    if (++probe >= discovery::kKeptOutProbes) {
      m_beyond = true;
      return true;
    }
  }
  if (m_count >= m_limit) {
    m_beyond = true;  // a unit more than the table counts; the count stays what it knows
    return true;
  }
  m_slots[at] = address + 1;
  ++m_count;
  return true;
}

void CAddressCount::Grow(size_t size) {
  std::vector<uint32_t> old(size, 0);
  old.swap(m_slots);
  const size_t mask = m_slots.size() - 1;
  for (uint32_t stored : old) {
    if (stored == 0)
      continue;
    size_t at = static_cast<size_t>(qxms::SeededHash64(stored - 1)) & mask;
    while (m_slots[at] != 0)
      at = (at + 1) & mask;
    m_slots[at] = stored;
  }
}

void CAddressCount::Clear() {
  std::vector<uint32_t>().swap(m_slots);
  m_hasAllOnes = m_beyond = false;
  m_count = 0;
}

void CDiscovery::BeginScan() { m_keptOut.Clear(); }

void CDiscovery::SayKeptOut() {
  if (m_keptOut.Count() > 0)
    m_host->AddLastingStatusLine(
        m_host->FormatTimeStamp() +
        QStringLiteral("UDP Scan: %1%2 more units answered from outside the scanned network and were not kept "
                       "(a scan keeps %3 video units and %4 relays from outside it).\r\n")
            .arg(m_keptOut.Exact() ? QString() : QStringLiteral("more than "))
            .arg(m_keptOut.Count())
            .arg(discovery::kKeptVideoUnits)
            .arg(discovery::kKeptRelays));
  m_keptOut.Clear();
}

bool CDiscovery::AddSlot(const ReceivedMessage& message) {
  if (static_cast<int>(m_slots.size()) >= discovery::kSlotTableSize)
    return false;
  m_slots.push_back(message);
  return true;
}

void CDiscovery::OnDiscoveryData(CSlotRing& inside, CSlotRing& ring, const QString& ownAddress) {
  if (m_busy) {
    // The pass under way takes these datagrams when it ends: the worker posts no more
    // until the message is taken.
    m_drainAgain = true;
    return;
  }
  m_busy = true;
  do {
    m_drainAgain = false;
    inside.OnMessageTaken();
    ring.OnMessageTaken();
    // The units the scan is for come first: what outsiders send takes only the room they leave.
    std::vector<ReceivedMessage> taken;
    inside.Take(taken);
    ring.Take(taken);
    for (const ReceivedMessage& m : taken)
      if (!AddSlot(m))
        break;  // the excess is dropped
    if (!m_slots.empty())
      ParseDiscoveryReplies(ownAddress);
  } while (m_drainAgain);
  m_busy = false;
}

void CDiscovery::ParseDiscoveryReplies(const QString& ownAddress) {
  uint32_t own = 0;
  const bool haveOwn = ParseDottedAddress(ownAddress, own);
  std::optional<OutsideEntries> outside;  // read when a reply from outside the /24 first asks
  for (const ReceivedMessage& slot : m_slots) {
    discovery::Reply reply;
    if (!discovery::ParseReply(slot.bytes.data(), slot.kept, slot.peerAddress, reply))
      continue;
    // The reply's address reads as four numbers: ParseReply compared it with the sender's.
    uint32_t address = 0;
    ParseDottedAddress(reply.address, address);
    if (m_list.Find(address))
      continue;
    const bool outsideNetwork = !haveOwn || (address >> 8) != (own >> 8);
    if (outsideNetwork && !m_list.HasRoomFor(reply.product->kind)) {
      m_keptOut.Add(address);
      continue;
    }

    auto device = std::make_unique<CSDevice>(m_host->DiscoveryDeviceOwner());
    device->m_nKind = reply.product->kind;
    device->m_strModel = QString::fromLatin1(reply.product->model);
    device->m_Edit.m_strIP = device->m_Dev.m_strIP = reply.address;
    device->m_Edit.m_strTcpPort = device->m_Dev.m_strTcpPort = reply.port;
    if (reply.product->kind != 32 && outsideNetwork) {
      if (!outside)
        outside.emplace(m_probe);
      outside->Take(address, reply.address);
    }
    device->m_Edit.m_strName = device->m_Dev.m_strName = device->m_strModel;  // no read yet: the label
    m_list.Add(std::move(device), outsideNetwork);
    // Each unit is a line once a scan, but the hosts that answer set how many: the lines share
    // the log's budget as one source, the rest counted and said. A unit found is routine: one
    // that is registered is named again there.
    m_host->WriteSourceLine(LineSource::Found, 0, [] { return QString::fromLatin1(discovery::kCountLabel); },
                            "units found", [&] {
                              return m_host->FormatTimeStamp() + QString::fromLatin1(reply.product->label) + reply.name +
                                     QStringLiteral(" ID:") + reply.id + QStringLiteral(" IP:") + reply.address +
                                     QStringLiteral("\r\n");
                            });
  }
  m_slots.clear();
}
