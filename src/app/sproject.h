// The control-system project record: always the empty "New CS Project"; its only running
// behaviour is the idle clock that the canvas ticks every 60 seconds.
#pragma once

#include <QDateTime>
#include <QString>

class ISProjectOwner {
public:
  virtual ~ISProjectOwner() = default;
  virtual void UpdateTitle() = 0;
};

class CSProject {
public:
  CSProject();

  // One clock step: counts the tick, and an active tick when the last input is less than two
  // minutes old; then the owner refreshes its title.
  void OnTimeTick();
  // The user's last input (mouse press, key); the start time until the first input.
  void NoteInput();

  QString m_strName = QStringLiteral("New CS Project");
  ISProjectOwner* m_pOwner = nullptr;
  int m_nTickCount = 0;
  int m_nActiveTickCount = 0;
  QDateTime m_LastInput;  // UTC
};
