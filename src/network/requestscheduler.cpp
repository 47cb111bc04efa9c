#include "network/requestscheduler.h"

#include "core/texthelpers.h"
#include "network/iptvpacket.h"

#include <algorithm>
#include <utility>

namespace {

// An entry's address as a value: noted when it was queued, the pick looks at it every tick.
uint32_t EntryAddress(const IPCommandInfo& entry) {
  return entry.At != 0 ? entry.At : iptv::AddressValue(entry.Address);
}

bool Refused(const QString& address) { return address.isEmpty() || address == QLatin1String("0.0.0.0"); }

int Next(int i) { return (i + 1) % CRequestScheduler::kRingEntries; }

}  // namespace

void CRequestScheduler::TickView::Clear() {
  at.clear();
  sending = 0;
  aloneUnderWay = false;
  userAhead = false;
  owedHeld.clear();
}

bool CRequestScheduler::Alone(int command) {
  // A reboot and its wait: one wait dialog serves all units, and the ring stands still meanwhile.
  return command == iptv::kRebootDevice || command == iptv::kWaitBeforeReboot;
}

// ---------------------------------------------------------------- appends

bool CRequestScheduler::Append(const QString& address, int command, const QString& value1, const QString& value2,
                               const QString& target, std::shared_ptr<const std::vector<uint8_t>> record) {
  if (Refused(address))
    return false;
  IPCommandInfo entry{address, command, value1, value2, target, std::move(record)};
  std::lock_guard lock(m_lock);
  return AppendLocked(std::move(entry));
}

bool CRequestScheduler::AppendLocked(IPCommandInfo entry) {
  const int next = Next(m_head);
  if (next == m_tail)
    return false;
  entry.Serial = ++m_appended;
  entry.At = iptv::AddressValue(entry.Address);
  entry.Repeat = entry.IsEqual(&m_lastAppended);
  entry.Follows = entry.Repeat ? m_lastAppendedSerial : 0;
  entry.HeldTicks = 0;
  m_lastAppended = {entry.Address, entry.CommandCode, entry.Value1, entry.Value2, entry.Target};
  m_lastAppendedSerial = entry.Serial;
  ++m_queuedAt[entry.At];
  m_ring[static_cast<size_t>(m_head)] = std::move(entry);
  m_head = next;
  m_idleTicks = 0;
  return true;
}

bool CRequestScheduler::AppendReadBack(const QString& address, int command, const QString& target) {
  if (Refused(address))
    return false;
  IPCommandInfo entry{address, command, QString(), QString(), target};
  std::lock_guard lock(m_lock);
  const int at = m_head;
  if (!AppendLocked(std::move(entry)))
    return false;
  IPCommandInfo& queued = m_ring[static_cast<size_t>(at)];
  queued.ReadBack = true;
  queued.Repeat = false;  // it asks what the unit has now, whatever asked the same before
  queued.Follows = 0;
  return true;
}

bool CRequestScheduler::OwnReadQueued(uint32_t at, int command, const QString& target) const {
  if (m_queuedAt.find(at) == m_queuedAt.end())
    return false;
  for (int i = m_tail; i != m_head; i = Next(i)) {
    const IPCommandInfo& e = m_ring[static_cast<size_t>(i)];
    if (e.CommandCode == command && e.Value1.isEmpty() && e.Value2.isEmpty() && e.Target == target &&
        EntryAddress(e) == at)
      return true;
  }
  return false;
}

CRequestScheduler::OwnRead CRequestScheduler::TryOwnRead(const QString& address, int command, const QString& target,
                                                          const IPCommandInfo* waited) {
  if (Refused(address))
    return OwnRead::Refused;
  const uint32_t at = iptv::AddressValue(address);
  // One read answers every record at the address.
  if (OwnReadQueued(at, command, target))
    return OwnRead::Queued;
  const auto queued = m_queuedAt.find(at);
  if (queued != m_queuedAt.end() && queued->second >= kOwnReadsPerAddress)
    return OwnRead::AddressFull;
  if ((m_head - m_tail + kRingEntries) % kRingEntries >= kRingEntries - 1 - kUserReserve)
    return OwnRead::RingFull;
  IPCommandInfo read{address, command, QString(), QString(), target};
  read.Own = true;
  if (!AppendLocked(std::move(read)))
    return OwnRead::RingFull;
  if (waited != nullptr && waited->Repeat) {
    // Held as a repeat while it waited: its ticks go on counting in the ring, whatever left meanwhile.
    IPCommandInfo& queued = m_ring[static_cast<size_t>((m_head + kRingEntries - 1) % kRingEntries)];
    queued.Repeat = true;
    queued.Follows = 0;
    queued.HeldTicks = waited->HeldTicks;
  }
  return OwnRead::Queued;
}

void CRequestScheduler::QueueOwnRead(const QString& address, int command, const QString& target) {
  std::lock_guard lock(m_lock);
  const uint32_t at = iptv::AddressValue(address);
  if (m_ownWaitingKeys.count({at, command, target}) > 0)
    return;  // it waits already
  if (m_ownWaiting.empty()) {
    const OwnRead outcome = TryOwnRead(address, command, target);
    if (outcome == OwnRead::Queued || outcome == OwnRead::Refused)
      return;
  } else if (Refused(address) || OwnReadQueued(at, command, target)) {
    return;  // while reads wait for room, a new one waits behind them
  }
  IPCommandInfo read{address, command, QString(), QString(), target};
  read.At = at;
  read.Own = true;
  m_ownWaiting.push_back({std::move(read), m_appended});
  m_ownWaitingKeys.insert({at, command, target});
  ++m_ownWaited;
}

void CRequestScheduler::RetryOwnReads() {
  std::lock_guard lock(m_lock);
  for (int tries = 0; tries < kOwnRetryPerTick && !m_ownWaiting.empty(); ++tries) {
    WaitingRead read = std::move(m_ownWaiting.front());
    m_ownWaiting.pop_front();
    const OwnRead outcome = TryOwnRead(read.read.Address, read.read.CommandCode, read.read.Target, &read.read);
    if (outcome == OwnRead::RingFull) {
      m_ownWaiting.push_front(std::move(read));
      return;  // no room for any
    }
    if (outcome == OwnRead::AddressFull) {
      m_ownWaiting.push_back(std::move(read));  // its address has its share: the others go on
      continue;
    }
    m_ownWaitingKeys.erase({read.read.At, read.read.CommandCode, read.read.Target});
  }
}

void CRequestScheduler::DropWaitingReads(uint32_t address) {
  std::erase_if(m_ownWaiting, [&](const WaitingRead& r) {
    if (r.read.At != address)
      return false;
    m_ownWaitingKeys.erase({address, r.read.CommandCode, r.read.Target});
    return true;
  });
}

bool CRequestScheduler::AnsweredBy(const IPCommandInfo& own, const IPCommandInfo& user) const {
  // The identity reads' packets are the same whatever the target.
  const bool anyTarget = own.CommandCode == iptv::kGetMacAddress || own.CommandCode == iptv::kGetGroupId;
  return own.CommandCode == user.CommandCode && own.Value1 == user.Value1 && own.Value2 == user.Value2 &&
         (anyTarget || own.Target == user.Target) &&
         DestinationLocked(EntryAddress(own)) == DestinationLocked(EntryAddress(user));
}

void CRequestScheduler::Unqueued(const IPCommandInfo& entry) {
  const auto it = m_queuedAt.find(EntryAddress(entry));
  if (it != m_queuedAt.end() && --it->second <= 0)
    m_queuedAt.erase(it);
}

// ---------------------------------------------------------------- the tick

CRequestScheduler::Step CRequestScheduler::Tick(IPCommandInfo& out) {
  std::lock_guard lock(m_lock);
  if (m_head == m_tail) {
    // Idle only once the last sends are done with too.
    if (!m_sending.empty())
      return Step::Held;
    m_lastTurn.clear();  // every destination starts even
    m_lastOwnTurn.clear();
    m_ownUnanswered.clear();
    m_ownHeard.clear();
    if (m_idleTicks < kIdlePollTicks) {
      ++m_idleTicks;
      return Step::Idle;
    }
    m_idleTicks = 0;
    return Step::IdlePoll;
  }
  while (m_head != m_tail && m_ring[static_cast<size_t>(m_tail)].CommandCode == 0)
    m_tail = Next(m_tail);
  if (m_head == m_tail)
    return Step::Held;
  SettleAddressChanges();
  SettleChangeRuns();
  Pick pick;
  for (;;) {
    pick = NextSendable();
    if (pick.at < 0 && pick.waiting < 0)
      break;
    // The Part's repeat: the entry that would leave equals the last request sent. It is held its
    // ticks from now, and the pick looks again.
    IPCommandInfo& e = pick.at >= 0 ? m_ring[static_cast<size_t>(pick.at)]
                                    : m_ownWaiting[static_cast<size_t>(pick.waiting)].read;
    if (e.HeldTicks >= kRepeatHoldTicks || !e.IsEqual(&m_lastSent) || e.ReadBack)
      break;
    e.Repeat = true;
    e.Follows = 0;
    e.HeldTicks = 0;
  }
  // A held repeat counts its ticks whatever else leaves meanwhile; so does a set held as owed.
  CountRepeatHolds();
  for (int i : m_view.owedHeld)
    ++m_ring[static_cast<size_t>(i)].OwedTicks;
  if (pick.at < 0 && pick.waiting < 0)
    return Step::Held;
  if (pick.waiting >= 0) {
    // An own read that found no room in the ring leaves from where it waits.
    const auto read = m_ownWaiting.begin() + pick.waiting;
    out = std::move(read->read);
    out.Serial = ++m_appended;
    m_ownWaitingKeys.erase({out.At, out.CommandCode, out.Target});
    m_ownWaiting.erase(read);
  } else {
    out = std::move(m_ring[static_cast<size_t>(pick.at)]);
    Unqueued(out);
    // Taken out of the ring: the entries before it move up one, in their order.
    for (int i = pick.at; i != m_tail;) {
      const int before = (i + kRingEntries - 1) % kRingEntries;
      m_ring[static_cast<size_t>(i)] = std::move(m_ring[static_cast<size_t>(before)]);
      i = before;
    }
    m_tail = Next(m_tail);
    if (m_lastAppendedSerial == out.Serial)
      m_lastAppendedSerial = 0;
  }
  m_lastSent.CopyFrom(&out);
  std::vector<uint32_t>& destinations = m_view.destinations;
  destinations.clear();
  AddDestinations(out, destinations);
  ++m_turns;
  for (uint32_t d : destinations)
    m_lastTurn[d] = m_turns;
  if (pick.own) {
    m_lastOwnTurn[destinations.front()] = m_turns;
    m_ownUnanswered.insert(destinations.front());
  }
  m_userTurnsInRow = pick.own || !pick.ownSendable ? 0 : m_userTurnsInRow + 1;
  if (!out.Own) {
    // The user's request asks what the program's own reads of the unit would: its reply answers them.
    for (int i = m_tail; i != m_head; i = Next(i)) {
      IPCommandInfo& e = m_ring[static_cast<size_t>(i)];
      if (e.CommandCode != 0 && e.Own && AnsweredBy(e, out)) {
        Unqueued(e);
        e.CommandCode = 0;
      }
    }
    std::erase_if(m_ownWaiting, [&](const WaitingRead& r) {
      if (!AnsweredBy(r.read, out))
        return false;
      m_ownWaitingKeys.erase({r.read.At, r.read.CommandCode, r.read.Target});
      return true;
    });
  }
  return Step::Sent;
}

bool CRequestScheduler::RepeatHeld(const IPCommandInfo& entry, bool left) const {
  return entry.Repeat && left && entry.HeldTicks < kRepeatHoldTicks;
}

CRequestScheduler::Hold CRequestScheduler::HoldOf(const IPCommandInfo& entry, bool left, TickView& view) const {
  view.destinations.clear();
  AddDestinations(entry, view.destinations);
  // A request has one destination, Set IP Address two.
  DestinationView* at[2] = {&view.at[view.destinations.front()], &view.at[view.destinations.back()]};
  auto holds = [&](bool DestinationView::*flag) { return at[0]->*flag || at[1]->*flag; };
  Hold hold = Hold::None;
  if (view.aloneUnderWay || view.sending >= kSendsUnderWay)
    hold = Hold::Senders;
  else if (holds(&DestinationView::underWay))
    hold = Hold::UnderWay;
  else if (!entry.ReadBack && (holds(&DestinationView::user) || (entry.Own && holds(&DestinationView::own))))
    hold = Hold::Behind;
  else if (Alone(entry.CommandCode) && (view.userAhead || !m_sending.empty()))
    hold = Hold::Alone;
  else if (RepeatHeld(entry, left))
    hold = Hold::Repeat;
  else if (entry.Own && holds(&DestinationView::changing))
    hold = Hold::ChangeRun;
  else if (!entry.Own && entry.OwedTicks < kOwedHoldTicks && OwedLocked(entry))
    hold = Hold::Owed;
  // What it holds for the entries behind it: a user's request its destination for all of them,
  // an own read its destination for the own reads.
  for (DestinationView* d : at) {
    if (entry.Own) {
      d->own = true;
    } else {
      d->user = true;
      d->firstUser = std::min(d->firstUser, entry.Serial);  // the ring holds its entries in the order queued
    }
  }
  view.userAhead = view.userAhead || !entry.Own;
  return hold;
}

// Of the entries no rule holds: a reboot that is the user's next goes before the own reads ahead of
// it; else the user's, the destination that sent longest ago first (a host whose requests end at
// once, or that has many queued, takes one turn in each round like any other), but while the
// user's keep the ticks every kOwnTurnEvery-th is the own reads', in the ring or waiting for room
// (a waiting read stands where it would have been queued). Of the own reads, those to units heard
// from go first, then those to addresses not asked yet, last those whose last read had no reply.
CRequestScheduler::Pick CRequestScheduler::NextSendable() {
  TickView& view = m_view;
  view.Clear();
  for (const Sending& s : m_sending) {
    if (s.ended)
      continue;
    ++view.sending;
    view.aloneUnderWay = view.aloneUnderWay || Alone(s.request.CommandCode);
    view.destinations.clear();
    AddDestinations(s.request, view.destinations);
    for (uint32_t d : view.destinations)
      view.at[d].underWay = true;
  }
  for (const AddressChange& r : m_changeRuns) {
    view.at[DestinationLocked(r.from)].changing = true;
    view.at[DestinationLocked(r.to)].changing = true;
  }
  Pick pick;
  if (view.aloneUnderWay || view.sending >= kSendsUnderWay)
    return pick;  // the Senders rule holds every entry
  auto ownRank = [&](uint32_t destination, uint64_t& last) {
    const auto turn = m_lastOwnTurn.find(destination);
    last = turn == m_lastOwnTurn.end() ? 0 : turn->second;
    return m_ownUnanswered.count(destination) > 0 ? 2 : m_ownHeard.count(destination) > 0 ? 0 : 1;
  };
  int user = -1, own = -1, ownWaiting = -1, alone = -1;
  uint64_t userTurn = 0, ownTurn = 0;
  int ownRankBest = 0;
  uint64_t stop = UINT64_MAX;  // the serial of a reboot or its wait: nothing behind it passes it
  uint64_t before = 0;         // the serial of the live entry before
  for (int i = m_tail; i != m_head; i = Next(i)) {
    const IPCommandInfo& entry = m_ring[static_cast<size_t>(i)];
    if (entry.CommandCode == 0)
      continue;
    const bool left = entry.Follows == 0 || entry.Follows != before;
    before = entry.Serial;
    const bool userAhead = view.userAhead;
    const Hold hold = HoldOf(entry, left, view);
    if (Alone(entry.CommandCode)) {
      stop = entry.Serial;
      if (hold == Hold::None && !userAhead)
        alone = i;
      break;
    }
    if (hold == Hold::Owed)
      view.owedHeld.push_back(i);
    if (hold != Hold::None)
      continue;
    const uint32_t destination = view.destinations.front();
    if (!entry.Own) {
      const auto turn = m_lastTurn.find(destination);
      const uint64_t last = turn == m_lastTurn.end() ? 0 : turn->second;
      if (user < 0 || last < userTurn) {
        user = i;
        userTurn = last;
      }
      continue;
    }
    uint64_t last = 0;
    const int rank = ownRank(destination, last);
    if (own < 0 || std::pair(rank, last) < std::pair(ownRankBest, ownTurn)) {
      own = i;
      ownTurn = last;
      ownRankBest = rank;
    }
  }
  if (alone >= 0) {
    pick.at = alone;
    return pick;
  }
  // The reads that wait for room: the first of each destination, where it would stand in the ring.
  for (size_t w = 0; w < m_ownWaiting.size(); ++w) {
    const WaitingRead& r = m_ownWaiting[w];
    const uint32_t d = DestinationLocked(r.read.At);
    if (r.place >= stop)
      continue;
    DestinationView& v = view.at[d];
    if (std::exchange(v.waitingSeen, true) || v.own || v.underWay || v.changing || v.firstUser <= r.place ||
        RepeatHeld(r.read, true))
      continue;
    uint64_t last = 0;
    const int rank = ownRank(d, last);
    if ((own < 0 && ownWaiting < 0) || std::pair(rank, last) < std::pair(ownRankBest, ownTurn)) {
      own = -1;
      ownWaiting = static_cast<int>(w);
      ownTurn = last;
      ownRankBest = rank;
    }
  }
  pick.ownSendable = own >= 0 || ownWaiting >= 0;
  // An address change's next request is not kept waiting by the own reads' turn.
  const bool changeNext = user >= 0 && OfChangeRun(m_ring[static_cast<size_t>(user)]);
  const bool ownsTurn = pick.ownSendable && !changeNext && m_userTurnsInRow >= kOwnTurnEvery - 1;
  if (user >= 0 && !ownsTurn) {
    pick.at = user;
  } else if (pick.ownSendable) {
    pick.at = own;
    pick.waiting = ownWaiting;
    pick.own = true;
  }
  return pick;
}

void CRequestScheduler::CountRepeatHolds() {
  uint64_t before = 0;
  for (int i = m_tail; i != m_head; i = Next(i)) {
    IPCommandInfo& e = m_ring[static_cast<size_t>(i)];
    if (e.CommandCode == 0)
      continue;
    if (RepeatHeld(e, e.Follows == 0 || e.Follows != before))
      ++e.HeldTicks;
    before = e.Serial;
  }
  for (WaitingRead& r : m_ownWaiting)
    if (RepeatHeld(r.read, true))
      ++r.read.HeldTicks;
}

bool CRequestScheduler::OfChangeRun(const IPCommandInfo& entry) const {
  if (entry.Own)
    return false;
  const uint32_t at = EntryAddress(entry);
  return std::any_of(m_changeRuns.begin(), m_changeRuns.end(), [&](const AddressChange& r) {
    return entry.Serial <= r.last && (at == r.from || at == r.to);
  });
}

void CRequestScheduler::SettleChangeRuns() {
  std::erase_if(m_changeRuns, [&](const AddressChange& r) {
    for (int i = m_tail; i != m_head; i = Next(i)) {
      const IPCommandInfo& e = m_ring[static_cast<size_t>(i)];
      if (e.CommandCode == 0 || e.Own || e.Serial > r.last)
        continue;
      const uint32_t at = EntryAddress(e);
      if (at == r.from || at == r.to)
        return false;
    }
    return true;
  });
}

void CRequestScheduler::SettleAddressChanges() {
  // What was queued after the change left is not its own, and does not keep it in doubt.
  std::erase_if(m_changesInDoubt, [&](const AddressChange& c) {
    auto own = [&](const IPCommandInfo& r) {
      const uint32_t address = EntryAddress(r);
      return r.Serial <= c.last && (address == c.from || address == c.to);
    };
    for (const Sending& s : m_sending)
      if (own(s.request))
        return false;
    for (int i = m_tail; i != m_head; i = Next(i)) {
      const IPCommandInfo& entry = m_ring[static_cast<size_t>(i)];
      if (entry.CommandCode != 0 && own(entry))
        return false;
    }
    return true;
  });
}

uint32_t CRequestScheduler::DestinationLocked(uint32_t address) const {
  if (m_changesInDoubt.empty())
    return address;
  // A chain of changes (a unit moved again before the first was seen) joins all its addresses.
  std::vector<uint32_t> joined{address};
  for (bool grew = true; grew;) {
    grew = false;
    for (const AddressChange& c : m_changesInDoubt) {
      const bool hasFrom = std::find(joined.begin(), joined.end(), c.from) != joined.end();
      const bool hasTo = std::find(joined.begin(), joined.end(), c.to) != joined.end();
      if (hasFrom != hasTo) {
        joined.push_back(hasFrom ? c.to : c.from);
        grew = true;
      }
    }
  }
  return *std::min_element(joined.begin(), joined.end());
}

void CRequestScheduler::AddDestinations(const IPCommandInfo& request, std::vector<uint32_t>& out) const {
  out.push_back(DestinationLocked(EntryAddress(request)));
  if (request.CommandCode == iptv::kSetIpAddress)
    out.push_back(DestinationLocked(iptv::AddressValue(request.Value1)));
}

// ---------------------------------------------------------------- events

void CRequestScheduler::AddressChangeSent(uint32_t from, uint32_t to) {
  std::lock_guard lock(m_lock);
  if (to != from)
    m_changesInDoubt.push_back({from, to, m_appended});
  m_changeRuns.push_back({from, to, m_appended});
}

void CRequestScheduler::SendBegun(uint64_t number, const IPCommandInfo& request) {
  std::lock_guard lock(m_lock);
  IPCommandInfo kept = request;
  kept.Record.reset();  // the bytes are the sender's
  m_sending.push_back({number, std::move(kept), false});
}

void CRequestScheduler::SendEnded(uint64_t number) {
  std::lock_guard lock(m_lock);
  for (Sending& s : m_sending)
    if (s.number == number)
      s.ended = true;
}

void CRequestScheduler::SendWritten(uint64_t number) {
  std::lock_guard lock(m_lock);
  std::erase_if(m_sending, [&](const Sending& s) { return s.number == number; });
}

bool CRequestScheduler::OwedLocked(const IPCommandInfo& entry) const {
  if (m_owed.empty() || entry.ReadBack)
    return false;
  const uint32_t d = DestinationLocked(EntryAddress(entry));
  return std::any_of(m_owed.begin(), m_owed.end(), [&](const std::pair<uint32_t, int>& o) {
    return o.second == entry.CommandCode && DestinationLocked(o.first) == d;
  });
}

void CRequestScheduler::Owe(uint32_t address, int command) {
  std::lock_guard lock(m_lock);
  m_owed.insert({address, command});
}

void CRequestScheduler::Paid(uint32_t address, int command) {
  std::lock_guard lock(m_lock);
  const auto it = m_owed.find({address, command});
  if (it != m_owed.end())
    m_owed.erase(it);
}

bool CRequestScheduler::Owes(uint32_t address, int command) const {
  std::lock_guard lock(m_lock);
  return m_owed.count({address, command}) > 0;
}

void CRequestScheduler::Heard(uint32_t sender, bool answered) {
  std::lock_guard lock(m_lock);
  // A unit heard at the address it was asked to take has taken it.
  if (!m_changesInDoubt.empty())
    std::erase_if(m_changesInDoubt, [&](const AddressChange& c) { return c.to == sender; });
  if (!answered)
    return;
  // A unit that answered what it was asked: its own reads go before those of hosts that answer none.
  const uint32_t d = DestinationLocked(sender);
  m_ownUnanswered.erase(d);
  if (m_head != m_tail)
    m_ownHeard.insert(d);
}

// ---------------------------------------------------------------- emptying

std::vector<IPCommandInfo> CRequestScheduler::Cancel(const QString& address) {
  std::lock_guard lock(m_lock);
  std::vector<IPCommandInfo> cancelled;
  for (int i = m_tail; i != m_head; i = Next(i)) {
    IPCommandInfo& entry = m_ring[static_cast<size_t>(i)];
    if (entry.CommandCode == 0 || !IsSameIPAddress(entry.Address, address))
      continue;
    cancelled.push_back(entry);
    Unqueued(entry);
    entry.CommandCode = 0;
  }
  DropWaitingReads(iptv::AddressValue(address));
  return cancelled;
}

CRequestScheduler::Dropped CRequestScheduler::Empty() {
  Dropped dropped;
  for (int i = m_tail; i != m_head; i = Next(i))
    if (m_ring[static_cast<size_t>(i)].CommandCode != 0)
      dropped.entries.push_back(m_ring[static_cast<size_t>(i)]);
  dropped.queued = (m_head - m_tail + kRingEntries) % kRingEntries;
  dropped.waiting = static_cast<int>(m_ownWaiting.size());
  m_tail = m_head;
  m_queuedAt.clear();
  m_changeRuns.clear();
  m_ownWaiting.clear();
  m_ownWaitingKeys.clear();
  // What the next request follows.
  m_lastAppended.CopyFrom(&m_lastSent);
  m_lastAppendedSerial = 0;
  return dropped;
}

CRequestScheduler::Dropped CRequestScheduler::Stop() {
  std::lock_guard lock(m_lock);
  return Empty();
}

CRequestScheduler::Dropped CRequestScheduler::Reset() {
  std::lock_guard lock(m_lock);
  Dropped dropped = Empty();
  m_head = m_tail = 0;
  m_lastTurn.clear();
  m_lastOwnTurn.clear();
  m_ownUnanswered.clear();
  m_ownHeard.clear();
  m_userTurnsInRow = 0;
  m_idleTicks = 0;
  return dropped;
}

// ---------------------------------------------------------------- inspection

int CRequestScheduler::QueuedCount() const {
  std::lock_guard lock(m_lock);
  return (m_head - m_tail + kRingEntries) % kRingEntries;
}

IPCommandInfo CRequestScheduler::QueuedAt(int offset) const {
  std::lock_guard lock(m_lock);
  return m_ring[static_cast<size_t>((m_tail + offset) % kRingEntries)];
}

IPCommandInfo CRequestScheduler::LastSent() const {
  std::lock_guard lock(m_lock);
  return m_lastSent;
}

uint32_t CRequestScheduler::Destination(uint32_t address) const {
  std::lock_guard lock(m_lock);
  return DestinationLocked(address);
}

uint64_t CRequestScheduler::OwnReadsWaited() const {
  std::lock_guard lock(m_lock);
  return m_ownWaited;
}

size_t CRequestScheduler::OwnReadsWaiting() const {
  std::lock_guard lock(m_lock);
  return m_ownWaiting.size();
}

IPCommandInfo CRequestScheduler::FirstWaitingRead() const {
  std::lock_guard lock(m_lock);
  return m_ownWaiting.empty() ? IPCommandInfo() : m_ownWaiting.front().read;
}
