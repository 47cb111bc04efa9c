// The program's prompts: Qt message boxes, file dialogs and the desktop's open service.
#pragma once

#include "platform/prompts.h"

class QMessageBox;

// Widens a message box so that its title is not cut short: a short text makes a box narrower
// than its caption.
void WidenForTitle(QMessageBox& box);

class QtPrompts : public qxms::IPrompts {
public:
  int MessageBox(QObject* parent, const QString& text, const QString& caption,
                 unsigned type) override;
  QString GetOpenFileName(QObject* parent, const QString& caption, const QString& folder,
                          const QString& filter) override;
  QString GetSaveFileName(QObject* parent, const QString& caption, const QString& folder,
                          const QString& filter, const QString& suffix) override;
  QString GetFolder(QObject* parent, const QString& caption, const QString& folder) override;
  bool ShellOpen(const QString& target) override;
  // CDialogParam1.
  QString GetText(QObject* parent, const QString& caption, const QString& initial,
                  bool password) override;

  // Installs one program-wide instance as the prompts in force.
  static void Install();
};
