// The Status pane's view: the whole status log in a multi-line edit, with "Save Status to the
// File" and "Clear Status" on its toolbar. New lines are appended without taking the keyboard
// focus, and the view follows the newest line (through new lines, a pane docked beside it or
// sliding over it, a resize) unless the user has scrolled away from it; back at the end, it
// follows again.
#pragma once

#include "app/log/logframe.h"
#include "app/panes/paneview.h"
#include "app/log/statuslog.h"
#include "platform/turnwait.h"

#include <QPointer>
#include <deque>

class QPlainTextEdit;

// What the toolbar's two buttons ask of the log's owner.
class IStatusCommands {
public:
  virtual ~IStatusCommands() = default;
  virtual bool SaveStatusLog() = 0;
  virtual void ClearStatusLog() = 0;
  // The pane's buttons take the text being typed in the Properties pane first, as every
  // command does: a put-back line it makes is in the log they save.
  virtual void TakeTypedField() = 0;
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
  // Puts the whole log back (a pane attached to a log that has lines, after the user typed, after
  // a save or a clear): what the edit held goes and the text goes in, both in pieces over the
  // passes that follow, the newest line in view when the last goes in.
  void SetLogText(const QString& text) override;
  void AppendLogText(const QString& log, qsizetype from) override;
  void LogFrontDropped(const FrontDrop& drop, qint64 droppedLines) override;
  // The first line while the log has let lines go.
  static QString DroppedLinesText(qint64 lines);
  // The toolbar's commands; nothing happens before the main window is set.
  void OnStatusCommand(int id);

  QPlainTextEdit* LogEdit() const { return m_pLogEdit; }
  // Characters put in or taken out at a time (then to the next line's end: some 15 of a scan's
  // lines, each laid out as it goes in), the most a pass takes whatever its clock says, and the
  // most a turn gives them.
  static constexpr qsizetype kShowPiece = 1024;
  static constexpr qsizetype kPassChars = 16 * kShowPiece;
  static constexpr int kShowMs = 4;
  // What comes is shown at most once a frame: lines that come in the frame after a show wait
  // for its end and go in together (one insert, one layout and paint for them all, not one a
  // line); a line after a quiet frame goes in at the next pass. A hidden edit takes nothing:
  // what came meanwhile goes in once it is shown.
  static constexpr int kFrameMs = CLogFrame::kFrameMs;
  // Lines wait to go in (or out) on a later pass or at the frame's end (not those that wait for
  // the edit to be shown).
  bool ShowWaits() const { return m_ShowWait.Pending() || (m_pFrame ? *m_pFrame : m_OwnFrame).Waits(this); }
  // The pane's inserts into the edit so far (a burst of lines one, a backlog one a pass).
  int Inserts() const { return m_nInserts; }
  // The frame it shares with the status bar's message line (one paint a frame for both); its
  // own until set.
  void SetLogFrame(CLogFrame* frame) { m_pFrame = frame; }
  // Tests that step each pass show a pass's lines at the next pass (0), not at the frame's end.
  void SetFrameMs(int ms) { Frame().SetFrameMs(ms); }
  // The most characters one pass of the event loop put into the edit or took out of it.
  qsizetype LargestPass() const { return m_nLargestPass; }
  // The view follows the newest line: false while the user has scrolled away from it.
  bool FollowsNewest() const { return m_bFollow; }

protected:
  QWidget* CreatePaneContent() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void FillToolBar(QToolBar* bar) override;

private:
  void Insert(const QString& text, bool replace);
  void InsertText(QStringView text, bool replace);  // without scrolling to the newest line
  // Makes the log's changes since the last pass of the event loop in the edit (its front first,
  // then the lines appended): as much as the turn's share and kPassChars have room for.
  void ShowPending();
  void QueueShow();
  // One piece of the front's changes (the text the edit held before a put-back first); false when
  // none waits.
  bool ShowFrontPiece(qsizetype& done);
  void ShowNewest();
  // A following view whose end moved (a resize, lines laid out) is scrolled to it again.
  void FollowNewest();
  bool HasPending() const { return !m_strPending.isEmpty() || !m_FrontEdits.empty() || m_nOldChars > 0; }
  CLogFrame& Frame() { return m_pFrame ? *m_pFrame : m_OwnFrame; }
  // Puts, replaces or removes the first line that says how many lines the log let go.
  void ShowDroppedLines();

  QPlainTextEdit* m_pLogEdit = nullptr;
  IStatusCommands* m_pMainFrame = nullptr;
  int m_nTypeLimit = kTypeLimit;
  qsizetype m_nShownLength = 0;  // log characters the edit shows or will at ShowPending; -1 after the user typed
  QString m_strPending;          // log text appended since the edit last took it
  // What the log let go of its front and the edit still shows, in order (the edit's part of
  // `dropped` only: the rest was cut from m_strPending), with how far each has gone.
  struct FrontEdit {
    FrontDrop drop;
    int stage = 0;        // 0 forgotten, 1 dropped, 2 kept
    qsizetype done = 0;   // characters of the stage's text made
    int insertedAt = 0;   // the edit's characters of `kept` put in
  };
  std::deque<FrontEdit> m_FrontEdits;
  // Characters at the edit's front that it held before the log was put back, still to go.
  qsizetype m_nOldChars = 0;
  qsizetype m_nLargestPass = 0;
  // A piece of what is pending goes in on a later pass, however busy: at least one a turn.
  qxms::TurnWait m_ShowWait{this, {.roomMs = 0, .keepMs = 0, .busyTurns = 0, .giveUp = false, .firstPasses = 0}};
  // The frame's end: what came since the last show goes in then.
  CLogFrame m_OwnFrame;
  QPointer<CLogFrame> m_pFrame;
  int m_nInserts = 0;
  bool m_bUpdating = false;
  bool m_bFollow = true;
  int m_nOwnScroll = 0;          // the view's own scrolls under way: not the user's
  bool m_bPendingCR = false;     // the last text shown ended in "\r"
  qint64 m_nDroppedLines = 0;    // as the log last said; above 0 the first line says so
  bool m_bDroppedLineShown = false;  // the edit's first line says it
};
