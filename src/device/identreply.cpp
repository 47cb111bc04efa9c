// Identification of a device from the first part of its reply: the tagged probe reply, the
// short "Done" form and the header of the maker's status dump.
#include "device/identreply.h"

#include "core/nettext.h"
#include "core/texthelpers.h"
#include "core/unitvalue.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/replytext.h"

using namespace identreply;

namespace {

// A model text from a reply, blanks removed; one that matches no known model still reaches the
// device's names and the status log, so its control characters are replaced as a name's are.
QString ModelText(QStringView text) { return ReportedText(text); }

constexpr QStringView kSystemAddress = u"System Address";
constexpr QStringView kFirmwareKey = u"F/W Version";
constexpr QStringView kStatusKey = u"Status";
constexpr QStringView kAddressedFirmwareKey = u"F/W version :";  // lower-case v
constexpr QStringView kIdentifiedController = u"QXS-HC4100";

// The text of `header` before `key`; false without the key.
bool Before(QStringView header, QStringView key, QStringView& before, QStringView& after) {
  const qsizetype at = header.indexOf(key);
  if (at < 0)
    return false;
  before = header.first(at);
  after = header.sliced(at + key.size());
  return true;
}

template <size_t N>
const ModelName* FindModel(const ModelName (&table)[N], const QString& model) {
  for (const ModelName& m : table)
    if (model == m.found)
      return &m;
  return nullptr;
}

void TakeModel(CSDevice& d, const ModelName& m) {
  d.m_nKind = m.kind;
  d.m_strModel = m.model.toString();
  d.m_nInputs = m.inputs;
  d.m_nOutputs = m.outputs;
}

// The NV540 firmware text "BV<boot>,MV<fw>,AV<mv>": each key, when present, splits off the next
// version; a missing key keeps what is set so far.
void SplitUnitVersions(CSDevice& d) {
  QString rest = d.m_strFirmwareVersion;
  d.m_strMVVersion = rest;
  qsizetype at = rest.indexOf(u"BV");
  if (at < 0)
    return;
  rest = rest.sliced(at + 2);
  d.m_strMVVersion = rest;
  at = rest.indexOf(u",MV");
  if (at < 0)
    return;
  d.m_strBootVersion = rest.first(at);
  rest = rest.sliced(at + 3);
  d.m_strMVVersion = rest;
  at = rest.indexOf(u",AV");
  if (at < 0)
    return;
  d.m_strFirmwareVersion = rest.first(at);
  d.m_strMVVersion = rest.sliced(at + 3);
}

}  // namespace

QString CSDevice::RemoveBlanks(const QString& text) { return RemoveBlanksFrom(text); }

void CSDevice::ParseDeviceReply(const QString& reply) {
  ClearIOLists();
  QStringView text = reply;
  bool tagged = false;
  if (text.startsWith(kBootloaderTag)) {
    m_nMode = 1;
    text = text.sliced(kBootloaderTag.size());
    tagged = true;
  }
  if (text.startsWith(kApplicationTag)) {
    m_nMode = 2;
    text = text.sliced(kApplicationTag.size());
    tagged = true;
  }
  if (!tagged) {
    ParseScanReply(reply);
    return;
  }

  TakeUnitText(m_Edit.m_strName, m_Dev.m_strName, QStringLiteral("unknown"));
  const ModelTag* match = nullptr;
  for (const ModelTag& t : kModelTags) {
    if (text.startsWith(t.tag)) {
      match = &t;
      break;
    }
  }
  if (!match)
    return;
  m_nKind = match->kind;
  m_strModel = match->model.toString();
  text = text.sliced(match->tag.size());

  if (!text.startsWith(u'('))
    return;
  text = text.sliced(1);
  const qsizetype close = text.indexOf(u')');
  if (close >= 1)  // an empty name is not taken; the log and the trees show it on one line
    TakeUnitText(m_Edit.m_strName, m_Dev.m_strName, ReplaceControlCharacters(text.first(close).toString()));
}

void CSDevice::ParseScanReply(const QString& reply) {
  if (reply.size() < kScanReplyMinLength)
    return;
  const QStringView text = reply;

  if (text.indexOf(kDone) >= 1) {
    // "Device Type:" type "Mac:" MAC "Firmware:" version "Done"; each key after the previous.
    ReplyCursor c(text);
    QStringView type, mac, version;
    qsizetype at = 0;
    if (!c.Consume(u"Device Type:") || (at = c.Find(u"Mac:")) < 0)
      return;
    type = c.Mid(0, at);
    c.Skip(at + 4);
    if ((at = c.Find(u"Firmware:")) < 0)
      return;
    mac = c.Mid(0, at);
    c.Skip(at + 9);
    if ((at = c.Find(kDone)) < 0)
      return;
    version = c.Mid(0, at);

    m_strModel = ModelText(type);
    if (m_strModel == kIdentifiedController) {
      m_nKind = KIND_HC4100;
      TakeUnitText(m_Edit.m_strName, m_Dev.m_strName, m_strModel);
      m_nInputs = m_nOutputs = 0;
    }
    TakeUnitText(m_Edit.m_strMAC, m_Dev.m_strMAC, ReportedText(mac), IsSameMACAddress);
    m_strFirmwareVersion = ReportedText(version);
    return;
  }

  const qsizetype banner = text.indexOf(kBanner);
  if (banner < 0)
    return;
  const ReplyCursor after(text, banner + kBanner.size());
  if (after.Find(kSeparator) < 0)
    return;

  const qsizetype qx = after.Find(u"QX");
  if (qx >= 0) {
    QStringView header = after.Mid(qx, -1);
    const qsizetype cut = header.indexOf(ReplyCursor::kTerminator);
    if (cut >= 0)
      header = header.first(cut);

    QStringView before, rest;
    if (Before(header, kSystemAddress, before, rest)) {
      m_strModel = ModelText(before);
      if (const ModelName* m = FindModel(kAddressedModels, m_strModel))
        TakeModel(*this, *m);
      QStringView id, version;
      if (Before(header, kAddressedFirmwareKey, id, version)) {
        if (id.size() >= 3) {
          // Read from the header's third character on, as the devices' own tool does: with a
          // model text in front ("QX-...") this gives 0.
          TakeUnitValue(m_nSystemId, m_nSystemIdDev,
                        static_cast<int>(ParseUnsignedInt(RemoveBlanksFrom(id.sliced(2)))));
        }
        m_strFirmwareVersion = ReportedText(version);
      }
    } else if (Before(header, kFirmwareKey, before, rest)) {
      m_strModel = ModelText(before);
      if (rest.startsWith(u" :"))
        rest = rest.sliced(2);
      if (const ModelName* m = FindModel(kVersionedModels, m_strModel))
        TakeModel(*this, *m);
      m_strFirmwareVersion = ReportedText(rest);
      if (m_nKind == KIND_NV540ENC || m_nKind == KIND_NV540DEC)
        SplitUnitVersions(*this);
    } else if (Before(header, kStatusKey, before, rest)) {
      m_strModel = ModelText(before);
      if (const ModelName* m = FindModel(kStatusModels, m_strModel)) {
        TakeModel(*this, *m);
        TakeUnitText(m_Edit.m_strName, m_Dev.m_strName, m_strModel);
        if (m_nKind == KIND_VEL6X6NT || m_nKind == KIND_VEL8X8NT || m_nKind == KIND_VEL8X8R)
          CreateIPSwitcher(m_Edit.m_strName, m_nInputs, m_nOutputs, 1);
      }
    }
  }

  if (m_nKind != KIND_UNKNOWN)
    ParseNetworkStatus(reply);
}
