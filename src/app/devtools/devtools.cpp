// Developer tools for preparing the program's data files: the bulk encipher with its round-trip
// check, the single-file decipher and the Targa to PNG conversion (each run beside the window on
// the program's file pool), with small helpers (synthetic mouse input, cursors, a rolling
// sequence number, a time text).
#include "app/devtools/devtools.h"

#include "core/filecipher.h"
#include "platform/filereader.h"
#include "platform/filewriter.h"
#include "platform/prompts.h"
#include "platform/workerpool.h"
#include "project/estexture.h"

#include <QApplication>
#include <QCursor>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScreen>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>
#include <ctime>
#include <memory>

namespace {

constexpr char kChooserFilter[] = "All files (*.*)";
constexpr char kEncryptTitle[] = "Encript All Files";
constexpr char kConvertTitle[] = "Convert All .tga images to .png";
constexpr int kLastSequence = 99;
constexpr uint64_t kRoundTripSlack = 64;  // a deciphered file may carry this much padding

// The bulk encipher's file kinds by the name's last three characters (with case).
struct FileKind {
  const char* ending;
  int kind;
};
constexpr FileKind kFileKinds[] = {
    {".js", kCipherLibrary}, {"lib", kCipherLibrary}, {"qcp", kCipherProject}, {"qsp", kCipherProject},
    {"png", kCipherPicture}, {"jpg", kCipherPicture}, {"bmp", kCipherPicture},
};

QString WithSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
    folder += QLatin1Char('/');
  return folder;
}

// The folder (ending in a separator) of a file the user picks; empty on cancel.
QString ChooseFile(QObject* parent, const char* title, QString* fileName = nullptr) {
  const QString path = qxms::Prompts().GetOpenFileName(parent, QString::fromLatin1(title), QString(),
                                                       QString::fromLatin1(kChooserFilter));
  if (path.isEmpty())
    return {};
  const QFileInfo info(path);
  if (fileName)
    *fileName = info.fileName();
  return WithSlash(info.absolutePath());
}

bool WriteWhole(const QString& path, const char* bytes, qint64 count) {
  return qxms::WriteFileWhole(path, bytes, count);
}

// What one run keeps: the names of a folder past these are not worked and are counted, and the
// lines past the bound are counted in one line.
constexpr qsizetype kMaxListedNames = 100000;
constexpr qsizetype kMaxRunLines = 200;

}  // namespace

// One command's work beside the window: what it is given, and what it hands back.
struct CDevTools::FolderWork {
  enum class Job { Encipher, Decipher, Convert } job = Job::Encipher;
  const char* title = "";
  QString folder;  // ending in a separator
  QString name;    // the single decipher's file
  // In: the last listing, worked through when the folder cannot be listed; out: this one's.
  QStringList files, folders;
  qsizetype unlisted = 0;
  QStringList lines;
  qsizetype unsaid = 0;
  std::weak_ptr<CDevTools*> owner;  // read on the window's thread only

  void Say(const QString& line) {
    if (lines.size() < kMaxRunLines)
      lines.append(line);
    else
      ++unsaid;
  }
};

namespace {

using FolderWork = CDevTools::FolderWork;

// The names of the files and folders of a folder, sorted as QDir sorts by name (with case); the
// previous lists stay when the folder cannot be read. Pipes and devices are listed too: each is
// refused with a line when it is read.
void ListFiles(FolderWork& work) {
  const QDir dir(work.folder);
  if (!dir.exists())
    return;
  QStringList files, folders;
  qsizetype unlisted = 0;
  QDirIterator it(work.folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    // As QDir's filters: a link to a folder lists with the folders (hidden ones not), any other
    // name with the files.
    if (info.isDir() && info.isHidden())
      continue;
    QStringList& list = info.isDir() ? folders : files;
    if (list.size() >= kMaxListedNames) {
      ++unlisted;
      continue;
    }
    list.append(it.fileName());
  }
  const auto byName = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; };
  std::sort(files.begin(), files.end(), byName);
  std::sort(folders.begin(), folders.end(), byName);
  work.files = std::move(files);
  work.folders = std::move(folders);
  work.unlisted = unlisted;
}

void EncipherFolder(FolderWork& work) {
  ListFiles(work);
  const QString& folder = work.folder;
  QDir().mkpath(folder + QStringLiteral("crypt"));
  QDir().mkpath(folder + QStringLiteral("back"));
  const QString crypt = folder + QStringLiteral("crypt/");
  const QString back = folder + QStringLiteral("back/");
  CFileCipher cipher;
  for (const QString& name : std::as_const(work.files)) {
    if (name.isEmpty())
      continue;
    QByteArray source;
    const qxms::WholeFileRead read = qxms::ReadWholeFile(folder + name, qxms::kMaxBinaryFileBytes, source);
    if (const QString refused = qxms::FileRefusedText(read, folder + name, qxms::kMaxBinaryFileBytes); !refused.isEmpty())
      work.Say(QStringLiteral("Encipher skipped: ") + refused + QStringLiteral("\r\n"));
    if (read != qxms::WholeFileRead::Read)
      continue;
    const FileKind* row = nullptr;
    for (const FileKind& k : kFileKinds)
      if (name.endsWith(QLatin1String(k.ending), Qt::CaseSensitive)) {
        row = &k;
        break;
      }
    if (!row || (row->kind == kCipherLibrary && name.endsWith(QLatin1String("lib")) && source.startsWith("LIB")))
      continue;
    const QString written = row->ending[0] == '.' ? name.left(name.size() - 3) + QStringLiteral("_IR.lib") : name;
    const auto* bytes = reinterpret_cast<const uint8_t*>(source.constData());
    if (!cipher.EncryptFile(bytes, static_cast<uint64_t>(source.size()), crypt + written, row->kind, false)) {
      work.Say(QStringLiteral("Encipher failed: cannot write \"%1\"\r\n").arg(crypt + written));
      continue;
    }
    // The round trip must give the source back before "back" gets it.
    QByteArray plain;
    uint64_t length = 0;
    const bool deciphered = cipher.DecryptFile(plain, length, crypt + written);
    const bool same = deciphered && length == static_cast<uint64_t>(source.size()) &&
                      length < static_cast<uint64_t>(source.size()) + kRoundTripSlack &&
                      plain.left(source.size()) == source;
    if (!same || !WriteWhole(back + name, plain.constData(), static_cast<qint64>(length)))
      work.Say(QStringLiteral("Encipher check failed: ") + name + QStringLiteral("\r\n"));
  }
}

void DecipherFile(FolderWork& work) {
  const QString& folder = work.folder;
  const QString& name = work.name;
  QDir().mkpath(folder + QStringLiteral("back"));
  QFile probe(folder + name);
  bool notRegular = false;
  if (!qxms::OpenRegularFile(probe, QIODevice::ReadOnly, &notRegular) && notRegular)
    work.Say(QStringLiteral("Decipher failed: ") + qxms::FileNotRegularText(folder + name) + QStringLiteral("\r\n"));
  if (!probe.isOpen())
    return;
  const uint64_t size = static_cast<uint64_t>(probe.size());
  probe.close();
  CFileCipher cipher;
  QByteArray plain;
  uint64_t length = 0;
  const QString back = folder + QStringLiteral("back/") + name;
  QString error;
  if (!cipher.DecryptFile(plain, length, folder + name, &error)) {
    if (!error.isEmpty())
      work.Say(QStringLiteral("Decipher failed: ") + error + QStringLiteral("\r\n"));
  } else if (length < size + kRoundTripSlack && !WriteWhole(back, plain.constData(), static_cast<qint64>(length))) {
    work.Say(QStringLiteral("Decipher failed: cannot write \"%1\"\r\n").arg(back));
  }
}

void ConvertFolder(FolderWork& work) {
  const QString& folder = work.folder;
  QDir().mkpath(folder + QStringLiteral("png"));
  const QString png = folder + QStringLiteral("png/");
  ListFiles(work);
  for (const QString& name : std::as_const(work.files))
    if (name.endsWith(QLatin1String(".tga"), Qt::CaseSensitive)) {
      const QString target = png + name.left(name.size() - 3) + QStringLiteral("png");
      QString error;
      if (!ESTexture::ConvertRawToPng(folder + name, target, &error))
        work.Say(QStringLiteral("Convert failed: \"%1\" not written%2\r\n")
                     .arg(target, error.isEmpty() ? QString() : QStringLiteral(": ") + error));
    }
}

void RunFolderWork(FolderWork& work) {
  switch (work.job) {
  case FolderWork::Job::Encipher: EncipherFolder(work); break;
  case FolderWork::Job::Decipher: DecipherFile(work); break;
  case FolderWork::Job::Convert: ConvertFolder(work); break;
  }
}

}  // namespace

CDevTools::CDevTools(IDevToolsHost& host, QWidget* chooserParent)
    : m_host(host), m_pChooserParent(chooserParent), m_pSelf(std::make_shared<CDevTools*>(this)) {}

CDevTools::~CDevTools() = default;

// A second command while one runs would write into the same folders or hold a second worker:
// it is refused with a line, and the one at work goes on.
bool CDevTools::RefusedWhileBusy(const char* title) {
  if (!m_pFolderWork)
    return false;
  m_host.AddStatusLineTimed(QStringLiteral("%1: not started, the files of \"%2\" are still being worked.\r\n")
                                .arg(QString::fromLatin1(title), m_pFolderWork->folder));
  return true;
}

void CDevTools::StartFolderWork(std::shared_ptr<FolderWork> work) {
  // A folder of many or large files takes minutes: the files are read, enciphered, converted and
  // written on the program's own file pool, and the lines come back with the end.
  SetStandardCursor(Qt::WaitCursor);
  work->files = m_FileNames;
  work->folders = m_FolderNames;
  work->owner = m_pSelf;
  m_pFolderWork = work;
  qxms::FileWorkPool().start([work] {
    RunFolderWork(*work);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [work] {
          if (const std::shared_ptr<CDevTools*> owner = work->owner.lock())
            (*owner)->TakeFolderWork(*work);
        },
        Qt::QueuedConnection);
  });
}

void CDevTools::TakeFolderWork(FolderWork& work) {
  m_pFolderWork.reset();
  if (work.job != FolderWork::Job::Decipher) {
    m_FileNames = std::move(work.files);
    m_FolderNames = std::move(work.folders);
  }
  if (work.unlisted > 0)
    m_host.AddStatusLineTimed(QStringLiteral("%1: \"%2\" holds more than %3 names of one kind; %4 more were not worked.\r\n")
                           .arg(QString::fromLatin1(work.title), work.folder)
                           .arg(kMaxListedNames)
                           .arg(work.unlisted));
  for (const QString& line : std::as_const(work.lines))
    m_host.AddStatusLineTimed(line);
  if (work.unsaid > 0)
    m_host.AddStatusLineTimed(QStringLiteral("%1: %2 more files of \"%3\" were skipped or failed.\r\n")
                           .arg(QString::fromLatin1(work.title))
                           .arg(work.unsaid)
                           .arg(work.folder));
  SetStandardCursor(Qt::ArrowCursor);
}

void CDevTools::EncryptAllFiles(const QString& chosen) {
  const QString folder = chosen.isEmpty() ? ChooseFile(m_pChooserParent, kEncryptTitle) : WithSlash(chosen);
  if (folder.isEmpty() || RefusedWhileBusy(kEncryptTitle))
    return;
  auto work = std::make_shared<FolderWork>();
  work->job = FolderWork::Job::Encipher;
  work->title = kEncryptTitle;
  work->folder = folder;
  StartFolderWork(std::move(work));
}

void CDevTools::DecryptFileToBackup(const QString& path) {
  QString name;
  QString folder;
  if (path.isEmpty()) {
    folder = ChooseFile(m_pChooserParent, kEncryptTitle, &name);
  } else {
    const QFileInfo info(path);
    folder = WithSlash(info.absolutePath());
    name = info.fileName();
  }
  if (folder.isEmpty() || RefusedWhileBusy(kEncryptTitle))
    return;
  auto work = std::make_shared<FolderWork>();
  work->job = FolderWork::Job::Decipher;
  work->title = kEncryptTitle;
  work->folder = folder;
  work->name = name;
  StartFolderWork(std::move(work));
}

void CDevTools::ConvertAllTgaToPng(const QString& chosen) {
  const QString folder = chosen.isEmpty() ? ChooseFile(m_pChooserParent, kConvertTitle) : WithSlash(chosen);
  if (folder.isEmpty() || RefusedWhileBusy(kConvertTitle))
    return;
  auto work = std::make_shared<FolderWork>();
  work->job = FolderWork::Job::Convert;
  work->title = kConvertTitle;
  work->folder = folder;
  StartFolderWork(std::move(work));
}

// --- helpers

int CDevTools::TakeSequenceNumber() {
  m_nLastSequence = m_nNextSequence;
  m_nNextSequence = m_nNextSequence >= kLastSequence ? 1 : m_nNextSequence + 1;
  return m_nLastSequence;
}

QString CDevTools::GetTimeText() {
  char buffer[80] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d.%X", &local);
  return QString::fromLocal8Bit(buffer);
}

void CDevTools::SetStandardCursor(Qt::CursorShape shape) {
  // One override at a time: the arrow takes it away again.
  while (QApplication::overrideCursor())
    QApplication::restoreOverrideCursor();
  if (shape != Qt::ArrowCursor)
    QApplication::setOverrideCursor(QCursor(shape));
}

QPoint CDevTools::NormalizeMousePoint(int x, int y, int width, int height) {
  const long double w = width > 1 ? width - 1 : 1;
  const long double h = height > 1 ? height - 1 : 1;
  const auto nx = static_cast<float>(x * (65535.0L / w));
  const auto ny = static_cast<float>(y * (65535.0L / h));
  return {static_cast<int>(nx), static_cast<int>(ny)};
}

void CDevTools::SimulateMouseMove(int x, int y) { QCursor::setPos(x, y); }

namespace {

void PostButton(QEvent::Type type) {
  const QPoint global = QCursor::pos();
  QWidget* target = QApplication::widgetAt(global);
  if (!target)
    return;
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QCoreApplication::postEvent(target, new QMouseEvent(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                                                      Qt::LeftButton, held, Qt::NoModifier));
}

}  // namespace

void CDevTools::SimulateLeftButtonDown() { PostButton(QEvent::MouseButtonPress); }
void CDevTools::SimulateLeftButtonUp() { PostButton(QEvent::MouseButtonRelease); }
