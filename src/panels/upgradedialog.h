// The firmware upgrade dialogs of the NV6200 receiver and transmitter. The file is cut into
// upgrade records, each handed to the request ring as request 37 and acknowledged, then the
// unit is asked for its upgrade state (request 39) until it reports the end. Both the worker
// and the progress display are steps of the dialog's own timer on the UI thread.
#pragma once

#include "ui/dialog.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class CIPCommandEngine;
class CPictureCtrl;
class IPropertiesFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class CUpgradeDialog : public CDialog {
  Q_OBJECT
public:
  static constexpr int kTickMs = 100;          // one step of the worker
  static constexpr int kChunkBytes = 8192;     // data bytes of one record at most
  static constexpr int kRecordHeaderBytes = 13;
  static constexpr int kTries = 6;             // tries of one request
  static constexpr int kPolls = 34;            // state replies that are not the end
  static constexpr int kPollPauseTicks = 2;    // 200 ms between state requests
  static constexpr int kProgressTicks = 5;     // the display every 500 ms
  // A request that never got its reply timer (the ring dropped it, Stop Communications) is
  // given up after the reply time-out plus a tick.
  static constexpr int kDeadlineTicks = 10000 / kTickMs + 1;

  enum ControlId : int {
    IDC_DEVICE = 1330, IDC_PIC_SUCCESS = 1332, IDC_PIC_FAILURE = 1333, IDC_PIC_WAIT = 1334,
    IDC_SAVE_STATUS = 1615, IDC_OK = 1613,
  };
  enum Status : int {
    kUploading = 0, kProcessing = 1, kDone = 2, kFailed = 3,
    kNotFinalized = 237, kUploadFailed = 238, kNoResponse = 239,
    kInvalidType = 240, kInvalidSize = 241, kWrongPosition = 242, kInvalidWriteSize = 243,
    kAllocationFailed = 255,
  };

  // --- given by the caller before the dialog runs
  IPropertiesFrame* m_pMainFrame = nullptr;  // not owned
  QString m_strAddress;                      // "%d.%d.%d.%d"
  QString m_strDevice;                       // shown in "Device:"

  // --- what the steps share
  int m_nFileSize = 0;
  int m_nUploadPosition = 0;
  int m_nUpgradeStatus = kUploading;
  int m_nSuccess = 0;

  // One step of the worker, and of the display every kProgressTicks steps. The dialog's timer
  // calls it; tests call it themselves after turning the timer off.
  void OnTick();
  // True from the start until the result is shown.
  bool IsRunning() const { return m_bRunning; }
  // The file is being read beside the window; the steps begin on the turn it is taken in.
  bool FileReadUnderway() const { return m_pFileRead != nullptr; }
  void SetTimerEnabled(bool enabled) { m_bTimerEnabled = enabled; }
  // The record the next (or current) request 37 carries.
  const std::vector<uint8_t>& Record() const { return m_record; }
  QString StatusText() const;
  int ProgressValue() const;
  int ProgressMaximum() const;
  QPushButton* OkButton() const { return m_pOk; }
  CPictureCtrl* Picture(int id) const;

  void OnUpgradeFinished();
  void OnSaveStatus();
  // Never used: a four-byte value the original kept.
  void SetReserved(const uint8_t bytes[4]);

protected:
  CUpgradeDialog(int templateId, int progressId, int statusId, int dotWrap, const QString& caption);

  void DoDataExchange(CDataExchange* pDX) override;
  // The common start: controls initialised, then the file of `kind` read and the steps begun;
  // false (and the dialog ended) when there is no file to send.
  bool BeginUpgrade(const QString& path, int kind);
  bool OnInitDialog() override;

  void OnCancel() override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

private:
  enum class Step { Idle, ReadFile, SendRecord, AwaitRecord, SendPoll, AwaitPoll, Pause, Finished };
  struct FileRead;
  // The read's end: the file taken in (or refused) and the first record sent.
  void TakeFile(FileRead& read);

  CIPCommandEngine* Engine() const;
  // Runs worker transitions until one has to wait for a reply, a pause or the end.
  void WorkerStep();
  bool WorkerAdvance();
  // A request's reply: -1 still waited for, 0 replied, 1 given up.
  int AwaitAck();
  void Finish(int status);
  void ProgressStep();

  int m_nProgressId, m_nStatusId, m_nDotWrap;
  int m_nKind = 0;
  QByteArray m_file;
  std::shared_ptr<FileRead> m_pFileRead;
  std::vector<uint8_t> m_record;
  Step m_step = Step::Idle;
  int m_nPosition = 0;   // of the current chunk
  int m_nSequence = 0;
  int m_nTries = kTries;
  int m_nPolls = kPolls;
  int m_nWait = 0;       // ticks waited for the current reply, or left in the pause
  bool m_bRetry = false;
  int m_nTicks = 0;
  int m_nDots = 0;
  int m_nTimer = 0;
  bool m_bTimerEnabled = true;
  bool m_bRunning = false;
  bool m_bInTick = false;
  uint8_t m_reserved[4] = {};

  QProgressBar* m_pBar = nullptr;
  QLabel* m_pStatus = nullptr;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pSaveStatus = nullptr;
  CPictureCtrl* m_picSuccess = nullptr;
  CPictureCtrl* m_picFailure = nullptr;
  CPictureCtrl* m_picWait = nullptr;
};

// Template 1668: a receiver's ".pkg" firmware, kind byte 0.
class CRxUpgradeDialog : public CUpgradeDialog {
  Q_OBJECT
public:
  enum { IDD = 1668, IDC_PROGRESS = 1679, IDC_STATUS = 1680 };
  CRxUpgradeDialog();
  QString m_strFirmwarePath;

protected:
  bool OnInitDialog() override;
};

// Template 1667: a transmitter's firmware (kind 1) or its encoder image (kind 2), one per run.
class CTxUpgradeDialog : public CUpgradeDialog {
  Q_OBJECT
public:
  enum { IDD = 1667, IDC_PROGRESS = 1675, IDC_STATUS = 1681 };
  CTxUpgradeDialog();
  QString m_strFirmwarePath;
  QString m_strEncoderPath;
  bool m_bFirmwareChosen = false;
  bool m_bEncoderChosen = false;
  int m_nFileKind = 0;

protected:
  bool OnInitDialog() override;
};
