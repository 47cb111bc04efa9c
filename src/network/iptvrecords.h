// The records of the video-over-IP command traffic: one queued request, and one found
// transmitter or receiver of the NV6200 and NV070 family.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// One request of the request ring.
struct IPCommandInfo {
  QString Address;      // the unit's IPv4 address
  int CommandCode = 0;  // 0 marks a cancelled entry
  QString Value1;
  QString Value2;
  QString Target;       // "TX", "RX" or empty; the gateway for request 3
  // Request 37 only: its own copy of the upgrade record, so that a retry held in the ring
  // never sends the bytes of a record queued after it.
  std::shared_ptr<const std::vector<uint8_t>> Record = {};
  // The ring's count of appends when it was queued: which requests were queued before another.
  uint64_t Serial = 0;
  // Queued by the program itself (identity reads, the idle poll), not for the user: what the
  // user asks for leaves first.
  bool Own = false;
  // Equal to the request before it (the one queued just before it, or the last one sent when it
  // came to leave): it is held back for some ticks once that one has left.
  bool Repeat = false;
  int HeldTicks = 0;  // ticks it has been held so far
  uint64_t Follows = 0;  // the serial of the queued request it repeats; 0: the one it repeats has left
  uint32_t At = 0;  // the address's four numbers, noted when queued (0: not noted)
  // A read of what a set whose answer did not come in time left the unit with: it settles that
  // set's doubt, so no rule that waits on the set holds it.
  bool ReadBack = false;
  int OwedTicks = 0;  // ticks the Owed rule has held it so far

  void CopyFrom(const IPCommandInfo* other) {
    if (other)
      *this = *other;
  }
  bool IsEqual(const IPCommandInfo* other) const {
    return other && Address == other->Address && CommandCode == other->CommandCode &&
           Value1 == other->Value1 && Value2 == other->Value2 && Target == other->Target;
  }
};

// One found transmitter. Every value a panel edits exists twice: as read and as pending.
struct IPTransmitterInfo {
  QString Name;
  QString ReportedAddress;  // as the unit last reported it (or its panel last set it)
  QString SpareText;
  QString IPAddress;        // by which the unit is reached and its replies are matched
  QString Netmask;
  QString Gateway;
  QString MACAddress;       // "%02X:%02X:%02X:%02X:%02X:%02X"
  QString FirmwareVersion;
  QString EncoderVersion;
  int Port = 9001;
  int HDCPStatus = 0;
  int DHCPMode = 0;
  int GroupID = 0;
  int UARTBaudrate = 0;
  int LANStatus = 0;
  int VideoLock = 0;
  int SpareNumber = 0;
  intptr_t TreeItem = 0;
  int SpareA = -1, SpareB = -1;
  int BoundSlot = -1;       // IP switcher input it is bound to
  int IdentityReads = 0;    // bit 0: MAC still to read; bit 1: group id still to read
  // GroupID came from the unit: read from it, or a change it confirmed. The identity reads
  // stop without a read too (Stop Communications, a lost unit), so they cannot tell.
  bool GroupRead = false;
  int BindingState = 0;     // bit 0 while bound to a switcher input
  int MissCount = 0;        // loss score: above 20 the unit counts as lost
  std::array<uint8_t, 16> Reserved{};
  int FullHDBitrate = 15000;
  int HDBitrate = 12000;
  int SDBitrate = 4000;
  int VideoOutputMode = 0;
  int DownScaleFullHD = 0;
  int DownScaleHD = 1;
  QString PendingName, PendingIPAddress, PendingNetmask, PendingGateway, PendingMACAddress;
  int PendingDHCPMode = 0;
  int PendingGroupID = 0;
  int ReadRequested = 0;
  // The address the panel moved the record from when it queued an address change the unit has
  // not taken yet: a put-back of that change moves this record only, never another unit's that
  // is at the new address. Empty: none.
  QString MovedFrom;

  void Reset() { *this = IPTransmitterInfo(); }
};

// One found receiver: the same identity fields, with the receiver's display settings.
struct IPReceiverInfo {
  QString Name;
  QString ReportedAddress;
  QString SpareText;
  QString IPAddress;
  QString Netmask;
  QString Gateway;
  QString MACAddress;
  QString FirmwareVersion;
  QString SpareText2;
  int Port = 9001;
  int HDCPStatus = 0;
  int DHCPMode = 0;
  int GroupID = 0;
  int UARTBaudrate = 0;
  int LANStatus = 0;
  int VideoLock = 0;
  int SpareNumber = 0;
  intptr_t TreeItem = 0;
  int SpareA = -1, SpareB = -1;
  int BoundSlot = -1;       // IP switcher output it is bound to
  int IdentityReads = 0;
  bool GroupRead = false;   // as in IPTransmitterInfo
  std::array<uint8_t, 16> Reserved{};
  int BindingState = 0;
  int MissCount = 0;
  int ScreenMode = 1;       // 0 off, other on
  int InfoDisplayMode = 0;  // 0 automatic, 1 on, 2 off
  QString TxDeviceAddress;  // the transmitter the receiver shows
  QString PendingName, PendingIPAddress, PendingNetmask, PendingGateway, PendingMACAddress;
  int PendingDHCPMode = 0;
  int PendingGroupID = 0;
  int ReadRequested = 0;
  // The address the panel moved the record from when it queued an address change the unit has
  // not taken yet: a put-back of that change moves this record only, never another unit's that
  // is at the new address. Empty: none.
  QString MovedFrom;

  void Reset() { *this = IPReceiverInfo(); }
};

// A table of up to Capacity records: the room for all of them is taken at once, but a record is
// made only when an index reaches it, so an empty table costs no memory that is touched. A
// write past the made records makes them (as defaults) up to it; a read through a const table
// past them sees a default record. The room never grows, so records never move and pointers
// to them stay valid as the table fills.
template <typename Record, size_t Capacity>
class RecordTable : public std::vector<Record> {
public:
  RecordTable() { this->reserve(Capacity); }
  Record& operator[](size_t i) {
    if (i >= this->size() && i < Capacity)
      this->resize(i + 1);
    return std::vector<Record>::operator[](i);
  }
  const Record& operator[](size_t i) const {
    static const Record kDefault{};
    return i < this->size() ? std::vector<Record>::operator[](i) : kDefault;
  }
};
