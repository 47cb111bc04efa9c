// Message boxes, file choosers and "open with the desktop" behind one replaceable interface,
// so that tests read and answer them without a modal window.
#pragma once

#include <QString>

class QObject;

namespace qxms {

// Message box styles and answers, with the values callers know from the classic message box.
enum PromptType : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
};

enum PromptAnswer : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
};

class IPrompts {
public:
  virtual ~IPrompts() = default;

  // A modal message box; returns the answer (IDOK, IDYES, ...). parent may be null.
  virtual int MessageBox(QObject* parent, const QString& text, const QString& caption,
                         unsigned type) = 0;
  // A file to open or to save; empty when the user cancelled. filter uses the
  // "Name (*.ext);;Other (*.x)" form. A save dialog adds `suffix` ("swt", no dot) to a name
  // typed without one before it asks whether to replace what is there, so its question is
  // about the file that has the suffix.
  virtual QString GetOpenFileName(QObject* parent, const QString& caption, const QString& folder,
                                  const QString& filter) = 0;
  virtual QString GetSaveFileName(QObject* parent, const QString& caption, const QString& folder,
                                  const QString& filter, const QString& suffix) = 0;
  // A folder to choose; empty when the user cancelled. Only the server dialog asks.
  virtual QString GetFolder(QObject* /*parent*/, const QString& /*caption*/, const QString& /*folder*/) {
    return {};
  }
  // Opens a file, folder or address with the desktop's program for it; false when refused.
  virtual bool ShellOpen(const QString& target) = 0;
  // A one-line text under `caption`, pre-filled with `initial`, its input hidden in password
  // mode. An empty text is refused, so empty means the user cancelled.
  virtual QString GetText(QObject* parent, const QString& caption, const QString& initial,
                          bool password) = 0;
};

// The prompts in force; never null. Until the program installs its own, a stand-in answers
// every message box with its default button (as Enter would) and every chooser with nothing.
IPrompts& Prompts();
// Installs prompts (nullptr restores the stand-in); returns the ones in force before.
IPrompts* SetPrompts(IPrompts* prompts);

// The file a save dialog chose, as it will be written: with `suffix` when typed without one, and
// in the folder `into` when given (a file that always goes there), else where the dialog was. The
// dialog asked before replacing what it named; where the file written is another (a dialog that
// added no suffix, a folder browsed to) and something is there now, it is asked here, about that
// file. Empty when the user cancelled or would not replace it.
QString ChooseFileToWrite(QObject* parent, const QString& caption, const QString& folder, const QString& filter,
                          const QString& suffix, const QString& into = QString());

// The answer that Enter gives in a message box of this type.
int DefaultAnswer(unsigned type);

// The application's name: the caption of its message boxes and the key of its toolkit state.
inline constexpr char kAppName[] = "Varnak Corvane";

// A message box captioned with the application's name.
int AppMessageBox(const QString& text, unsigned type = MB_OK, QObject* parent = nullptr);

}  // namespace qxms
