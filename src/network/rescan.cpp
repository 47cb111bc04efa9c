/*
 * Looks up one unit as a small state machine that a repeating timer drives. Start opens the link
 * and arms the timer, OnTick waits for the connect, lets the link settle, asks for the status and
 * gathers the reply text. Each run that began ends in Finish, which turns the text into a listed
 * device or a not-found line and puts the stage back to Idle. Nothing here blocks: between ticks
 * the state is held in the stage, the tick count and the text so far.
 */
#include "network/rescan.h"

#include "device/csdevice.h"
#include "device/devicetables.h"
#include "network/mastercontrollerlink.h"

using namespace rescan;

// The address is stored before the connect is tried because a refusal goes straight to Finish,
// which names it in the not-found line and pairs BeginRescan with EndRescan.
bool CRescan::Start(const QString& address) {
  if (m_stage != Stage::Idle)
    return false;
  m_host->BeginRescan();
  m_address = address;
  m_collected.clear();
  m_ticks = 0;
  m_stage = Stage::Connecting;
  if (!m_host->RescanLink().ReconnectController(address, QString::fromLatin1(kPort))) {
    Finish(false);
    return false;
  }
  m_host->StartRescanTimer(kTickSeconds);
  return true;
}

void CRescan::OnTick() {
  CMasterControllerLink& link = m_host->RescanLink();
  switch (m_stage) {
    case Stage::Idle:
      m_host->StopRescanTimer();
      return;
    case Stage::Connecting:
      // This stage counts no ticks: it lasts until the link is connected or has stopped trying.
      if (link.IsControllerConnected()) {
        m_stage = Stage::Settling;
        m_ticks = 0;
      } else if (!link.IsReconnecting()) {
        Finish(false);
      }
      return;
    case Stage::Settling:
      if (++m_ticks < kSettleTicks)
        return;
      // What came in before the request is dropped; a prompt among it could end the collecting
      // before the status arrived.
      link.ReplyBuffer().clear();
      link.SendControllerCommand(QString::fromLatin1(kStatusCommand));
      if (m_host->VerboseLevel() > 0)
        m_host->AddStatusLineTimed(QStringLiteral("Rescan:\r"));
      m_stage = Stage::Collecting;
      m_ticks = 0;
      return;
    case Stage::Collecting: {
      const QString text = link.TakeControllerReply(QString());
      if (!text.isEmpty()) {
        if (m_host->VerboseLevel() > 0)
          m_host->AddStatusLine(text);
        m_collected += text;
        // The whole text is searched, not just the new piece, since the prompt may come split over
        // two ticks, as "QX-NV5" and then "40>".
        if (m_collected.contains(QLatin1String(kPrompt))) {
          Finish(true);
          return;
        }
        // A unit's status is a few kilobytes: a peer that sends more is not read further.
        if (m_collected.size() > CMasterControllerLink::kRescanReplyLimit) {
          m_host->AddStatusLineTimed(QStringLiteral("Rescan: the reply of ") + m_address +
                                     QString::asprintf(" exceeds %d characters.\r\n",
                                                       CMasterControllerLink::kRescanReplyLimit));
          Finish(false);
          return;
        }
      }
      // Ticks that brought text count too, so the limit is on the whole collection, not on
      // silence. Text without a prompt by then is discarded.
      if (++m_ticks >= kPasses)
        Finish(false);
      return;
    }
  }
}

void CRescan::Finish(bool answered) {
  const bool collected = m_stage == Stage::Collecting;
  if (collected && m_host->VerboseLevel() > 0)
    m_host->AddStatusLine(QStringLiteral("\r\n"));
  CSDevice* found = nullptr;
  if (answered) {
    auto device = std::make_unique<CSDevice>(m_log->DiscoveryDeviceOwner());
    device->m_Edit.m_strIP = device->m_Dev.m_strIP = m_address;
    device->m_Edit.m_strName = device->m_Dev.m_strName = QStringLiteral("unknown");
    device->ParseDeviceReply(m_collected);
    // A unit of another kind is freed with `device` at the end of this block and is reported as
    // not found.
    if (device->m_nKind == KIND_NV540ENC || device->m_nKind == KIND_NV540DEC) {
      device->m_Edit.m_strMAC = device->m_Dev.m_strMAC;
      found = device.get();
      // The line is built and the list chosen while `device` still holds the unit; the move below
      // leaves it empty.
      const QString line = m_log->FormatTimeStamp() + m_address + QString::fromLatin1(registration::kSeparator) +
                           device->m_Edit.m_strName + QString::fromLatin1(registration::kFoundTail) +
                           QStringLiteral("\r\n");
      DeviceList& list = device->m_nKind == KIND_NV540ENC ? m_lists.encoders : m_lists.decoders;
      CDeviceRegistration::InsertByAddress(list, std::move(device));
      m_log->AddStatusLine(line);
    }
  }
  // A link that never connected has nothing to close.
  if (m_stage == Stage::Settling || collected)
    m_host->RescanLink().ResetControllerLink();
  m_stage = Stage::Idle;
  m_host->StopRescanTimer();
  if (found)
    m_host->OnRescanFound(found);
  else
    m_host->AddStatusLineTimed(QStringLiteral("Selected Device (") + m_address + QStringLiteral(") not found.\r\n"));
  m_host->EndRescan();
}
