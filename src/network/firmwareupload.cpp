/*
 * Runs the window's side of a firmware upload: it hands the image to the upload client, counts out
 * a start-up wait, steps the client from the timer and turns result codes into dialog text. The
 * paths share m_nTransferTicks, where 0 means that no transfer runs and any other value that one
 * waits or steps. The dialog is asked for anew at each report, so a report without one is dropped.
 */
#include "network/firmwareupload.h"

int CFirmwareUpload::StartFirmwareTransfer(const QString& address, const QString& remoteName, FirmwareBytes image,
                                           int size) {
  m_client.SetTarget(this, address);
  m_nLastStart = m_client.StartUpload(remoteName, std::move(image), size);
  return m_nLastStart < 0 ? -1 : 0;
}

int CFirmwareUpload::StartFirmwareTimer() {
  m_host->KillTimerByKind(kTimerKind);
  m_host->DropReplySlots();
  // Starts at 1 because OnWaitTick takes 0 for no transfer.
  m_nTransferTicks = 1;
  m_host->AddTimer(kTimerKind, kTickSeconds);
  return 0;
}

void CFirmwareUpload::OnFirmwareLoadFinished() {
  m_host->KillTimerByKind(kTimerKind);
  m_nTransferTicks = 0;
  if (ILoadingDialog* dialog = m_host->FirmwareLoadingDialog())
    dialog->OnLoadFinished();
}

QString CFirmwareUpload::StatusText(int result) {
  switch (result) {
  case -1:
  case -2:
  case -3:
    return QStringLiteral("Error: Packets sequence wrong.");
  case -4:
    return QStringLiteral("Error: Start loading Timeout.");
  case -5:
    return QStringLiteral("Error: Packet sending Timeout.");
  case -6:
    return QStringLiteral("Error: Finish loading Timeout.");
  default:
    break;
  }
  if (result == 100)
    return QStringLiteral("Firmware Successfully Loaded!");
  if (result == 0)
    return QStringLiteral("Starting... (%1%)").arg(result);
  if (result > 0 && result < 100)
    return QStringLiteral("Loading... (%1%)").arg(result);
  return QStringLiteral("Unknown Error.");
}

void CFirmwareUpload::OnFirmwareLoadProgress(int result) {
  // The video upload does not set the device's downloading flag (that routes its bytes to the
  // bootloader), so the dialog alone marks the device whose upload this is.
  ILoadingDialog* dialog = m_host->FirmwareLoadingDialog();
  if (!dialog)
    return;
  if (result < 0) {
    dialog->SetResult(0);
    dialog->SetStatusText(StatusText(result));
    return;
  }
  dialog->SetResult(1);
  dialog->SetStatusText(StatusText(result));
  if (result <= 100)
    dialog->SetProgress(result);
}

// The count goes from 1 to kStartTicks (500) in 499 ticks of 1 ms, and the next tick makes the
// first step. It then stays at 500, so each later tick steps the client.
bool CFirmwareUpload::OnWaitTick() {
  if (m_nTransferTicks == 0)
    return false;
  if (m_nTransferTicks < kStartTicks) {
    ++m_nTransferTicks;
    return true;
  }
  m_client.Step();
  return true;
}
