#include "ipswitch/ipmatrix.h"

#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/iorecords.h"
#include "ipswitch/ipswitcher.h"
#include "platform/filereader.h"
#include "platform/filewriter.h"
#include "platform/prompts.h"
#include "ui/dialogswitcherloading.h"
#include "ui/namingdialogs.h"
#include "ui/questiondialogs.h"

#include "platform/workerpool.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThreadPool>
#include <atomic>

using namespace ipmatrix;

namespace {

// The wait cursor for the life of the object.
class WaitCursor {
public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

std::unique_ptr<CSDevice> NewSwitcher(IDeviceHost* owner, int kind) {
  auto sw = std::make_unique<CSDevice>(nullptr);
  sw->SetOwner(owner);
  sw->m_nKind = kind;
  sw->m_strModel = DeviceModelText(kind);
  return sw;
}

QString Extension(int kind) {
  return QString::fromLatin1(kind == KIND_NV540_SWITCHER ? ipswitch::kExtensionNV540 : ipswitch::kExtensionIP);
}

// A configuration file's listed name: false for any other file (exactly these four endings).
bool ListedName(const QString& file, QString& listed) {
  if (file.size() < kExtensionLength)
    return false;
  const QString extension = file.right(kExtensionLength);
  const QString name = file.left(file.size() - kExtensionLength);
  if (extension == QLatin1String(".swt") || extension == QLatin1String(".SWT"))
    listed = name;
  else if (extension == QLatin1String(".qsw") || extension == QLatin1String(".QSW"))
    listed = QString::fromLatin1(kMark4K) + name;
  else
    return false;
  return true;
}


// Every file the list shows under `listed`: a plain file of that name, whichever the case of its
// ending; with the 4K mark, also the 4K file of the name after it.
QStringList FilesOfListedName(const QString& listed) {
  QStringList files{listed + QLatin1String(".swt"), listed + QLatin1String(".SWT")};
  const QString mark = QString::fromLatin1(kMark4K);
  if (listed.startsWith(mark))
    files << listed.mid(mark.size()) + QLatin1String(".qsw") << listed.mid(mark.size()) + QLatin1String(".QSW");
  return files;
}

bool IsNV540File(const QString& file) { return file.endsWith(QLatin1String(".qsw"), Qt::CaseInsensitive); }

}  // namespace

struct CIPMatrix::Listing {
  QString folder;
  CIPMatrix* owner = nullptr;  // the window's thread only; null once a newer read or the end came
  std::atomic<bool> stop{false};
  // Written by the worker before it posts; read on the window's thread after.
  bool listed = false;
  QStringList names, files;
  int unlisted = 0;
};

CIPMatrix::CIPMatrix(IIPMatrixHost* host, CIPSwitcher& model, IPMatrixLists lists)
    : m_host(host), m_model(model), m_lists(lists) {}

CIPMatrix::~CIPMatrix() {
  if (m_pListing) {
    m_pListing->owner = nullptr;
    m_pListing->stop.store(true, std::memory_order_relaxed);
  }
  if (m_pLinkDevice)
    m_pLinkDevice->m_bCapture = 0;
}

CSDevice* CIPMatrix::SwitcherAt(int index) const {
  const auto& list = m_lists.switchers;
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)].get() : nullptr;
}

CSDevice* CIPMatrix::EditedSwitcher() const { return SwitcherAt(kEditedSwitcher); }

void CIPMatrix::DestroyEditedSwitchers() {
  auto& list = m_lists.switchers;
  while (static_cast<int>(list.size()) > kEditedSwitcher) {
    CSDevice* gone = list.back().get();
    // A download never outlives its switcher's device, nor its link device.
    if (gone && m_pLinkDevice == gone)
      ReleaseLinkDevice();
    if (gone && m_host->CanvasObject() == gone)
      m_host->ShowDeviceOnCanvas(nullptr, true);
    list.pop_back();
  }
}

// --- 1. the save question

bool CIPMatrix::AskSaveSwitcher() {
  CSDevice* sw = EditedSwitcher();
  if (!sw || !sw->m_bModified)
    return true;
  CDialogIsSave dialog(m_host->DialogParent());
  dialog.m_nMode = 0;
  if (m_host->RunDialog(dialog) != qxms::IDOK)
    return false;
  // A save that fails (its box said why) or that the user cancels keeps the switcher: what asked
  // does not go on.
  return dialog.m_bNo || SaveAsked(*sw, QString(), sw->m_SwitcherFileRead);
}

// --- 2. a switcher by hand, or copied from the last scan

QString CIPMatrix::CreateManualSwitcher() {
  if (!ConfirmSaveSwitcher())
    return {};
  CDialogNewSwitcher dialog(m_host->DialogParent());
  dialog.m_pOwner = this;
  dialog.m_nOptions = m_nNewSwitcherOptions;
  if (CSDevice* drawn = m_host->CanvasObject())
    dialog.m_nOptions = drawn->m_nKind == KIND_NV540_SWITCHER ? kOption4K : 0;
  if (m_host->RunDialog(dialog) != qxms::IDOK)
    return {};
  m_nNewSwitcherOptions = dialog.m_nOptions;
  const bool copy = (m_nNewSwitcherOptions & kOptionCopy) != 0;
  m_nNewSwitcherOptions &= kOptionKeep;

  DestroyEditedSwitchers();
  const int kind = m_nNewSwitcherOptions == kOption4K ? KIND_NV540_SWITCHER : KIND_IP_SWITCHER;
  std::unique_ptr<CSDevice> sw = NewSwitcher(m_host->SwitcherOwner(), kind);
  if (!copy) {
    if (!m_model.CreateIPSwitcher(*sw, dialog.m_strName, dialog.m_nInputs, dialog.m_nOutputs, dialog.m_nStartGroup))
      return {};
  } else {
    const CSDevice* source = SwitcherAt(kind == KIND_NV540_SWITCHER ? kScanSwitcherNV540 : kScanSwitcherIP);
    if (!source)
      return {};
    const int start = std::clamp(dialog.m_nStartGroup, 1, kMaxCopyStart);
    if (!m_model.CreateIPSwitcher(*sw, dialog.m_strName, source->m_nInputs, source->m_nOutputs, 1))
      return {};
    sw->m_Edit.m_strIP = source->m_Edit.m_strIP;
    sw->m_Dev.m_strIP = source->m_Dev.m_strIP;
    sw->m_pLinkedUnit = source->m_pLinkedUnit;
    for (size_t i = 0; i < sw->m_Inputs.size() && i < source->m_Inputs.size(); ++i) {
      IODeviceInfo& e = *sw->m_Inputs[i];
      e = *source->m_Inputs[i];
      e.m_nId = e.m_nSystemId = start + static_cast<int>(i);
    }
    for (size_t j = 0; j < sw->m_Outputs.size() && j < source->m_Outputs.size(); ++j) {
      IODeviceInfo& e = *sw->m_Outputs[j];
      e = *source->m_Outputs[j];
      e.m_nSystemId = start + static_cast<int>(j);
      e.m_nId = start;
    }
    if (kind == KIND_NV540_SWITCHER)
      for (const auto& wall : source->m_VideoWalls) {
        auto copyOfWall = std::make_unique<VideoWallInfo>();
        copyOfWall->CopyFrom(*wall);
        m_model.SendVideoWallCommands(*sw, std::move(copyOfWall));
      }
  }
  sw->m_strModel = DeviceModelText(kind);
  // The dialog's check asked the folder; the write asks it again, in the same step that makes the
  // file: one that came meanwhile is left as it is, and nothing is created.
  if (!m_model.SaveIPSwitcherJson(*sw, QString(), qxms::WriteMode::CreateNew))
    return {};

  const QString listed =
      (kind == KIND_NV540_SWITCHER ? QString::fromLatin1(kMark4K) : QString()) + dialog.m_strName;
  CSDevice* shown = sw.get();
  m_lists.switchers.push_back(std::move(sw));
  m_lists.switcherNames.append(listed);
  m_SwitcherFiles.append(shown->m_strSwitcherFile);
  m_host->ShowDeviceOnCanvas(shown, true);
  return listed;
}

// --- 3. a video wall

std::unique_ptr<VideoWallInfo> CIPMatrix::AddVideoWall(int firstDisplay) {
  if (!EditedSwitcher())
    return nullptr;
  CDialogNewVideoWall dialog(m_host->DialogParent());
  dialog.m_pOwner = this;
  dialog.m_nStartDisplay = firstDisplay;
  if (m_host->RunDialog(dialog) != qxms::IDOK)
    return nullptr;
  auto wall = std::make_unique<VideoWallInfo>();
  wall->m_strName = dialog.m_strName;
  wall->m_nColumns = dialog.m_nColumns;
  wall->m_nRows = dialog.m_nRows;
  wall->m_nFirstOutput = dialog.m_nStartDisplay;
  return wall;
}

// --- 4. and 5. writing the file

bool CIPMatrix::WriteSwitcherFile(const QString& file, const qxms::FileIdentity* over) {
  CSDevice* sw = EditedSwitcher();
  if (!sw)
    return false;
  const bool own = file.isEmpty() || file == sw->m_strSwitcherFile;
  const QString name = sw->m_Edit.m_strName;
  if (!file.isEmpty())
    sw->m_Edit.m_strName = file.left(file.size() - kExtensionLength);
  if (SaveAsked(*sw, file, own ? sw->m_SwitcherFileRead : over ? *over : qxms::FileIdentity{}))
    return true;
  if (!file.isEmpty())
    sw->m_Edit.m_strName = name;
  return false;
}

bool CIPMatrix::SaveAsked(CSDevice& sw, const QString& file, qxms::FileIdentity over) {
  const QString path = m_host->SwitchersFolder() + (file.isEmpty() ? sw.m_strSwitcherFile : file);
  const QString caption = sw.m_nKind == KIND_NV540_SWITCHER ? QStringLiteral("Save 4K IP Matrix System Configuration")
                                                            : QStringLiteral("Save IP Matrix System Configuration");
  for (;;) {
    CIPSwitcher::SaveResult result;
    {
      WaitCursor wait;
      result = m_model.WriteIPSwitcherJson(sw, file, over);
    }
    if (result != CIPSwitcher::SaveResult::Changed)
      return result == CIPSwitcher::SaveResult::Saved;
    // Another writer's file is there (another copy of the program, another tool): it goes only
    // when the user says so.
    const QString what = over.Read() ? QStringLiteral("%1 has changed since it was opened or saved here.")
                                     : QStringLiteral("%1 already exists.");
    const QString question =
        what.arg(QDir::toNativeSeparators(path)) +
        QStringLiteral("\nDo you want to replace it?\n\nYes replaces it, No saves the configuration under another "
                       "name, Cancel does not save it.");
    switch (qxms::Prompts().MessageBox(m_host->DialogParent(), question, caption,
                                       qxms::MB_YESNOCANCEL | qxms::MB_ICONWARNING | qxms::MB_DEFBUTTON3)) {
    case qxms::IDYES:
      over = qxms::IdentityOfFileNow(path);  // as it is now, which the user agreed to replace
      break;
    case qxms::IDNO:
      return SaveSwitcherAs();
    default:
      return false;
    }
  }
}

bool CIPMatrix::SaveSwitcherAs() {
  CSDevice* sw = EditedSwitcher();
  if (!sw)
    return false;
  const bool nv540 = sw->m_nKind == KIND_NV540_SWITCHER;
  const QString filter = nv540 ? QStringLiteral("4K IP Matrix System Configuration file (*.qsw)")
                               : QStringLiteral("IP Matrix System Configuration file (*.swt)");
  const QString title = nv540 ? QStringLiteral("Save 4K IP Matrix System Configuration As")
                              : QStringLiteral("Save IP Matrix System Configuration As");
  // Only the name counts: the file always goes into the Switchers folder, and the question of
  // whether to replace is about the file there.
  const QString folder = m_host->SwitchersFolder();
  const QString chosen =
      qxms::ChooseFileToWrite(m_host->DialogParent(), title, folder, filter, Extension(sw->m_nKind).mid(1), folder);
  if (chosen.isEmpty())
    return false;
  QString file = QFileInfo(chosen).fileName();
  const QString name = file.left(file.size() - kExtensionLength);
  // A name that could leave the folder is refused before it renames the switcher.
  if (file.size() <= kExtensionLength || !CIPSwitcher::IsPlainFileName(file) || !CIPSwitcher::IsPlainFileName(name))
    return false;
  // The list shows a file by its name, whatever the case of its ending, and a 4K file with its
  // mark: a file it already shows by this name is the one the name chooses. Of the same kind it is
  // asked about and written; of the other kind the name is refused.
  QString listed;
  if (ListedName(file, listed))
    for (const QString& other : FilesOfListedName(listed)) {
      if (other == file || !qxms::IsNameTaken(folder + other))
        continue;
      if (IsNV540File(other) != nv540) {
        qxms::Prompts().MessageBox(m_host->DialogParent(),
                                   u'"' + listed + QStringLiteral("\" switcher already exist. Please Enter new Name."),
                                   title, qxms::MB_OK | qxms::MB_ICONERROR);
        return false;
      }
      const QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                   .arg(QDir::toNativeSeparators(folder + other));
      if (qxms::Prompts().MessageBox(m_host->DialogParent(), question, title,
                                     qxms::MB_YESNO | qxms::MB_ICONWARNING | qxms::MB_DEFBUTTON2) != qxms::IDYES)
        return false;
      file = other;
      break;
    }
  // What is there now is what the user agreed to replace (nothing there: only a new file).
  const qxms::FileIdentity over = qxms::IdentityOfFileNow(folder + file);
  if (!WriteSwitcherFile(file, &over))
    return false;
  m_host->ShowDeviceOnCanvas(sw, true);
  // A kind-39 file is listed with its mark: the pane selects it again by that name.
  m_host->RefreshSwitcherList((nv540 ? QString::fromLatin1(kMark4K) : QString()) + name);
  return true;
}

// --- 6. to 8. the Switchers folder

QString CIPMatrix::ListedFile(const QString& listed) const {
  const qsizetype at = m_lists.switcherNames.indexOf(listed);
  return at >= 0 && at < m_SwitcherFiles.size() ? m_SwitcherFiles.at(at) : QString();
}

bool CIPMatrix::LoadSwitcherFile(const QString& listed) {
  SwitcherFileRead read;
  if (!ReadSwitcherFile(listed, read))
    return false;
  TakeSwitcherFile(read);
  return true;
}

bool CIPMatrix::ReadSwitcherFile(const QString& listed, SwitcherFileRead& read) {
  WaitCursor wait;
  const QString mark = QString::fromLatin1(kMark4K);
  const bool nv540 = listed.startsWith(mark);
  read.kind = nv540 ? KIND_NV540_SWITCHER : KIND_IP_SWITCHER;
  read.file = ListedFile(listed);
  if (read.file.isEmpty())
    read.file = (nv540 ? listed.mid(mark.size()) : listed) + Extension(read.kind);
  return m_model.ReadIPSwitcherJson(read.file, read.data, &read.identity);
}

void CIPMatrix::TakeSwitcherFile(const SwitcherFileRead& read) {
  // Loaded into a new switcher first: the one open goes only once the new one is whole.
  std::unique_ptr<CSDevice> sw = NewSwitcher(m_host->SwitcherOwner(), read.kind);
  m_model.TakeIPSwitcherJson(*sw, read.file, read.data, read.identity);
  DestroyEditedSwitchers();
  ResetIPSwitcherLink();
  // Entry 2 may be missing only when the scan switchers are: the list keeps its places.
  while (static_cast<int>(m_lists.switchers.size()) < kEditedSwitcher)
    m_lists.switchers.push_back(nullptr);
  m_lists.switchers.push_back(std::move(sw));
}


bool CIPMatrix::LoadSwitcherList() {
  const QString folder = m_host->SwitchersFolder();
  if (folder.isEmpty() || !QFileInfo(folder).isDir() || !QFileInfo(folder).isReadable()) {
    m_model.ReadSwitcherFilesAhead({});
    return false;
  }
  if (m_pListing) {
    m_pListing->owner = nullptr;
    m_pListing->stop.store(true, std::memory_order_relaxed);
  }
  auto listing = std::make_shared<Listing>();
  listing->folder = folder;
  listing->owner = this;
  m_pListing = listing;
  // A folder of many names takes its time: it is listed beside the window, in the folder's own
  // order, and only the configuration files are kept, up to the bound.
  qxms::FileWorkPool().start([listing] {
    if (QFileInfo(listing->folder).isDir()) {
      listing->listed = true;
      QDirIterator it(listing->folder, {QStringLiteral("*.swt"), QStringLiteral("*.qsw")},
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
      while (it.hasNext() && !listing->stop.load(std::memory_order_relaxed)) {
        it.next();
        const QString file = it.fileName();
        QString listed;
        if (!ListedName(file, listed) || it.fileInfo().isDir())
          continue;
        if (listing->files.size() >= kMaxListedConfigurations) {
          ++listing->unlisted;
          continue;
        }
        listing->names.append(listed);
        listing->files.append(file);
      }
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [listing] {
          if (CIPMatrix* owner = listing->owner)
            owner->TakeSwitcherList(*listing);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void CIPMatrix::TakeSwitcherList(Listing& listing) {
  m_pListing.reset();
  if (!listing.listed) {  // the folder went: the list stays as it was
    m_model.ReadSwitcherFilesAhead({});
    m_host->SwitcherListTaken();
    return;
  }
  m_lists.switcherNames = std::move(listing.names);
  m_SwitcherFiles = std::move(listing.files);
  if (listing.unlisted != m_nUnlistedSaid && listing.unlisted > 0)
    LogLine(QStringLiteral("The Switchers folder holds %1 configuration files: the first %2 in the folder's order are "
                           "listed, the other %3 are not.")
                .arg(m_SwitcherFiles.size() + listing.unlisted)
                .arg(m_SwitcherFiles.size())
                .arg(listing.unlisted));
  m_nUnlistedSaid = listing.unlisted;
  // Read beside the window while the user looks at the list: a choice takes the result in.
  m_model.ReadSwitcherFilesAhead(m_SwitcherFiles);
  m_host->SwitcherListTaken();
}

bool CIPMatrix::IsSwitcherNameUsed(const QString& name) {
  // The folder itself, under each file name the listing would show by this name: the list may
  // hold only part of the folder, or not have come in yet.
  const QString folder = m_host->SwitchersFolder();
  for (const QString& file : FilesOfListedName(name))
    if (qxms::IsNameTaken(folder + file))
      return true;
  return false;
}

// --- 9. and 10. linking

bool CIPMatrix::IsIPSwitcherLinked() const {
  const CSDevice* sw = EditedSwitcher();
  return sw && sw->m_bLinked == 1;
}

void CIPMatrix::LinkRealDevices() {
  CSDevice* sw = EditedSwitcher();
  const bool linking = sw && sw->m_bLinked != 1;
  m_host->SetRibbonCheck(kCmdLink, linking);
  if (!sw) {
    // "Not Selected": nothing to link, and the press says what is missing.
    qxms::Prompts().MessageBox(m_host->DialogParent(),
                               QStringLiteral("No IP Matrix System Configuration is chosen: choose one in the combo "
                                              "of the IP System pane (or create one), then press Link."),
                               QStringLiteral("Link Real Devices"), qxms::MB_OK | qxms::MB_ICONINFORMATION);
    return;
  }
  if (linking) {
    sw->m_bLinked = 1;
    const CIPSwitcher::SyncOutcome outcome = m_model.SyncIPSwitcher(*sw);
    ReportLink(*sw, outcome.queued, outcome.refused);
  } else {
    sw->m_bLinked = 0;
    sw->m_pLinkedUnit = nullptr;
    m_host->ColorPanelLists(*sw);
    LogLine(QStringLiteral("Switcher \"%1\" unlinked from the real devices.").arg(sw->m_Edit.m_strName));
  }
  if (m_host->CanvasObject() == sw)
    m_host->ShowDeviceOnCanvas(sw, true);
  m_host->RefreshProjectView();
  m_host->RefreshIPSystemTree();
}

// Linking sends the configuration's routes: the press says what went out.
void CIPMatrix::ReportLink(const CSDevice& sw, int queued, int refused) {
  QString what;
  bool bound = false;
  for (const auto* list : {&sw.m_Inputs, &sw.m_Outputs})
    for (const auto& e : *list)
      bound = bound || (e && (e->m_nState & 1));
  if (!bound) {
    what = QStringLiteral(": none of its units is found, so none is bound yet; a network scan (New Network Scan or "
                          "Rescan) binds its units as it finds them");
  } else if (sw.m_nKind != KIND_NV540_SWITCHER) {
    if (queued > 0)
      what = QStringLiteral(": %1 group change(s) queued").arg(queued);
    else if (refused == 0)
      what = QStringLiteral(": every unit already shows its entry");
    if (refused > 0)
      what += QStringLiteral("%1%2 group change(s) not queued (the request queue is full or the unit has no address)")
                  .arg(what.isEmpty() ? QStringLiteral(": ") : QStringLiteral("; "))
                  .arg(refused);
  }
  LogLine(QStringLiteral("Switcher \"%1\" linked to the real devices%2.").arg(sw.m_Edit.m_strName, what));
}

void CIPMatrix::ResetIPSwitcherLink() {
  m_host->SetRibbonCheck(kCmdLink, false);
  CSDevice* sw = EditedSwitcher();
  if (!sw)
    return;
  sw->m_bLinked = 0;
  if (m_host->CanvasObject() == sw)
    m_host->ShowDeviceOnCanvas(sw, true);
  else
    m_host->ColorPanelLists(*sw);
  m_host->RefreshIPSystemTree();
}

// --- commands

void CIPMatrix::OnAutoWizard() {
  if (ConfirmSaveSwitcher())
    m_host->SetRibbonCheck(kCmdAutoWizard, true);
}

void CIPMatrix::OnManualSwitcher() {
  const QString listed = CreateManualSwitcher();
  if (!listed.isEmpty())
    m_host->RefreshSwitcherList(listed);
}

void CIPMatrix::OnSaveSwitcher() {
  const CSDevice* sw = EditedSwitcher();
  if (!sw) {
    LogLine(QStringLiteral("Save not done: no IP Matrix System Configuration is chosen; choose one in the combo of the IP "
                       "System pane (or create one)."));
    return;
  }
  const QString path = QDir::toNativeSeparators(m_host->SwitchersFolder() + sw->m_strSwitcherFile);
  if (WriteSwitcherFile(QString()))
    LogLine(QStringLiteral("IP Matrix System Configuration \"%1\" saved in \"%2\".")
            .arg(sw->m_Edit.m_strName, path));
  else
    LogLine(QStringLiteral("IP Matrix System Configuration \"%1\" not saved: \"%2\" was not written.")
            .arg(sw->m_Edit.m_strName, path));
  m_host->RefreshIPSystemTree();
}
