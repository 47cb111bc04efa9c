// The two switchers every scan rebuilds: entry 0 from the found transmitters and receivers,
// entry 1 from the system table that one found NV540 encoder keeps.
#include "ipswitch/ipswitcher.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "network/ipcommandengine.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace ipswitch;

namespace {

// As the binding's: the panel marks the route of a receiver that has not taken the user's group.
constexpr int kStateRouteNotTaken = 0x100;


constexpr int kNoKey = 10000;  // no encoder qualifies as the source yet

// Exchange sort by address, as the tables were always sorted: positions change in place. Where
// every address differs, any sort gives its order, and a site of 2048 units takes two million
// comparisons by exchange: then the addresses are read once and sorted as numbers.
template <typename Record>
void SortByAddress(std::vector<Record>& table, int count) {
  const int n = std::clamp(count, 0, static_cast<int>(table.size()));
  using Key = std::array<uint32_t, 4>;  // the numbers IsIPAddressLess compares, as it compares them
  std::vector<std::pair<Key, int>> keys(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::array<int, 4> v = IPAddressNumbers(table[static_cast<size_t>(i)].IPAddress);
    keys[static_cast<size_t>(i)] = {{static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]),
                                     static_cast<uint32_t>(v[2]), static_cast<uint32_t>(v[3])},
                                    i};
  }
  std::sort(keys.begin(), keys.end());
  const bool distinct = std::adjacent_find(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
                          return a.first == b.first;
                        }) == keys.end();
  if (distinct) {
    // Moved in place along the permutation's cycles: a sorted copy of a full table is half a
    // megabyte of new heap, whose first touch cost the scan's end hundreds of page faults.
    std::vector<bool> placed(keys.size(), false);
    for (size_t start = 0; start < keys.size(); ++start) {
      if (placed[start])
        continue;
      Record first = std::move(table[start]);
      for (size_t at = start;;) {
        placed[at] = true;
        const size_t from = static_cast<size_t>(keys[at].second);
        if (from == start) {
          table[at] = std::move(first);
          break;
        }
        table[at] = std::move(table[from]);
        at = from;
      }
    }
    return;
  }
  // Records that share an address keep the order the exchanges leave them in.
  for (int a = 0; a + 1 < n; ++a)
    for (int b = a + 1; b < n; ++b)
      if (IsIPAddressLess(table[static_cast<size_t>(b)].IPAddress, table[static_cast<size_t>(a)].IPAddress))
        std::swap(table[static_cast<size_t>(a)], table[static_cast<size_t>(b)]);
}

template <typename Record>
void FillFrom(IODeviceInfo& e, const Record& r, int i, int group) {
  e.m_strName = r.Name;
  e.m_strMAC = r.MACAddress;
  e.m_strHost = r.IPAddress;
  e.m_nId = group;
  e.m_nIndex = i;
  e.m_nState = 1;
}

}  // namespace

void CIPSwitcher::BuildIPSwitcherFromScan() {
  if (!m_host)
    return;
  CIPCommandEngine& engine = m_host->IPEngine();
  SortByAddress(engine.Transmitters, engine.TransmitterCount);
  SortByAddress(engine.Receivers, engine.ReceiverCount);
  bool shown = false;
  CSDevice* sw = m_host->SwitcherCount() > 0 ? m_host->SwitcherAt(0) : nullptr;
  if (sw) {
    const int tx = std::clamp(engine.TransmitterCount, 0, static_cast<int>(engine.Transmitters.size()));
    const int rx = std::clamp(engine.ReceiverCount, 0, static_cast<int>(engine.Receivers.size()));
    CreateIPSwitcher(*sw, QString::asprintf("Video Over IP Switcher %dx%d", tx, rx), tx, rx, 1);
    sw->m_bLinked = 1;
    // The user's group where set (a group not yet taken), as the record's panel shows it; an
    // output shows it where it routes an input.
    for (int i = 0; i < tx && i < static_cast<int>(sw->m_Inputs.size()); ++i) {
      const IPTransmitterInfo& t = engine.Transmitters[static_cast<size_t>(i)];
      FillFrom(*sw->m_Inputs[static_cast<size_t>(i)], t, i, t.PendingGroupID);
    }
    for (int j = 0; j < rx && j < static_cast<int>(sw->m_Outputs.size()); ++j) {
      const IPReceiverInfo& r = engine.Receivers[static_cast<size_t>(j)];
      FillFrom(*sw->m_Outputs[static_cast<size_t>(j)], r, j, ShownRoute(*sw, r.PendingGroupID, r.GroupID));
      if (RouteNotTaken(engine, r))
        sw->m_Outputs[static_cast<size_t>(j)]->m_nState |= kStateRouteNotTaken;
    }
    // The panel on a turn of its own: with thousands of ports the scan's end is long enough.
    if (tx > 0 || rx > 0) {
      m_host->ShowDeviceOnCanvasSoon(sw);
      shown = true;
    }
  }
  BuildNV540SwitcherFromScan(shown);
}

void CIPSwitcher::BuildNV540SwitcherFromScan(bool shown) {
  if (!m_host || m_host->SwitcherCount() < 2 || m_host->EncoderCount() < 1)
    return;
  CSDevice* sw = m_host->SwitcherAt(1);
  const int encoders = m_host->EncoderCount();
  CSDevice* configuration = m_host->ConfigurationDevice();

  // The configuration device wins; otherwise the lowest system id of an encoder with a table.
  int candidate = 0;
  int preferred = -1;
  CSDevice* first = m_host->EncoderAt(0);
  int key = first && first->m_nSystemId >= 1 ? first->m_nSystemId : kNoKey;
  if (first && configuration == first) {
    preferred = 0;
    key = first->m_nSystemId;
  }
  for (int i = 1; i < encoders; ++i) {
    CSDevice* e = m_host->EncoderAt(i);
    if (!e)
      continue;
    if (e == configuration) {
      preferred = i;
      key = e->m_nSystemId;
    }
    if (e->m_nSystemId >= 1 && e->m_nSystemId < key && (!e->m_Inputs.empty() || !e->m_Outputs.empty())) {
      key = e->m_nSystemId;
      candidate = i;
    }
  }
  if (preferred >= 0)
    candidate = preferred;

  CSDevice* source = m_host->EncoderAt(candidate);
  if (sw && source && key != kNoKey) {
    const int ins = static_cast<int>(source->m_Inputs.size());
    const int outs = static_cast<int>(source->m_Outputs.size());
    CreateIPSwitcher(*sw, QString::asprintf("Video Over NV540 Switcher %dx%d", ins, outs), ins, outs, 1);
    sw->m_Edit.m_strIP = source->m_Edit.m_strIP;
    sw->m_Dev.m_strIP = source->m_Dev.m_strIP;
    sw->m_bLinked = 0;
    sw->m_pLinkedUnit = source;
    for (int m = 0; m < encoders; ++m)
      if (CSDevice* u = m_host->EncoderAt(m))
        u->m_nFlags &= ~CSDevice::kFlagInSwitcher;
    for (int m = 0; m < m_host->DecoderCount(); ++m)
      if (CSDevice* u = m_host->DecoderAt(m))
        u->m_nFlags &= ~CSDevice::kFlagInSwitcher;
    // Each entry is the source's row, bound to the found unit with its MAC.
    auto copy = [&](std::vector<std::unique_ptr<IODeviceInfo>>& to, const std::vector<std::unique_ptr<IODeviceInfo>>& from,
                    bool input) {
      for (size_t l = 0; l < to.size() && l < from.size(); ++l) {
        IODeviceInfo& e = *to[l];
        if (from[l])
          e = *from[l];
        e.m_nIndex = -1;
        e.m_nState = 0;
        const int n = input ? encoders : m_host->DecoderCount();
        for (int m = 0; m < n; ++m) {
          CSDevice* u = input ? m_host->EncoderAt(m) : m_host->DecoderAt(m);
          if (u && IsSameMACAddress(u->m_Dev.m_strMAC, e.m_strMAC)) {
            e.m_nIndex = m;
            e.m_nState = 1;
            u->m_nFlags |= CSDevice::kFlagInSwitcher;
            break;
          }
        }
      }
    };
    copy(sw->m_Inputs, source->m_Inputs, true);
    copy(sw->m_Outputs, source->m_Outputs, false);
    sw->m_VideoWalls.clear();
    for (const auto& wall : source->m_VideoWalls) {
      if (!wall)
        continue;
      auto w = std::make_unique<VideoWallInfo>(*wall);
      w->m_hItem = nullptr;
      SendVideoWallCommands(*sw, std::move(w));
    }
    sw->m_bLinked = 1;
  }
  if ((m_host->EncoderCount() > 0 || m_host->DecoderCount() > 0) && !shown)
    m_host->ShowDeviceOnCanvasSoon(sw);
}
