// Status section of the master controller (kind 34) and the relay interface (kind 32): the
// transmitters and receivers of their video-over-IP system become the device's input and
// output lists, one entry per row.
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/replytext.h"
#include "device/statusparser.h"

#include <memory>

using namespace statusreport;

namespace {

constexpr int kMaxRows = 256;

constexpr QStringView kTransmitterTitle = u"Video Input TX Status";
constexpr QStringView kReceiverTitle = u"Video Output RX Status";

constexpr const char* kRowKey = "%04d: Device ID = ";
constexpr QStringView kRowKeyTail = u": Device ID = ";
constexpr QStringView kMac = u"    , MAC = ";  // four blanks before the comma
constexpr int kMacWidth = 17;
constexpr QStringView kIp = u"--       IP = ";            // seven blanks after the dashes
constexpr QStringView kGroup = u", IGMP Group = ";        // transmitters: the stream's group
constexpr QStringView kVideoInput = u", Video Input = ";  // receivers: the input shown
constexpr QStringView kLink = u",  LINK = ";              // two blanks after the comma
constexpr QStringView kNotConnected = u"NC";
constexpr int kLinkWidth = 2;

// Reads the rows of one table into `list`; `idKey` ends the address and starts the id.
void ReadTable(QStringView table, QStringView idKey, std::vector<std::unique_ptr<IODeviceInfo>>& list, int& count) {
  list.clear();
  ReplyCursor c(table);
  ReadNumberedRows(c, kRowKey, kRowKeyTail, kMaxRows, [&](int r) {
    QStringView name, ip, id;
    if (!TakeBefore(c, kMac, name))
      return;
    const QStringView mac = c.Mid(0, kMacWidth);
    c.Skip(kMacWidth);
    if (!c.Consume(kIp) || !TakeBefore(c, idKey, ip) || !TakeBefore(c, kLink, id))
      return;
    const bool linked = c.Mid(0, kLinkWidth) != kNotConnected;
    c.Skip(kLinkWidth);

    auto entry = std::make_unique<IODeviceInfo>();
    SetRowTexts(*entry, name, ip, mac);
    entry->m_nIndex = r;
    entry->m_nId = static_cast<int>(ReadNumberField(id));
    entry->m_nState = linked ? 1 : 0;
    count = r;
    list.push_back(std::move(entry));
  });
}

}  // namespace

void statusreport::ReadControllerTablesSection(CSDevice& d, ReplyCursor& c, int) {
  QStringView transmitters;
  if (!c.Consume(kTransmitterTitle) || !TakeBefore(c, kReceiverTitle, transmitters))
    return;
  const QStringView receivers = c.Rest();
  if (!transmitters.isEmpty())
    ReadTable(transmitters, kGroup, d.m_Inputs, d.m_nInputs);
  if (!receivers.isEmpty())
    ReadTable(receivers, kVideoInput, d.m_Outputs, d.m_nOutputs);
}
