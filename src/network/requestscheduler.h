// The request ring and its pick: which queued request to a video-over-IP unit leaves at a
// scheduler tick. A plain class driven by appends, ticks and what became of the requests it gave
// out (sent, ended, their lines written, a unit heard); no sockets, no log, no tables. The command
// engine owns one and forwards to it.
#pragma once

#include "core/seededhash.h"
#include "network/iptvrecords.h"

#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

// What keeps an entry in the ring at a tick. Each rule is one row: what it holds, until when, and
// the longest it holds. A user's request (one the user asked for, not one of the program's own
// reads) is only ever held by sends under way, by the user's requests queued before it and by the
// clock; the program's own reads are held by those and by the user's requests. So no rule's end
// waits on an entry that the rule itself keeps back, and no two rules wait on each other: the pick
// sends an entry at every tick where one is held by none.
//
// | rule | holds | until | longest |
// |---|---|---|---|
// | Senders | every entry, while kSendsUnderWay sends are under way or a reboot or its wait is | one of them has ended | a send's two connects |
// | UnderWay | an entry whose destination has a send under way | that send has ended | a send's two connects |
// | Behind | a user's request behind a user's request to its destination; an own read behind any entry to its destination (a read-back is never held so) | that entry has left | that entry's own bound |
// | Alone | a reboot or its wait, while a send is under way or a user's request is ahead of it; every entry behind it | nothing is under way and it has left | sends under way and the user's requests ahead |
// | Repeat | an entry equal to the request before it: the last one sent when it came to leave, or the one queued just before it (a unit's repeat keeps its ticks while others leave) | kRepeatHoldTicks ticks have passed since it came to leave (the last one sent), or since the one queued before it left or it was queued, whichever is later; it is not held again | kRepeatHoldTicks ticks |
// | ChangeRun | an own read of a unit whose Set IP Address has left | the user's requests to either address queued before it left have left | those requests' bounds |
// | Owed | a user's set to a destination that owes the answer to a set of the same code (the answers name no request: two owed at once could not be told apart) | that answer came, a read-back settled it, or it is known lost (Paid) | kOwedHoldTicks ticks |
//
// Of the entries no rule holds, the user's go first, the destination that sent longest ago first;
// while the user's keep the ticks, every kOwnTurnEvery-th tick is the own reads' (not inside an
// address change's run, not before a reboot that is the user's next). Own reads that found no room
// wait in order beside the ring and leave from there too, behind their unit's user requests
// queued before them.
class CRequestScheduler {
public:
  static constexpr int kRingEntries = 512;   // holds 511 requests
  static constexpr int kRepeatHoldTicks = 8;  // a repeat waits this long once the one before it left
  static constexpr int kIdlePollTicks = 25;   // the idle poll is due on the 26th idle tick
  // Requests whose connects may be under way at once (to different destinations).
  static constexpr int kSendsUnderWay = 8;
  // The program's own reads are queued once per address and request, and not to an address that
  // has this many entries queued already (they wait for room then).
  static constexpr int kOwnReadsPerAddress = 16;
  static constexpr int kUserReserve = 64;  // entries the own reads leave free for the user
  static constexpr int kOwnTurnEvery = 4;
  static constexpr int kOwnRetryPerTick = 32;  // waiting reads tried a tick
  // A set owed longer than its wait (3 s), the read-back's way out and its own wait (3 s) is
  // not waited on further: the next of its kind leaves.
  static constexpr int kOwedHoldTicks = 30;

  enum class Hold { None, Senders, UnderWay, Behind, Alone, Repeat, ChangeRun, Owed };

  // --- appends (the user-interface thread and the upgrade workers)
  // False without effect when the address is empty or "0.0.0.0", or the ring is full.
  bool Append(const QString& address, int command, const QString& value1, const QString& value2,
              const QString& target, std::shared_ptr<const std::vector<uint8_t>> record = {});
  // One of the program's own reads: queued unless the same read to the address is queued or
  // waits; when the address has its share or only the user's reserve is left, it waits.
  void QueueOwnRead(const QString& address, int command, const QString& target);
  // Waiting reads go in as room frees (at the start of a tick).
  void RetryOwnReads();
  // A read-back of a set in doubt: the user's, and never held behind the set it settles.
  bool AppendReadBack(const QString& address, int command, const QString& target);

  // --- the tick
  enum class Step {
    Sent,      // `out` leaves: the caller sends it now
    Held,      // entries are queued, none leaves at this tick
    Idle,      // nothing is queued
    IdlePoll,  // nothing is queued, and the idle poll is due
  };
  Step Tick(IPCommandInfo& out);

  // --- what became of the requests given out
  void AddressChangeSent(uint32_t from, uint32_t to);  // a Set IP Address was sent
  void SendBegun(uint64_t number, const IPCommandInfo& request);
  void SendEnded(uint64_t number);
  void SendWritten(uint64_t number);  // its line is written: the request is done with
  // A set left for `address`: its answer is owed until Paid (answered, read back, known lost).
  void Owe(uint32_t address, int command);
  void Paid(uint32_t address, int command);
  bool Owes(uint32_t address, int command) const;
  // A valid reply from `sender`; `answered`: it answers what the unit was asked (a known unit,
  // not a scan reply).
  void Heard(uint32_t sender, bool answered);

  // --- emptying
  struct Dropped {
    std::vector<IPCommandInfo> entries;  // the live entries, in ring order
    int queued = 0;                      // ring entries, cancelled ones too
    int waiting = 0;                     // own reads that waited for room
  };
  // Cancels the entries to the address (four numbers compared) and drops its waiting reads;
  // gives the entries cancelled.
  std::vector<IPCommandInfo> Cancel(const QString& address);
  Dropped Stop();   // Stop Communications: the queue only
  Dropped Reset();  // a new scan: the queue and its turns

  // --- inspection
  int QueuedCount() const;
  IPCommandInfo QueuedAt(int offsetFromTail) const;
  IPCommandInfo LastSent() const;
  // Where an address's requests go: the address, or the least address joined to it by address
  // changes in doubt (a unit that may answer at either address).
  uint32_t Destination(uint32_t address) const;
  // The own reads put to wait so far, how many wait now and the first of them.
  uint64_t OwnReadsWaited() const;
  size_t OwnReadsWaiting() const;
  IPCommandInfo FirstWaitingRead() const;

private:
  struct WaitingRead {
    IPCommandInfo read;
    uint64_t place = 0;  // the count of appends when it began to wait: what was queued before it
  };
  struct Sending {
    uint64_t number = 0;
    IPCommandInfo request;
    bool ended = false;
  };
  // An address change's two addresses, and the last serial queued when its Set IP Address left.
  struct AddressChange {
    uint32_t from = 0;
    uint32_t to = 0;
    uint64_t last = 0;
  };
  struct Pick {
    int at = -1;        // a ring index
    int waiting = -1;   // or an index of m_ownWaiting
    bool own = false;
    bool ownSendable = false;  // one of the own reads could have left
  };
  // What the rules look at, gathered once a tick (one look-up a destination); kept to spare the
  // allocations.
  struct DestinationView {
    bool underWay = false;   // a send to it is under way
    bool user = false;       // a user's request to it is ahead
    bool own = false;        // an own read of it is ahead
    bool changing = false;   // inside an address change's run
    bool waitingSeen = false;  // a waiting read of it was looked at
    uint64_t firstUser = UINT64_MAX;  // the serial of the user's first request to it
  };
  struct TickView {
    qxms::SeededMap<uint32_t, DestinationView> at;
    std::vector<uint32_t> destinations;
    int sending = 0;
    bool aloneUnderWay = false;
    bool userAhead = false;
    std::vector<int> owedHeld;  // ring indices the Owed rule held at this look
    void Clear();
  };

  static bool Alone(int command);
  bool AppendLocked(IPCommandInfo entry);
  enum class OwnRead { Queued, AddressFull, RingFull, Refused };
  // `waited`: the read that waited for room, whose repeat marks go into the ring with it.
  OwnRead TryOwnRead(const QString& address, int command, const QString& target,
                     const IPCommandInfo* waited = nullptr);
  bool OwnReadQueued(uint32_t at, int command, const QString& target) const;
  void DropWaitingReads(uint32_t address);
  bool AnsweredBy(const IPCommandInfo& own, const IPCommandInfo& user) const;
  void Unqueued(const IPCommandInfo& entry);
  void AddDestinations(const IPCommandInfo& request, std::vector<uint32_t>& out) const;
  // The hold rules, in the order of the table above, for the ring entry `entry`; `left`: the
  // request it repeats has left. Adds what the entry holds for those behind it.
  Hold HoldOf(const IPCommandInfo& entry, bool left, TickView& view) const;
  bool RepeatHeld(const IPCommandInfo& entry, bool left) const;
  Pick NextSendable();
  void CountRepeatHolds();
  bool OfChangeRun(const IPCommandInfo& entry) const;
  void SettleChangeRuns();
  void SettleAddressChanges();
  uint32_t DestinationLocked(uint32_t address) const;
  Dropped Empty();

  mutable std::mutex m_lock;  // appends come from the UI thread and the upgrade workers
  std::array<IPCommandInfo, kRingEntries> m_ring;
  int m_head = 0;  // next free entry
  int m_tail = 0;  // next entry to send
  uint64_t m_appended = 0;  // appends so far (each entry's Serial)
  IPCommandInfo m_lastAppended;  // to tell a repeat; after the ring was emptied, the last one sent
  uint64_t m_lastAppendedSerial = 0;  // its serial, 0 when it is not in the ring
  IPCommandInfo m_lastSent;
  int m_idleTicks = 0;
  qxms::SeededMap<uint32_t, int> m_queuedAt;  // live entries by address
  qxms::SeededMap<uint32_t, uint64_t> m_lastTurn;  // the turn each destination last sent in
  uint64_t m_turns = 0;
  // The own reads' turns, the destinations whose last own read had no reply since, and those
  // heard from while the ring was busy (all three start again when the ring is idle).
  qxms::SeededMap<uint32_t, uint64_t> m_lastOwnTurn;
  std::set<uint32_t> m_ownUnanswered, m_ownHeard;
  int m_userTurnsInRow = 0;  // ticks the user's requests took while own reads could have gone
  std::deque<WaitingRead> m_ownWaiting;
  std::set<std::tuple<uint32_t, int, QString>> m_ownWaitingKeys;
  uint64_t m_ownWaited = 0;
  std::vector<Sending> m_sending;  // given out, until their lines are written
  // From a Set IP Address leaving until the unit is heard at its new address or the change's own
  // requests have ended: both addresses are one destination.
  std::vector<AddressChange> m_changesInDoubt;
  // From a Set IP Address leaving until the user's requests queued with it have left: no own
  // read of the unit leaves, no own turn comes before them.
  std::vector<AddressChange> m_changeRuns;
  std::multiset<std::pair<uint32_t, int>> m_owed;  // (address, set code) whose answer is owed
  bool OwedLocked(const IPCommandInfo& entry) const;
  TickView m_view;
};
