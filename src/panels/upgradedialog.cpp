/*
 * Drives a firmware upload as a state machine that never blocks the window. BeginUpgrade reads the
 * file on a pool thread, TakeFile picks it up on the window's thread, and from then on OnTick runs
 * the worker first and the display on every fifth tick. The worker leaves its results in
 * m_nUpgradeStatus and m_nUploadPosition; ProgressStep reads them, and it alone ends the run and
 * releases the dialog. The subclasses only choose the file, its kind byte and the caption.
 */
#include "panels/upgradedialog.h"

#include "network/ipcommandengine.h"
#include "panels/propertiesframe.h"
#include "platform/filereader.h"
#include "platform/prompts.h"
#include "platform/workerpool.h"
#include "ui/picturectrl.h"
#include "ui/progresslayout.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QTimerEvent>
#include <limits>

namespace {

constexpr int kCommandRecord = 37;
constexpr int kCommandState = 39;

// The ending statuses: status line, and the message box (none for success).
struct Ending {
  int status;
  const char* line;
  // Null marks the success: ProgressStep tests it to choose the full bar, the success picture and
  // no message.
  const char* box;
  const char* caption;
};
constexpr Ending kEndings[] = {
    {CUpgradeDialog::kDone, "Successfully Done!!!", nullptr, nullptr},
    {CUpgradeDialog::kFailed, "Firmware Upgrade Is Failed.", "Firmware Upgrade Is Failed!", "Upgrade Result"},
    {CUpgradeDialog::kNotFinalized, "Firmware is Uploaded, but not Finalized.", "Firmware is Uploaded, but not Finalized!",
     "Upgrade Timeout"},
    {CUpgradeDialog::kUploadFailed, "Firmware Upload Is Failed.", "Firmware Upload Is Failed!", "Upgrade Result"},
    {CUpgradeDialog::kNoResponse, "No Response From Target System.", "No Response From Target System!", "Upgrade Result"},
    {CUpgradeDialog::kInvalidType, "Invalid Firmware Type.", "Invalid Firmware Type!", "Upgrade Result"},
    {CUpgradeDialog::kInvalidSize, "Invalid Firmware Size.", "Invalid Firmware Size!", "Upgrade Result"},
    {CUpgradeDialog::kWrongPosition, "Wrong Upload Position.", "Wrong Upload Position!", "Upgrade Result"},
    {CUpgradeDialog::kInvalidWriteSize, "Invalid Write Size.", "Invalid Write Size!", "Upgrade Result"},
    {CUpgradeDialog::kAllocationFailed, "Target Device Memory Allocation Is Failed.",
     "Target Device Memory Allocation Is Failed!", "Upgrade Result"},
};

// Null means the status is no ending, as with kUploading and kProcessing, and the run goes on.
const Ending* EndingOf(int status) {
  for (const Ending& e : kEndings)
    if (e.status == status)
      return &e;
  return nullptr;
}

// The unit's failure codes in a record's reply end the upload.
bool IsUnitFailureCode(int status) {
  // Covers 240 to 243 and 255. The codes 237 to 239 are set by the worker itself, so they are not
  // looked for in a reply.
  return (status >= CUpgradeDialog::kInvalidType && status <= CUpgradeDialog::kInvalidWriteSize) ||
         status == CUpgradeDialog::kAllocationFailed;
}

// Most significant byte first: 8192 (0x2000) is stored as 00 00 20 00. The caller must have four
// bytes free at the address.
void PutBigEndian(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

}  // namespace

CUpgradeDialog::CUpgradeDialog(int templateId, int progressId, int statusId, int dotWrap, const QString& caption)
    : CDialog(templateId, nullptr), m_nProgressId(progressId), m_nStatusId(statusId), m_nDotWrap(dotWrap) {
  setWindowTitle(caption);
  SetTemplate(251, 87, DialogFont(8));
  m_pBar = new QProgressBar;
  m_pBar->setTextVisible(false);
  AddControl(progressId, m_pBar, 7, 7, 237, 12);
  m_picSuccess = new CPictureCtrl;
  m_picFailure = new CPictureCtrl;
  m_picWait = new CPictureCtrl;
  // The three pictures share one rectangle, so just one of them may be visible at a time.
  AddControl(IDC_PIC_SUCCESS, m_picSuccess, 7, 25, 16, 16);
  AddControl(IDC_PIC_FAILURE, m_picFailure, 7, 25, 16, 16);
  AddControl(IDC_PIC_WAIT, m_picWait, 7, 25, 16, 16);
  m_pStatus = new QLabel;
  AddControl(statusId, m_pStatus, 27, 29, 217, 9);
  AddControl(0, new QLabel(QStringLiteral("Device:")), 7, 48, 30, 9);
  auto* device = new QLineEdit;
  device->setReadOnly(true);
  device->setEnabled(false);
  AddControl(IDC_DEVICE, device, 40, 46, 204, 13);
  m_pSaveStatus = new QPushButton(QStringLiteral("Save Status"));
  AddControl(IDC_SAVE_STATUS, m_pSaveStatus, 7, 66, 50, 14);
  m_pOk = new QPushButton(QStringLiteral("OK"));
  AddControl(IDC_OK, m_pOk, 194, 66, 50, 14);
  connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pSaveStatus, &QPushButton::clicked, this, [this] { OnSaveStatus(); });
}

void CUpgradeDialog::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_DEVICE, m_strDevice); }

bool CUpgradeDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_picSuccess->LoadFromBuffer(progress::PngResource(IDC_PIC_SUCCESS));
  m_picFailure->LoadFromBuffer(progress::PngResource(IDC_PIC_FAILURE));
  m_picWait->LoadFromBuffer(progress::PngResource(IDC_PIC_WAIT));
  m_picSuccess->hide();
  m_picFailure->hide();
  m_picWait->show();
  // OK stays disabled until OnUpgradeFinished enables it.
  m_pOk->setEnabled(false);
  m_pSaveStatus->hide();
  return true;
}

// BeginUpgrade checks for null once and the worker's steps do not check again, so m_pMainFrame and
// its engine must stay until the run ends.
CIPCommandEngine* CUpgradeDialog::Engine() const {
  return m_pMainFrame ? m_pMainFrame->IPCommandEngine() : nullptr;
}

CPictureCtrl* CUpgradeDialog::Picture(int id) const {
  return id == IDC_PIC_SUCCESS ? m_picSuccess : id == IDC_PIC_FAILURE ? m_picFailure : id == IDC_PIC_WAIT ? m_picWait : nullptr;
}

QString CUpgradeDialog::StatusText() const { return m_pStatus->text(); }
int CUpgradeDialog::ProgressValue() const { return m_pBar->value(); }
int CUpgradeDialog::ProgressMaximum() const { return m_pBar->maximum(); }

void CUpgradeDialog::SetReserved(const uint8_t bytes[4]) {
  for (int i = 0; i < 4; ++i)
    m_reserved[i] = bytes[i];
}

// A firmware package of tens of megabytes: read on the program's file pool, taken in a turn later.
struct CUpgradeDialog::FileRead {
  QString path;
  qxms::WholeFileRead result = qxms::WholeFileRead::CannotRead;
  QByteArray bytes;
  QPointer<CUpgradeDialog> owner;  // read on the window's thread only
};

bool CUpgradeDialog::BeginUpgrade(const QString& path, int kind) {
  if (!Engine()) {
    EndDialog(qxms::IDCANCEL);
    return false;
  }
  m_nKind = kind;
  // Set before the file is read, so the dialog already refuses to close during the read.
  m_bRunning = true;
  m_nUpgradeStatus = kUploading;
  m_nUploadPosition = 0;
  m_file.clear();
  m_nFileSize = 0;
  m_step = Step::ReadFile;
  m_nTicks = 0;
  m_nDots = 0;
  auto read = std::make_shared<FileRead>();
  read->path = path;
  read->owner = this;
  // Marks this read as the current one; TakeFile drops a read that is not.
  m_pFileRead = read;
  // The lambda shares ownership of the read, so the pool thread has valid memory to write to even
  // if the dialog is deleted meanwhile.
  qxms::FileWorkPool().start([read] {
    read->result = qxms::ReadWholeFile(read->path, qxms::kMaxBinaryFileBytes, read->bytes);
    // Posted to the application object because the dialog may be gone by then. On the window's
    // thread the QPointer is null in that case and the result is dropped.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [read] {
          if (CUpgradeDialog* owner = read->owner)
            owner->TakeFile(*read);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void CUpgradeDialog::TakeFile(FileRead& read) {
  if (m_pFileRead.get() != &read)
    return;
  // The caller's lambda still holds the read, so the reference stays valid after this reset.
  m_pFileRead.reset();
  // The record carries the size in 32 bits.
  static_assert(qxms::kMaxBinaryFileBytes <= std::numeric_limits<int32_t>::max());
  m_file = std::move(read.bytes);
  const bool readable = read.result == qxms::WholeFileRead::Read;
  if (const QString refused = qxms::FileRefusedText(read.result, read.path, qxms::kMaxBinaryFileBytes); !refused.isEmpty())
    qxms::AppMessageBox(refused, qxms::MB_OK, this);
  // The bar counts bytes: a file of 20000 bytes gives a range of 0 to 20000.
  m_pBar->setRange(0, readable ? static_cast<int>(m_file.size()) : 0);
  if (!readable) {
    // Nothing can be sent: the display ends with the upload failure.
    m_file.clear();
    m_nFileSize = 0;
    // The worker has nothing to do in this step. Since m_nTicks is still 0, the OnTick below shows
    // the failure at once.
    m_step = Step::Finished;
    m_nUpgradeStatus = kUploadFailed;
  } else {
    m_nFileSize = static_cast<int>(m_file.size());
    // Header layout: byte 0 is the kind, 1 to 4 the file size, 5 to 8 the position, 9 to 12 the
    // data length. The first five bytes are written once here and survive later resizes.
    m_record.assign(kRecordHeaderBytes, 0);
    m_record[0] = static_cast<uint8_t>(m_nKind);
    PutBigEndian(&m_record[1], static_cast<uint32_t>(m_nFileSize));
    m_nPosition = 0;
    m_nSequence = 0;
    m_nTries = kTries;
    m_nPolls = kPolls;
    // An empty file has no record to send, so the run goes straight to the state requests.
    m_step = m_nFileSize > 0 ? Step::SendRecord : Step::SendPoll;
  }
  if (m_bTimerEnabled)
    m_nTimer = startTimer(kTickMs);
  OnTick();  // the first record leaves at once
}

void CUpgradeDialog::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_nTimer)
    OnTick();
}

void CUpgradeDialog::OnTick() {
  // The flag refuses a nested call, such as a timer event delivered while a step is still on the
  // stack.
  if (!m_bRunning || m_bInTick)
    return;
  m_bInTick = true;
  WorkerStep();
  // The old count is tested, so the display runs on ticks 0, 5, 10 and so on, after the worker's
  // step of the same tick.
  if (m_nTicks++ % kProgressTicks == 0)
    ProgressStep();
  m_bInTick = false;
}

void CUpgradeDialog::WorkerStep() {
  while (WorkerAdvance()) {
  }
}

// Counts only ticks in a row without a reply timer. The first check falls in the tick that sent
// the request, so the 102nd, which gives up, comes 101 ticks or about 10.1 seconds later.
int CUpgradeDialog::AwaitAck() {
  CIPCommandEngine* engine = Engine();
  const int ack = engine->UpgradeAck;
  if (ack >= 0)
    return ack;
  if (engine->ReplyWait)
    m_nWait = 0;  // the reply timer runs and will answer
  else if (++m_nWait > kDeadlineTicks)
    return 1;
  return -1;
}

// Stops the worker only. m_bRunning stays true until ProgressStep shows the status, up to four
// ticks later.
void CUpgradeDialog::Finish(int status) {
  m_nUpgradeStatus = status;
  m_step = Step::Finished;
}

// True means the next step can follow in the same tick; false hands control back until the next
// tick.
bool CUpgradeDialog::WorkerAdvance() {
  CIPCommandEngine* engine = Engine();
  switch (m_step) {
  case Step::SendRecord: {
    // A retry repeats the sequence number: the first record goes out as 1, and so does each retry
    // of it.
    if (!m_bRetry)
      ++m_nSequence;
    // A file of 20000 bytes goes out as 8192, 8192 and 3616 bytes.
    const int n = std::min(m_nFileSize - m_nPosition, kChunkBytes);
    m_record.resize(static_cast<size_t>(kRecordHeaderBytes + n));
    PutBigEndian(&m_record[5], static_cast<uint32_t>(m_nPosition));
    PutBigEndian(&m_record[9], static_cast<uint32_t>(n));
    std::copy_n(m_file.constData() + m_nPosition, n, reinterpret_cast<char*>(&m_record[kRecordHeaderBytes]));
    engine->UpgradeStatus = 0;
    m_nUpgradeStatus = kUploading;
    m_nUploadPosition = m_nPosition;
    engine->SetUpgradeRecord(m_record.data(), m_record.size());
    // Reset before the request is queued, so that an old answer is not taken for this one and a
    // new one is not overwritten.
    engine->UpgradeAck = -1;
    m_nWait = 0;
    m_step = Step::AwaitRecord;
    // A request the ring refuses is never answered: it counts as a failed try.
    if (!engine->QueueIPCommand(m_strAddress, kCommandRecord, QString::number(m_nSequence),
                                QString::number(kRecordHeaderBytes + n), QString()))
      engine->UpgradeAck = 1;
    return true;
  }
  case Step::AwaitRecord: {
    const int ack = AwaitAck();
    if (ack < 0)
      return false;
    if (ack == 0) {
      m_bRetry = false;
      m_nTries = kTries;
      m_nUpgradeStatus = engine->UpgradeStatus;
      if (IsUnitFailureCode(m_nUpgradeStatus)) {
        Finish(m_nUpgradeStatus);
        return false;
      }
      // Moves on by the data alone: a full record of 8205 bytes less its 13 header bytes is 8192.
      m_nPosition += static_cast<int>(m_record.size()) - kRecordHeaderBytes;
      // The bar moves with every record the unit takes; the status line keeps its own pace.
      m_pBar->setValue(m_nPosition);
      if (m_nPosition < m_nFileSize) {
        m_step = Step::SendRecord;
      } else {
        // Until now this held the start of the record in flight; with the last one taken, the
        // display can show the whole size.
        m_nUploadPosition = m_nPosition;
        m_nTries = kTries;
        m_step = Step::SendPoll;
      }
      return true;
    }
    // The sixth failure in a row ends the upload, so a record is repeated at most five times.
    if (--m_nTries == 0) {
      Finish(kUploadFailed);
      return false;
    }
    m_bRetry = true;
    m_step = Step::SendRecord;
    return true;
  }
  case Step::SendPoll:
    // Only a fresh request clears the status; a retry keeps the last one.
    if (!m_bRetry)
      engine->UpgradeStatus = 0;
    engine->UpgradeAck = -1;
    m_nWait = 0;
    m_step = Step::AwaitPoll;
    if (!engine->QueueIPCommand(m_strAddress, kCommandState, QString(), QString(), QString()))
      engine->UpgradeAck = 1;
    return true;
  case Step::AwaitPoll: {
    const int ack = AwaitAck();
    if (ack < 0)
      return false;
    if (ack != 0) {
      if (--m_nTries == 0) {
        Finish(kNoResponse);
        return false;
      }
      m_bRetry = true;
      m_step = Step::SendPoll;
      return true;
    }
    m_bRetry = false;
    m_nUpgradeStatus = engine->UpgradeStatus;
    // A reply restores all six tries, so the limit holds for one request, not for the whole
    // polling.
    m_nTries = kTries;
    if (m_nUpgradeStatus == kDone || m_nUpgradeStatus == kFailed) {
      Finish(m_nUpgradeStatus);
      return false;
    }
    // Any other status uses up one poll; the 34th such reply ends the wait.
    if (--m_nPolls == 0) {
      Finish(kNotFinalized);
      return false;
    }
    // m_nWait now counts down: 2 becomes 1 on the next tick and 0 on the one after, which sends
    // the next request.
    m_nWait = kPollPauseTicks;
    m_step = Step::Pause;
    return false;
  }
  case Step::Pause:
    if (--m_nWait > 0)
      return false;
    m_step = Step::SendPoll;
    return true;
  case Step::Idle:
  case Step::ReadFile:
  case Step::Finished:
    return false;
  }
  return false;
}

void CUpgradeDialog::ProgressStep() {
  m_pBar->setValue(m_nUploadPosition);
  const int status = m_nUpgradeStatus;
  if (status == kUploading) {
    m_pStatus->setText(QString::asprintf("Uploading - (%d Byte from %d)", m_nUploadPosition, m_nFileSize));
    return;
  }
  if (status == kProcessing) {
    m_pStatus->setText(QStringLiteral("Upgrading") + QString(m_nDots, QLatin1Char('.')));
    // Shows 0 up to m_nDotWrap dots, then starts again: a wrap of 9 gives ten texts, one per
    // display step.
    if (++m_nDots > m_nDotWrap)
      m_nDots = 0;
    return;
  }
  const Ending* ending = EndingOf(status);
  if (!ending)
    return;  // a code the display does not know: the worker goes on
  // The result is final: the worker stops with the display.
  m_step = Step::Finished;
  // Cleared, and the timer killed, before the message box, so no step runs while it is open.
  m_bRunning = false;
  if (m_nTimer) {
    killTimer(m_nTimer);
    m_nTimer = 0;
  }
  m_pStatus->setText(QString::fromLatin1(ending->line));
  // A success leaves the bar full, as the controllers' loading dialogs do; a failure empties it.
  m_pBar->setValue(ending->box ? 0 : m_pBar->maximum());
  if (!ending->box) {
    m_nSuccess = 1;
  } else {
    qxms::Prompts().MessageBox(nullptr, QString::fromLatin1(ending->box), QString::fromLatin1(ending->caption),
                               qxms::MB_OK | qxms::MB_ICONERROR);
    m_nSuccess = 0;
  }
  OnUpgradeFinished();
}

void CUpgradeDialog::OnUpgradeFinished() {
  m_picSuccess->setVisible(m_nSuccess > 0);
  m_picFailure->setVisible(m_nSuccess <= 0);
  m_picWait->hide();
  m_pOk->setEnabled(true);
}

void CUpgradeDialog::OnSaveStatus() {
  if (m_pMainFrame)
    m_pMainFrame->SaveStatusLog();
}

void CUpgradeDialog::OnCancel() {
  // Only the close box asks; it cannot end the dialog while the upgrade runs.
  if (!m_bRunning)
    CDialog::OnCancel();
}

// Swallows these keys after the run as well, since m_bRunning is not looked at.
void CUpgradeDialog::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
    event->accept();
    return;
  }
  CDialog::keyPressEvent(event);
}

void CUpgradeDialog::closeEvent(QCloseEvent* event) {
  if (m_bRunning) {
    event->ignore();
    return;
  }
  CDialog::closeEvent(event);
}

// --- the receiver

CRxUpgradeDialog::CRxUpgradeDialog()
    : CUpgradeDialog(IDD, IDC_PROGRESS, IDC_STATUS, 17, QStringLiteral("QX-NV070RX Firmware Loading")) {}

bool CRxUpgradeDialog::OnInitDialog() {
  CUpgradeDialog::OnInitDialog();
  if (m_strFirmwarePath.isEmpty()) {
    EndDialog(qxms::IDCANCEL);
    return false;
  }
  return BeginUpgrade(m_strFirmwarePath, 0);
}

// --- the transmitter

CTxUpgradeDialog::CTxUpgradeDialog()
    : CUpgradeDialog(IDD, IDC_PROGRESS, IDC_STATUS, 9, QStringLiteral("QX-NV070TX Firmware Loading")) {}

bool CTxUpgradeDialog::OnInitDialog() {
  CUpgradeDialog::OnInitDialog();
  // The firmware goes first: if both files are chosen, this run sends only the firmware.
  if (!m_strFirmwarePath.isEmpty() && m_bFirmwareChosen) {
    setWindowTitle(QStringLiteral("QX-NV070TX Firmware Loading"));
    m_nFileKind = 1;
    return BeginUpgrade(m_strFirmwarePath, 1);
  }
  if (!m_strEncoderPath.isEmpty() && m_bEncoderChosen) {
    setWindowTitle(QStringLiteral("QX-NV070TX Encoder FW Loading"));
    m_nFileKind = 2;
    return BeginUpgrade(m_strEncoderPath, 2);
  }
  EndDialog(qxms::IDCANCEL);
  return false;
}
