// The IP switcher model: a switcher device (kind 39, built from NV540 encoders and decoders;
// kind 40, from the NV6200 and NV070 transmitters and receivers) with its ordered inputs,
// outputs, video walls and presets; the passes that push system ids, routes, group ids and
// video-wall settings to the bound units while the switcher is linked; the preview round robin;
// and the configuration file (ipswitcherfile.cpp).
//
// The state lives in the switcher's CSDevice (n_in, n_out, start, the lists); this object holds
// the operations, the main window's services and the unit commands still to go out. The main
// window owns one and hands it to the device layer as its IIPSwitcherService.
#pragma once

#include "device/ipswitcherservice.h"
#include "ipswitch/ipswitcherhost.h"
#include "platform/filewriter.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CSDevice;
struct SwitcherFileData;
struct SwitcherFileParse;
struct IODeviceInfo;
struct IPTransmitterInfo;
struct IPReceiverInfo;
struct VideoWallInfo;

namespace ipswitch {

// Dialog limits that the model and the file keep to.
constexpr int kMaxEntries = 1024;     // inputs, outputs, and outputs a wall insertion may make
constexpr int kMaxStart = 1023;       // starting group id 0..1023
constexpr int kMaxWallSide = 256;     // "nh", "nv" 1..256
// A configuration file is read and parsed whole; 1024 inputs and outputs with long texts and
// their presets take well under a megabyte.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
// What a switcher holds of the file's other lists: every wall shows on outputs of its own (at
// least one each); presets come only from files the program wrote, and no operation makes
// more, so as many as a switcher has outputs is far past any site's. A file with more is no
// switcher's, and is refused before any of them is made.
constexpr int kMaxWalls = kMaxEntries;
constexpr int kMaxPresets = kMaxEntries;
constexpr int kMaxWallFirst = 1024;   // "first" 1..1024

// Unit commands (ASCII; the numbers are minimum widths).
inline constexpr char kSetSystemId[] = "SPCSID%04d\r\n";
inline constexpr char kRouteOutput[] = "SPO%04dSI%04d\r\n";
inline constexpr char kLeaveWall[] = "SPO%04dVWD\r\n";
// Through the switcher's command path.
inline constexpr char kWallColumns[] = "SPO%02dSWH%02d\r\n";
inline constexpr char kWallRows[] = "SPO%02dSWV%02d\r\n";
inline constexpr char kWallPosition[] = "SPO%02dSWP%02d\r\n";
inline constexpr char kWallRoute[] = "SPO%02dSI%02d\r\n";
inline constexpr char kWallEnable[] = "SPO%02dVWE\r\n";
inline constexpr char kWallDisable[] = "SPO%02dVWD\r\n";

// The group-id request of the video-over-IP command protocol, and its targets.
constexpr int kGroupIdRequest = 5;
inline constexpr char kTargetTx[] = "TX";
inline constexpr char kTargetRx[] = "RX";

// A unit is given this long after each command before the link is reset.
constexpr int kAfterSendMs = 50;
// The period of the pass's tick (its waits for the link are counted in these).
constexpr double kPassTickSeconds = 0.01;
// Timer kind of that tick (an owner-less job of the canvas timer service).
constexpr int kTimerKindSwitcherPass = 31;

// Preview requests are for the encoder form.
constexpr int kPreviewKind = 37;

// Configuration file extensions.
inline constexpr char kExtensionNV540[] = ".qsw";
inline constexpr char kExtensionIP[] = ".swt";

}  // namespace ipswitch

class CIPSwitcher : public IIPSwitcherService {
public:
  explicit CIPSwitcher(IIPSwitcherHost* host) : m_host(host) {}
  ~CIPSwitcher() override;

  // --- building and editing (all false when refused, the model then unchanged)
  bool CreateIPSwitcher(CSDevice& sw, const QString& name, int inputs, int outputs, int start) override;
  // Position -1 (or out of range) appends.
  bool AddIPInput(CSDevice& sw, int position);
  bool AddIPOutput(CSDevice& sw, int position);
  // The entry lands in front of the entry that was at `to` (see MoveEntry).
  bool MoveIPInput(CSDevice& sw, int from, int to);
  bool MoveIPOutput(CSDevice& sw, int from, int to);
  void RenameDefaultInputs(CSDevice& sw);
  void RenameDefaultOutputs(CSDevice& sw);
  bool RemoveIPInput(CSDevice& sw, int position);
  bool RemoveIPOutput(CSDevice& sw, int position);
  // Inserts the wall (kind 39 only; refused when it would make more than 1024 outputs) and,
  // when linked and put in front of another wall, sends its wall commands.
  bool SendVideoWallCommands(CSDevice& sw, std::unique_ptr<VideoWallInfo> wall);
  // Removes the wall at `position` (its outputs stay); when linked, its displays leave it.
  bool DisableVideoWallOutputs(CSDevice& sw, int position);

  // --- lookups
  static int FindInput(const CSDevice& sw, const IODeviceInfo* entry);
  static int FindOutput(const CSDevice& sw, const IODeviceInfo* entry);
  static int FindVideoWall(const CSDevice& sw, const VideoWallInfo* wall);
  // Compared as six numbers.
  static int FindInputByMAC(const CSDevice& sw, const QString& mac);
  static int FindOutputByMAC(const CSDevice& sw, const QString& mac);
  // The entry's tree item; past the end the last entry's, with no entries the group item.
  static void* GetInputTreeItem(const CSDevice& sw, int position);
  static void* GetOutputTreeItem(const CSDevice& sw, int position);
  // `state` of the first input, else output, bound to the device's read MAC address; else 0.
  static int GetEndpointStateByDevice(const CSDevice& sw, const CSDevice& device);
  static int GetPreviewCursor(const CSDevice& sw);

  // --- the system-id passes: renumber, and while linked tell the bound units what changed
  void SendInputSystemIds(CSDevice& sw);
  void SendOutputSystemIds(CSDevice& sw);

  // --- previews
  // Asks the switcher's command device for the next input's preview: the requested system
  // id, 0 when nothing was requested.
  int RequestNextPreview(CSDevice& sw);
  // On a unit: 0 on a serial or USB link; otherwise queues the preview request on its
  // controller link (when it has one) and returns `parameter`.
  static int RequestPreview(CSDevice& unit, int kind, int parameter);

  // --- the configuration file, in the host's Switchers folder
  enum class SaveResult { Saved, Changed, Failed };
  // Writes the configuration as `file` (empty: the switcher's own file), in place of what is
  // there only while it is still `over` (the file as it was read or last written, or as the user
  // agreed to replace it; nothing: only as a new file), asked of the file system as the write
  // commits. Saved: the switcher takes the file's name and identity and is no longer modified.
  // Changed: another file is there now; nothing is written, no box (the caller asks the user).
  // Failed: no inputs or outputs, not a plain file name, or not written whole (its box says
  // why); the old file stays.
  // *changed: what is there in its place.
  SaveResult WriteIPSwitcherJson(CSDevice& sw, const QString& file, const qxms::FileIdentity& over,
                                 QString* changed = nullptr);
  // As WriteIPSwitcherJson over the switcher's own file as it read or last wrote it (Replace, the
  // same name), else only as a new file; a file that is not that one is refused with a box.
  bool SaveIPSwitcherJson(CSDevice& sw, const QString& file, qxms::WriteMode mode = qxms::WriteMode::Replace);
  // `sw` is a newly created switcher device of the kind the file is for.
  bool LoadIPSwitcherJson(CSDevice& sw, const QString& file);
  // Its two halves: the file read, parsed and checked (false: refused, its box said why; *read
  // what was read of it), then taken into `sw` and bound.
  bool ReadIPSwitcherJson(const QString& file, SwitcherFileData& data, qxms::FileIdentity* read = nullptr);
  void TakeIPSwitcherJson(CSDevice& sw, const QString& file, const SwitcherFileData& data,
                          const qxms::FileIdentity& read = {});
  // Each listed configuration file (names in the host's Switchers folder) read, parsed and
  // judged on a worker of our own pool (platform/workerpool.h), in list order while their bytes
  // together (each file counted at kReadAheadFileBytes at least) stay within kReadAheadBytes;
  // each result is kept packed, at about twice its file's bytes at most. ReadIPSwitcherJson
  // takes a result in (a copy: it stays for the next choice) whenever its file is unchanged
  // since, and reads a file whose result is not in yet, or that changed, itself; a changed
  // file's new result is then kept in place of the old when it counts no more. A list read
  // again replaces them, taking over what was judged of each file unchanged since (the old
  // results are let go once its worker has walked the list) and reading the others.
  void ReadSwitcherFilesAhead(const QStringList& files);
  static constexpr qint64 kReadAheadBytes = 16 * 1024 * 1024;
  static constexpr qint64 kReadAheadFileBytes = 4096;
  // Files ReadIPSwitcherJson read itself, with no worker's result to take in.
  int FilesReadWhenAsked() const { return m_nReadWhenAsked; }
  // A name that may become a file name: no "/", "\\" or control characters, not "." or "..".
  static bool IsPlainFileName(const QString& name);

  // --- binding entries to found units by MAC address (ipswitcherbinding.cpp)
  // Re-binds every entry from scratch; while linked pulls names and addresses and pushes ids.
  // What it asked of the units: group changes queued, and those the request ring refused.
  struct SyncOutcome {
    int queued = 0;
    int refused = 0;
  };
  SyncOutcome SyncIPSwitcher(CSDevice& sw);
  // Names and addresses again from the endpoints the entries are bound to.
  void BindIPSwitcherEndpoints(CSDevice& sw);
  // A transmitter (receiver) record dropped on slot `slot` (out of range: a new slot).
  bool AssignInputFromScan(CSDevice& sw, int slot, int record);
  bool AssignOutputFromScan(CSDevice& sw, int slot, int record);
  // An NV540 encoder (decoder) dropped on a slot.
  bool AssignInputDevice(CSDevice& sw, int slot, CSDevice* unit);
  bool AssignOutputDevice(CSDevice& sw, int slot, CSDevice* unit);
  // The unit an entry names, by what the configuration keeps of it: the model its switcher
  // binds (an NV540 switcher's inputs are found NV540 encoders and its outputs decoders, any
  // other kind's the transmitter and receiver records) and the MAC address, compared as six
  // numbers. The entry's index (the binding's pick among units with that MAC) counts only while
  // the unit there still carries it. A blank MAC, or one not yet read, names no unit.
  struct EntryUnit {
    CSDevice* device = nullptr;  // an NV540 encoder or decoder; null for a record
    int position = -1;           // in the list of found encoders (decoders) or in the record table
    bool Found() const { return position >= 0; }
  };
  EntryUnit FindEntryUnit(const CSDevice& sw, const IODeviceInfo& entry, bool input);
  // After the entry was edited in its panel (MAC addresses compared as exact text).
  void RebuildIPInputs(CSDevice& sw, IODeviceInfo* entry);
  void RebuildIPOutputs(CSDevice& sw, IODeviceInfo* entry);
  bool SetInputStateByDevice(CSDevice& sw, IPTransmitterInfo& record, int value);
  bool SetOutputStateByDevice(CSDevice& sw, IPReceiverInfo& record, int value);
  // The unit of a transmitter's (receiver's) record said Done to a new MAC, which the record
  // has now: in each IP switcher but the NV540 kind, the entry that named the unit by `oldMAC`
  // takes the new one, so that binding by MAC finds the unit again. That entry is the one
  // bound at the record's position, else, while no other record carries the old MAC, the
  // first that carries it: an entry whose MAC names another unit too is left to it. True when
  // an entry followed.
  bool FollowUnitMAC(bool input, int record, const QString& oldMAC);
  // The unit of a transmitter's (receiver's) record said Done to a new name or address, which the
  // record has now: in each IP switcher but the NV540 kind, the entry bound at the record's
  // position with its MAC takes them (a panel's Update leaves them to this). True when one did.
  bool FollowUnitNameAddress(bool input, int record);
  // The group the scan's own switcher shows for a receiver: the user's where it routes one of
  // the switcher's inputs (a route waiting for the unit's Done, or one it did not take), else
  // the unit's. A group typed on the receiver's panel that routes none never blanks its row.
  static int ShownRoute(const CSDevice& sw, int user, int unit);
  // Whether the receiver's unit lacks the group the user set and no change on its way carries it
  // (refused, failed, or never sent): its route on the scan switcher's panel is marked.
  static bool RouteNotTaken(const CIPCommandEngine& engine, const IPReceiverInfo& record);
  bool SetInputStateByUnit(CSDevice& sw, CSDevice& unit, int value);
  bool SetOutputStateByUnit(CSDevice& sw, CSDevice& unit, int value);
  bool ReplaceInputMACOfUnit(CSDevice& sw, const CSDevice& unit, const QString& mac);
  bool ReplaceOutputMACOfUnit(CSDevice& sw, const CSDevice& unit, const QString& mac);
  bool ReleaseInputOfRecord(CSDevice& sw, const IPTransmitterInfo& record);
  bool ReleaseOutputOfRecord(CSDevice& sw, const IPReceiverInfo& record);

  // --- the main window's switcher list in step with the found units (ipswitcherbinding.cpp)
  // A unit's name or address changed: the edited switcher (entry 2) is bound again and the
  // IP System tree rebuilt; the scan switcher of the selection (entry 1 for a selected NV540
  // unit, entry 0 for a selected transmitter or receiver) takes the new names and addresses.
  void RefreshIPSwitcher();
  // Units were registered: every edited switcher (entry 2 on) is bound again and its panel
  // lists recoloured, then the IP System tree is rebuilt.
  void RefreshAllSwitchers();
  // These records of one table (receivers, else transmitters) told their group: read from the
  // unit, or a change it confirmed. The scan's own switcher, built record by record, shows it
  // at each record's position (the user's group where one is set and not yet taken, as the
  // record's panel shows it); a configuration keeps its own ids. Answers the outputs (from 0)
  // whose routed input may have moved, ascending, for the caller to show on the panel; empty
  // when no entry changed. A receiver's record costs the same whatever the site's size; a
  // transmitter whose group changed costs a comparison of ids per output (the outputs that
  // carried its old group or carry its new one).
  std::vector<int> TakeReportedGroups(bool receivers, const std::vector<int>& records);

  // --- the two scan switchers (ipswitcherscan.cpp)
  // Sorts both endpoint tables by address, rebuilds entry 0 from them, then entry 1.
  void BuildIPSwitcherFromScan();
  // Rebuilds entry 1 from the chosen encoder's system table; `shown` when another switcher
  // has just been drawn on the canvas.
  void BuildNV540SwitcherFromScan(bool shown);

  // --- the unit commands still to go out, in order, on the pass's tick
  void OnPassTick();
  bool IsPassRunning() const { return !m_jobs.empty(); }

  // The 36-byte video-wall settings record of an output (little-endian): "SVW", the system id,
  // the entry's wall settings (wall number to rotation), the check value and 0x0D.
  static constexpr int kWallRecordBytes = 36;
  static std::string BuildVideoWallRecord(int sysid, const IODeviceInfo& output);

private:
  struct Job {
    enum Kind { kReset, kReconnect, kText, kRaw, kPause, kHandBack, kCommandPath };
    explicit Job(Kind k) : kind(k) {}
    Kind kind;
    QString address, port, text;
    std::string raw;
    // Hand-back: the device that had the link; command path: the switcher.
    CSDevice* device = nullptr;
  };
  // One pass's use of the link: the first unit remembers the selected device and resets the
  // link; with none selected every unit resets it.
  struct PassLink {
    bool started = false;
    CSDevice* selected = nullptr;
  };

  void BeginUnit(PassLink& pass, const CSDevice& unit);
  void SendToUnit(PassLink& pass, const CSDevice& unit, const QString& text);
  void SendRecordToUnit(PassLink& pass, const CSDevice& unit, const std::string& record);
  void SendThroughCommandPath(CSDevice& sw, const QString& text);
  void EndPass(CSDevice& sw, PassLink& pass);
  void Push(Job job);
  void RunJobs();

  void SendInputSystemIds39(CSDevice& sw);
  void SendInputSystemIds40(CSDevice& sw);
  void SendOutputSystemIds39(CSDevice& sw);
  void SendOutputSystemIds40(CSDevice& sw);
  void UpdateOutputWall(CSDevice& sw, int position, PassLink& pass);
  CSDevice* BoundEncoder(const IODeviceInfo& entry);
  CSDevice* BoundDecoder(const IODeviceInfo& entry);
  void ReleaseEndpoint(const CSDevice& sw, const IODeviceInfo& entry, bool input);
  bool AddEntry(CSDevice& sw, int position, bool input);
  bool MoveEntry(CSDevice& sw, int from, int to, bool input);
  bool RemoveEntry(CSDevice& sw, int position, bool input);
  void BindLoadedEntries(CSDevice& sw);
  // Binding's shared forms, for inputs and outputs alike.
  template <typename Record>
  bool AssignFromScan(CSDevice& sw, int slot, int record, bool input);
  bool AssignDevice(CSDevice& sw, int slot, CSDevice* unit, bool input);
  void RebuildEntries(CSDevice& sw, IODeviceInfo* entry, bool input);
  // The record's unit is to have group `id`: nothing is sent when it has it or a change carrying
  // it is on its way; else the change is queued, or the ring refuses it. A group sent is the
  // user's (shown, unsent) until the unit's own Done makes it the unit's. A caller that decides
  // for many units gives the engine's GroupsOnTheirWayNow, which this keeps up to date.
  enum class GroupSend { kThere, kQueued, kRefused };
  GroupSend SendGroupId(int index, int id, bool input, std::map<std::pair<uint32_t, bool>, int>* onTheirWay = nullptr);
  int SlotFor(CSDevice& sw, int slot, bool input);

  IIPSwitcherHost* m_host;
  struct ReadAhead;
  std::shared_ptr<ReadAhead> m_pReadAhead;  // shared with its worker
  // `parse` (of a file the read-ahead holds) in place of what it holds for `path`.
  void KeepReadAhead(const QString& path, const SwitcherFileParse& parse);
  int m_nReadWhenAsked = 0;
  std::deque<Job> m_jobs;
  bool m_bTimerRunning = false;
  bool m_bRunning = false;  // RunJobs is under way (a nested call returns)
};
