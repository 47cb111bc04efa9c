#include "app/overip/overipring.h"

#include "app/overip/overiplists.h"
#include "app/overip/overipview.h"
#include "panels/dialogproperties.h"
#include "ui/dialogwait.h"

#include <QWidget>
#include <algorithm>
#include <iterator>
#include <utility>

COverIPRing::COverIPRing(IOverIPRingHost& host, QWidget& window, IIPCommandSockets* sockets, OverIPLists lists)
    : m_host(host),
      m_window(window),
      m_lists(lists),
      m_Engine(this, sockets),
      m_OverIPWait(&window, {.roomMs = kOverIPPaintMs, .keepMs = kOverIPKeepMs, .busyTurns = kOverIPSoonWaits}) {
  m_RefreshTimer.setSingleShot(true);
  QObject::connect(&m_RefreshTimer, &QTimer::timeout, &m_window, [this] { RefreshOverIPViewsSoon(false); });
}

COverIPRing::~COverIPRing() = default;

void COverIPRing::ShowWaitDialog(int unused, int seconds) {
  QMetaObject::invokeMethod(
      &m_window, [this, unused, seconds] { m_Engine.ShowWaitDialog(unused, seconds); }, Qt::QueuedConnection);
}

void COverIPRing::RunWaitDialog(int totalSeconds) {
  if (m_pWaitDialog)
    return;  // one countdown at a time
  CDialogWait dialog(&m_window);
  dialog.m_nSeconds = totalSeconds;
  m_pWaitDialog = &dialog;
  m_bWaitDialog = 1;
  dialog.DoModal();
  m_bWaitDialog = 0;
  m_pWaitDialog = nullptr;
}

void COverIPRing::SetWaitDialogSeconds(int seconds) {
  if (m_pWaitDialog)
    m_pWaitDialog->SetSeconds(seconds);
}

void COverIPRing::EndWaitDialog() {
  if (m_pWaitDialog)
    m_pWaitDialog->EndDialog(1);
}

void COverIPRing::ShowTransmitterProperties(int index) {
  if (index >= 0 && index < m_Engine.TransmitterCount && index < static_cast<int>(m_Engine.Transmitters.size()))
    m_host.ShowPropertiesPage(CDialogProperties::PAGE_TX_RECORD, &m_Engine.Transmitters[static_cast<size_t>(index)]);
}

void COverIPRing::ShowReceiverProperties(int index) {
  if (index >= 0 && index < m_Engine.ReceiverCount && index < static_cast<int>(m_Engine.Receivers.size()))
    m_host.ShowPropertiesPage(CDialogProperties::PAGE_RX_RECORD, &m_Engine.Receivers[static_cast<size_t>(index)]);
}

CSDevice* COverIPRing::EncoderAt(int index) {
  return index >= 0 && index < EncoderCount() ? m_lists.encoders[static_cast<size_t>(index)].get() : nullptr;
}

CSDevice* COverIPRing::DecoderAt(int index) {
  return index >= 0 && index < DecoderCount() ? m_lists.decoders[static_cast<size_t>(index)].get() : nullptr;
}

// --- the IP Receivers and IP Transmitters panes

void COverIPRing::CreatePaneViews() {
  m_pReceiversView = new COverIPView(&m_window);
  m_pReceiversView->hide();
  m_pTransmittersView = new COverIPView(&m_window);
  m_pTransmittersView->hide();
  // Each view knows its side and where its lists come from before its first fill.
  m_pReceiversView->SetRing(this);
  m_pReceiversView->SetReceiverList(1);
  m_pTransmittersView->SetRing(this);
  m_pTransmittersView->SetReceiverList(0);
}

QTreeWidgetItem* COverIPRing::BuildTransmitterList(CStateTreeCtrl* tree, QTreeWidgetItem* parent) {
  return ::BuildTransmitterList(tree, parent, m_Engine.Transmitters, m_Engine.TransmitterCount);
}

QTreeWidgetItem* COverIPRing::BuildReceiverList(CStateTreeCtrl* tree, QTreeWidgetItem* parent) {
  return ::BuildReceiverList(tree, parent, m_Engine.Receivers, m_Engine.ReceiverCount);
}

void COverIPRing::RefreshDevicesTree() {
  // A scan brings replies faster than the panes could be rebuilt one reply at a time (the
  // whole list is sorted again each time): every unit registered until the rebuild is in it.
  if (m_RefreshTimer.isActive())
    return;
  if (m_OverIPWait.Pending()) {
    m_bOverIPAgain = true;
    return;
  }
  const qint64 since = m_OverIPRefreshed.isValid() ? m_OverIPRefreshed.elapsed() : 0;
  m_RefreshTimer.start(static_cast<int>(std::max<qint64>(0, 4 * m_nOverIPRefreshCostMs - since)));
}

void COverIPRing::RefreshOverIPViews() {
  m_OverIPWait.Drop();  // what was asked for later turns is done now
  m_RefreshTimer.stop();
  QElapsedTimer cost;
  cost.start();
  for (COverIPView* view : {m_pReceiversView, m_pTransmittersView})
    if (view && view->ContentWindow())
      view->RefreshTree();
  m_nOverIPRefreshCostMs = cost.elapsed();
  m_OverIPRefreshed.start();
  m_bOverIPAgain = false;
}

void COverIPRing::RefreshOverIPViewsSoon(bool keepRoom) {
  m_RefreshTimer.stop();
  AskOverIPPane(0, keepRoom);
}

// A pane's list costs about half of what both cost last time, and cannot be split: it waits for
// a turn with room for that and the paint after it, beside the panel's own steps.
void COverIPRing::AskOverIPPane(size_t pane, bool keepRoom) {
  const int expected = std::max<int>(1, static_cast<int>(m_nOverIPRefreshCostMs / 2)) + kOverIPPaintMs;
  m_OverIPWait.SetRoom(expected, keepRoom ? std::min(expected, kOverIPKeepMs) : 0);
  m_OverIPWait.Ask([this, pane, keepRoom] {
    COverIPView* const views[] = {m_pReceiversView, m_pTransmittersView};
    QElapsedTimer cost;
    cost.start();
    if (views[pane] && views[pane]->ContentWindow())
      views[pane]->RefreshTree();
    m_nOverIPRefreshCostMs = (pane == 0 ? 0 : m_nOverIPRefreshCostMs) + cost.elapsed();
    if (pane + 1 < std::size(views)) {
      AskOverIPPane(pane + 1, keepRoom);
      return;
    }
    m_OverIPRefreshed.start();
    if (std::exchange(m_bOverIPAgain, false))
      RefreshDevicesTree();
  });
}
