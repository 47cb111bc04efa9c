#include "platform/prompts.h"

#include "platform/filereader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace qxms {

namespace {

class StandInPrompts : public IPrompts {
public:
  int MessageBox(QObject*, const QString& text, const QString& caption, unsigned type) override {
    qWarning().noquote() << "message box without prompts:" << caption << "-" << text;
    return DefaultAnswer(type);
  }
  QString GetOpenFileName(QObject*, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString GetSaveFileName(QObject*, const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  bool ShellOpen(const QString&) override { return false; }
  QString GetText(QObject*, const QString&, const QString&, bool) override { return {}; }
};

StandInPrompts g_standIn;
IPrompts* g_prompts = &g_standIn;

}  // namespace

IPrompts& Prompts() { return *g_prompts; }

IPrompts* SetPrompts(IPrompts* prompts) {
  IPrompts* old = g_prompts == &g_standIn ? nullptr : g_prompts;
  g_prompts = prompts ? prompts : &g_standIn;
  return old;
}

namespace {

// The same file, also under another spelling of its folder (a link, ".."): the dialog's question
// was about it.
bool SameFile(const QString& a, const QString& b) {
  const QFileInfo x(a), y(b);
  if (x.fileName() != y.fileName())
    return false;
  const QString xFolder = QFileInfo(x.absolutePath()).canonicalFilePath();
  const QString yFolder = QFileInfo(y.absolutePath()).canonicalFilePath();
  // A folder that does not exist has no canonical path; the absolute paths are compared instead,
  // as two empty results would otherwise count as equal.
  if (xFolder.isEmpty() || yFolder.isEmpty())
    return x.absoluteFilePath() == y.absoluteFilePath();
  return xFolder == yFolder;
}

}  // namespace

QString ChooseFileToWrite(QObject* parent, const QString& caption, const QString& folder, const QString& filter,
                          const QString& suffix, const QString& into) {
  const QString chosen = Prompts().GetSaveFileName(parent, caption, folder, filter, suffix);
  if (chosen.isEmpty())
    return {};
  const QFileInfo named(chosen);
  QString file = named.fileName();
  // The suffix is added only to a name without one: with suffix "txt", "plan" becomes "plan.txt"
  // and "plan.old" stays.
  if (named.suffix().isEmpty() && !suffix.isEmpty())
    file += u'.' + suffix;
  const QString target = QDir(into.isEmpty() ? named.absolutePath() : into).absoluteFilePath(file);
  // An added suffix or another folder can lead to a file the dialog never asked about. Only then,
  // and only if that name is taken, is the question put here; any answer but yes gives an empty
  // path.
  if (SameFile(target, chosen) || !IsNameTaken(target))
    return target;
  const QString question =
      QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(target));
  return Prompts().MessageBox(parent, question, caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES
             ? target
             : QString();
}

int DefaultAnswer(unsigned type) {
  // Rows follow the numeric order of the button types, and short rows repeat their last button so
  // that each default position has an answer.
  static constexpr int kButtons[][3] = {
      {IDOK, IDOK, IDOK},             // MB_OK
      {IDOK, IDCANCEL, IDCANCEL},     // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},   // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},        // MB_YESNOCANCEL
      {IDYES, IDNO, IDNO},            // MB_YESNO
      {IDRETRY, IDCANCEL, IDCANCEL},  // MB_RETRYCANCEL
  };
  const unsigned kind = type & MB_TYPEMASK;
  if (kind >= std::size(kButtons))
    return IDOK;
  // The default button sits in bits 8 and up. MB_YESNO with MB_DEFBUTTON2 gives row 4, column 1,
  // which is IDNO; a position past the third falls back to the first button.
  const unsigned def = (type & MB_DEFMASK) >> 8;
  return kButtons[kind][def < 3 ? def : 0];
}

int AppMessageBox(const QString& text, unsigned type, QObject* parent) {
  return Prompts().MessageBox(parent, text, QString::fromLatin1(kAppName), type);
}

}  // namespace qxms
