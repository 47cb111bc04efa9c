// The bootloader firmware download: the firmware files and the web copies, the driver that takes
// the device into its bootloader and back, and the byte exchange that writes the image.
//
// Everything runs on the UI thread and nothing waits on it: the driver's pauses are steps of
// the device's link tick (CSDevice::QueueStepAfter), during which the step time-out does not
// count, as nothing counted while they were waits.
#include "device/commthread.h"
#include "device/controllertcp.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "platform/filereader.h"
#include "platform/message.h"
#include "platform/prompts.h"
#include "platform/workerpool.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QThreadPool>
#include <algorithm>
#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcDownload, "qxms.download", QtInfoMsg)

void DebugTrace(const QString& line) { qCDebug(lcDownload).noquote() << line; }
void (*g_trace)(const QString&) = &DebugTrace;

void Trace(const QString& line) { g_trace(line); }

enum LinkType : int { kLinkUsb = 0, kLinkNetwork = 1, kLinkRs232 = 2 };

constexpr int kUsbBaud = 115200;
constexpr int kRs232Baud = 57600;

// The video image's limit (the web path's buffer for ".bin" files).
constexpr int64_t kVideoImageLimit = 32 * 1024 * 1024;

// Web file names by kind.
struct WebFile {
  int kind;
  const char* firmware;
  const char* video;
};
constexpr WebFile kWebFiles[] = {
    {KIND_HC4100, "QX-HC4100.qxf", nullptr},
    {KIND_RL300, "QX-RL300.qxf", nullptr},
    {KIND_NV540ENC, "QXNV540ENC.qxf", "QXNV540ENC.bin"},
    {KIND_NV540DEC, "QXNV540DEC.qxf", "QXNV540DEC.bin"},
    {KIND_TAR8X8, "QXTAR8X8.qxf", nullptr},
};

const char* WebFileName(int kind, bool video) {
  for (const WebFile& f : kWebFiles)
    if (f.kind == kind)
      return video ? f.video : f.firmware;
  return nullptr;
}

// "WEB" on a kind that the firmware server holds nothing for.
QString NoWebFirmwareText(const CSDevice& d, bool video) {
  const QString what = video ? QStringLiteral("Video firmware") : QStringLiteral("Firmware");
  const QString model = d.m_strModel.isEmpty() ? QStringLiteral("this unit") : d.m_strModel;
  return QStringLiteral("%1 not taken from the web: there is no web firmware for %2; choose a file with \"...\".\r\n")
      .arg(what, model);
}

bool IsSerial(const CSDevice& d) { return d.m_pComm != nullptr; }

QString LinkName(const CSDevice& d) {
  if (!IsSerial(d))
    return QStringLiteral("TCPIP");
  return d.m_nLinkType == kLinkRs232 ? QStringLiteral("RS232") : QStringLiteral("USB");
}

QString RetryText(const CSDevice& d) {
  return QStringLiteral("Retry to Open %1 connection.").arg(LinkName(d));
}

QString NotDetectedText(const CSDevice& d) {
  if (!IsSerial(d))
    return QStringLiteral("IP connection Failed.");
  return QStringLiteral("%1 connection was not  DETECTED.").arg(LinkName(d));
}

IControllerTcpLink* Tcp(const CSDevice& d) { return d.m_pOwner ? d.m_pOwner->ControllerTcpLink() : nullptr; }

bool OpenPortAgain(CSDevice& d) {
  const int baud = d.m_nLinkType == kLinkRs232 ? kRs232Baud : kUsbBaud;
  d.m_bPortOpen = d.m_pComm->OpenPort(ComPortPath(d.m_nPortIndex), baud, CSDevice::SerialMessagePort(d.m_nPortIndex)) ? 1 : 0;
  return d.m_bPortOpen != 0;
}

void ClosePort(CSDevice& d) {
  if (d.m_pComm)
    d.m_pComm->ClosePort();
  d.m_bPortOpen = 0;
}

// An update that lost its serial unit (pulled out, or silent): the Devices tree shows it red,
// as a read that lost it does, until bytes come from it again. Over the network the shared
// link says so itself.
void NoteSerialLinkLost(CSDevice& d) {
  if (IsSerial(d))
    d.SetLinkLost(true);
}

// The dialog, while the main window runs it.
ILoadingDialog* ShownDialog(CSDevice& d) { return d.m_bDialogShown ? d.m_pProgressDialog.get() : nullptr; }

void EndDialog(ILoadingDialog* dialog, const QString& status, int result) {
  if (!dialog)
    return;
  dialog->SetStatusText(status);
  dialog->SetResult(result);
  dialog->OnLoadFinished();
}

// A new loading dialog in place of the previous one; the main window runs it on 6309.
void ReplaceProgressDialog(CSDevice& d, const QString& status) {
  d.m_pProgressDialog.reset();
  d.m_bDialogShown = 0;
  if (!d.m_pOwner)
    return;
  const QString line = d.m_strModel + QStringLiteral(" (") + d.m_Dev.m_strName +
                       QStringLiteral(") IP Address: ") + d.m_Dev.m_strIP;
  d.m_pProgressDialog = d.m_pOwner->CreateLoadingDialog(line, status);
  ++d.m_nDialogSerial;
  if (d.m_pProgressDialog) {
    if (qxms::IMessagePoster* poster = d.m_pOwner->MessagePoster())
      poster->PostMessage(qxms::WM_BOOTLOADER_STARTED);
  }
}

// The unit as the update's lines name it.
QString UpdateSubject(const CSDevice& d) {
  return QStringLiteral("Update Firmware of %1 \"%2\"").arg(d.m_strModel, d.m_Dev.m_strName);
}

// The update's one closing line: done, or failed and why (the first failure only).
void EndUpdateReport(CSDevice& d, const QString& failure) {
  if (!d.m_bUpdateFollowed)
    return;
  d.m_bUpdateFollowed = 0;
  if (!d.m_pOwner)
    return;
  const QString line = failure.isEmpty()
                           ? QStringLiteral("%1 done: version %2 written; the unit is read again.")
                                 .arg(UpdateSubject(d), d.m_strFwFileVersion)
                           : QStringLiteral("%1 failed: %2.").arg(UpdateSubject(d), failure);
  d.m_pOwner->AddStatusLineTimed(line + QStringLiteral("\r\n"));
}

// --- step time-outs in ticks

// Steps 8: the wait before the link is opened again (the first after JumpBP, or a retry).
int ReopenTicks(const CSDevice& d, bool retry) {
  int t = fw::kReopenTicks;
  if (IsSerial(d)) {
    if (d.m_nKind == KIND_RL300 || d.m_nKind == KIND_TAR8X8)
      t /= 2;
    if (d.m_nKind == KIND_HC4100)
      t *= 2;
    if (retry && d.m_nLinkType == kLinkUsb && d.m_nKind == KIND_VEL8X8R)
      t *= 3;
  }
  return t;
}

// Step 9 and the DownFW acknowledgement; after a re-opened link kind 10 gets three times as long.
int DownFWTicks(const CSDevice& d, bool reopened) {
  int t = fw::kDownFWTicks;
  if (IsSerial(d))
    t /= 2;
  if (d.m_nKind == KIND_HC4100)
    t *= 2;
  if (reopened && d.m_nKind == KIND_VEL8X8R)
    t *= 3;
  return t;
}

int RetriesFor(const CSDevice& d) { return IsSerial(d) ? fw::kLinkRetriesSerial : fw::kLinkRetriesNetwork; }

// --- the byte exchange

void Send(CSDevice& d, const char* text) {
  d.WriteRaw(reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)));
}

void ArmStep(CSDevice& d, int step) {
  d.m_nDownloadStep = step;
  d.m_nStepTimeout = d.ByteStepTicks();
}

// Loads the next 16 image bytes (zeros past the end) as 32 hexadecimal characters; sends them
// unless `send` is false (the caller paces the send).
void LoadChunk(CSDevice& d, bool send = true) {
  uint8_t* buffer = d.m_TransferBuffer.data();
  const int length = d.m_nFirmwareLength;
  const int held = d.m_pFirmwareImage ? static_cast<int>(d.m_pFirmwareImage->size()) : 0;
  for (int i = 0; i < fw::kChunkBytes; ++i) {
    const int at = d.m_nImagePosition + i;
    buffer[i] = at < length && at < held ? (*d.m_pFirmwareImage)[static_cast<size_t>(at)] : 0;
  }
  d.m_nImagePosition += fw::kChunkBytes;
  ++d.m_nPageChunks;
  char* hex = reinterpret_cast<char*>(buffer + fw::kChunkHexOffset);
  CSDevice::BytesToHex(buffer, hex, fw::kChunkBytes);
  if (d.m_nKind == KIND_VEL8X8R) {
    uint8_t sum = 0;
    for (int i = 0; i < 2 * fw::kChunkBytes; ++i)
      sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(hex[i]));
    d.m_nChunkChecksum = sum;
  }
  if (send)
    d.WriteRaw(buffer + fw::kChunkHexOffset, 2 * fw::kChunkBytes);
}

void ReportPage(CSDevice& d) {
  const QString text = QString::asprintf("Download Page [%3d] from [%3d]", d.m_nPagesAcked, d.m_nPageCount);
  Trace(text);
  if (ILoadingDialog* dialog = ShownDialog(d)) {
    dialog->SetStatusText(text);
    dialog->SetProgress(d.m_nPageCount > 0 ? d.m_nPagesAcked * 100 / d.m_nPageCount : 0);
  }
}

// The last page was accepted ("A") or refused ("F").
void EndTransfer(CSDevice& d, bool accepted) {
  if (ILoadingDialog* dialog = ShownDialog(d)) {
    EndDialog(dialog,
              accepted ? QStringLiteral("Download Finished. Please WAIT until device reboots ...")
                       : QStringLiteral("Download Failed : Not Finished."),
              accepted ? 2 : 0);
    d.m_bDialogShown = 0;
  }
  Trace(accepted ? QStringLiteral("Download Step7 : DONE") : QStringLiteral("Download Step7 : Not DONE"));
  if (accepted)
    d.m_nDownloadStep = fw::kStepStart;
  d.m_bDownloading = 0;
  d.m_bImageAccepted = accepted ? 1 : 0;
  d.m_bFirmwareFromWeb = accepted ? 1 : 0;
  if (!accepted)
    EndUpdateReport(d, QStringLiteral("the unit refused the image"));
  CControllerLink* link = d.m_pController.get();
  if (!link)
    return;
  if (!accepted) {
    link->QueueJumpToApplication();
    return;
  }
  const bool checksum = d.m_nKind == KIND_VEL8X8R;
  if (checksum || (d.m_nKind != KIND_TAR8X8 && d.m_nKind != KIND_NV540ENC && d.m_nKind != KIND_NV540DEC))
    link->QueueSaveFirmwareInfo();
  link->QueueJumpToApplication();
  if (checksum)
    d.Pause(fw::kEndWaitMs);
}

// Checksum variant: a page whose chunks were sent again this often in all ends the download,
// so that a bootloader that always answers a wrong checksum cannot keep it going for ever.
constexpr int kMaxPageResends = 10;

// Checksum variant: the page was sent again as often as it may be. The download ends as a
// failed one; nothing more goes to the bootloader and the link stays open for a new try.
void GiveUpPage(CSDevice& d) {
  d.m_nStepTimeout = -1;
  d.m_bDownloading = 0;
  d.m_bImageAccepted = 0;
  const QString text = QStringLiteral("Download Failed : Not Finished.");
  if (ILoadingDialog* dialog = ShownDialog(d)) {
    if (d.m_pOwner)
      d.m_pOwner->AddStatusLineTimed(text + QStringLiteral("\r\n"));
    EndDialog(dialog, text, 0);
    d.m_bDialogShown = 0;
  }
  EndUpdateReport(d, QStringLiteral("the unit answered every send of a page with a wrong checksum"));
  Trace(QStringLiteral("Download Step7 : Not DONE"));
}

// A complete and good chunk echo (or checksum reply): the next chunk, or the page's end.
void OnChunkAccepted(CSDevice& d) {
  d.m_nReplyCount = 0;
  if (d.m_nPageChunks < fw::kChunksPerPage) {
    LoadChunk(d);
    ArmStep(d, fw::kStepChunk);
    return;
  }
  Trace(QStringLiteral("Download Step5 Done"));
  d.m_nPageChunks = 0;
  const bool last = d.m_nPagesAcked >= d.m_nPageCount - 1;
  Send(d, last ? "X" : "F");
  ArmStep(d, last ? fw::kStepLastPage : fw::kStepPageEnd);
}

// One character of a two-character handshake echo; true once both came and matched.
bool HandshakeEcho(CSDevice& d, uint8_t byte, const char* sent) {
  if (d.m_nDownloadSubStep < 2) {
    if (byte != static_cast<uint8_t>(sent[d.m_nDownloadSubStep]))
      d.m_nDownloadFlag = 0;
    ++d.m_nDownloadSubStep;
  }
  return d.m_nDownloadSubStep >= 2 && d.m_nDownloadFlag == 1;
}

// The steps both variants share (step 14, and 17 of the checksum variant, are each variant's own).
void OnByteCommon(CSDevice& d, uint8_t byte, bool checksum) {
  switch (d.m_nDownloadStep) {
  case fw::kStepDownFW:
    if (d.m_pController)
      d.m_pController->OnReceiveChar(byte);
    return;
  case fw::kStepStart:
    if (byte != 'A')
      return;
    if (ILoadingDialog* dialog = ShownDialog(d))
      dialog->SetStatusText(QStringLiteral("Bootloader Started"));
    d.m_nDownloadSubStep = 0;
    d.m_nDownloadFlag = 1;
    d.m_nPageCount = d.m_nFirmwareLength / fw::kPageBytes + (d.m_nFirmwareLength % fw::kPageBytes ? 1 : 0);
    Send(d, QString::asprintf("%02X", 1).toLatin1().constData());
    Trace(QStringLiteral("Download Step1"));
    ArmStep(d, fw::kStepHandshake1);
    return;
  case fw::kStepHandshake1:
    if (HandshakeEcho(d, byte, "01")) {
      d.m_nDownloadSubStep = 0;
      d.m_nDownloadFlag = 1;
      Send(d, QString::asprintf("%02X", 0).toLatin1().constData());
      Trace(QStringLiteral("Download Step2"));
      ArmStep(d, fw::kStepHandshake2);
    }
    return;
  case fw::kStepHandshake2:
    if (HandshakeEcho(d, byte, "00")) {
      Send(d, "O");
      Trace(QStringLiteral("Download Step3"));
      ArmStep(d, fw::kStepReady);
    }
    return;
  case fw::kStepReady:
    if (byte != 'A') {
      if (checksum) {
        Send(d, "O");
        Trace(QStringLiteral("Download Step3 - Exceptional Case 1"));
        ArmStep(d, fw::kStepReady);
      }
      return;
    }
    d.m_nPagesAcked = 0;
    d.m_nImagePosition = 0;
    d.m_nPageChunks = 0;
    d.m_nReplyCount = 0;
    d.m_nDownloadFlag = 1;
    if (checksum) {
      d.m_nDownloadSubStep = 0;
      d.m_nChunkChecksum = 0;
      d.m_nPageResends = 0;
    }
    LoadChunk(d);
    Trace(QStringLiteral("Download Step4"));
    ArmStep(d, fw::kStepChunk);
    return;
  case fw::kStepPageEnd:
    if (byte != 'A') {
      Trace(QString::asprintf("Error002: [%c]", byte));
      return;
    }
    ++d.m_nPagesAcked;
    d.m_nPageResends = 0;
    ReportPage(d);
    if (!checksum) {
      LoadChunk(d);
      ArmStep(d, fw::kStepChunk);
      return;
    }
    // The bootloader is given its pause before the next page's first chunk: the chunk is
    // loaded now (an early byte is compared with it) and sent on a later tick.
    LoadChunk(d, false);
    ArmStep(d, fw::kStepChunk);
    d.QueueStepAfter(fw::kPageAckWaitMs, [&d] {
      if (d.IsDownloadRunning() && d.m_nDownloadStep == fw::kStepChunk)
        d.WriteRaw(d.m_TransferBuffer.data() + fw::kChunkHexOffset, 2 * fw::kChunkBytes);
    });
    return;
  case fw::kStepLastPage:
    if (byte == 'A') {
      ++d.m_nPagesAcked;
      ReportPage(d);
      EndTransfer(d, true);
    } else if (byte == 'F') {
      EndTransfer(d, false);
    }
    return;
  default:
    return;
  }
}

// --- the driver

void OnReopenFailed(CSDevice& d);

// Step 4 of the driver: the link is open again.
void OnReopened(CSDevice& d) {
  d.QueueStepAfter(fw::kReopenedWaitMs, [&d] {
    if (!d.IsDownloadRunning())
      return;
    d.m_nDownloadStep = fw::kStepDownFW;
    d.m_nStepTimeout = DownFWTicks(d, true);
    if (d.m_pController)
      d.m_pController->StartSession(kPurposeDownload);
  });
}

// One attempt of step 8 to open the link again.
void ReopenForDownload(CSDevice& d) {
  if (IsSerial(d)) {
    if (OpenPortAgain(d))
      OnReopened(d);
    else
      OnReopenFailed(d);
    return;
  }
  IControllerTcpLink* tcp = Tcp(d);
  if (!tcp || !tcp->ReconnectController(d.m_Dev.m_strIP, d.m_Dev.m_strTcpPort)) {
    OnReopenFailed(d);
    return;
  }
  // The connect is the link's own steps: its outcome is known once they are done.
  d.m_LinkSteps.push_back({0, true, [&d] {
                             IControllerTcpLink* link = Tcp(d);
                             if (!d.IsDownloadRunning())
                               return;
                             if (link && link->IsControllerConnected())
                               OnReopened(d);
                             else
                               OnReopenFailed(d);
                           }});
}

void OnReopenFailed(CSDevice& d) {
  if (d.m_nDownloadRetries > 0) {
    --d.m_nDownloadRetries;
    if (d.m_pOwner)
      d.m_pOwner->AddStatusLineTimed(RetryText(d) + QStringLiteral("\r\n"));
    d.m_nStepTimeout = ReopenTicks(d, true);
    if (IsSerial(d))
      ClosePort(d);
    else if (IControllerTcpLink* tcp = Tcp(d))
      tcp->ResetControllerLink();
    return;
  }
  d.m_bDownloading = 0;
  d.m_bImageAccepted = 0;
  if (IsSerial(d))
    ClosePort(d);
  else if (IControllerTcpLink* tcp = Tcp(d))
    tcp->ResetControllerLink();
  d.StopTimer();
  NoteSerialLinkLost(d);
  const QString text = NotDetectedText(d);
  if (d.m_pOwner)
    d.m_pOwner->AddStatusLineTimed(text + QStringLiteral("\r\n"));
  EndUpdateReport(d, QStringLiteral("the link to the unit did not open again for its bootloader"));
  EndDialog(ShownDialog(d), text, 0);
  if (d.m_pOwner)
    d.m_pOwner->SelectCanvasDevice(nullptr, false);
}

// The device is back in its application and its link open: read it again; only an accepted
// image is a success.
void FinishReturn(CSDevice& d) {
  if (d.m_pController)
    d.m_pController->StartSession(kPurposeReadAll);
  if (d.m_bImageAccepted)
    EndUpdateReport(d, QString());
  if (d.m_pProgressDialog && d.m_bImageAccepted)
    EndDialog(d.m_pProgressDialog.get(), QStringLiteral("Download Syccessfully Done!"), 1);
}

void ReturnFailed(CSDevice& d, const QString& text) {
  NoteSerialLinkLost(d);
  if (d.m_pOwner)
    d.m_pOwner->AddStatusLineTimed(text + QStringLiteral("\r\n"));
  EndUpdateReport(d, QStringLiteral("the unit did not come back on its link after the download"));
  if (d.m_pOwner)
    d.m_pOwner->SelectCanvasDevice(nullptr, false);
  if (d.m_pProgressDialog)
    EndDialog(d.m_pProgressDialog.get(), text, 0);
}

// One attempt to open the port after JumpAP; the rest follow 4 s apart.
void ReturnAttempt(CSDevice& d) {
  if (OpenPortAgain(d)) {
    FinishReturn(d);
    return;
  }
  if (d.m_nDownloadRetries > 0) {
    --d.m_nDownloadRetries;
    if (d.m_pOwner)
      d.m_pOwner->AddStatusLineTimed(RetryText(d) + QStringLiteral("\r\n"));
    ClosePort(d);
    d.QueueStepAfter(fw::kRetryWaitMs, [&d] { ReturnAttempt(d); });
    return;
  }
  ClosePort(d);
  d.StopTimer();
  ReturnFailed(d, NotDetectedText(d));
}

// JumpAP acknowledged: the device restarts into its application.
void ReturnToApplication(CSDevice& d) {
  d.m_nMode = 2;
  d.m_LinkSteps.clear();
  if (IsSerial(d)) {
    if (d.m_bPortOpen) {
      ClosePort(d);
      const int wait = d.m_nKind == KIND_HC4100 ? fw::kControllerRebootWaitMs
                       : (d.m_nKind == KIND_NV540ENC || d.m_nKind == KIND_NV540DEC) ? fw::kUnitRebootWaitMs
                                                                                     : fw::kPortCloseWaitMs;
      d.Pause(wait);
    }
    d.m_nDownloadRetries = fw::kLinkRetriesSerial;
    d.QueueStepAfter(fw::kRebootWaitMs, [&d] { ReturnAttempt(d); });
    return;
  }
  // Over the network one reconnect is made, its outcome known once the link's steps are done.
  if (IControllerTcpLink* tcp = Tcp(d))
    tcp->ResetControllerLink();
  d.QueueStepAfter(fw::kRebootWaitMs, [&d] {
    IControllerTcpLink* tcp = Tcp(d);
    if (!tcp || !tcp->ReconnectController(d.m_Dev.m_strIP, d.m_Dev.m_strTcpPort)) {
      ReturnFailed(d, NotDetectedText(d));
      return;
    }
    d.m_LinkSteps.push_back({0, true, [&d] {
                               IControllerTcpLink* link = Tcp(d);
                               if (link && link->IsControllerConnected())
                                 FinishReturn(d);
                               else
                                 ReturnFailed(d, NotDetectedText(d));
                             }});
  });
}

// Reads the next `size` bytes of the file; false when it cannot.
bool ReadAll(QFile& file, qint64 size, std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(size));
  qint64 done = 0;
  while (done < size) {
    const qint64 n = file.read(reinterpret_cast<char*>(out.data()) + done, size - done);
    if (n <= 0)
      return false;
    done += n;
  }
  return true;
}

// The model the unit reported; empty while it has reported none (the default "Other", or
// "unknown"), so that a placeholder never matches an image that names the same placeholder.
QString ReportedModel(const CSDevice& d) {
  if (d.m_strModel.isEmpty() || d.m_strModel == QLatin1String("Other") || d.m_strModel == QLatin1String("unknown"))
    return QString();
  return d.m_strModel;
}

// The model a firmware image must be for on this unit: its kind's model name, else the model
// it reported; empty while neither is known.
QString KnownModel(const CSDevice& d) {
  const QString byKind = DeviceModelText(d.m_nKind);
  if (byKind != QLatin1String("unknown"))
    return byKind;
  return ReportedModel(d);
}

// An image for another model can leave a unit that does not start. A unit of a known model
// takes only an image named for its kind's model or the model it reported itself (a Tar4x4
// reports its own name and runs the Tar8x8 image); the names' case does not count.
bool ModelFits(const CSDevice& d, const QString& imageModel) {
  const QString known = KnownModel(d);
  const auto same = [&](const QString& model) { return model.compare(imageModel, Qt::CaseInsensitive) == 0; };
  const QString reported = ReportedModel(d);
  return known.isEmpty() || same(known) || (!reported.isEmpty() && same(reported));
}

QString WrongModelText(const CSDevice& d, const QString& imageModel) {
  return QStringLiteral("it is firmware for %1, and this unit is a %2").arg(imageModel, KnownModel(d));
}

// A refused file changes nothing; the user is told which file and why.
void RefuseFile(const QString& path, const QString& why) {
  qxms::AppMessageBox(QStringLiteral("The file '%1' is not loaded: %2.").arg(QFileInfo(path).fileName(), why),
                      qxms::MB_OK | qxms::MB_ICONERROR);
}

// Why a header does not describe a firmware image of `after` bytes that this program can send;
// empty when it does.
QString HeaderFault(const FirmwareHeader& header, qint64 after) {
  // A model name is printable text ending within its field; anything else is some other file.
  const auto end = std::find(header.m_szModel.begin(), header.m_szModel.end(), '\0');
  const bool text = end != header.m_szModel.begin() && end != header.m_szModel.end() &&
                    std::all_of(header.m_szModel.begin(), end, [](char c) { return c >= 0x20 && c < 0x7F; });
  if (!text)
    return QStringLiteral("it is not a firmware file (its header names no model)");
  const int64_t length = header.m_nLength;
  if (length == 0)
    return QStringLiteral("its header gives an image length of 0");
  if (length < 0)
    return QStringLiteral("its header gives a negative image length (%1)").arg(length);
  if (length > kFirmwareImageLimit)
    return QStringLiteral("its image of %1 bytes is larger than the %2 bytes a download takes").arg(length).arg(kFirmwareImageLimit);
  if (length > after)
    return QStringLiteral("its header gives an image of %1 bytes, but only %2 follow the header").arg(length).arg(after);
  return QString();
}

QString HeaderText(const char* text, size_t size) {
  size_t n = 0;
  while (n < size && text[n] != '\0')
    ++n;
  return QString::fromLatin1(text, static_cast<qsizetype>(n));
}

}  // namespace

// --- the firmware header

bool FirmwareHeader::Read(const uint8_t* bytes, size_t size) {
  if (!bytes || size < static_cast<size_t>(kSize))
    return false;
  std::memcpy(m_szModel.data(), bytes + kModelOffset, kModelSize);
  std::memcpy(m_szVersion.data(), bytes + kVersionOffset, kVersionSize);
  std::memcpy(m_szDate.data(), bytes + kDateOffset, kDateSize);
  std::memcpy(m_szExtra.data(), bytes + kExtraOffset, kExtraSize);
  const uint32_t length = static_cast<uint32_t>(bytes[kLengthOffset]) |
                          static_cast<uint32_t>(bytes[kLengthOffset + 1]) << 8 |
                          static_cast<uint32_t>(bytes[kLengthOffset + 2]) << 16 |
                          static_cast<uint32_t>(bytes[kLengthOffset + 3]) << 24;
  m_nLength = static_cast<int32_t>(length);
  return true;
}

QString FirmwareHeader::Model() const { return HeaderText(m_szModel.data(), m_szModel.size()); }
QString FirmwareHeader::Version() const { return HeaderText(m_szVersion.data(), m_szVersion.size()); }
QString FirmwareHeader::Date() const { return HeaderText(m_szDate.data(), m_szDate.size()); }

// --- CSDevice

void CSDevice::SetDownloadTrace(void (*trace)(const QString&)) { g_trace = trace ? trace : &DebugTrace; }

int CSDevice::BytesToHex(const uint8_t* source, char* destination, int n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < n; ++i) {
    destination[2 * i] = kDigits[source[i] >> 4];
    destination[2 * i + 1] = kDigits[source[i] & 0x0F];
  }
  return n;
}

int CSDevice::ByteStepTicks() const {
  const bool serial = IsSerial(*this);
  if (m_nKind == KIND_VEL8X8R)
    return serial ? fw::kByteStepTicks * 3 / 2 : fw::kByteStepTicks * 3;
  int t = fw::kByteStepTicks;
  if (m_nKind == KIND_HC4100)
    t *= 3;
  if (serial)
    t /= 2;
  if (m_nKind == KIND_TAR8X8)
    t *= 3;
  return t;
}

// --- loaders

// A firmware file read beside the window (an image of up to tens of megabytes): the worker reads
// and judges what needs only the file; the device's own checks and the messages come at the
// take-in, on the window's thread.
struct CSDevice::FirmwareFileRead {
  QString path;
  CSDevice* owner = nullptr;  // the window's thread only: cleared when the device goes or a later choice replaces it
  // What the read gives: a message box's text, a refusal's reason, or the image and its header.
  QString box;
  int boxFlags = qxms::MB_OK;
  QString refused;
  FirmwareHeader header;
  std::shared_ptr<std::vector<uint8_t>> image;
};

namespace {

void ReadQxfFile(CSDevice::FirmwareFileRead& r) {
  QFile file(r.path);
  bool notRegular = false;
  if (!qxms::OpenRegularFile(file, QIODevice::ReadOnly, &notRegular)) {
    if (notRegular) {
      r.box = qxms::FileNotRegularText(r.path);
      r.boxFlags = qxms::MB_OK | qxms::MB_ICONERROR;
    } else {
      r.refused = QStringLiteral("it cannot be opened (%1)").arg(file.errorString());
    }
    return;
  }
  // The declared length must fit what the file holds and the largest image we take; a short
  // read refuses the file too.
  const qint64 size = file.size();
  const QString unreadable = QStringLiteral("it cannot be read to its end");
  if (size < FirmwareHeader::kSize) {
    r.refused = QStringLiteral("it holds %1 bytes, fewer than the %2 of a firmware file's header")
                    .arg(size)
                    .arg(FirmwareHeader::kSize);
    return;
  }
  std::vector<uint8_t> head;
  if (!ReadAll(file, FirmwareHeader::kSize, head)) {
    r.refused = unreadable;
    return;
  }
  r.header.Read(head.data(), head.size());
  r.refused = HeaderFault(r.header, size - FirmwareHeader::kSize);
  if (!r.refused.isEmpty())
    return;
  auto image = std::make_shared<std::vector<uint8_t>>();
  if (!ReadAll(file, r.header.m_nLength, *image)) {
    r.refused = unreadable;
    return;
  }
  r.image = std::move(image);
}

void ReadVideoFile(CSDevice::FirmwareFileRead& r) {
  QByteArray bytes;
  const qxms::WholeFileRead read = qxms::ReadWholeFile(r.path, kVideoImageLimit, bytes);
  r.box = qxms::FileRefusedText(read, r.path, kVideoImageLimit);
  if (!r.box.isEmpty())
    return;
  if (read != qxms::WholeFileRead::Read || bytes.isEmpty()) {
    r.refused = read == qxms::WholeFileRead::Read ? QStringLiteral("it is empty") : QStringLiteral("it cannot be read");
    return;
  }
  r.image = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
}

// Starts `read` on the file pool; `take` runs on the window's thread a turn after it ends, when
// the read is still its device's.
void StartFileRead(std::shared_ptr<CSDevice::FirmwareFileRead> read, void (*work)(CSDevice::FirmwareFileRead&),
                   void (CSDevice::*take)(CSDevice::FirmwareFileRead&)) {
  qxms::FileWorkPool().start([read, work, take] {
    work(*read);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [read, take] {
          if (CSDevice* owner = read->owner)
            (owner->*take)(*read);
        },
        Qt::QueuedConnection);
  });
}

void DropRead(std::shared_ptr<CSDevice::FirmwareFileRead>& read) {
  if (read)
    read->owner = nullptr;
  read.reset();
}

}  // namespace

void CSDevice::DropFirmwareFileReads() {
  DropRead(m_pFirmwareRead);
  DropRead(m_pVideoRead);
}

void CSDevice::LoadFirmwareFile(const QString& path) {
  if (!QFileInfo::exists(path)) {
    qxms::AppMessageBox(QStringLiteral("File Not found"));
    return;
  }
  DropRead(m_pFirmwareRead);
  auto read = std::make_shared<FirmwareFileRead>();
  read->path = path;
  read->owner = this;
  m_pFirmwareRead = read;
  StartFileRead(std::move(read), ReadQxfFile, &CSDevice::TakeFirmwareFile);
}

void CSDevice::TakeFirmwareFile(FirmwareFileRead& read) {
  m_pFirmwareRead.reset();
  read.owner = nullptr;
  // Nothing changes when the file is refused; the image must be for this unit's model.
  if (!read.box.isEmpty()) {
    qxms::AppMessageBox(read.box, read.boxFlags);
    return;
  }
  QString fault = read.refused;
  if (fault.isEmpty() && !ModelFits(*this, read.header.Model()))
    fault = WrongModelText(*this, read.header.Model());
  if (!fault.isEmpty() || !read.image) {
    RefuseFile(read.path, fault);
    return;
  }
  m_pFirmwareImage = std::move(read.image);
  m_nFirmwareLength = read.header.m_nLength;
  m_bOwnsFirmwareImage = 1;
  m_strFwFilePath = read.path;
  m_strFwFileModel = read.header.Model();
  m_strFwFileVersion = read.header.Version();
  m_strFwFileDate = read.header.Date();
  if (m_pOwner)
    m_pOwner->ShowDevicePropertiesIfSelected(this);
}

void CSDevice::LoadVideoFirmwareFile(const QString& path) {
  if (!QFileInfo::exists(path)) {
    qxms::AppMessageBox(QStringLiteral("Video File Not found"));
    return;
  }
  DropRead(m_pVideoRead);
  auto read = std::make_shared<FirmwareFileRead>();
  read->path = path;
  read->owner = this;
  m_pVideoRead = read;
  StartFileRead(std::move(read), ReadVideoFile, &CSDevice::TakeVideoFirmwareFile);
}

void CSDevice::TakeVideoFirmwareFile(FirmwareFileRead& read) {
  m_pVideoRead.reset();
  read.owner = nullptr;
  // The image chosen before stays whenever the file is not taken.
  if (!read.box.isEmpty()) {
    qxms::AppMessageBox(read.box);
    return;
  }
  if (!read.refused.isEmpty() || !read.image) {
    RefuseFile(read.path, read.refused);
    return;
  }
  m_nVideoLength = static_cast<int>(read.image->size());
  m_pVideoImage = std::move(read.image);
  m_bOwnsVideoImage = 1;
  m_strFwVideoPath = read.path;
  if (m_pOwner)
    m_pOwner->ShowDevicePropertiesIfSelected(this);
}

void CSDevice::SelectFirmwareFromWeb() {
  if (!m_pOwner)
    return;
  const FirmwareRecord* record = m_pOwner->DownloadFirmware(m_nKind);
  if (!record) {
    m_pOwner->AddStatusLineTimed(NoWebFirmwareText(*this, false));
    return;
  }
  if (!record->image)
    return;
  const int length = record->header.m_nLength;
  if (length <= 0 || static_cast<size_t>(length) > record->image->size())
    return;
  if (!ModelFits(*this, record->header.Model())) {
    qxms::AppMessageBox(QStringLiteral("The web firmware is not taken: %1.").arg(WrongModelText(*this, record->header.Model())),
                        qxms::MB_OK | qxms::MB_ICONERROR);
    return;
  }
  // The cache keeps the image: this device only shares it. The latest choice counts.
  DropRead(m_pFirmwareRead);
  m_pFirmwareImage = record->image;
  m_nFirmwareLength = length;
  m_bOwnsFirmwareImage = 0;
  m_bFirmwareFromWeb = 1;
  m_strFwFileModel = record->header.Model();
  m_strFwFileVersion = record->header.Version();
  m_strFwFileDate = record->header.Date();
  const char* name = WebFileName(m_nKind, false);
  m_strFwFilePath = name ? m_pOwner->FirmwareWebServer() + QStringLiteral("/") + QLatin1String(name) : QString();
  m_pOwner->ShowDevicePropertiesIfSelected(this);
  m_pOwner->AddStatusLineTimed(QStringLiteral("Firmware Select Successful\r\n"));
}

void CSDevice::SelectVideoFirmwareFromWeb() {
  if (!m_pOwner)
    return;
  const FirmwareRecord* record = m_pOwner->DownloadVideoFirmware(m_nKind);
  if (!record) {
    m_pOwner->AddStatusLineTimed(NoWebFirmwareText(*this, true));
    return;
  }
  if (!record->image)
    return;
  const int length = record->header.m_nLength;
  if (length <= 0 || static_cast<size_t>(length) > record->image->size())
    return;
  DropRead(m_pVideoRead);
  m_pVideoImage = record->image;
  m_nVideoLength = length;
  m_bOwnsVideoImage = 0;
  const char* name = WebFileName(m_nKind, true);
  m_strFwVideoPath = name ? m_pOwner->FirmwareWebServer() + QStringLiteral("/") + QLatin1String(name) : QString();
  m_pOwner->ShowDevicePropertiesIfSelected(this);
  m_pOwner->AddStatusLineTimed(QStringLiteral("Video Firmware Select Successful\r\n"));
}

// --- the download

void CSDevice::StartDownloadIfReady() {
  QString why;
  if (m_bDownloading)
    why = QStringLiteral("a firmware download to this unit is running");
  else if (m_pFirmwareRead)
    why = QStringLiteral("the firmware file is still being read");
  else if (m_nFirmwareLength <= 0)
    why = WebFileName(m_nKind, false) ? QStringLiteral("no firmware file chosen; choose one with \"...\" or \"WEB\" first")
                                      : QStringLiteral("no firmware file chosen; choose one with \"...\" first");
  else if (!m_pController)
    why = QStringLiteral("no link to the unit");
  // The unit's model may have become known after the image was taken.
  if (why.isEmpty() && !m_strFwFileModel.isEmpty() && !ModelFits(*this, m_strFwFileModel)) {
    why = WrongModelText(*this, m_strFwFileModel);
    qxms::AppMessageBox(QStringLiteral("Update Firmware not started: %1.").arg(why), qxms::MB_OK | qxms::MB_ICONERROR);
  }
  if (!why.isEmpty()) {
    if (m_pOwner)
      m_pOwner->AddStatusLineTimed(QStringLiteral("Update Firmware not started: %1.\r\n").arg(why));
    return;
  }
  m_bImageAccepted = 0;
  m_bUpdateFollowed = 1;
  if (m_pOwner)
    m_pOwner->AddStatusLineTimed(QStringLiteral("%1 started: file '%2', version %3.\r\n")
                                     .arg(UpdateSubject(*this), QFileInfo(m_strFwFilePath).fileName(), m_strFwFileVersion));
  m_pController->StartSession(kPurposeEnterBootloader);
}

void CSDevice::StartBootloader() {
  if (m_nFirmwareLength <= 0)
    return;
  m_bDownloading = 1;
  m_bImageAccepted = 0;
  m_nDownloadRetries = RetriesFor(*this);
  ReplaceProgressDialog(*this, QStringLiteral("Bootloader Starting..."));
  m_nDownloadStep = fw::kStepDownFW;
  m_nStepTimeout = DownFWTicks(*this, false);
  if (m_pController)
    m_pController->StartSession(kPurposeDownload);
}

void CSDevice::StartVideoFirmwareUpload() {
  if (m_pOwner && m_pVideoRead) {  // the image being read is the one the user chose
    m_pOwner->AddStatusLineTimed(QStringLiteral("Video firmware upload not started: the file is still being read.\r\n"));
    return;
  }
  if (!m_pOwner || m_nVideoLength == 0 || !m_pVideoImage)
    return;
  ReplaceProgressDialog(*this, QStringLiteral("Video Firmware File Reading..."));
  if (IControllerTcpLink* tcp = Tcp(*this))
    tcp->ResetControllerLink();
  const QString remote = m_nKind == KIND_NV540DEC ? QStringLiteral("allc.bin") : QStringLiteral("all.bin");
  // A refused transfer ends the dialog, which would otherwise wait for a verdict forever.
  if (m_pOwner->StartFirmwareTransfer(m_Dev.m_strIP, remote, m_pVideoImage, m_nVideoLength) < 0 &&
      m_pProgressDialog) {
    m_pProgressDialog->SetResult(0);
    m_pProgressDialog->OnLoadFinished();
  }
}

uint8_t CSDevice::OnFirmwareStep(int code) {
  switch (code) {
  case 8:  // DownFW
    if (!IsDownloadRunning())
      return 0;
    m_nStepTimeout = DownFWTicks(*this, false);
    SendCommand(QStringLiteral("S"));
    m_nDownloadStep = fw::kStepStart;
    return 0;
  case 9:  // JumpAP
    ReturnToApplication(*this);
    return 0;
  case 10:  // SaveAV
  case 11:  // SaveRD
    if (code == 10)
      m_strFirmwareVersion = m_strFwFileVersion;
    else
      m_strReleaseDate = m_strFwFileDate;
    if (m_pOwner)
      m_pOwner->ShowDevicePropertiesIfSelected(this);
    return 1;
  case 12: {  // JumpBP
    if (m_nFirmwareLength <= 0)
      return 0;
    m_nMode = 1;
    m_bDownloading = 1;
    m_bImageAccepted = 0;
    ReplaceProgressDialog(*this, QStringLiteral("Bootloader Starting..."));
    m_nDownloadRetries = RetriesFor(*this);
    m_nStepTimeout = ReopenTicks(*this, false);
    m_LinkSteps.clear();
    if (IsSerial(*this)) {
      if (m_bPortOpen) {
        ClosePort(*this);
        Pause(fw::kPortCloseWaitMs);
      }
    } else if (IControllerTcpLink* tcp = Tcp(*this)) {
      tcp->ResetControllerLink();
    }
    m_nDownloadStep = fw::kStepReopen;
    return 0;
  }
  default:
    return 0;
  }
}

void CSDevice::OnDownloadTick() {
  if (m_bInDownloadTick)
    return;
  m_bInDownloadTick = 1;
  struct Clear {
    uint8_t& flag;
    ~Clear() { flag = 0; }
  } clear{m_bInDownloadTick};

  // A pause of the driver: no time-out counts meanwhile.
  if (RunPendingSteps())
    return;
  if (m_nDownloadStep == fw::kStepReopen) {
    if (m_nStepTimeout > 0 && --m_nStepTimeout == 0) {
      m_nStepTimeout = -1;
      ReopenForDownload(*this);
    }
    return;
  }
  if (m_nDownloadStep == fw::kStepDownFW && m_pController)
    m_pController->OnTick();
  if (!IsDownloadRunning() || m_nStepTimeout <= 0 || --m_nStepTimeout > 0)
    return;
  m_nStepTimeout = -1;
  m_bDownloading = 0;
  m_bImageAccepted = 0;
  NoteSerialLinkLost(*this);
  if (ILoadingDialog* dialog = ShownDialog(*this)) {
    if (m_pOwner)
      m_pOwner->AddStatusLineTimed(QStringLiteral("Timeout Error.\r\n"));
    EndDialog(dialog, QStringLiteral("Timeout Error."), 0);
  }
  EndUpdateReport(*this, QStringLiteral("the unit stopped answering during the download"));
}

void CSDevice::OnBootloaderByte(uint8_t byte) {
  if (!m_bDownloading || m_nFirmwareLength == 0 || m_bInBootloaderByte)
    return;
  m_bInBootloaderByte = 1;
  if (m_nDownloadStep == fw::kStepChunk) {
    if (m_nReplyCount < 2 * fw::kChunkBytes) {
      if (byte != m_TransferBuffer[static_cast<size_t>(fw::kChunkHexOffset + m_nReplyCount)])
        m_nDownloadFlag = 0;
      ++m_nReplyCount;
    }
    if (m_nReplyCount >= 2 * fw::kChunkBytes) {
      if (m_nDownloadFlag == 1)
        OnChunkAccepted(*this);
      else
        Trace(QString::asprintf("Error001: [%c]", byte));
    }
  } else {
    OnByteCommon(*this, byte, false);
  }
  m_bInBootloaderByte = 0;
}

void CSDevice::OnBootloaderByteKind10(uint8_t byte) {
  if (!m_bDownloading || m_nFirmwareLength == 0 || m_bInBootloaderByte)
    return;
  m_bInBootloaderByte = 1;
  if (m_nDownloadStep == fw::kStepChunk) {
    if (m_nReplyCount < 3)
      m_TransferBuffer[static_cast<size_t>(m_nReplyCount++)] = byte;
    if (m_nReplyCount == 3) {
      static constexpr char kLower[] = "0123456789abcdef";
      const uint8_t expected[3] = {'A', static_cast<uint8_t>(kLower[m_nChunkChecksum >> 4]),
                                   static_cast<uint8_t>(kLower[m_nChunkChecksum & 0x0F])};
      if (std::equal(expected, expected + 3, m_TransferBuffer.begin())) {
        OnChunkAccepted(*this);
      } else if (m_nPageResends >= kMaxPageResends) {
        Trace(QString::asprintf("Exceptional Case 2 - Error001: [%02X]=%c%c", m_nChunkChecksum,
                                m_TransferBuffer[1], m_TransferBuffer[2]));
        GiveUpPage(*this);
      } else {
        ++m_nPageResends;
        Trace(QString::asprintf("Exceptional Case 2 - Error001: [%02X]=%c%c", m_nChunkChecksum,
                                m_TransferBuffer[1], m_TransferBuffer[2]));
        Send(*this, "E");
        ArmStep(*this, fw::kStepResend);
      }
    }
  } else if (m_nDownloadStep == fw::kStepResend) {
    m_nImagePosition -= fw::kChunkBytes;
    --m_nPageChunks;
    LoadChunk(*this);
    Trace(QStringLiteral("Download Step8"));
    m_nReplyCount = 0;
    ArmStep(*this, fw::kStepChunk);
  } else {
    OnByteCommon(*this, byte, true);
  }
  m_bInBootloaderByte = 0;
}
