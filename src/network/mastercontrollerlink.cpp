#include "network/mastercontrollerlink.h"

#include "core/texthelpers.h"
#include "device/commthread.h"
#include "device/csdevice.h"
#include "platform/text8.h"

namespace {

// Sets the capture word for one pass and clears it again on every way out.
class CaptureGuard {
public:
  CaptureGuard(int& word, int value) : m_word(word) { m_word = value; }
  ~CaptureGuard() { m_word = 0; }

private:
  int& m_word;
};

}  // namespace

QString CMasterControllerLink::LogName() {
  CSDevice* d = m_host->CanvasDevice();
  if (!d)
    d = m_host->SelectedDevice();
  return d ? d->m_Edit.m_strName : QStringLiteral("unknown");
}

void CMasterControllerLink::ResetControllerLink() {
  m_host->Wait(kResetWaitBeforeMs);
  m_client.Disconnect();
  m_host->Wait(kResetWaitAfterMs);
}

int CMasterControllerLink::ReconnectController(const QString& address, const QString& port) {
  if (m_client.IsConnected()) {
    ResetControllerLink();
    m_host->Wait(kReplaceWaitMs);
  }
  int portNumber = 0;
  ScanDecimalNumbers(qxms::ToEightBit(port), '\0', &portNumber, 1);
  m_client.SetAddress(address);
  m_client.SetPort(portNumber);
  m_client.SetHostName(address, 0);
  m_client.SetUseHostName(0);
  if (m_client.Connect())
    return 1;
  m_client.Disconnect();
  return 0;
}

int CMasterControllerLink::SendRawToController(const uint8_t* bytes, size_t length) {
  if (!m_client.IsConnected())
    return 0;
  return m_client.Send(bytes, length) ? 1 : 0;
}

int CMasterControllerLink::SendControllerCommand(const QString& text) {
  const QString count = QString::asprintf("[%d]", static_cast<int>(text.size()));
  const bool verbose = m_host->VerboseLevel() > 0;
  if (!m_client.IsConnected()) {
    if (verbose)
      m_host->AddStatusLine(m_host->FormatTimeStamp() + "Error no Connected: T(" + LogName() + ")<< " +
                            text + "\r\n");
    return 0;
  }
  if (verbose)
    m_host->AddStatusLine(m_host->FormatTimeStamp() + "T(" + LogName() + ")" + count + "<< " + text +
                          "\r\n");
  const std::string bytes = qxms::ToEightBit(text);
  return m_client.Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ? 1 : 0;
}

void CMasterControllerLink::OnControllerData() {
  CByteRing& ring = m_client.Ring();
  if (ring.IsEmpty())
    return;
  if (m_captureWord != 0)
    return;  // another pass is under way further down this thread; the bytes wait
  CaptureGuard guard(m_captureWord, 1);
  std::string bytes;
  ring.Take(bytes);
  const QString text = qxms::FromEightBit(bytes);

  const bool rescan = m_host->IsRescanActive();
  if (m_host->IsDownloadCaptureActive() || rescan) {
    m_replyBuffer += text;
    if (!rescan && m_replyBuffer.size() > kReplyBufferLimit)
      m_replyBuffer = m_replyBuffer.right(kReplyBufferKeep);
    return;
  }
  CSDevice* device = m_host->CanvasDevice();
  if (!device)
    device = m_host->SelectedDevice();
  if (!device)
    return;
  m_host->DeliverControllerData(device, bytes.data(), static_cast<int>(bytes.size()));
  if (!device->m_bDownloading && m_host->VerboseLevel() > 0)
    m_host->AddStatusLine(m_host->FormatTimeStamp() + "R(" + device->m_Edit.m_strName + ")" +
                          QString::asprintf("[%d]", static_cast<int>(bytes.size())) + ">> " + text +
                          "\r\n");
}

QString CMasterControllerLink::TakeControllerReply(const QString& terminator) {
  OnControllerData();
  // Set only when a pass is suspended below this call on the same thread: waiting for it
  // would never end, so this call reports no reply yet.
  if (m_captureWord != 0)
    return QString();
  CaptureGuard guard(m_captureWord, 2);
  if (terminator.isEmpty()) {
    QString all = m_replyBuffer;
    m_replyBuffer.clear();
    return all;
  }
  if (m_replyBuffer.size() < terminator.size())
    return QString();
  const qsizetype at = m_replyBuffer.indexOf(terminator);
  if (at < 0)
    return QString();
  const qsizetype end = at + terminator.size();
  QString reply = m_replyBuffer.left(end);
  m_replyBuffer = m_replyBuffer.mid(end);
  return reply;
}

void CMasterControllerLink::OnControllerClosed() {
  // A link still marked connected is closed; one that closed itself (host-name mode) only
  // has its ended worker joined and its socket released.
  m_client.Disconnect();
}

void CMasterControllerLink::OnCommData(uintptr_t wParam, intptr_t lParam) {
  // The port that posted it is drained by its own device, whichever one the window shows;
  // the others' turn is for a port that names no device.
  CSDevice* device = CCommThread::TakeMessage(wParam);
  if (device) {
    m_host->DeliverCommData(device, wParam, lParam);
    return;
  }
  device = m_host->DirectConnectionDevice();
  if (!device)
    device = m_host->CanvasDevice();
  if (!device)
    device = m_host->SelectedDevice();
  if (device)
    m_host->DeliverCommData(device, wParam, lParam);
}

void CMasterControllerLink::OnBootloaderDone() {
  CSDevice* device = m_host->CanvasDevice();
  if (!device)
    device = m_host->SelectedDevice();
  if (!device)
    device = m_host->DirectConnectionDevice();
  if (!device || !device->m_pProgressDialog)
    return;
  device->m_bDialogShown = 1;
  m_host->RunLoadingDialog(device);
  device->m_bDialogShown = 0;
  device->m_pProgressDialog = nullptr;
}
