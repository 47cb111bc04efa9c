// Answers the device question (CDialogIsSave) as a user would: each time it shows, the next button
// of `answers` is pressed; `asked` counts the questions answered and `named` keeps the text that
// named the units in the last one.
#pragma once

#include "ui/questiondialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <deque>

class QuestionAnswers {
public:
  QuestionAnswers() {
    m_answerTimer.setInterval(20);
    QObject::connect(&m_answerTimer, &QTimer::timeout, [this] {
      auto* question = qobject_cast<CDialogIsSave*>(QApplication::activeModalWidget());
      if (!question || answers.empty())
        return;
      ++asked;
      const auto* units = question->findChild<QLabel*>(QString::number(IDC_QUESTION2));
      named = units ? units->text() : QString();
      const QString button = answers.front();
      answers.pop_front();
      for (QPushButton* b : question->findChildren<QPushButton*>())
        if (b->text() == button)
          b->click();
    });
    m_answerTimer.start();
  }
  // Before the window goes: nothing is answered while it is taken apart.
  void StopAnswering() { m_answerTimer.stop(); }

  std::deque<QString> answers;  // the question's buttons, in turn
  int asked = 0;
  QString named;  // the units the last question named

private:
  QTimer m_answerTimer;
};
