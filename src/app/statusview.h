// The Status pane's view: the whole status log in a multi-line edit, with "Save Status to the
// File" and "Clear Status" on its toolbar. New lines are appended without taking the keyboard
// focus, and the newest line is always scrolled into view.
#pragma once

#include "app/paneview.h"
#include "app/statuslog.h"
#include "platform/turnwait.h"

class QPlainTextEdit;

// What the toolbar's two buttons ask of the log's owner.
class IStatusCommands {
public:
  virtual ~IStatusCommands() = default;
  virtual bool SaveStatusLog() = 0;
  virtual void ClearStatusLog() = 0;
};

class CStatusView : public CPaneView, public IStatusLogView {
  Q_OBJECT
public:
  enum : int {
    kToolBarId = 369,
    ID_SAVE_STATUS = 32948,
    ID_CLEAR_STATUS = 32949,
    kLogEditId = 705,
  };
  // What the user may type into the pane; the log itself may grow beyond it.
  static constexpr int kTypeLimit = 0x7FFF0;
  static constexpr char kStartText[] = "QX Tool Started!";

  explicit CStatusView(QWidget* parent = nullptr);

  void SetMainFrame(IStatusCommands* frame) { m_pMainFrame = frame; }
  // Tests lower the limit so that a full pane stays small.
  void SetTypeLimit(int limit) { m_nTypeLimit = limit; }
  int TypeLimit() const { return m_nTypeLimit; }
  void SetLogText(const QString& text) override;
  void AppendLogText(const QString& log, qsizetype from) override;
  void LogFrontDropped(const QString& dropped, const QString& kept, qint64 droppedLines) override;
  // The first line while the log has let lines go.
  static QString DroppedLinesText(qint64 lines);
  // The toolbar's commands; nothing happens before the main window is set.
  void OnStatusCommand(int id);

  QPlainTextEdit* LogEdit() const { return m_pLogEdit; }
  // Lines wait to go in on a later pass.
  bool ShowWaits() const { return m_ShowWait.Pending(); }

protected:
  QWidget* CreatePaneContent() override;
  void FillToolBar(QToolBar* bar) override;

private:
  void Insert(const QString& text, bool replace);
  void InsertText(QStringView text, bool replace);  // without scrolling to the newest line
  // Puts the lines appended since the last pass of the event loop into the edit: those the
  // turn's share has room for, or with `whole` all.
  void ShowPending(bool whole);
  void QueueShow();
  // Characters put in at a time (then to the next line's end: some 15 of a scan's lines, each
  // laid out as it goes in), and the most a turn gives them.
  static constexpr qsizetype kShowPiece = 1024;
  static constexpr int kShowMs = 4;
  void ShowNewest();
  // Puts, replaces or removes the first line that says how many lines the log let go.
  void ShowDroppedLines(bool hadLine);

  QPlainTextEdit* m_pLogEdit = nullptr;
  IStatusCommands* m_pMainFrame = nullptr;
  int m_nTypeLimit = kTypeLimit;
  qsizetype m_nShownLength = 0;  // log characters the edit shows or will at ShowPending; -1 after the user typed
  QString m_strPending;          // log text appended since the edit last took it
  // A piece of what is pending goes in on the next pass, however busy: at least one a turn.
  qxms::TurnWait m_ShowWait{this, {.roomMs = 0, .keepMs = 0, .busyTurns = 0, .giveUp = false}};
  bool m_bUpdating = false;
  bool m_bPendingCR = false;     // the last text shown ended in "\r"
  qint64 m_nDroppedLines = 0;    // as the log last said; above 0 the first line says so
};
