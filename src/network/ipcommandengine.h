// The video-over-IP command engine: the 300 ms scheduler tick over the request ring (whose pick is
// CRequestScheduler's), the composing and sending of IPTV_CMD requests, the reply parser, the
// transmitter and receiver tables and the lookups over them. The main window owns one and forwards
// its timers and messages.
#pragma once

#include "core/keyindex.h"
#include "network/discovery.h"
#include "network/ipcommandhost.h"
#include "network/iptvpacket.h"
#include "network/iptvrecords.h"
#include "network/requestscheduler.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class CIPCommandEngine {
public:
  static constexpr int kRingEntries = CRequestScheduler::kRingEntries;
  static constexpr int kRepeatHoldTicks = CRequestScheduler::kRepeatHoldTicks;
  static constexpr int kIdlePollTicks = CRequestScheduler::kIdlePollTicks;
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
  // A request the user made waits this many scheduler ticks (10 s, an upgrade step's reply
  // time-out, the longest any of them waits) for its reply: until then the reply's line is the
  // user's answer, which the log always writes (LineSource::Asked). One request leaves a tick,
  // so at most this many wait at once.
  static constexpr int kAskedReplyTicks = 34;
  static constexpr int kSendsUnderWay = CRequestScheduler::kSendsUnderWay;
  static constexpr int kOwnReadsPerAddress = CRequestScheduler::kOwnReadsPerAddress;
  static constexpr int kUserReserve = CRequestScheduler::kUserReserve;
  static constexpr int kOwnTurnEvery = CRequestScheduler::kOwnTurnEvery;
  // The line that says that own reads wait for room is written at most once in this many ticks (30 s).
  static constexpr int kOwnWaitLogTicks = 100;
  // Records of each table that units at an address already registered may take (units sharing
  // a factory address, a host answering under many names): the rest are kept for units at
  // addresses of their own.
  static constexpr int kSharedAddressRecords = 512;
  // While a scan runs, each address of the scanned /24 (what the scan asks) not heard yet keeps a
  // record in both tables, whatever answers first: the rest of a table is taken only while it
  // leaves that many places. Units from outside the /24 past that room wait, up to this many of
  // each kind, for the scan's end, when the places left go to them in the order they came; the
  // rest are counted in one line.
  static constexpr int kScannedAddresses = 254;  // .1 to .254 of the scanned /24
  static constexpr int kHeldOutside = kScannedAddresses;
  // While a network is scanned, records of each table one address may hold: a sender under many
  // names takes no more of the shared records (twenty units left at one factory address fit).
  static constexpr int kAddressRecords = 64;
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

  // What a unit at `address` still has coming: a request in the ring or under way to it, or a
  // set request awaiting its answer (from there, or from the address it was asked to take).
  bool HasRequestsFor(const QString& address) const;
  // The group the unit at `address` (a transmitter, or a receiver) is to have once the group
  // changes on their way to it are answered: the last one queued, under way or awaiting its
  // answer; with none, `unitGroup` (what the unit has). A sender sends only a group that differs.
  int GroupOnItsWay(const QString& address, bool transmitter, int unitGroup) const;
  // The same for every unit that has a group change on its way, by address and kind (true: a
  // transmitter), in one pass: for a sender that decides for many units at once.
  using GroupsOnTheirWay = std::map<std::pair<uint32_t, bool>, int>;
  GroupsOnTheirWay GroupsOnTheirWayNow() const;
  // The set requests to `address` that failed so far: not queued, not sent, not reached, or
  // without an answer in time. A sender notes the count before it sends and compares after.
  int SetFailuresFor(const QString& address) const;
  // Those of them the unit answered with its refusal ("Failed"), apart from those it left
  // unanswered.
  int SetRefusalsFor(const QString& address) const;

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
  // The address whose /24 the scan is for, set by the owner before it broadcasts; 0: none, and
  // then no reply counts as from outside (the tables keep no places for a network).
  uint32_t ScannedNetwork = 0;
  int WaitSeconds = 0;
  bool WaitBusy = false;     // the wait dialog's modal loop runs
  bool WaitDialog = false;   // a wait dialog exists and counts down

private:
  // The record of each table (receivers, transmitters) whose panel read is followed; -1 none.
  int m_readFollowed[2] = {-1, -1};

  template <typename Record>
  void PollRecord(Record& record, int index, int lostKind);
  // The line that says how many of the program's own reads wait for room (once an interval).
  void ReportOwnWaiting();
  int m_ownWaitLogTick = 0;
  bool m_ownWaitLogged = false;
  uint64_t m_ownWaitReported = 0;  // reads put to wait, told so far
  template <typename Record>
  void DeclareLost(Record& record, int kind, int index);
  // The records whose address is the reply's sender, found once per reply.
  struct SenderMatches {
    std::vector<int> receivers;
    std::vector<int> transmitters;
    bool Known() const { return !receivers.empty() || !transmitters.empty(); }
  };
  // What a scan reply does: names a unit registered already, registers one, finds no room
  // (named), or comes from outside the scanned /24 past the room the /24 leaves: waits for the
  // scan's end, or is counted.
  enum class ScanFate { Known, Register, KeptOut, Outside, Hold };
  // Why a unit of the scanned network, or any unit while no network is set, was kept out.
  enum class KeptOutWhy { TableFull, SharedFull, KeptForScanned, AddressFull };
  ScanFate FateOfScanReply(const iptv::Reply& reply, const SenderMatches& matches, KeptOutWhy* why = nullptr) const;
  // The reply would take a record beyond the first at its address (the shared records' share).
  bool IsSharedRecord(const iptv::Reply& reply, const SenderMatches& matches) const;
  bool IsScannedAddress(uint32_t address) const;
  // The line of its own that names a unit the tables could not take (bounded a scan).
  void NameKeptOut(const iptv::Reply& reply, KeptOutWhy why);
  // Counts a unit kept out and not named; a line says how many, at most once an interval
  // (`atEnd`: counts none, and says what is counted whatever the interval).
  void CountKeptOut(bool atEnd);
  void ForgetKeptOut();
  int m_sharedRecords[2] = {0, 0};  // receivers, transmitters registered at a shared address
  std::set<std::pair<uint32_t, QString>> m_keptOut;  // named or waiting this scan
  std::map<uint32_t, int> m_keptOutAt;                // units kept out at an address named at once
  // The lines of the units waiting for the scan's end, by (round, arrival).
  struct LaterLine {
    uint32_t at = 0;
    QString name, line;
  };
  std::map<std::pair<int, uint64_t>, LaterLine> m_keptOutLater;
  uint64_t m_keptOutArrivals = 0;
  int m_keptOutNamed = 0, m_keptOutUnnamed = 0, m_keptOutCountTick = 0;
  // Addresses outside the scanned /24 whose units were not registered this scan: said in one
  // line at its end.
  CAddressCount m_outsideKeptOut{discovery::kKeptOutCounted};
  // Units from outside the /24 waiting for the scan's end, in the order they came.
  std::vector<iptv::Reply> m_heldOutside;
  std::set<std::pair<uint32_t, QString>> m_heldKeys;
  int m_heldCount[2] = {0, 0};  // receivers, transmitters
  void HoldOutside(const iptv::Reply& reply);
  // The scan ended: the units waiting take the places left, the rest are counted.
  void RegisterHeldOutside();
  void ForgetHeldOutside();

  // An address of the scanned network where the scan heard more than one name, or a unit it had
  // no room for: any host can send a scan reply from there, but only the unit at the address
  // answers on its connection. So the unit is asked its name there (request 31); the scan reply
  // under that name is the unit's, and takes the place of a record at its address that the
  // unit did not name when it finds no other. Replies kept out meanwhile wait for its answer,
  // up to kCheckWaiting names an address.
  static constexpr size_t kCheckWaiting = kAddressRecords;
  struct UnitCheck {
    QString name;  // what the unit answered on its connection
    bool answered = false;
    std::vector<iptv::Reply> waiting;  // scan replies kept out, one a name
  };
  std::map<uint32_t, UnitCheck> m_unitChecks;  // addresses of the scanned /24 only
  std::set<std::pair<uint32_t, QString>> m_registeredByCheck;  // this scan's, named kept out before
  // Asks the unit at the address its name, once a scan.
  void CheckUnit(uint32_t address);
  // A scan reply the tables had no room for at a checked address: registered when the unit there
  // named itself so (true), else it waits for the unit's answer.
  bool TakeKeptOutAtCheck(const iptv::Reply& reply, const SenderMatches& matches, QString& logText);
  // The unit's name on its connection at a checked address: only its own records take it
  // (`matches` keeps those), and the scan reply under that name that waited is registered.
  void TakeUnitName(const iptv::Reply& reply, SenderMatches& matches, QString& logText);
  // Registers the unit's scan reply in place of a record at its address of its kind that the
  // unit did not name (not one selected or bound); false when there is none.
  bool RegisterInPlace(const iptv::Reply& reply, const SenderMatches& matches, QString& logText);

  void FindSender(uint32_t address, SenderMatches& matches) const;
  // The records of each table by address, and the scanned /24's addresses that hold one. Every reply looks up its sender;
  // a walk of 2048 records for each made a large site's scan quadratic. The tables are public
  // and written elsewhere too (a panel's values, the switchers' sort), on the window's thread
  // and never while a reply is parsed: a pass checks them once (a slot written since has a new
  // text buffer) and again after anything it applied, which may have called out; a change
  // makes the index again.
  struct AddressCache {
    QString text;  // shared with the slot's: the same buffer and size is the same text
    uint32_t address = 0;
    bool valid = false;  // four numbers of 0 to 255; else it matches no sender
  };
  struct TableIndex {
    CKeyIndex<uint32_t> at;
    std::vector<AddressCache> cached;
    int scannedAddresses = 0;  // addresses of the scanned /24 that hold a record
  };
  mutable TableIndex m_index[2];  // receivers, transmitters
  mutable bool m_indexChecked = false;
  mutable uint32_t m_indexNetwork = 0;
  void CheckIndex() const;
  // Adds the table's record at `position` (the last) to the index.
  void IndexRecord(int table, int position) const;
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
  // The text of a datagram's line: what it says, and that nothing was taken from it.
  QString DatagramText(const iptv::Reply& reply, const SenderMatches& matches) const;
  void ParseReply(const ReceivedMessage& slot, ParseScratch& scratch);
  void ReportDrops();

  // A set request sent to a unit, until its answer comes, its value is read back, or it is known
  // lost. Its answer names only its code: while it is owed, the next set of that code to the unit
  // waits in the ring (the scheduler's Owed rule).
  enum class SetStage {
    Awaited,      // within its wait
    Late,         // its wait ran out: its late answer or the read-back queued for it settles it
    ReadingBack,  // the read-back left: its answer settles it, unless the late answer comes first
  };
  struct SetChange {
    uint32_t address = 0;
    uint32_t newAddress = 0;  // an address change: the unit may answer from there too
    int reply = 0;   // the answer's code
    QString change;  // how the log names the change, as it was when it was sent
    int ticksLeft = 0;
    int group = -1;  // a group change: the group it carried, which the unit's Done makes the record's
    bool transmitter = false;
    int command = 0;
    QString at;  // the address it was sent to, as the record spelled it
    // What a name, MAC or address change carried (the address change: its mask and gateway),
    // which the unit's Done makes the record's.
    QString value, netmask, gateway;
    SetStage stage = SetStage::Awaited;
    int readCode = 0;  // the read that tells what the unit has (0: none; an address change)
    QString asked;     // the value the request carried, as sent
    uint32_t readFrom = 0;  // where its read-back went (the unit's address now)
  };
  static bool IsFollowedSet(int command);
  QString DescribeSetChange(const IPCommandInfo& request) const;
  void ReportSetChange(const QString& change, const QString& outcome);
  void AwaitSetChange(const IPCommandInfo& request, bool reached);
  // The answer to a set on the unit's connection: its oldest change of that kind ends, and a
  // "Failed" counts as a failed set.
  void SettleSetChange(uint32_t sender, const iptv::Reply& reply);
  // A value reply from the unit whose set is in doubt, once its read-back left: what the unit
  // has settles it, and the line says what that is.
  void SettleReadBack(uint32_t sender, const iptv::Reply& reply);
  // The read-back of a set in doubt has left (or could not reach the unit).
  void ReadBackSent(const IPCommandInfo& request, bool reached);
  // A set whose wait ran out: its read-back is queued, or (an address change) its late answer
  // is waited for a while.
  void OweLateAnswer(SetChange change);
  // The set is settled or known lost: the next of its kind may leave.
  void EndSetChange(const SetChange& change) { m_scheduler.Paid(change.address, change.command); }
  // Takes what a set the unit said it took carried.
  void TakeSetChange(const SetChange& change);
  // A group change the unit said it took: the record's group is the one the change carried.
  void TakeSetGroup(const SetChange& change);
  // A name, MAC or address change the unit said it took: the record's values are the ones it carried.
  void TakeSetValue(const SetChange& change);
  // An address change that was not taken: the record the panel moved to the new address (the
  // one whose MovedFrom is the change's address) goes back to the one the unit still has; the address the user typed stays theirs, unsent. The
  // unit is no longer looked for at the new address (MovedAddress, its address reports).
  void PutBackAddress(const QString& at, uint32_t from, uint32_t to);
  // The address an address change sent or queued for the unit at `from` moves it to; 0 when none.
  uint32_t MovedAddress(uint32_t from) const;
  // Calls `visit(address, isTransmitter, group)` for each group change on its way, oldest first:
  // the answers awaited, the sends under way, then the ring.
  template <typename Visit>
  void ForGroupsOnTheirWay(Visit visit) const;
  // Calls `apply(record, index, isTransmitter)` for the first record at the change's address
  // (or where an address change moves it), receivers first.
  template <typename Apply>
  void ForSetRecord(const SetChange& change, Apply apply);
  void AgeSetChanges();
  // A receiver's group change was not taken: the scan's switcher shows its route as not taken.
  void ShowRouteNotTaken(uint32_t address);
  void ReportUnsent(const std::vector<IPCommandInfo>& changes, const QString& why);

  // A request the user made whose line is written, until its reply comes or its wait ends.
  struct AskedReply {
    uint32_t address = 0;
    int reply = 0;  // the reply's code
    int ticksLeft = 0;
  };
  std::deque<AskedReply> m_askedReplies;  // in the order sent
  void AwaitAskedReply(const IPCommandInfo& request);
  void AgeAskedReplies();
  // The reply from `sender` answers a request the user made (a protocol error answers its first,
  // whatever its code): that request's wait ends.
  bool TakeAskedReply(uint32_t sender, int reply, bool anyReply);

  IIPCommandHost* m_host;
  IIPCommandSockets* m_sockets;
  iptv::SessionKey m_sessionKey = iptv::kDefaultSessionKey;
  std::array<uint8_t, iptv::kRequestBufferBytes> m_requestBuffer{};

  CRequestScheduler m_scheduler;
  // The address each unit was last asked to take by Set IP Address (by its address then).
  std::map<uint32_t, uint32_t> m_askedAddress;
  int m_tick = 0;  // scheduler ticks so far
  uint64_t m_reportedDrops = 0;
  uint64_t m_reportedShareDrops = 0;  // of the scanned network's ring
  std::chrono::nanoseconds m_drainBudget = kReceiveDrainBudget;
  DrainDeadline m_drainDeadline = PlainDrainDeadline;
  bool m_dropLogged = false;
  int m_dropLogTick = 0;

  std::deque<SetChange> m_setChanges;  // in the order sent
  // Failed set requests by the address they were for; only the units the user's sets went to.
  std::map<uint32_t, int> m_setFailures;
  std::map<uint32_t, int> m_setRefusals;
  void CountSetFailure(const QString& address) { ++m_setFailures[iptv::AddressValue(address)]; }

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
  // such reply per request of its own in m_inFlight and way it came (a connection, a datagram);
  // it holds nobody else's.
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
  // Held replies beyond one per request in flight to their destination and way they came are
  // parsed, oldest first.
  void ParseHeldExcess(uint32_t address, ParseScratch& scratch);
  std::mutex m_upgradeLock;
  std::vector<uint8_t> m_upgradeRecord;
};
