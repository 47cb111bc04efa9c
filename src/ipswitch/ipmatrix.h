// The IP matrix commands and the IP switcher being edited (entry 2 of the main window's IP
// switcher list): the save question, creating one by hand or from the last scan, video walls,
// its configuration file in the Switchers folder, linking it to the real devices
// (ipmatrix.cpp), and its download into the unit that runs the switching
// (switcherdownload.cpp). The main window owns one and forwards the operations others call it by.
#pragma once

#include "device/iorecords.h"
#include "ipswitch/ipmatrixhost.h"
#include "ipswitch/switcherfiledata.h"
#include "ui/switcherdialogowner.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class CDialogSwitcherLoading;
class CIPSwitcher;
class CSDevice;

// A configuration file read and checked, not yet taken in as the edited switcher: the first
// half of a load, whose second half may come on a later turn of the window's loop.
struct SwitcherFileRead {
  QString file;  // in the Switchers folder
  int kind = 0;
  SwitcherFileData data;
  qxms::FileIdentity identity;  // what was read: what a save may write over
};

namespace ipmatrix {

// Entries of the IP switcher list.
constexpr int kScanSwitcherIP = 0;      // kind 40, rebuilt by every scan
constexpr int kScanSwitcherNV540 = 1;   // kind 39
constexpr int kEditedSwitcher = 2;

// The listed name of a ".qsw" (kind 39) file starts with this mark.
inline constexpr const char (&kMark4K)[sizeof kMark4KSwitcher] = kMark4KSwitcher;
constexpr int kExtensionLength = 4;
// What a list read keeps: far above any site's configurations, and the most files a list read
// reads ahead. The combo of the IP System pane shows them all.
constexpr int kMaxListedConfigurations = 4096;

// Ribbon commands.
constexpr int kCmdAutoWizard = 247;
constexpr int kCmdLink = 249;
constexpr int kCmdManualSwitcher = 551;
constexpr int kCmdSave = 571;
constexpr int kCmdSaveAs = 582;
constexpr int kCmdLoad = 592;

// The new-switcher dialog's option bits.
constexpr int kOption4K = 0x1;
constexpr int kOptionCopy = 0x10;
constexpr int kOptionKeep = 0xF;
constexpr int kMaxCopyStart = 255;

// Where a download goes when nothing else is known.
inline constexpr char kDefaultAddress[] = "192.168.0.239";
constexpr int kDefaultPort = 23;

}  // namespace ipmatrix

// The main window's lists that the commands read and change.
struct IPMatrixLists {
  std::vector<std::unique_ptr<CSDevice>>& switchers;  // the IP switcher list
  std::vector<std::unique_ptr<CSDevice>>& encoders;   // found NV540 encoders
  std::vector<std::unique_ptr<CSDevice>>& decoders;   // found NV540 decoders
  QStringList& switcherNames;                         // the configurations listed last
};

class CIPMatrix : public ISwitcherDialogOwner {
public:
  CIPMatrix(IIPMatrixHost* host, CIPSwitcher& model, IPMatrixLists lists);
  ~CIPMatrix() override;
  CIPMatrix(const CIPMatrix&) = delete;
  CIPMatrix& operator=(const CIPMatrix&) = delete;

  // --- configurations (ipmatrix.cpp)
  // True to go on (nothing to save, saved, or not to be saved); false when the user cancelled or
  // the save failed: the caller keeps the switcher.
  bool AskSaveSwitcher();
  bool ConfirmSaveSwitcher() { return AskSaveSwitcher(); }
  // The listed name of the new switcher; empty when none was created.
  QString CreateManualSwitcher();
  // A new wall from the dialog, `firstDisplay` proposed; null when there is no switcher or the
  // user cancelled.
  std::unique_ptr<VideoWallInfo> AddVideoWall(int firstDisplay);
  // Empty `file`: the switcher's own file; otherwise the switcher is renamed after it (and keeps
  // its name when nothing is saved). It writes over the switcher's own file as read or last
  // written, another file only as `over` names it (what the user agreed to replace; null:
  // nothing, so only a new file); a file that is not that one is asked about: replace it, save
  // under another name (Save As), or cancel. True when the configuration was saved.
  bool WriteSwitcherFile(const QString& file, const qxms::FileIdentity* over = nullptr);
  // Command 582; true when the configuration was saved.
  bool SaveSwitcherAs();
  // False when the file is refused (its box says why): the open configuration stays.
  bool LoadSwitcherFile(const QString& listed);
  // Its two halves: the listed file read and checked (false as above; nothing changes), then
  // taken in as entry 2 in place of the edited switcher.
  bool ReadSwitcherFile(const QString& listed, SwitcherFileRead& read);
  void TakeSwitcherFile(const SwitcherFileRead& read);
  // Lists the Switchers folder beside the window: false when it cannot be listed (the list
  // stays as it was). The names come in on a later turn, in place of the old ones, and the
  // host hears of it (IIPMatrixHost::SwitcherListTaken); a newer list read replaces one under
  // way. At most kMaxListedConfigurations are kept; the rest are counted and said.
  bool LoadSwitcherList();
  // A list read has not come in yet.
  bool SwitcherListUnderway() const { return m_pListing != nullptr; }
  // Configurations the folder held past the list's bound at the last list read.
  int UnlistedSwitcherCount() const { return m_nUnlistedSaid; }
  // Asks the Switchers folder, under every file name the list shows by this name (either case of
  // the ending; with the 4K mark, the 4K file of the name after it and the plain file named with
  // the mark): a name the list does not hold (past its bound, or before it came in) is still used
  // when such a file is there.
  bool IsSwitcherNameUsed(const QString& name) override;
  // Command 249: links an unlinked switcher, unlinks a linked one.
  void LinkRealDevices();
  void ResetIPSwitcherLink();
  bool IsIPSwitcherLinked() const;
  // Entry 2 of the IP switcher list; null when absent.
  CSDevice* EditedSwitcher() const;

  // Commands 247, 551 and 571 (592 is CheckDevicesConnected, 582 SaveSwitcherAs).
  void OnAutoWizard();
  void OnManualSwitcher();
  void OnSaveSwitcher();

  // Kept from one new-switcher dialog to the next: bit 0 the 4K check.
  int m_nNewSwitcherOptions = 0;

  // --- the download (switcherdownload.cpp)
  void CheckDevicesConnected();
  void StartSwitcherDownload() override;
  // One step, at every tick of timer kind 28.
  void StepSwitcherDownload();
  // The controller's text goes to the reply buffer: the loading dialog exists and the download
  // does not travel over a device's own link.
  bool IsDownloadCaptureActive() const;
  int FillControllerCombo(QComboBox& combo) override { return m_host->FillControllerCombo(combo); }
  void SaveStatusLog() override { m_host->SaveStatusLog(); }
  CDialogSwitcherLoading* LoadingDialog() const { return m_pLoadingDialog.get(); }

  struct DownloadTarget {
    QString address = QString::fromLatin1(ipmatrix::kDefaultAddress);
    int port = ipmatrix::kDefaultPort;
    QString name, mac;
    int usb = 0;
  };
  DownloadTarget m_Target;
  int m_nState = 0;      // 0 idle, 1 start, 2..7 awaiting or sending, 8 failed end
  int m_bBusy = 0;       // a step is under way
  int m_nTick = 0;       // steps spent waiting for the current reply
  int m_nRepeats = 0;
  int m_nTxPosition = 1;
  int m_nRxPosition = 1;
  CSDevice* m_pLinkDevice = nullptr;  // the download goes over this device's own link

private:
  CSDevice* SwitcherAt(int index) const;
  // After Link: a line when no entry of the configuration is bound to a found unit.
  void DestroyEditedSwitchers();
  // The file the listing found for a listed name; empty when it was not listed.
  QString ListedFile(const QString& listed) const;
  // The save of WriteSwitcherFile, with its question when another file is there.
  bool SaveAsked(CSDevice& sw, const QString& file, qxms::FileIdentity over);

  // Download pieces.
  void Log(const QString& text);
  void LogLine(const QString& text);  // with the time stamp and "\r\n"
  void ReportLink(const CSDevice& sw, int queued, int refused);  // group changes Link asked for
  void Status(const QString& text);
  void SetProgress(int position);
  void Finish(int result);
  void FailWithBox(const QString& text);
  bool Send(const std::string& bytes);
  QString TakeReply();
  void ClearReplies();
  void ReleaseLinkDevice();
  bool KeepLink();
  void RunState(CSDevice& sw);
  void OpenPath(CSDevice& sw);
  void SendReset(bool repeat);
  void SendFinish(bool repeat);
  void SendInput(CSDevice& sw);
  void SendOutput(CSDevice& sw);
  void BeginOutputs(CSDevice& sw);
  void AwaitRecord(CSDevice& sw, bool input);
  void AwaitFinish(CSDevice& sw);
  void SucceedUnit(CSDevice& sw);
  void StepVideoWalls(CSDevice& sw);
  void EndDownload(const QString& status, bool fullProgress);
  int Progress(const CSDevice& sw, int records) const;
  int UnitCount() const;
  int UnitCursor() const;

  // A list read, shared with its worker.
  struct Listing;
  void TakeSwitcherList(Listing& listing);

  IIPMatrixHost* m_host;
  CIPSwitcher& m_model;
  IPMatrixLists m_lists;
  QStringList m_SwitcherFiles;  // the file of each listed name, as the folder spells it
  std::shared_ptr<Listing> m_pListing;  // the list read under way
  int m_nUnlistedSaid = 0;              // configurations past the bound, as said last
  std::unique_ptr<CDialogSwitcherLoading> m_pLoadingDialog;

  // Continuations of steps that the link or the unit make wait.
  bool m_bConnecting = false;    // state 1 waits for its connect
  bool m_bReconnecting = false;  // states 2 and 3 wait for a reconnect
  int m_nConnectTicks = 0;
  int m_nWallOutput = -1;        // the next output of the video-wall phase; -1 outside it
  size_t m_nWall = 0;            // the current wall of that phase
};
