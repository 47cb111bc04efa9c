// Developer tools of the main window for preparing the program's data files: the bulk encipher
// with its round-trip check, the single-file decipher and the Targa to PNG conversion, with
// small helpers (synthetic mouse input, cursors, a rolling sequence number, a time text).
#include "app/mainfrm.h"
#include "core/filecipher.h"
#include "platform/filereader.h"
#include "platform/filewriter.h"
#include "platform/prompts.h"
#include "project/estexture.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScreen>
#include <ctime>

namespace {

// Turns a folder of source files into enciphered copies, reverses one such file, and converts
// Targa images to PNG, reporting trouble on the status line. Results go to subfolders ("crypt",
// "back", "png") beside the sources, which are only read. The bulk jobs get a folder from the
// argument or the file prompt, list it into the shared m_FileNames and m_FolderNames, then work
// through the names, so one bad file does not stop the rest. The wait cursor set at the start is
// cleared at the end. The synthetic mouse helpers act on the real cursor position, so a move has
// to come before a button.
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
// The first matching row wins. The endings are compared as plain text: "lib" and "png" need no dot
// before them, and "logo.PNG" matches nothing.
constexpr FileKind kFileKinds[] = {
    {".js", kCipherLibrary}, {"lib", kCipherLibrary}, {"qcp", kCipherProject}, {"qsp", kCipherProject},
    {"png", kCipherPicture}, {"jpg", kCipherPicture}, {"bmp", kCipherPicture},
};

// An empty folder would come back as "/", the root, so callers test for emptiness before they call
// this.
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
  // The picked file serves to name its folder; fileName, when given, also receives the bare name.
  // On cancel fileName is left untouched.
  const QFileInfo info(path);
  if (fileName)
    *fileName = info.fileName();
  return WithSlash(info.absolutePath());
}

bool WriteWhole(const QString& path, const char* bytes, qint64 count) {
  return qxms::WriteFileWhole(path, bytes, count);
}

// The names of the files of a folder, sorted; the previous list stays when the folder cannot be
// read. Pipes and devices are listed too: each is refused with a line when it is read.
void ListFiles(const QString& folder, QStringList& files, QStringList& folders) {
  const QDir dir(folder);
  if (!dir.exists())
    return;
  // These are bare names without a path, so callers put the folder in front. Subfolders are listed
  // by name but not entered.
  files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

void CMainFrame::EncryptAllFiles(const QString& chosen) {
  const QString folder = chosen.isEmpty() ? ChooseFile(this, kEncryptTitle) : WithSlash(chosen);
  if (folder.isEmpty())
    return;
  SetStandardCursor(Qt::WaitCursor);
  ListFiles(folder, m_FileNames, m_FolderNames);
  QDir().mkpath(folder + QStringLiteral("crypt"));
  QDir().mkpath(folder + QStringLiteral("back"));
  const QString crypt = folder + QStringLiteral("crypt/");
  const QString back = folder + QStringLiteral("back/");
  CFileCipher cipher;
  for (const QString& name : std::as_const(m_FileNames)) {
    if (name.isEmpty())
      continue;
    QByteArray source;
    // The whole file is held in memory, which is why the read has a size limit.
    const qxms::WholeFileRead read = qxms::ReadWholeFile(folder + name, qxms::kMaxBinaryFileBytes, source);
    if (const QString refused = qxms::FileRefusedText(read, folder + name, qxms::kMaxBinaryFileBytes); !refused.isEmpty())
      AddStatusLineTimed(QStringLiteral("Encipher skipped: ") + refused + QStringLiteral("\r\n"));
    // Any outcome but a full read skips the file, including one for which the refusal text is
    // empty and no line was shown.
    if (read != qxms::WholeFileRead::Read)
      continue;
    const FileKind* row = nullptr;
    for (const FileKind& k : kFileKinds)
      if (name.endsWith(QLatin1String(k.ending), Qt::CaseSensitive)) {
        row = &k;
        break;
      }
    // Files of no listed kind are passed over without a message, and so is a "lib" file whose
    // content already starts with "LIB".
    if (!row || (row->kind == kCipherLibrary && name.endsWith(QLatin1String("lib")) && source.startsWith("LIB")))
      continue;
    // A script changes its name: "menu.js" loses its last three characters and becomes
    // "menu_IR.lib". The other kinds keep theirs.
    const QString written = row->ending[0] == '.' ? name.left(name.size() - 3) + QStringLiteral("_IR.lib") : name;
    const auto* bytes = reinterpret_cast<const uint8_t*>(source.constData());
    if (!cipher.EncryptFile(bytes, static_cast<uint64_t>(source.size()), crypt + written, row->kind, false)) {
      AddStatusLineTimed(QStringLiteral("Encipher failed: cannot write \"%1\"\r\n").arg(crypt + written));
      continue;
    }
    // The round trip must give the source back before "back" gets it.
    QByteArray plain;
    uint64_t length = 0;
    // Deciphers the file just written to "crypt", not a copy in memory, so the check covers the
    // write as well.
    const bool deciphered = cipher.DecryptFile(plain, length, crypt + written);
    // For a 1000-byte source the reported length must be exactly 1000 and the first 1000 bytes
    // must match. The cut with left() lets the buffer itself be longer than that length.
    const bool same = deciphered && length == static_cast<uint64_t>(source.size()) &&
                      length < static_cast<uint64_t>(source.size()) + kRoundTripSlack &&
                      plain.left(source.size()) == source;
    // The write runs only after a match, because || stops at the first true operand. "back" gets
    // the original name even where "crypt" holds a renamed file.
    if (!same || !WriteWhole(back + name, plain.constData(), static_cast<qint64>(length)))
      AddStatusLineTimed(QStringLiteral("Encipher check failed: ") + name);
  }
  SetStandardCursor(Qt::ArrowCursor);
}

// With an empty path the user picks the file; otherwise folder and name are split from the path.
// Either way the result goes to "back" beside the file, under the same name.
void CMainFrame::DecryptFileToBackup(const QString& path) {
  QString name;
  QString folder;
  if (path.isEmpty()) {
    folder = ChooseFile(this, kEncryptTitle, &name);
  } else {
    const QFileInfo info(path);
    folder = WithSlash(info.absolutePath());
    name = info.fileName();
  }
  if (folder.isEmpty())
    return;
  SetStandardCursor(Qt::WaitCursor);
  QDir().mkpath(folder + QStringLiteral("back"));
  // Opened only to learn that it is a regular file and how large it is; it is closed before the
  // cipher opens it by path.
  QFile probe(folder + name);
  bool notRegular = false;
  if (!qxms::OpenRegularFile(probe, QIODevice::ReadOnly, &notRegular) && notRegular)
    AddStatusLineTimed(QStringLiteral("Decipher failed: ") + qxms::FileNotRegularText(folder + name) +
                       QStringLiteral("\r\n"));
  if (probe.isOpen()) {
    const uint64_t size = static_cast<uint64_t>(probe.size());
    probe.close();
    CFileCipher cipher;
    QByteArray plain;
    uint64_t length = 0;
    const QString back = folder + QStringLiteral("back/") + name;
    QString error;
    // The error text is optional: a failure that leaves it empty adds no line.
    if (!cipher.DecryptFile(plain, length, folder + name, &error)) {
      if (!error.isEmpty())
        AddStatusLineTimed(QStringLiteral("Decipher failed: ") + error + QStringLiteral("\r\n"));
    } else if (length < size + kRoundTripSlack && !WriteWhole(back, plain.constData(), static_cast<qint64>(length))) {
      AddStatusLineTimed(QStringLiteral("Decipher failed: cannot write \"%1\"\r\n").arg(back));
    }
  }
  SetStandardCursor(Qt::ArrowCursor);
}

void CMainFrame::ConvertAllTgaToPng(const QString& chosen) {
  const QString folder = chosen.isEmpty() ? ChooseFile(this, kConvertTitle) : WithSlash(chosen);
  if (folder.isEmpty())
    return;
  SetStandardCursor(Qt::WaitCursor);
  QDir().mkpath(folder + QStringLiteral("png"));
  const QString png = folder + QStringLiteral("png/");
  ListFiles(folder, m_FileNames, m_FolderNames);
  for (const QString& name : std::as_const(m_FileNames))
    if (name.endsWith(QLatin1String(".tga"), Qt::CaseSensitive)) {
      // Cutting three characters keeps the dot, so "wall.tga" becomes "wall.png". The match is
      // case-sensitive and leaves "wall.TGA" alone.
      const QString target = png + name.left(name.size() - 3) + QStringLiteral("png");
      QString error;
      if (!ESTexture::ConvertRawToPng(folder + name, target, &error))
        AddStatusLineTimed(QStringLiteral("Convert failed: \"%1\" not written%2\r\n")
                               .arg(target, error.isEmpty() ? QString() : QStringLiteral(": ") + error));
    }
  SetStandardCursor(Qt::ArrowCursor);
}

// --- helpers

int CMainFrame::TakeSequenceNumber() {
  m_nLastSequence = m_nNextSequence;
  m_nNextSequence = m_nNextSequence >= kLastSequence ? 1 : m_nNextSequence + 1;
  return m_nLastSequence;
}

QString CMainFrame::GetTimeText() {
  char buffer[80] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills the caller's structure, unlike localtime, whose result is shared storage.
  localtime_r(&now, &local);
  // %X follows the C locale setting (14:07:09 in the plain "C" locale), hence the decoding as
  // local 8-bit text.
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d.%X", &local);
  return QString::fromLocal8Bit(buffer);
}

// Qt stacks override cursors, so the loop empties the whole stack, including overrides set
// elsewhere.
void CMainFrame::SetStandardCursor(Qt::CursorShape shape) {
  // One override at a time: the arrow takes it away again.
  while (QApplication::overrideCursor())
    QApplication::restoreOverrideCursor();
  if (shape != Qt::ArrowCursor)
    QApplication::setOverrideCursor(QCursor(shape));
}

// Scales a pixel to the range 0 to 65535, with the last pixel on 65535. At width 1920, x 1919
// gives 65535 and x 960 gives 32784. A size of 1 or less divides by 1, and points outside the area
// are not clamped.
QPoint CMainFrame::NormalizeMousePoint(int x, int y, int width, int height) {
  const long double w = width > 1 ? width - 1 : 1;
  const long double h = height > 1 ? height - 1 : 1;
  // Rounding to float first absorbs a tiny shortfall such as 65534.9999999, which the cut to int
  // would otherwise turn into 65534.
  const auto nx = static_cast<float>(x * (65535.0L / w));
  const auto ny = static_cast<float>(y * (65535.0L / h));
  return {static_cast<int>(nx), static_cast<int>(ny)};
}

void CMainFrame::SimulateMouseMove(int x, int y) { QCursor::setPos(x, y); }

namespace {

// Sends to whichever widget of this program lies under the cursor, or does nothing if there is
// none. Press and release each look it up afresh, so a move between them can change the receiver.
void PostButton(QEvent::Type type) {
  const QPoint global = QCursor::pos();
  QWidget* target = QApplication::widgetAt(global);
  if (!target)
    return;
  // Qt's buttons state is the one after the event: a release no longer counts the left button as
  // held.
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  // The event queue takes ownership of the event and delivers it later, so it must be on the heap
  // and the widget has not reacted yet on return.
  QCoreApplication::postEvent(target, new QMouseEvent(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                                                      Qt::LeftButton, held, Qt::NoModifier));
}

}  // namespace

void CMainFrame::SimulateLeftButtonDown() { PostButton(QEvent::MouseButtonPress); }
void CMainFrame::SimulateLeftButtonUp() { PostButton(QEvent::MouseButtonRelease); }
