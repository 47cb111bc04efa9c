/*
 * Answers the program's prompts with Qt dialogs and the desktop's open service. A message box type
 * is one packed number: separate bits choose the buttons and the icon, and the pressed Qt button
 * is turned back into an answer code through the same table that supplied the buttons. The file,
 * folder and text prompts return an empty string when the user cancels.
 */
#include "ui/qtprompts.h"

#include "ui/dialog.h"
#include "ui/questiondialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QUrl>
#include <iterator>
#include <vector>

using namespace qxms;

namespace {

// Gives null for a null parent and for an object that is not a widget; the dialog then opens
// without a parent.
QWidget* AsWidget(QObject* parent) { return qobject_cast<QWidget*>(parent); }

struct ButtonAnswer {
  QMessageBox::StandardButton button;
  int answer;
};

// The buttons of each box type, left to right.
const std::vector<ButtonAnswer>& ButtonsOf(unsigned kind) {
  // The row number is the box type itself, so the order of the rows must not change.
  static const std::vector<ButtonAnswer> kTable[] = {
      {{QMessageBox::Ok, IDOK}},
      {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}},
      {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}},
      {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}},
      {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}},
      {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}},
  };
  // A type beyond the last row falls back to the single OK button: with six rows, type 4 gives Yes
  // and No, while type 7 gives row 0.
  return kTable[kind < std::size(kTable) ? kind : 0];
}

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

// Measures the title and font as they are at the call, so set both before calling. The spacer has
// no height and goes into a new row below the existing ones.
void WidenForTitle(QMessageBox& box) {
  const int wanted = TitleBarWidth(box.windowTitle(), box.font());
  // The box sets its own size from its layout: a spacer across the grid holds the width.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int QtPrompts::MessageBox(QObject* parent, const QString& text, const QString& caption,
                          unsigned type) {
  QMessageBox box(IconOf(type), caption, text, QMessageBox::NoButton, AsWidget(parent));
  box.setTextFormat(Qt::PlainText);  // texts may carry device or file names, never markup
  WidenForTitle(box);
  const auto& buttons = ButtonsOf(type & MB_TYPEMASK);
  // These flags hold no order, so Qt arranges the buttons by the platform's own convention.
  QMessageBox::StandardButtons all;
  for (const auto& b : buttons)
    all |= b.button;
  box.setStandardButtons(all);
  // The default is known as an answer code and must be matched to its button; if no button has
  // that code, the choice is left to Qt.
  const int def = DefaultAnswer(type);
  for (const auto& b : buttons)
    if (b.answer == def)
      box.setDefaultButton(b.button);
  // For standard buttons exec() returns the button's enum value, not an answer code, so it is
  // looked up again: QMessageBox::No comes back as IDNO.
  const int clicked = box.exec();
  for (const auto& b : buttons)
    if (b.button == clicked)
      return b.answer;
  // Closed without a button: Cancel where there is one, else the only answer there is.
  return buttons.size() == 1 ? buttons[0].answer : IDCANCEL;
}

QString QtPrompts::GetOpenFileName(QObject* parent, const QString& caption, const QString& folder,
                                   const QString& filter) {
  return QFileDialog::getOpenFileName(AsWidget(parent), caption, folder, filter);
}

QString QtPrompts::GetSaveFileName(QObject* parent, const QString& caption, const QString& folder,
                                   const QString& filter, const QString& suffix) {
  // The static chooser has no default suffix: its replace question would be about the name as typed.
  QFileDialog dialog(AsWidget(parent), caption, folder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // With the suffix "cfg", a typed "wall" becomes "wall.cfg" before the replace question is asked,
  // so the question and the returned path concern the same file.
  dialog.setDefaultSuffix(suffix);
  if (dialog.exec() != QDialog::Accepted)
    return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

QString QtPrompts::GetFolder(QObject* parent, const QString& caption, const QString& folder) {
  return QFileDialog::getExistingDirectory(AsWidget(parent), caption, folder);
}

bool QtPrompts::ShellOpen(const QString& target) {
  // Existing files are tested first because a path such as C:/a.pdf would otherwise parse as an
  // address with the scheme "c".
  const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl(target);
  return url.isValid() && QDesktopServices::openUrl(url);
}

QString QtPrompts::GetText(QObject* parent, const QString& caption, const QString& initial, bool password) {
  CDialogParam1 dlg(AsWidget(parent));
  dlg.m_strCaption = caption;
  dlg.m_strText = initial;
  dlg.m_bPassword = password;
  // CDialogParam1 refuses to close with OK on an empty text, so an empty result here means that
  // the user cancelled.
  if (dlg.DoModal() != IDOK)
    return {};
  return dlg.m_strText;
}

void QtPrompts::Install() {
  // Static, so the address handed to SetPrompts stays valid after this function returns.
  static QtPrompts prompts;
  SetPrompts(&prompts);
}
