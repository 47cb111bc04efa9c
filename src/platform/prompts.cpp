#include "platform/prompts.h"

#include <QDebug>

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
  QString GetSaveFileName(QObject*, const QString&, const QString&, const QString&) override {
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

int DefaultAnswer(unsigned type) {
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
  const unsigned def = (type & MB_DEFMASK) >> 8;
  return kButtons[kind][def < 3 ? def : 0];
}

int AppMessageBox(const QString& text, unsigned type, QObject* parent) {
  return Prompts().MessageBox(parent, text, QString::fromLatin1(kAppName), type);
}

}  // namespace qxms
