/*
 * Drives eight receivers, each a small state machine whose step moves from idle through settling
 * to downloading and back. The timer advances the steps and, when no request is open, asks the
 * host for one channel; the answer puts the receiver holding that channel into settling. At most
 * one request is open at a time, while the downloads that follow may overlap. A finished picture,
 * a failure or a stop returns the receiver to idle.
 */
#include "network/previews.h"

#include <algorithm>

CPreviewReceivers::CPreviewReceivers(IPreviewHost* host) : m_host(host) {
  for (int i = 0; i < kReceivers; ++i)
    m_receivers[static_cast<size_t>(i)].client = std::make_unique<CTftpClient>(i);
}

// The clients get this object as their observer in OnPreviewResponse, so they are stopped before
// it goes away.
CPreviewReceivers::~CPreviewReceivers() {
  for (Receiver& r : m_receivers)
    r.client->Stop();
}

void CPreviewReceivers::SetServerPort(uint16_t port) {
  for (Receiver& r : m_receivers)
    r.client->SetServerPort(port);
}

int CPreviewReceivers::StartPreview() {
  m_bPreviewRunning = 1;
  m_host->AddTimer(kTimerKind, kTickSeconds);
  return 0;
}

void CPreviewReceivers::StopPreview() {
  if (!m_bPreviewRunning)
    return;
  m_host->KillTimerByKind(kTimerKind);
  m_bPreviewRunning = 0;
  for (Receiver& r : m_receivers) {
    r.client->Stop();
    r.step = 0;
  }
  m_bRequestPending = 0;
}

// An answer sets step 1, 19 ticks raise it to 20 and the next one starts the download. Step 21
// matches no branch, so a downloading receiver is left alone here.
void CPreviewReceivers::OnPreviewTimer() {
  if (!m_host->HasCanvasObject())
    return;
  Receiver* candidate = nullptr;
  for (int i = 0; i < kReceivers; ++i) {
    Receiver& r = m_receivers[static_cast<size_t>(i)];
    if (r.step == 0) {
      // A later idle receiver replaces an earlier one: with all eight idle, number 7 is used.
      candidate = &r;
    } else if (r.step < kSettleTicks) {
      ++r.step;
    } else if (r.step == kSettleTicks) {
      r.client->SetWindow(m_host->PreviewWindow());
      if (r.client->StartDownload(m_strPreviewFile) != 0) {
        m_host->AddStatusLineTimed(QString::asprintf("Preview %d Start Failed.\r\n", i));
        r.step = 0;
      } else {
        m_host->AddStatusLineTimed(QString::asprintf("Preview %d Started.\r\n", i));
        r.step = kDownloadingStep;
      }
    }
  }
  if (m_bRequestPending || !candidate)
    return;
  const int channel = m_host->RequestNextPreview();
  if (channel <= 0)
    return;
  // The step stays 0 until the answer comes; OnPreviewResponse finds the receiver by this channel.
  candidate->channel = channel;
  candidate->kind = 0;
  m_bRequestPending = 1;
  m_host->AddStatusLineTimed(
      QString::asprintf("Preview %d ch-%d Requested.\r\n", candidate->client->PreviewIndex(), channel));
}

int CPreviewReceivers::OnPreviewResponse(const QString& address, int channel, int kind) {
  if (!m_bRequestPending)
    return -2;
  Receiver* chosen = nullptr;
  for (int i = 0; i < kReceivers; ++i) {
    Receiver& r = m_receivers[static_cast<size_t>(i)];
    if (r.channel != channel)
      continue;
    // One busy receiver on the channel voids the choice, even if an idle one was found before it.
    if (r.step != 0) {
      m_host->AddStatusLineTimed(QString::asprintf("Ch %d In Used.\r\n", i));
      chosen = nullptr;
      break;
    }
    chosen = &r;
  }
  if (chosen) {
    m_host->AddStatusLineTimed(
        QString::asprintf("Preview %d ch-%d Responded.\r\n", chosen->client->PreviewIndex(), chosen->channel));
    chosen->client->SetTarget(this, address);
    chosen->step = 1;
    chosen->kind = kind;
  }
  // Closed even when no receiver was chosen, so that the next tick can ask again.
  m_bRequestPending = 0;
  return 0;
}

void CPreviewReceivers::OnPreviewFailed(int channel) {
  m_host->AddStatusLineTimed(QStringLiteral("Preview Failed.\r\n"));
  for (Receiver& r : m_receivers) {
    if (r.channel == channel) {
      r.step = 0;
      r.channel = 0;
      r.kind = 0;
    }
  }
  m_bRequestPending = 0;
}

int CPreviewReceivers::OnPreviewImage(intptr_t index) {
  if (index < 0 || index >= kReceivers)
    index = 0;
  Receiver& r = m_receivers[static_cast<size_t>(index)];
  // The thread posted as its last act: after the join its picture is stable.
  r.client->Join();
  if (!m_host->HasCanvasObject()) {
    m_bRequestPending = 0;
    r.step = 0;
    return 1;
  }
  const int received = r.client->ReceivedCount();
  // Only an exact size from the list reaches the texture cache; kind 38 on channel 7 gives
  // ImagePreviewOutput_7.bmp.
  if (std::find(kImageSizes.begin(), kImageSizes.end(), received) != kImageSizes.end()) {
    const QString name = QString::asprintf(r.kind == kDecoderKind ? "ImagePreviewOutput_%d" : "ImagePreviewInput_%d",
                                           r.channel);
    const QString texture = name + QStringLiteral(".bmp");
    m_host->FindOrAddTexture(texture, r.client->ImageBuffer(), received);
    if (r.kind == kDecoderKind)
      m_host->SetOutputPreviewImage(name, texture);
    else
      m_host->SetInputPreviewImage(name, texture);
    m_host->InvalidateCanvas();
    m_host->AddStatusLineTimed(QStringLiteral("Preview Image Good.\r\n"));
  } else {
    m_host->AddStatusLineTimed(QString::asprintf("Wrong Preview Image Size: %d.\r\n", received));
  }
  r.step = 0;
  return 1;
}
