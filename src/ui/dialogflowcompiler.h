// The small box shown while a project compiles: a turning "/" "\" spinner that closes by itself
// when the main window's compile-running flag clears, and "Stop" for the user.
#pragma once

#include "ui/dialog.h"

#include <cstdint>

// What the compile box reads of the main window.
class ICompileOwner {
public:
  virtual ~ICompileOwner() = default;
  // The window the box is placed over.
  virtual QWidget* OwnerWindow() = 0;
  // True while a project compilation runs.
  virtual bool IsCompileRunning() = 0;
};

// A window and a one-byte flag that the window keeps, seen as a compile owner.
class CCompileFlagOwner : public ICompileOwner {
public:
  CCompileFlagOwner(QWidget* window, const uint8_t& flag) : m_window(window), m_flag(flag) {}
  QWidget* OwnerWindow() override { return m_window; }
  bool IsCompileRunning() override { return m_flag != 0; }

private:
  QWidget* m_window;
  const uint8_t& m_flag;
};

enum FlowCompilerControlId : int {
  IDC_COMPILE_STATUS = 1064,
  IDC_COMPILE_STOP = 1250,
};

class CDialogFlowCompiler : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1244 };
  static constexpr int kTimerId = 1001;
  static constexpr int kTimerPeriodMs = 200;

  explicit CDialogFlowCompiler(QWidget* parent = nullptr);
  ~CDialogFlowCompiler() override;

  void OnTimer(int id);
  void OnStop();

  QString m_strStatus = QStringLiteral("Please wait.  Project Compiling ...     /");
  bool m_bTimerRunning = false;
  bool m_bFirstTick = true;
  ICompileOwner* m_pOwner = nullptr;
  int m_bStopped = 0;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;
  void timerEvent(QTimerEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void MoveOverOwner();
  void StopTimer();

  int m_nQtTimer = 0;
};
