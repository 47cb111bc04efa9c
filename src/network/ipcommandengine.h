// The video-over-IP command engine: the request ring and its 300 ms scheduler, the composing
// and sending of IPTV_CMD requests, the reply parser, the transmitter and receiver tables and
// the lookups over them. The main window owns one and forwards its timers and messages.
#pragma once

#include "network/ipcommandhost.h"
#include "network/iptvpacket.h"
#include "network/iptvrecords.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

class CIPCommandEngine {
public:
  static constexpr int kRingEntries = 512;          // holds 511 requests
  static constexpr int kRepeatHoldTicks = 8;        // a repeat waits this long once the one before it left
  static constexpr int kIdlePollTicks = 25;         // the idle poll runs on the 26th idle tick
  static constexpr int kLostScore = 20;             // above this the unit counts as lost
  static constexpr int kLostPenalty = 20;
  static constexpr int kLostCeiling = 40;           // a unit at or above this is only cancelled again
  static constexpr int kSendFailurePenalty = 2;
  static constexpr int kTableSize = 1024;
  static constexpr int kReplySlotCount = 512;
  static constexpr int kTimerScheduler = 1;
  static constexpr int kTimerReplyTimeout = 2;
  static constexpr int kTimerWait = 4;
  static constexpr double kWaitTickSeconds = 1.0;
  static constexpr double kSchedulerPeriodSeconds = 0.3;
  static constexpr double kReplyTimeoutSeconds = 10.0;
  static constexpr int kRebootWaitSeconds = 10;
  static constexpr int kWaitBeforeRebootSeconds = 20;
  static constexpr int kLostTransmitterKind = 35;
  static constexpr int kLostReceiverKind = 36;
  // Units kept out and not named are counted in a line at most once in this many scheduler
  // ticks (30 s). The lines of replies and ignored packets are bounded by the log's budget.
  static constexpr int kIgnoredLogTicks = 100;
  // One 6303 parses at least this many replies before its deadline counts (kReceiveDrainBudget,
  // or what is left of the window's turn): a pass in a busy turn still makes progress, and
  // reads the clock only every few replies.
  static constexpr int kDrainMinimum = 16;
  // A pass whose deadline has come before it starts (the window's turn has spent its share on
  // other work) parses only this many: a scan's replies cost up to 0.25 ms each, and the next
  // turn's pass has its share anew.
  static constexpr int kSpentDrainMinimum = 4;
  static constexpr size_t kBudgetCheckEvery = 8;  // replies parsed between looks at the budget
  // Replies the full ring dropped are counted in the log at most once in this many ticks.
  static constexpr int kDropLogTicks = 10;
  // A set request (group, name, address, MAC, DHCP, baud rate) waits this many scheduler
  // ticks (3 s) for the unit's answer; without one the log says that it failed.
  static constexpr int kSetReplyWaitTicks = 10;
  // Requests whose connects may be under way at once (to different addresses; one address's
  // requests leave one after the other).
  static constexpr int kSendsUnderWay = 8;
  // What the program asks by itself (the identity reads, the idle poll) is queued once per
  // address and request, and not to an address that has this many entries queued already (it
  // waits for room then): whatever a host answers a scan with, the ring is not its.
  static constexpr int kOwnReadsPerAddress = 16;
  // Entries the program's own reads leave free for what the user asks.
  static constexpr int kUserReserve = 64;
  // While the user's requests keep the scheduler busy, every this many ticks one goes to the
  // program's own reads when one waits: they wait a bounded time, the user still goes first.
  static constexpr int kOwnTurnEvery = 4;
  // Own reads the ring had no room for wait here, in their order, and go in as room frees; the
  // line that says so is written at most once in this many ticks (30 s).
  static constexpr int kOwnWaitLogTicks = 100;
  static constexpr int kOwnRetryPerTick = 32;  // waiting reads tried a tick
  // Records of each table that units at an address already registered may take (units sharing
  // a factory address, a host answering under many names): the rest are kept for units at
  // addresses of their own.
  static constexpr int kSharedAddressRecords = 512;
  // Units a scan found that the tables could not take are each named in a line of their own,
  // up to this many a scan; beyond it they are counted. The first such unit at an address is
  // named at once; the others at an address are named when the scan ends, by rounds over the
  // addresses (every address's second before any third), so that one host's many names never
  // take the lines of units at addresses of their own.
  static constexpr int kKeptOutNamed = 1024;
  // Units kept out at once that are remembered (named or waiting for the scan's end).
  static constexpr size_t kKeptOutKnown = 4 * kKeptOutNamed;

  // Read-mask bits: one per value still to be read from the selected unit.
  enum ReadBit : int {
    kReadMac = 0x0001,
    kReadGroupId = 0x0002,
    kReadIpSettings = 0x0004,
    kReadDhcp = 0x0008,
    kReadFirmware = 0x0010,
    kReadLan = 0x0020,
    kReadVideoLock = 0x0040,
    kReadHdcp = 0x0080,
    kReadBaud = 0x0100,
    kReadBitrateOrScreen = 0x0200,
    kReadOutputModeOrTxIp = 0x0400,
    kReadDownScaleOrOsd = 0x0800,
    kReadName = 0x1000,
  };
  static constexpr int kTxSelectMask = 0x1DFF;
  static constexpr int kRxSelectMask = 0x1FFF;

  CIPCommandEngine(IIPCommandHost* host, IIPCommandSockets* sockets);

  // The header template at creation: tag, own address, reply port (the reply-port text).
  void PrepareRequestHeader(uint32_t ownAddress, const QString& replyPortText = QStringLiteral("9002"));
  // A scan rewrites the template and appends the scan request; the caller broadcasts it.
  std::array<uint8_t, iptv::kScanRequestBytes> ComposeScanRequest(uint32_t ownAddress);
  // The session key of request 11 (a setting; never logged).
  void SetSessionKey(const iptv::SessionKey& key) { m_sessionKey = key; }
  // An upgrade worker stores the record that its next request 37 sends.
  void SetUpgradeRecord(const uint8_t* bytes, size_t length);

  // --- request ring and scheduler
  bool QueueIPCommand(const QString& address, int command, const QString& value1, const QString& value2,
                      const QString& target);
  void CancelQueuedCommands(const QString& address);
  // The line for a set request the ring refused: the user's change was not sent.
  void ReportNotQueued(const QString& address, int command, const QString& value1, const QString& target);
  void OnCommandTimer();
  void OnReplyTimeout();
  void OnStopCommunications();
  // The scan ended: the units kept out that wait are named, round by round, as far as the
  // scan's bound goes; the rest are counted.
  void NameKeptOutAtScanEnd();
  // A read of every value that the user asked for on a unit's panel: once the last value of the
  // read mask is in for that record, a status line says the read is done.
  void FollowRead(bool receiver, int index);
  // The wait dialog with its countdown; the scheduler pauses while it runs. The first
  // argument is not used.
  void ShowWaitDialog(int unused, int seconds);
  // The kind-4 tick while a wait dialog runs: true when it served the dialog; false when
  // the tick belongs to the TFTP upload, which the caller then steps.
  bool OnWaitTimer();
  // New Network Scan and Rescan empty the ring and its counters.
  void ResetRequestRing();
  void SendIPCommand(IPCommandInfo request);
  // Ends each request whose attempts have ended (its log line, its loss score, what follows it);
  // true when a reboot's wait ran meanwhile.
  bool FinishRequestSends();
  bool RequestSendInFlight() const { return !m_inFlight.empty(); }
  bool SetChangeAwaited() const { return !m_setChanges.empty(); }

  // --- replies
  // 6303: takes what the ring holds (as far as ReplySlots has room) and parses until the
  // pass's deadline; what is left waits for the next 6303, which it posts.
  int OnIPCommandData();
  // Parses ReplySlots in order, `minimum` of them before the deadline counts; true when all
  // were parsed, false when the deadline came first (the rest stays in ReplySlots).
  bool ParseIPCommandReplies(const qxms::TurnStop& deadline, size_t minimum = kDrainMinimum);
  // Tests shorten the drain budget to see where a pass stops.
  void SetDrainBudget(std::chrono::nanoseconds budget) { m_drainBudget = budget; }
  // Where a pass that starts now stops, given the budget: the window's turn (see DrainDeadline).
  void SetDrainDeadline(DrainDeadline deadline) { m_drainDeadline = deadline; }
  int OnIPCommandError();     // 6304

  // --- tables and lookups
  void ClearTables();
  bool IsMACAddressUsed(const void* record, const QString& mac) const;
  int FindTransmitterIndex(const CSDevice* device) const;
  int FindReceiverIndex(const CSDevice* device) const;

  // Ring inspection (tests, views).
  int QueuedCount() const;
  // Replies held for the lines of the requests to the address's destination (tests).
  int HeldReplyCount(uint32_t address) const;
  IPCommandInfo QueuedAt(int offsetFromTail) const;
  const uint8_t* RequestBuffer() const { return m_requestBuffer.data(); }

  // --- state the main window, the panels and the upgrade workers share
  RecordTable<IPTransmitterInfo, kTableSize> Transmitters;
  int TransmitterCount = 0;
  RecordTable<IPReceiverInfo, kTableSize> Receivers;
  int ReceiverCount = 0;
  int SelectedTx = -1;
  int SelectedRx = -1;
  int TxReadMask = 0;
  int RxReadMask = 0;
  int TxHoldMask = 0;
  int RxHoldMask = 0;
  // Filled by 6303, emptied by the parse (what a pass's budget left waits here for the next).
  std::vector<ReceivedMessage> ReplySlots;
  bool ReplyWait = false;
  std::atomic<int> UpgradeAck{-1};
  std::atomic<int> UpgradeStatus{0};
  bool ScanStarted = false;
  // Set by the owner while a network scan runs: scan replies are taken only then.
  bool ScanRunning = false;
  int WaitSeconds = 0;
  bool WaitBusy = false;     // the wait dialog's modal loop runs
  bool WaitDialog = false;   // a wait dialog exists and counts down
  IPCommandInfo LastSentRequest;
  int IdleTicks = 0;

private:
  // The record of each table (receivers, transmitters) whose panel read is followed; -1 none.
  int m_readFollowed[2] = {-1, -1};

  template <typename Record>
  void PollRecord(Record& record, int index, int lostKind);
  // A read the program makes by itself: appended unless the same read to the address is queued
  // already; when the address has its share, or only the user's reserve is left, it waits
  // among m_ownWaiting and goes in as room frees.
  enum class OwnRead { Queued, AddressFull, RingFull, Refused };
  void QueueOwnRead(const QString& address, int command, const QString& target);
  OwnRead TryOwnRead(const QString& address, int command, const QString& target);
  void RetryOwnReads();
  void ReportOwnWaiting();
  // Own reads that wait for room (the address, the code, the target), in their order.
  struct WaitingRead {
    QString address;
    int command = 0;
    QString target;
    uint32_t at = 0;     // the address's numbers
    uint64_t place = 0;  // the ring's count of appends when it began to wait: what was queued before it
  };
  std::deque<WaitingRead> m_ownWaiting;
  std::set<std::tuple<uint32_t, int, QString>> m_ownWaitingKeys;  // the same, to look up
  // The same read to the address is in the ring (the ring lock held).
  bool OwnReadQueued(uint32_t at, int command, const QString& target) const;
  int m_ownWaitLogTick = 0;
  bool m_ownWaitLogged = false;
  uint64_t m_ownWaited = 0, m_ownWaitReported = 0;  // reads put to wait, and told so far
  // Drops the waiting own reads to the address (the ring lock not held).
  void DropWaitingReads(uint32_t address);
  // An own read whose value the user's request asks too: the user's reply answers it.
  bool AnsweredBy(const IPCommandInfo& own, const IPCommandInfo& user) const;
  bool Append(const QString& address, int command, const QString& value1, const QString& value2,
              const QString& target, bool own);
  // An entry leaves the ring's count of its address (the ring lock held).
  void Unqueued(const IPCommandInfo& entry);
  template <typename Record>
  void DeclareLost(Record& record, int kind, int index);
  // The records whose address is the reply's sender, found once per reply.
  struct SenderMatches {
    std::vector<int> receivers;
    std::vector<int> transmitters;
    bool Known() const { return !receivers.empty() || !transmitters.empty(); }
  };
  // What a scan reply does: names a unit registered already, registers one, or finds no room.
  enum class ScanFate { Known, Register, KeptOut };
  ScanFate FateOfScanReply(const iptv::Reply& reply, const SenderMatches& matches) const;
  // The line of its own that names a unit the tables could not take (bounded a scan).
  void NameKeptOut(const iptv::Reply& reply);
  // Counts a unit kept out and not named; a line says how many, at most once an interval
  // (`atEnd`: counts none, and says what is counted whatever the interval).
  void CountKeptOut(bool atEnd);
  void ForgetKeptOut();
  int m_sharedRecords[2] = {0, 0};  // receivers, transmitters registered at a shared address
  std::set<std::pair<uint32_t, QString>> m_keptOut;  // named or waiting this scan
  std::map<uint32_t, int> m_keptOutAt;                // units kept out at an address named at once
  // The lines of the units waiting for the scan's end, by (round, arrival).
  std::map<std::pair<int, uint64_t>, QString> m_keptOutLater;
  uint64_t m_keptOutArrivals = 0;
  int m_keptOutNamed = 0, m_keptOutUnnamed = 0, m_keptOutCountTick = 0;

  void FindSender(uint32_t address, SenderMatches& matches) const;
  // The numbers of each table slot's address, kept with a shared copy of the text they were
  // read from: the tables are written in many places, and a write gives the slot's text a new
  // buffer, so a slot is read again only when its text changed. Every reply looks up its
  // sender in both tables; reading 2048 addresses for each made a large site's scan quadratic.
  struct AddressCache {
    QString text;
    std::array<int, 4> numbers{};
    bool Matches(const QString& current, uint32_t address);
  };
  mutable std::vector<AddressCache> m_receiverAddresses, m_transmitterAddresses;
  // What parsing one reply needs, kept by a pass for all its replies so that their
  // buffers are made once (a nested pass has its own).
  struct ParseScratch {
    iptv::Reply reply;
    SenderMatches matches;
  };
  void ApplyReply(const iptv::Reply& reply, const SenderMatches& matches, QString& logText);
  void RegisterScanReply(const iptv::Reply& reply, const SenderMatches& matches, QString& logText);
  // An "Ignored: " line within the log's budget; `what` gives the reason.
  template <typename MakeWhat>
  void LogIgnored(uint32_t sender, MakeWhat what);
  // Logs the line that `makeLine` gives (without its line end) when the log's budget for the
  // sender's lines of this kind lets it; else the log counts it and the line is not even made.
  template <typename MakeLine>
  void LogLimited(LineSource kind, uint32_t sender, MakeLine makeLine);
  // A reply that can change no record and answers no wait (its log line is rate-limited).
  bool ChangesNothing(const iptv::Reply& reply, const SenderMatches& matches) const;
  // "<time stamp>R << (<sender>)" and the text that follows it.
  QString ReplyLine(uint32_t sender, const QString& text) const;
  void ParseReply(const ReceivedMessage& slot, ParseScratch& scratch);
  void ReportDrops();

  // A set request sent to a unit, until its answer comes or its wait runs out.
  struct SetChange {
    uint32_t address = 0;
    uint32_t newAddress = 0;  // an address change: the unit may answer from there too
    int reply = 0;   // the answer's code
    QString change;  // how the log names the change, as it was when it was sent
    int ticksLeft = 0;
  };
  static bool IsFollowedSet(int command);
  QString DescribeSetChange(const IPCommandInfo& request) const;
  void ReportSetChange(const QString& change, const QString& outcome);
  void AwaitSetChange(const IPCommandInfo& request, bool reached);
  void SettleSetChange(uint32_t sender, int reply);
  void AgeSetChanges();
  // The followed set requests among the ring's entries from `from` up to `to` (the ring lock held).
  std::vector<IPCommandInfo> QueuedSetChanges(int from, int to) const;
  void ReportUnsent(const std::vector<IPCommandInfo>& changes, const QString& why);

  IIPCommandHost* m_host;
  IIPCommandSockets* m_sockets;
  iptv::SessionKey m_sessionKey = iptv::kDefaultSessionKey;
  std::array<uint8_t, iptv::kRequestBufferBytes> m_requestBuffer{};

  mutable std::mutex m_ringLock;  // appends come from the UI thread and the upgrade workers
  std::array<IPCommandInfo, kRingEntries> m_ring;
  int m_ringHead = 0;  // next free entry
  int m_ringTail = 0;  // next entry to send
  uint64_t m_appended = 0;  // appends so far (each entry's Serial)
  std::unordered_map<uint32_t, int> m_queuedAt;  // live entries in the ring, by address
  // The turn each destination last sent in: the destination whose turn is oldest goes next, so
  // that a unit's request waits behind at most one entry of each other destination.
  std::unordered_map<uint32_t, uint64_t> m_lastTurn;
  uint64_t m_turns = 0;

  // The address each unit was last asked to take by Set IP Address (by its address then).
  std::map<uint32_t, uint32_t> m_askedAddress;
  // An address change whose unit may answer at either address: from when its Set IP Address
  // leaves until the unit is heard at the new address, or until the change's own requests (those
  // to either address queued before it left: the panel's name, wait and reboot) have ended.
  // Meanwhile both addresses are one destination.
  struct AddressChange {
    uint32_t from = 0;
    uint32_t to = 0;
    uint64_t last = 0;  // the last serial queued when it left
  };
  std::vector<AddressChange> m_changesInDoubt;
  int m_tick = 0;  // scheduler ticks so far
  uint64_t m_reportedDrops = 0;
  std::chrono::nanoseconds m_drainBudget = kReceiveDrainBudget;
  DrainDeadline m_drainDeadline = PlainDrainDeadline;
  bool m_dropLogged = false;
  int m_dropLogTick = 0;

  std::deque<SetChange> m_setChanges;  // in the order sent

  // A request that left the ring: under way until its attempts end, then ended; it stays here
  // until the lines of every request that left before it are written, so that the log shows
  // the requests in the order they left.
  struct InFlight {
    IPCommandInfo request;
    QString line;
    uint32_t address = 0;
    uint64_t number = 0;  // in the order the requests left
    int send = -1;  // the sockets' number for it
    bool ended = false;
    bool reached = false;  // the first or the second attempt reached the unit
  };
  std::vector<InFlight> m_inFlight;  // in the order they left; one under way per destination at most
  uint64_t m_requestsLeft = 0;
  // A reply from a unit whose request line is still to come, parsed once the line of the last
  // of its requests that had left when it came is written (`after`). A unit holds at most one
  // such reply per request of its own in m_inFlight; it holds nobody else's.
  struct HeldReply {
    ReceivedMessage message;
    uint64_t after = 0;
  };
  std::deque<HeldReply> m_heldReplies;  // in the order they came
  void HoldReply(const ReceivedMessage& message, ParseScratch& scratch);
  void ParseHeldReplies(uint64_t after);
  // Ends the request m_inFlight[index] when its attempts have ended (its " (R)", its loss score);
  // false while under way.
  bool EndRequestSend(size_t index);
  // Writes the lines of the ended requests at the front, with what follows each (the set
  // request's wait for its answer, the reboot's wait); true when a reboot's wait ran.
  bool WriteEndedRequests();
  // The first request in flight whose destination is the address's (-1: none): the two
  // addresses of an address change in doubt share their requests' lines.
  int InFlightIndex(uint32_t address) const;
  // Held replies beyond one per request in flight to their destination are parsed, oldest first.
  void ParseHeldExcess(uint32_t address, ParseScratch& scratch);
  // What the scheduler may take this tick: the ring index of an entry or none, and whose it is
  // (the ring lock held).
  struct Pick {
    int at = -1;
    int waiting = -1;         // or the index of an own read that waits for room in the ring
    bool own = false;         // the pick is one of the program's own reads
    bool ownWaiting = false;  // one of them could have left
  };
  Pick NextSendable() const;
  // Each repeat whose request before it has left counts a tick held (the ring lock held).
  void CountRepeatHolds();
  // The last request appended, to tell a repeat; after the ring was emptied, the last one sent.
  IPCommandInfo m_lastAppended;
  // An address change's requests go together: from its Set IP Address leaving until the last
  // of the user's requests to either address queued before it left has left, no own read to the
  // unit leaves and no own turn comes before them.
  struct ChangeRun {
    uint32_t from = 0;
    uint32_t to = 0;
    uint64_t last = 0;  // the last serial queued when it left
  };
  std::vector<ChangeRun> m_changeRuns;
  bool OfChangeRun(const IPCommandInfo& entry) const;
  // Ends the runs whose requests have all left (the ring lock held).
  void SettleChangeRuns();
  // The turn each destination's own reads last had, the destinations whose last own read has
  // had no reply since, and those heard from while the ring was busy (each only for addresses
  // with records; all three start again when the ring is idle).
  std::unordered_map<uint32_t, uint64_t> m_lastOwnTurn;
  std::set<uint32_t> m_ownUnanswered, m_ownHeard;
  int m_userTurnsInRow = 0;   // ticks the user's requests took while own reads waited
  // Where an address's requests go: the address itself, or the least address joined to it by
  // address changes in doubt.
  uint32_t Destination(uint32_t address) const;
  // Appends the destinations a request holds while queued or under way: its address's, and for
  // Set IP Address also the new address's.
  void AddDestinations(const IPCommandInfo& request, std::vector<uint32_t>& out) const;
  // Ends the address changes whose own requests have all ended (the ring lock held).
  void SettleAddressChanges();
  std::mutex m_upgradeLock;
  std::vector<uint8_t> m_upgradeRecord;
};
