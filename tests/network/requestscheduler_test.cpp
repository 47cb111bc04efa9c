// The request scheduler alone, driven as the command engine drives it (sends that take some ticks,
// their ends and lines, address changes, replies), against a small model of its hold rules.
#include "iptvfakes.h"

#include "network/ipcommandengine.h"
#include "network/iptvpacket.h"
#include "network/requestscheduler.h"

#include <QString>
#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Step = CRequestScheduler::Step;

QString UnitAt(int i) { return QString::asprintf("10.0.0.%d", i); }

bool AloneCode(int code) { return code == iptv::kRebootDevice || code == iptv::kWaitBeforeReboot; }

// The scheduler as the engine drives it: each tick first ends the sends whose time has come and
// writes their lines in the order they left, then lets waiting reads in, then ticks; what leaves is
// sent, taking the ticks set for its address (0: it ends at once, as a send that reached the unit).
class Wire {
public:
  struct Send {
    uint64_t number = 0;
    IPCommandInfo request;
    int endsAt = 0;
    bool ended = false;
  };
  struct Sent {
    int tick = 0;
    IPCommandInfo request;
  };

  void EndSends() {
    for (Send& x : sends)
      if (!x.ended && x.endsAt <= tick) {
        x.ended = true;
        scheduler.SendEnded(x.number);
      }
    while (!sends.empty() && sends.front().ended) {
      scheduler.SendWritten(sends.front().number);
      sends.pop_front();
    }
  }
  // The first half of a tick: what the pick will look at.
  void BeginTick() {
    ++tick;
    EndSends();
    scheduler.RetryOwnReads();
  }
  Step EndTick(IPCommandInfo& out) {
    const Step step = scheduler.Tick(out);
    if (step != Step::Sent)
      return step;
    sent.push_back({tick, out});
    if (out.CommandCode == iptv::kSetIpAddress)
      scheduler.AddressChangeSent(iptv::AddressValue(out.Address), iptv::AddressValue(out.Value1));
    if (out.CommandCode == iptv::kWaitBeforeReboot)
      return step;  // a wait dialog, not a send
    const auto t = takes.find(iptv::AddressValue(out.Address));
    sends.push_back({++numbers, out, tick + (t == takes.end() ? 0 : t->second), false});
    scheduler.SendBegun(numbers, out);
    EndSends();
    return step;
  }
  Step Tick() {
    BeginTick();
    IPCommandInfo out;
    return EndTick(out);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i)
      Tick();
  }
  bool Done() const { return scheduler.QueuedCount() == 0 && sends.empty() && scheduler.OwnReadsWaiting() == 0; }
  // The tick each request to `address` with `code` left, in order.
  std::vector<int> TicksOf(const QString& address, int code) const {
    std::vector<int> at;
    for (const Sent& s : sent)
      if (s.request.Address == address && s.request.CommandCode == code)
        at.push_back(s.tick);
    return at;
  }

  CRequestScheduler scheduler;
  int tick = 0;
  uint64_t numbers = 0;
  std::deque<Send> sends;  // in the order they left, until their lines are written
  std::map<uint32_t, int> takes;
  std::vector<Sent> sent;
};

// ---------------------------------------------------------------- the model

// A request as the ring shows it, without the marks the scheduler writes on its entries.
IPCommandInfo Plain(const IPCommandInfo& e) {
  IPCommandInfo plain{e.Address, e.CommandCode, e.Value1, e.Value2, e.Target};
  plain.Serial = e.Serial;
  plain.Own = e.Own;
  return plain;
}

bool Same(const IPCommandInfo& a, const IPCommandInfo& b) {
  return a.Address == b.Address && a.CommandCode == b.CommandCode && a.Value1 == b.Value1 && a.Value2 == b.Value2 &&
         a.Target == b.Target;
}

// What the model notes of a request it saw queued, and what it derives from its notes.
struct Noted {
  IPCommandInfo request;
  int queuedTick = 0;  // the first tick whose pick could take it
  int goneTick = 0;    // the first tick whose pick no longer saw it (0: still queued)
  uint64_t before = 0;         // the request queued just before it (0: the ring had been emptied)
  bool repeatsQueued = false;  // it equals that request
  // Ticks at which it equalled the last request sent and nothing else held it: the pick may have
  // come to it and held it from then, or taken another first.
  std::vector<int> mayHold;
  int heldFrom = 0;    // it surely was held from this tick (nothing left while it came to leave)
  int freeStreak = 0;  // ticks in a row it could have left and did not
};

// The hold rules restated plainly from the model's own notes of what was queued (the ring's
// contents, seen after every step) and what was sent, checked at every tick: what leaves was held
// by no rule, something leaves whenever an entry is held by none, no entry waits past its bound,
// and the order rules hold. A repeat is judged from the notes alone: the request queued just
// before it and when that one left, the last request sent and when it was.
class Model {
public:
  static constexpr int kWholeBound = 600;  // ticks any entry may stay, with at most 40 queued
  static constexpr int kHold = CRequestScheduler::kRepeatHoldTicks;

  explicit Model(Wire& wire) : m_wire(wire) {}

  // Notes what the ring holds now; `pickTick`: the first tick whose pick sees it as it is. Called
  // after every step of a case that queues or takes away, and before every pick, so every request
  // queued is noted before it can go.
  void Observe(int pickTick) {
    std::set<uint64_t> live;
    m_queue.clear();
    const int n = m_wire.scheduler.QueuedCount();
    for (int i = 0; i < n; ++i) {
      const IPCommandInfo e = m_wire.scheduler.QueuedAt(i);
      if (e.CommandCode == 0)
        continue;
      live.insert(e.Serial);
      if (const auto noted = m_noted.find(e.Serial); noted != m_noted.end()) {
        m_queue.push_back(noted->second.request);
        continue;
      }
      Noted noted;
      noted.request = Plain(e);
      noted.queuedTick = pickTick;
      noted.before = m_lastQueued;
      noted.repeatsQueued = Same(noted.request, m_lastQueued ? m_noted[m_lastQueued].request : m_beforeFirst);
      m_queue.push_back(noted.request);
      m_noted[e.Serial] = std::move(noted);
      m_lastQueued = e.Serial;
    }
    for (uint64_t serial : m_live)
      if (live.count(serial) == 0 && m_noted[serial].goneTick == 0)
        m_noted[serial].goneTick = pickTick;
    m_live = std::move(live);
  }

  // Before the pick: the ring as it stands, the address changes, what holds each entry.
  void Look() {
    Observe(m_wire.tick);
    // A change in doubt ends when its own requests are done with (queued before it left, to
    // either address, in the ring or sent and not yet written); a change's run when the user's
    // requests among them have left the ring.
    for (Change& c : m_changes) {
      auto own = [&](const IPCommandInfo& r) {
        const uint32_t a = iptv::AddressValue(r.Address);
        return r.Serial <= c.last && (a == c.from || a == c.to);
      };
      bool doubt = false, run = false;
      for (const IPCommandInfo& e : m_queue) {
        doubt = doubt || own(e);
        run = run || (!e.Own && own(e));
      }
      for (const Wire::Send& s : m_wire.sends)
        doubt = doubt || own(s.request);
      c.inDoubt = c.inDoubt && c.from != c.to && doubt;
      c.running = c.running && run;
    }
    std::erase_if(m_changes, [](const Change& c) { return !c.inDoubt && !c.running; });
    m_underWay = 0;
    m_aloneUnderWay = false;
    for (const Wire::Send& s : m_wire.sends)
      if (!s.ended) {
        ++m_underWay;
        m_aloneUnderWay = m_aloneUnderWay || AloneCode(s.request.CommandCode);
      }
    m_destinations.clear();
    for (const IPCommandInfo& e : m_queue)
      m_destinations.push_back(Destinations(e));
    m_sendDestinations.clear();
    for (const Wire::Send& s : m_wire.sends)
      if (!s.ended)
        m_sendDestinations.push_back(Destinations(s.request));
    m_verdicts.clear();
    for (size_t i = 0; i < m_queue.size(); ++i)
      m_verdicts[m_queue[i].Serial] = Judge(i);
  }

  // The least address joined to `a` by changes in doubt.
  uint32_t Destination(uint32_t a) const {
    if (std::none_of(m_changes.begin(), m_changes.end(), [](const Change& c) { return c.inDoubt; }))
      return a;
    std::set<uint32_t> joined{a};
    for (bool grew = true; grew;) {
      grew = false;
      for (const Change& c : m_changes)
        if (c.inDoubt && joined.count(c.from) != joined.count(c.to)) {
          joined.insert(c.from);
          joined.insert(c.to);
          grew = true;
        }
    }
    return *joined.begin();
  }
  std::set<uint32_t> Destinations(const IPCommandInfo& r) const {
    std::set<uint32_t> d{Destination(iptv::AddressValue(r.Address))};
    if (r.CommandCode == iptv::kSetIpAddress)
      d.insert(Destination(iptv::AddressValue(r.Value1)));
    return d;
  }
  bool Meet(const std::set<uint32_t>& a, const std::set<uint32_t>& b) const {
    return std::any_of(a.begin(), a.end(), [&](uint32_t x) { return b.count(x) > 0; });
  }

  // Held: a rule holds it. Maybe: the repeat rule may hold it, as far as the notes tell. Candidate:
  // free but for equalling the last request sent, which holds it if the pick comes to it now.
  enum class Verdict { Free, Held, Maybe, Candidate };
  struct Judged {
    Verdict verdict = Verdict::Free;
    const char* why = "free";
    int at = 0;            // the tick the why names, if any
    bool mayMark = false;  // if the pick comes to it at this tick, it is held from now
    std::string Why() const { return at ? why + std::to_string(at) : why; }
  };

  // What holds the ring's entry `at` now, and why.
  Judged Judge(size_t at) const {
    const IPCommandInfo& e = m_queue[at];
    const std::set<uint32_t>& d = m_destinations[at];
    auto held = [](const char* why) { return Judged{Verdict::Held, why}; };
    if (m_underWay >= CRequestScheduler::kSendsUnderWay || m_aloneUnderWay)
      return held("senders");
    for (const std::set<uint32_t>& s : m_sendDestinations)
      if (Meet(d, s))
        return held("its destination under way");
    bool userAhead = false;
    for (size_t i = 0; i < at; ++i) {
      const IPCommandInfo& q = m_queue[i];
      if (AloneCode(q.CommandCode))
        return held("behind a reboot");
      if ((!q.Own || e.Own) && Meet(d, m_destinations[i]))
        return held("behind an entry to its destination");
      userAhead = userAhead || !q.Own;
    }
    if (AloneCode(e.CommandCode) && (userAhead || !m_wire.sends.empty()))
      return held("a reboot not yet alone");
    if (e.Own)
      for (const Change& c : m_changes)
        if (c.running && Meet(d, {Destination(c.from), Destination(c.to)}))
          return held("an own read inside an address change");
    return JudgeRepeat(m_noted.at(e.Serial));
  }

  // The repeat rule alone, from the notes. A repeat of the request queued just before it is held
  // from when that one left (or from when it was queued, if later) for kHold ticks; one that
  // comes to leave equal to the last request sent is held kHold ticks from then, whatever leaves
  // meanwhile; an entry held its kHold ticks once is not held again.
  Judged JudgeRepeat(const Noted& n) const {
    const int t = m_wire.tick;
    const bool mayMark = m_anySent && Same(n.request, m_lastSent) && !SurelyServed(n, t);
    const Queued q = RepeatOfQueued(n);
    if (q.applies && !q.replaced && t < q.ends) {
      if (q.sure)
        return {Verdict::Held, "a repeat of the request queued before it, held from tick ", q.from};
      return {Verdict::Maybe, "maybe a repeat of the request queued before it, held from tick ", q.from};
    }
    if (n.heldFrom && t < n.heldFrom + kHold)
      return {Verdict::Held, "equal to the last request sent when it came to leave at tick ", n.heldFrom};
    for (int c : n.mayHold)
      if (t < c + kHold)
        return {Verdict::Maybe, "maybe held as equal to the last request sent at tick ", c, mayMark};
    if (mayMark)
      return {Verdict::Candidate, "equal to the last request sent", 0, true};
    return {};
  }

  // After the pick: `out` left (or nothing did). Gives what broke a rule, or nothing.
  std::string Check(Step step, const IPCommandInfo& out) {
    const int t = m_wire.tick;
    std::ostringstream fault;
    if (m_trace) {
      std::string line = "tick " + std::to_string(t) + (step == Step::Sent ? ": sent " + Name(out) : ": -") + "\n";
      for (const IPCommandInfo& e : m_queue) {
        const Judged& j = m_verdicts[e.Serial];
        line += "    " + Name(e) + " " + j.Why() + "\n";
      }
      *m_trace += line;
    }
    const bool sent = step == Step::Sent;
    int userFree = 0, ownFree = 0;
    for (const IPCommandInfo& e : m_queue) {
      const Judged& j = m_verdicts[e.Serial];
      const bool free = j.verdict == Verdict::Free;
      (e.Own ? ownFree : userFree) += free;
      Noted& n = m_noted[e.Serial];
      n.freeStreak = free ? n.freeStreak + 1 : 0;
      // Where nothing left, the pick came to every entry that was free but for its equal sent
      // before: each was held from now. Else the pick may have come to it, or to another first.
      if (j.mayMark && !(sent && out.Serial == e.Serial)) {
        if (!sent && j.verdict == Verdict::Candidate)
          n.heldFrom = t;
        else
          n.mayHold.push_back(t);
      }
    }
    if (sent) {
      const auto judged = m_verdicts.find(out.Serial);
      if (judged != m_verdicts.end()) {
        if (judged->second.verdict == Verdict::Held)
          fault << "tick " << t << ": " << Name(out) << " left while held: " << judged->second.Why() << "\n";
        if (m_anySent && Same(out, m_lastSent) && !MayHaveServed(m_noted[out.Serial], t))
          fault << "tick " << t << ": " << Name(out) << " left equal to the request sent at tick " << m_lastSentTick
                << " without being held its " << kHold << " ticks\n";
      } else if (std::string why = HeldWhereItWaited(out); !why.empty()) {
        // An own read that waited for room, leaving from there.
        fault << "tick " << t << ": " << Name(out) << " left from where it waited while held: " << why << "\n";
      }
      if (m_anySent && Same(out, m_lastSent) && t - m_lastSentTick < kHold + 1)
        fault << "tick " << t << ": " << Name(out) << " repeats the request sent at tick " << m_lastSentTick << "\n";
      if (out.Own && userFree > 0 && (m_lastKinds.size() < 3 || !std::all_of(m_lastKinds.end() - 3, m_lastKinds.end(),
                                                                           [](bool own) { return !own; })))
        fault << "tick " << t << ": " << Name(out) << " went before a user's request outside the own turn\n";
      for (const Change& c : m_changes)
        if (out.Own && c.running && Meet(Destinations(out), {Destination(c.from), Destination(c.to)}))
          fault << "tick " << t << ": " << Name(out) << " left inside an address change\n";
      m_lastSent = Plain(out);
      m_anySent = true;
      m_lastSentTick = t;
      m_lastKinds.push_back(out.Own);
      if (out.CommandCode == iptv::kSetIpAddress) {
        uint64_t last = out.Serial;
        for (const IPCommandInfo& e : m_queue)
          last = std::max(last, e.Serial);
        m_changes.push_back({iptv::AddressValue(out.Address), iptv::AddressValue(out.Value1), last, true, true});
      }
    } else if (userFree + ownFree > 0) {
      fault << "tick " << t << ": nothing left while " << userFree + ownFree << " entries were held by no rule\n";
    }
    // Bounds: a user's request no rule holds leaves within a round of the destinations, a fourth of
    // the ticks longer for the own reads' turns; while own reads are free, one leaves every
    // kOwnTurnEvery ticks (but for a reboot that goes first and an address change's run); nothing
    // stays past the whole bound.
    const bool run = std::any_of(m_changes.begin(), m_changes.end(), [](const Change& c) { return c.running; });
    if (ownFree == 0 || run || (sent && (out.Own || AloneCode(out.CommandCode))))
      m_ownWithoutTurn = 0;
    else if (++m_ownWithoutTurn >= CRequestScheduler::kOwnTurnEvery)
      fault << "tick " << t << ": own reads were free " << m_ownWithoutTurn << " ticks and none left\n";
    std::set<uint32_t> destinations;
    for (const std::set<uint32_t>& d : m_destinations)
      destinations.insert(*d.begin());
    for (const IPCommandInfo& e : m_queue) {
      if (sent && e.Serial == out.Serial)
        continue;
      const Noted& n = m_noted[e.Serial];
      const int bound = CRequestScheduler::kOwnTurnEvery * (static_cast<int>(destinations.size()) + 1);
      if (!e.Own && n.freeStreak > bound)
        fault << "tick " << t << ": " << Name(e) << " was free " << n.freeStreak << " ticks (bound " << bound << ")\n";
      if (t - n.queuedTick > kWholeBound)
        fault << "tick " << t << ": " << Name(e) << " queued since tick " << n.queuedTick << "\n";
    }
    return fault.str();
  }

  void Heard(uint32_t sender) {
    for (Change& c : m_changes)
      if (c.to == sender)
        c.inDoubt = false;
  }
  // Stop Communications and a scan empty the ring: the next request queued follows the last one
  // sent, which has left.
  void Emptied() {
    m_lastQueued = 0;
    m_beforeFirst = m_lastSent;
    m_ownWithoutTurn = 0;  // a scan starts the turns again
  }

  static std::string Name(const IPCommandInfo& e) {
    return (e.Own ? "own " : "user ") + std::to_string(e.CommandCode) + " to " + e.Address.toStdString() +
           (e.Value1.isEmpty() ? "" : " =" + e.Value1.toStdString()) + " (#" + std::to_string(e.Serial) + ")";
  }

private:
  struct Change {
    uint32_t from = 0, to = 0;
    uint64_t last = 0;
    bool inDoubt = true;
    bool running = true;
  };
  // The repeat of the request queued before an entry: whether it holds yet, from when to when.
  struct Queued {
    bool applies = false;  // it repeats that request, which has gone
    bool sure = true;      // no hold for the last request sent may have replaced it
    bool replaced = false;  // a hold for the last request sent surely replaced it
    int from = 0;  // the first tick it holds
    int ends = 0;  // the first tick it no longer holds
  };
  Queued RepeatOfQueued(const Noted& n) const {
    Queued q;
    if (!n.repeatsQueued)
      return q;
    const int gone = n.before ? m_noted.at(n.before).goneTick : 0;
    if (n.before && gone == 0)
      return q;  // that one is still queued
    const int from = q.from = std::max(gone, n.queuedTick);
    q.applies = true;
    q.ends = from + kHold;
    // Held as equal to the last request sent while the one before it was still queued, it counts
    // those ticks instead.
    q.replaced = n.heldFrom != 0 && n.heldFrom < from;
    q.sure = std::none_of(n.mayHold.begin(), n.mayHold.end(), [&](int c) { return c < from; });
    return q;
  }
  // It has surely been held its kHold ticks (it is not held again).
  bool SurelyServed(const Noted& n, int t) const {
    const Queued q = RepeatOfQueued(n);
    return (q.applies && q.sure && !q.replaced && t >= q.ends) || (n.heldFrom && t >= n.heldFrom + kHold);
  }
  // It may have been held its kHold ticks.
  bool MayHaveServed(const Noted& n, int t) const {
    const Queued q = RepeatOfQueued(n);
    return (q.applies && t >= q.ends) || (n.heldFrom && t >= n.heldFrom + kHold) ||
           std::any_of(n.mayHold.begin(), n.mayHold.end(), [&](int c) { return t >= c + kHold; });
  }
  // What holds an own read that waited for room, of the rules that do not need its place.
  std::string HeldWhereItWaited(const IPCommandInfo& out) const {
    if (m_underWay >= CRequestScheduler::kSendsUnderWay || m_aloneUnderWay)
      return "senders";
    const std::set<uint32_t> d = Destinations(out);
    for (const std::set<uint32_t>& s : m_sendDestinations)
      if (Meet(d, s))
        return "its destination under way";
    for (size_t i = 0; i < m_queue.size() && !AloneCode(m_queue[i].CommandCode); ++i)
      if (m_queue[i].Own && Meet(d, m_destinations[i]))
        return "an own read of its destination queued";
    return {};
  }

  Wire& m_wire;
  std::unordered_map<uint64_t, Noted> m_noted;  // every request seen queued, by serial
  std::set<uint64_t> m_live;                    // those in the ring at the last look
  uint64_t m_lastQueued = 0;                    // the last request queued (0: none since the ring was emptied)
  IPCommandInfo m_beforeFirst;                  // what the first request after an emptying follows
  std::vector<IPCommandInfo> m_queue;  // the ring's requests at the last look, in its order
  std::vector<std::set<uint32_t>> m_destinations, m_sendDestinations;  // of the ring's entries, of the sends under way
  std::unordered_map<uint64_t, Judged> m_verdicts;  // of the ring's entries before the pick
  std::vector<Change> m_changes;
  std::vector<bool> m_lastKinds;  // own or not, for each request sent
  IPCommandInfo m_lastSent;
  bool m_anySent = false;
  int m_lastSentTick = 0;
  int m_underWay = 0;
  bool m_aloneUnderWay = false;
  int m_ownWithoutTurn = 0;  // ticks in a row with an own read free and none sent

public:
  std::string* m_trace = nullptr;  // what each tick saw and sent, when asked for
};

// ---------------------------------------------------------------- cases

// One step of a case, its values drawn when the case is made, so that a case runs the same each
// time and can be shrunk.
struct Op {
  enum Kind { User, Repeat, Own, Identity, Change, Reboot, Heard, Stop, Scan, Cancel, Takes, Ticks } kind = Ticks;
  int unit = 2;  // the last number of the address
  int code = 13;
  int value = 0;  // 0: no value; takes: 1 for every unit's sends
  int n = 1;      // ticks; the new address's number; the ticks its sends take; answered or not
};

std::string Describe(const Op& op) {
  static const char* kNames[] = {"user",  "repeat", "own",  "identity", "change", "reboot",
                                 "heard", "stop",   "scan", "cancel",   "takes",  "ticks"};
  std::ostringstream s;
  s << kNames[op.kind] << " 10.0.0." << op.unit << " code " << op.code << " value " << op.value << " n " << op.n;
  return s.str();
}

std::vector<Op> MakeCase(uint32_t seed, int steps) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const int codes[] = {13, 15, 17, iptv::kGetMacAddress, iptv::kGetGroupId};
  std::vector<Op> ops;
  for (int i = 0; i < steps; ++i) {
    Op op;
    op.unit = 2 + pick(5) + (pick(4) == 0 ? 10 : 0);  // now and then a changed unit's new address
    op.code = codes[pick(5)];
    op.value = pick(3) == 0 ? pick(3) : 0;
    const int r = pick(100);
    if (r < 28) {
      op.kind = Op::User;
    } else if (r < 36) {
      op.kind = Op::Repeat;
    } else if (r < 47) {
      op.kind = Op::Own;
      op.value = 0;
    } else if (r < 52) {
      op.kind = Op::Identity;
    } else if (r < 56) {
      op.kind = Op::Change;
      op.unit = 2 + pick(5);
      op.n = pick(3) == 0 ? op.unit : op.unit + 10;  // now and then the address it has
    } else if (r < 58) {
      op.kind = Op::Reboot;
      op.code = pick(2) ? iptv::kRebootDevice : iptv::kWaitBeforeReboot;
    } else if (r < 64) {
      op.kind = Op::Heard;
      op.n = pick(2);
    } else if (r < 65) {
      op.kind = Op::Stop;
    } else if (r < 66) {
      op.kind = Op::Scan;
    } else if (r < 67) {
      op.kind = Op::Cancel;
    } else if (r < 71) {
      op.kind = Op::Takes;
      // Now and then every unit slow at once, so that the senders all have a send under way.
      op.n = pick(3) == 0 ? 0 : pick(3) == 0 ? 6 + pick(10) : pick(4);
      op.value = pick(3) == 0 ? 1 : 0;
    } else {
      op.kind = Op::Ticks;
      op.n = 1 + pick(3);
    }
    ops.push_back(op);
  }
  return ops;
}

// Runs a case against the model, then ticks until everything has left; gives the first fault.
std::string RunCase(const std::vector<Op>& ops, std::string* trace = nullptr) {
  Wire wire;
  Model model(wire);
  model.m_trace = trace;
  auto tick = [&]() -> std::string {
    wire.BeginTick();
    model.Look();
    IPCommandInfo out;
    const Step step = wire.EndTick(out);
    return model.Check(step, out);
  };
  constexpr int kMostQueued = 40;
  IPCommandInfo last;
  for (const Op& op : ops) {
    const QString unit = UnitAt(op.unit);
    const QString value = op.value ? QString::number(op.value) : QString();
    const bool room = wire.scheduler.QueuedCount() < kMostQueued;
    switch (op.kind) {
    case Op::User:
      if (room && wire.scheduler.Append(unit, op.code, value, {}, {}))
        last = {unit, op.code, value, {}, {}};
      break;
    case Op::Repeat:
      if (room && !last.Address.isEmpty())
        wire.scheduler.Append(last.Address, last.CommandCode, last.Value1, {}, {});
      break;
    case Op::Own:
      if (room)
        wire.scheduler.QueueOwnRead(unit, op.code, {});
      break;
    case Op::Identity:
      // As a reply from a unit not known yet has the program ask who it is: its two identity
      // reads, of the unit the user asked last.
      if (room && !last.Address.isEmpty()) {
        wire.scheduler.QueueOwnRead(last.Address, iptv::kGetMacAddress, {});
        wire.scheduler.QueueOwnRead(last.Address, iptv::kGetGroupId, {});
      }
      break;
    case Op::Change:
      // As the receiver panel changes an address: the address, the name and the wait to the old
      // one, the reboot to the new one.
      if (room) {
        const QString to = UnitAt(op.n);
        wire.scheduler.Append(unit, iptv::kSetIpAddress, to, "255.255.255.0", "10.0.0.1");
        wire.scheduler.Append(unit, iptv::kSetDeviceName, "Lobby", {}, {});
        wire.scheduler.Append(unit, iptv::kWaitBeforeReboot, {}, {}, {});
        wire.scheduler.Append(to, iptv::kRebootDevice, {}, {}, {});
      }
      break;
    case Op::Reboot:
      if (room)
        wire.scheduler.Append(unit, op.code, {}, {}, {});
      break;
    case Op::Heard:
      wire.scheduler.Heard(iptv::AddressValue(unit), op.n != 0);
      model.Heard(iptv::AddressValue(unit));
      break;
    case Op::Stop:
      wire.scheduler.Stop();
      model.Emptied();
      break;
    case Op::Scan:
      wire.scheduler.Reset();
      model.Emptied();
      break;
    case Op::Cancel:
      wire.scheduler.Cancel(unit);
      break;
    case Op::Takes:
      for (int u = 2; u <= 16; ++u)
        if (op.value != 0 ? u <= 6 || u >= 12 : u == op.unit)
          wire.takes[iptv::AddressValue(UnitAt(u))] = op.n;
      break;
    case Op::Ticks:
      for (int i = 0; i < op.n; ++i)
        if (std::string fault = tick(); !fault.empty())
          return fault;
      break;
    }
    // What the step queued or took away, before any other step can.
    if (op.kind != Op::Ticks && op.kind != Op::Heard && op.kind != Op::Takes)
      model.Observe(wire.tick + 1);
  }
  for (int i = 0; i < 2 * Model::kWholeBound && !wire.Done(); ++i)
    if (std::string fault = tick(); !fault.empty())
      return fault;
  if (!wire.Done())
    return "the ring was not emptied: " + std::to_string(wire.scheduler.QueuedCount()) + " entries stay";
  return {};
}

// The shortest case found by taking steps away while it still fails.
std::vector<Op> Shrink(std::vector<Op> ops) {
  for (size_t chunk = ops.size() / 2; chunk >= 1; chunk /= 2)
    for (size_t at = 0; at + chunk <= ops.size();) {
      std::vector<Op> fewer = ops;
      fewer.erase(fewer.begin() + static_cast<long>(at), fewer.begin() + static_cast<long>(at + chunk));
      if (!RunCase(fewer).empty())
        ops = std::move(fewer);
      else
        at += chunk;
    }
  return ops;
}

}  // namespace

// Random cases of the user's requests and repeats, own reads, address changes, reboots, replies,
// Stop Communications, scans, cancels and sends that take up to three ticks (now and then every
// unit's up to 15, so that every sender is busy), each checked at every tick against the model; a
// failing case is shrunk to a short one and printed. 6 cases of 2,000 steps: about 3 s of CPU
// under the sanitizers.
TEST(RequestScheduler, KeepsItsRulesAgainstTheModel) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const std::vector<Op> ops = MakeCase(seed, 2000);
    const std::string fault = RunCase(ops);
    if (fault.empty())
      continue;
    const std::vector<Op> shortest = Shrink(ops);
    std::string steps;
    for (const Op& op : shortest)
      steps += "  " + Describe(op) + "\n";
    std::string trace;
    const std::string shortFault = RunCase(shortest, &trace);
    ADD_FAILURE() << "seed " << seed << ": " << fault << "shrunk to " << shortest.size() << " steps:\n"
                  << steps << shortFault << "what each tick saw:\n"
                  << trace;
    return;
  }
}

// A user's address change leaves; the program's own Get LAN Status of the unit is in the ring and
// the user's equal read right behind it (as selecting the receiver queues it), then another unit's
// request; later a request to the unit, a reboot of another unit and a read of it behind the reboot.
// The change's run keeps the own read back until the user's read has left, and the user's read
// repeats the own read: neither waits for the other. All six leave, the own read is answered by the
// user's, and the same holds without the own read.
TEST(RequestScheduler, AnAddressChangeAndARepeatOfAnOwnReadNeverWaitOnEachOther) {
  for (bool ownRead : {true, false}) {
    SCOPED_TRACE(ownRead ? "with the own read" : "without the own read");
    Wire wire;
    const QString unit = "10.0.0.2", other = "10.0.0.3", rebooted = "10.0.0.9";
    ASSERT_TRUE(wire.scheduler.Append(unit, iptv::kSetIpAddress, "10.0.0.7", "255.255.255.0", "10.0.0.1"));
    if (ownRead)
      wire.scheduler.QueueOwnRead(unit, iptv::kGetLanStatus, {});
    ASSERT_TRUE(wire.scheduler.Append(unit, iptv::kGetLanStatus, {}, {}, {}));
    ASSERT_TRUE(wire.scheduler.Append(other, iptv::kGetLanStatus, {}, {}, {}));
    if (ownRead) {
      ASSERT_TRUE(wire.scheduler.QueuedAt(2).Repeat) << "the user's read repeats the own read";
    }
    while (wire.tick < 400) {
      if (wire.tick == 99)
        ASSERT_TRUE(wire.scheduler.Append(unit, iptv::kGetHdcpStatus, {}, {}, {}));
      if (wire.tick == 199)
        ASSERT_TRUE(wire.scheduler.Append(rebooted, iptv::kRebootDevice, {}, {}, {}));
      if (wire.tick == 209)
        ASSERT_TRUE(wire.scheduler.Append(rebooted, iptv::kGetLanStatus, {}, {}, {}));
      wire.Tick();
    }
    EXPECT_TRUE(wire.Done());
    EXPECT_EQ(wire.TicksOf(unit, iptv::kSetIpAddress), std::vector<int>({1}));
    EXPECT_EQ(wire.TicksOf(other, iptv::kGetLanStatus), std::vector<int>({2}));
    EXPECT_EQ(wire.TicksOf(unit, iptv::kGetLanStatus), std::vector<int>({3})) << "the own read was answered";
    EXPECT_EQ(wire.TicksOf(unit, iptv::kGetHdcpStatus), std::vector<int>({100}));
    EXPECT_EQ(wire.TicksOf(rebooted, iptv::kRebootDevice), std::vector<int>({200}));
    EXPECT_EQ(wire.TicksOf(rebooted, iptv::kGetLanStatus), std::vector<int>({210}));
    EXPECT_EQ(wire.sent.size(), 6u);
  }
}

// The repeat rule is the one of the last request sent: the user's read equal to the program's own
// read sent just before it is held its nine ticks, although another own read of the unit was
// queued between them (which leaves meanwhile).
TEST(RequestScheduler, ARepeatOfTheLastRequestSentIsHeldWhateverWasQueuedBetween) {
  Wire wire;
  const QString unit = "10.0.0.2";
  wire.scheduler.QueueOwnRead(unit, iptv::kGetLanStatus, {});
  wire.Tick();
  ASSERT_EQ(wire.TicksOf(unit, iptv::kGetLanStatus), std::vector<int>({1}));
  wire.scheduler.QueueOwnRead(unit, iptv::kGetHdcpStatus, {});
  ASSERT_TRUE(wire.scheduler.Append(unit, iptv::kGetLanStatus, {}, {}, {}));
  ASSERT_FALSE(wire.scheduler.QueuedAt(1).Repeat) << "not equal to the entry queued before it";
  wire.Ticks(12);
  EXPECT_EQ(wire.TicksOf(unit, iptv::kGetHdcpStatus), std::vector<int>({2}));
  EXPECT_EQ(wire.TicksOf(unit, iptv::kGetLanStatus), std::vector<int>({1, 1 + CRequestScheduler::kRepeatHoldTicks + 1}));
}

// An own read that waits for room beside the ring and is held there as a repeat of the last
// request sent keeps its hold when room frees and it moves into the ring, although another request
// left meanwhile: it leaves when its ticks have passed, not at the move.
TEST(RequestScheduler, AWaitingReadHeldAsARepeatKeepsItsHoldWhenItMovesIntoTheRing) {
  Wire wire;
  const QString unit = "10.0.0.2", busy = "10.0.0.3";
  wire.takes[iptv::AddressValue(busy)] = 4;
  ASSERT_TRUE(wire.scheduler.Append(busy, iptv::kGetLanStatus, {}, {}, {}));
  wire.Tick();
  wire.scheduler.QueueOwnRead(unit, iptv::kGetLanStatus, {});
  wire.Tick();
  ASSERT_EQ(wire.TicksOf(unit, iptv::kGetLanStatus), std::vector<int>({2}));
  // The user's requests to the busy unit fill the ring to the own reads' bound; they wait for its send.
  const int fill = CRequestScheduler::kRingEntries - 1 - CRequestScheduler::kUserReserve;
  for (int i = 0; i < fill; ++i)
    ASSERT_TRUE(wire.scheduler.Append(busy, iptv::kGetLanStatus, {}, {}, QString::number(i)));
  wire.scheduler.QueueOwnRead(unit, iptv::kGetLanStatus, {});
  ASSERT_EQ(wire.scheduler.OwnReadsWaiting(), 1u);
  wire.Ticks(12);
  ASSERT_EQ(wire.scheduler.OwnReadsWaiting(), 0u) << "room freed when the busy unit's next request left";
  EXPECT_EQ(wire.TicksOf(unit, iptv::kGetLanStatus), std::vector<int>({2, 3 + CRequestScheduler::kRepeatHoldTicks}));
}

// The same two rules through the engine: the user's address change of a unit, then the program's
// identity reads of the unit as a scan queues them, the user's Get Group ID equal to the program's
// right behind it, another unit's read; later a read of the unit, a reboot of another unit and a
// read of it. Every request leaves, and the program's group read is answered by the user's.
// (The unit never answers, so the idle poll asks its identity again meanwhile.)
TEST(RequestScheduler, TheEngineSendsAnAddressChangeBesideARepeatOfItsOwnRead) {
  FakeIPHost host;
  FakeIPSockets sockets;
  CIPCommandEngine engine(&host, &sockets);
  engine.PrepareRequestHeader(Address(192, 168, 1, 10));
  ASSERT_TRUE(engine.QueueIPCommand("10.0.0.2", iptv::kSetIpAddress, "10.0.0.7", "255.255.255.0", "10.0.0.1"));
  std::vector<uint8_t> scanReply(32, 0);
  scanReply[0] = 'U';
  scanReply.insert(scanReply.end(), {10, 0, 0, 2, 0x23, 0x29, 0, 5, 0});
  const auto packet = ReplyPacket(Address(10, 0, 0, 2), 0xFF, scanReply);
  engine.ScanRunning = true;
  sockets.ring.Store(packet.data(), packet.size(), Address(10, 0, 0, 2), 9001);
  engine.OnIPCommandData();
  engine.ScanRunning = false;
  ASSERT_EQ(engine.QueuedCount(), 3) << "the address change and the unit's two identity reads";
  ASSERT_TRUE(engine.QueueIPCommand("10.0.0.2", iptv::kGetGroupId, {}, {}, {}));
  ASSERT_TRUE(engine.QueueIPCommand("10.0.0.3", iptv::kGetLanStatus, {}, {}, {}));
  ASSERT_TRUE(engine.QueuedAt(3).Repeat);
  for (int tick = 1; tick <= 400; ++tick) {
    if (tick == 100)
      ASSERT_TRUE(engine.QueueIPCommand("10.0.0.2", iptv::kGetHdcpStatus, {}, {}, {}));
    if (tick == 200)
      ASSERT_TRUE(engine.QueueIPCommand("10.0.0.9", iptv::kRebootDevice, {}, {}, {}));
    if (tick == 210)
      ASSERT_TRUE(engine.QueueIPCommand("10.0.0.9", iptv::kGetLanStatus, {}, {}, {}));
    engine.OnCommandTimer();
  }
  EXPECT_EQ(engine.QueuedCount(), 0);
  std::vector<std::string> sent;
  for (const auto& s : sockets.sent)
    sent.push_back(s.target.toStdString() + ":" + std::to_string(s.code()));
  // The identity reads are asked again at each idle poll (the unit never answers).
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
            std::vector<std::string>({"10.0.0.2:3", "10.0.0.3:13", "10.0.0.2:19", "10.0.0.2:27"}));
  for (const char* later : {"10.0.0.2:15", "10.0.0.9:240", "10.0.0.9:13"})
    EXPECT_EQ(std::count(sent.begin(), sent.end(), later), 1) << later;
}

// A unit owes the answer to a group change: the next group change to it waits, with the user's
// requests to it behind, until the answer is paid, or kOwedHoldTicks once nothing else holds it;
// the read-back of the owed change passes them (it settles the owe), another unit's requests
// leave meanwhile, and a reboot behind them all keeps its place.
TEST(RequestScheduler, TheNextSetOfAKindWaitsForTheAnswerOwedBeforeIt) {
  for (const bool paid : {true, false}) {
    SCOPED_TRACE(paid ? "paid" : "never paid");
    Wire wire;
    const QString unit = "10.0.0.2", other = "10.0.0.3";
    wire.scheduler.Owe(iptv::AddressValue(unit), iptv::kSetGroupId);
    ASSERT_TRUE(wire.scheduler.Append(unit, iptv::kSetGroupId, "6", {}, "TX"));
    ASSERT_TRUE(wire.scheduler.Append(unit, iptv::kSetDeviceName, "Lobby", {}, {}));
    ASSERT_TRUE(wire.scheduler.Append(other, iptv::kSetGroupId, "6", {}, "TX"));
    ASSERT_TRUE(wire.scheduler.AppendReadBack(unit, iptv::kGetGroupId, "TX"));
    ASSERT_TRUE(wire.scheduler.Append(unit, iptv::kRebootDevice, {}, {}, {}));
    while (wire.tick < 100) {
      if (paid && wire.tick == 10)
        wire.scheduler.Paid(iptv::AddressValue(unit), iptv::kSetGroupId);
      wire.Tick();
    }
    EXPECT_TRUE(wire.Done());
    EXPECT_EQ(wire.TicksOf(other, iptv::kSetGroupId), std::vector<int>({1}));
    EXPECT_EQ(wire.TicksOf(unit, iptv::kGetGroupId), std::vector<int>({2})) << "the read-back is not held behind";
    const int released = paid ? 11 : 1 + CRequestScheduler::kOwedHoldTicks;
    EXPECT_EQ(wire.TicksOf(unit, iptv::kSetGroupId), std::vector<int>({released}));
    EXPECT_EQ(wire.TicksOf(unit, iptv::kSetDeviceName), std::vector<int>({released + 1}));
    EXPECT_EQ(wire.TicksOf(unit, iptv::kRebootDevice), std::vector<int>({released + 2}));
  }
}
