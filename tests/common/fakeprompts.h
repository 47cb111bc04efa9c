// Answers the program's prompts without a modal window and records what they asked.
// Installed for its own lifetime.
#pragma once

#include "platform/prompts.h"

#include <QFileInfo>
#include <QString>
#include <deque>
#include <vector>

class FakePrompts : public qxms::IPrompts {
public:
  struct Box {
    QString text;
    QString caption;
    unsigned type;
  };
  struct Chooser {
    bool save;
    QString caption;
    QString folder;
    QString filter;
    QString suffix;  // a save dialog's default
  };

  FakePrompts() : m_previous(qxms::SetPrompts(this)) {}
  ~FakePrompts() override { qxms::SetPrompts(m_previous); }
  FakePrompts(const FakePrompts&) = delete;
  FakePrompts& operator=(const FakePrompts&) = delete;

  int MessageBox(QObject*, const QString& text, const QString& caption, unsigned type) override {
    boxes.push_back({text, caption, type});
    return Next(answers, qxms::DefaultAnswer(type));
  }
  QString GetOpenFileName(QObject*, const QString& caption, const QString& folder,
                          const QString& filter) override {
    choosers.push_back({false, caption, folder, filter, QString()});
    return Next(files, QString());
  }
  QString GetSaveFileName(QObject*, const QString& caption, const QString& folder, const QString& filter,
                          const QString& suffix) override {
    choosers.push_back({true, caption, folder, filter, suffix});
    // As the toolkit's dialog does: the default suffix on a name typed without one, then its
    // replace question about that file (No by default).
    QString file = Next(files, QString());
    if (file.isEmpty())
      return file;
    if (!suffix.isEmpty() && QFileInfo(file).suffix().isEmpty())
      file += u'.' + suffix;
    const QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(file).fileName());
    if (QFileInfo(file).exists() &&
        MessageBox(nullptr, question, caption, qxms::MB_YESNO | qxms::MB_ICONWARNING | qxms::MB_DEFBUTTON2) != qxms::IDYES)
      return {};
    return file;
  }
  QString GetFolder(QObject*, const QString& caption, const QString& folder) override {
    folderChoosers.push_back({false, caption, folder, QString(), QString()});
    return Next(folders, QString());
  }
  bool ShellOpen(const QString& target) override {
    opened.push_back(target);
    return shellOpenResult;
  }

  QString GetText(QObject*, const QString& caption, const QString& initial, bool password) override {
    textPrompts.push_back({caption, initial, password});
    return Next(texts, QString());
  }

  // Answers given in turn; when they run out a box gets its default button, a chooser nothing.
  std::deque<int> answers;
  std::deque<QString> files;
  std::deque<QString> texts;  // an empty answer is Cancel
  std::deque<QString> folders;
  bool shellOpenResult = true;

  std::vector<Box> boxes;
  std::vector<Chooser> choosers;
  std::vector<Chooser> folderChoosers;
  std::vector<QString> opened;
  struct TextPrompt {
    QString caption;
    QString initial;
    bool password;
  };
  std::vector<TextPrompt> textPrompts;

private:
  template <class T> static T Next(std::deque<T>& queue, T fallback) {
    if (queue.empty())
      return fallback;
    T value = queue.front();
    queue.pop_front();
    return value;
  }
  qxms::IPrompts* m_previous;
};
