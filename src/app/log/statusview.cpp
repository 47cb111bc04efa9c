#include "app/log/statusview.h"

#include "platform/turnbudget.h"

#include <QAction>
#include <QEvent>
#include <QFont>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace {

// The piece of `text` from `from` on: about `size` characters, then to the next line's end.
qsizetype PieceEnd(QStringView text, qsizetype from, qsizetype size) {
  const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), std::min(from + size, text.size()) - 1);
  return lineEnd < 0 ? text.size() : lineEnd + 1;
}

// The edit's characters of log text (each "\r\n" one line break).
int ShownLength(QStringView text) { return static_cast<int>(text.size() - text.count(QStringLiteral("\r\n"))); }

// The edit's layout. Lines put in at the end hold back its own repaint (of everything from the
// changed line down, however far that is), and the edit repaints only their rows.
class CLogLayout : public QPlainTextDocumentLayout {
public:
  using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
  bool m_bQuiet = false;

protected:
  void documentChanged(int from, int charsRemoved, int charsAdded) override {
    const QSignalBlocker quiet(m_bQuiet ? this : nullptr);
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
  }
};

// The edit's scroll bar repaints only when it would look different: with a long log, the lines of
// a frame move its handle by less than a pixel, and each repaint fills the whole bar. While held
// (lines going in, then the scroll to the newest) it looks only at the end, not at the range that
// grew before the scroll followed.
class CLogScrollBar : public QScrollBar {
public:
  CLogScrollBar() : QScrollBar(Qt::Vertical) {}
  void Hold() { ++m_nHeld; }
  void Release() {
    if (--m_nHeld > 0 || !std::exchange(m_bChanged, false))
      return;
    if (!m_bPainted || Look() != m_Painted)
      update();
  }

protected:
  void sliderChange(SliderChange change) override {
    if (change != SliderOrientationChange && m_nHeld > 0)
      m_bChanged = true;
    else if (change == SliderOrientationChange || !m_bPainted || Look() != m_Painted)
      QScrollBar::sliderChange(change);
  }
  void paintEvent(QPaintEvent* event) override {
    m_Painted = Look();
    m_bPainted = true;
    QScrollBar::paintEvent(event);
  }

private:
  struct Looks {
    QRect handle;
    bool atMinimum = false, atMaximum = false;  // a style may grey the arrow at an end
    bool operator!=(const Looks& other) const {
      return handle != other.handle || atMinimum != other.atMinimum || atMaximum != other.atMaximum;
    }
  };
  Looks Look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
  }
  Looks m_Painted;
  bool m_bPainted = false;
  int m_nHeld = 0;
  bool m_bChanged = false;  // while held
};

class CLogEdit : public QPlainTextEdit {
public:
  explicit CLogEdit(QWidget* parent) : QPlainTextEdit(parent) {
    auto* document = new QTextDocument(this);
    document->setDocumentLayout(m_pLayout = new CLogLayout(document));
    document->setDefaultFont(font());
    setDocument(document);
    setVerticalScrollBar(m_pBar = new CLogScrollBar);
  }
  // The scroll bar looks at the end of a show only.
  struct BarHold {
    explicit BarHold(QPlainTextEdit* edit) : bar(static_cast<CLogEdit*>(edit)->m_pBar) { bar->Hold(); }
    ~BarHold() { bar->Release(); }
    BarHold(const BarHold&) = delete;
    BarHold& operator=(const BarHold&) = delete;
    CLogScrollBar* bar;
  };
  // Puts `text` in at the end and repaints the rows it changed: the line it went on and those
  // below it (the edit's scroll then moves the rows above).
  void Append(const QString& text) {
    QTextDocument* doc = document();
    const int changed = doc->lastBlock().blockNumber();
    m_pLayout->m_bQuiet = true;
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    m_pLayout->m_bQuiet = false;
    emit m_pLayout->documentSizeChanged(m_pLayout->documentSize());  // the scroll bar's range
    if (!viewport()->isVisible())
      return;
    const QRectF rows = blockBoundingGeometry(doc->findBlockByNumber(changed)).translated(contentOffset());
    const QRect view = viewport()->rect();
    viewport()->update(view.adjusted(0, std::clamp(static_cast<int>(std::floor(rows.top())), 0, view.height()), 0, 0));
  }

  // Runs once the edit has laid its lines out for a new size.
  std::function<void()> m_AfterResize;
  // The scroll bar's range counts each line not laid out yet as one row: lines laid out since
  // (a paint, a new width) leave its end short of the text's. Its range is made again from the
  // layout of the rows at the end.
  void RangeToLayout() { emit m_pLayout->documentSizeChanged(m_pLayout->documentSize()); }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QPlainTextEdit::resizeEvent(event);
    if (m_AfterResize)
      m_AfterResize();
  }

private:
  CLogLayout* m_pLayout = nullptr;
  CLogScrollBar* m_pBar = nullptr;
};

}  // namespace

CStatusView::CStatusView(QWidget* parent) : CPaneView(kToolBarId, parent) {}

void CStatusView::FillToolBar(QToolBar* bar) {
  QAction* save = bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                 QStringLiteral("Save Status"));
  save->setToolTip(QStringLiteral("Save Status to the File"));
  connect(save, &QAction::triggered, this, [this] { OnStatusCommand(ID_SAVE_STATUS); });
  bar->addSeparator();
  QAction* clear = bar->addAction(style()->standardIcon(QStyle::SP_DialogResetButton),
                                  QStringLiteral("Clear Status"));
  clear->setToolTip(QStringLiteral("Clear Status"));
  connect(clear, &QAction::triggered, this, [this] { OnStatusCommand(ID_CLEAR_STATUS); });
}

QWidget* CStatusView::CreatePaneContent() {
  m_pLogEdit = new CLogEdit(this);
  m_pLogEdit->setObjectName(QStringLiteral("StatusLogEdit"));
  // Log lines are plain text: shaping them costs every layout and gives nothing. The rest of the
  // font still comes from the pane.
  QFont plain;
  plain.setStyleStrategy(QFont::PreferNoShaping);
  m_pLogEdit->setFont(plain);
  m_pLogEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_pLogEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Every appended line would otherwise stay on the undo stack for good.
  m_pLogEdit->setUndoRedoEnabled(false);
  m_pLogEdit->installEventFilter(this);
  // Typed text is the user's own: the next logged line shows the log itself again.
  connect(m_pLogEdit, &QPlainTextEdit::textChanged, this, [this] {
    if (!m_bUpdating)
      m_nShownLength = -1;
  });
  connect(m_pLogEdit->document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int added) {
            if (m_bUpdating || added <= 0)
              return;
            const int over = m_pLogEdit->document()->characterCount() - 1 - m_nTypeLimit;
            if (over <= 0)
              return;
            // Typing stops at the limit: what went beyond it is taken back.
            QTextCursor cut(m_pLogEdit->document());
            cut.setPosition(position + added - std::min(over, added));
            cut.setPosition(position + added, QTextCursor::KeepAnchor);
            m_bUpdating = true;
            cut.removeSelectedText();
            m_bUpdating = false;
          });
  // Whether the view follows the newest line is the user's choice: a scroll (the bar, the wheel,
  // a key) or a caret put elsewhere leaves it, one back to the end takes it up again. What else
  // moves the end (a narrower pane wrapping the lines again, lines laid out as they are painted)
  // takes a following view along.
  QScrollBar* bar = m_pLogEdit->verticalScrollBar();
  connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar] {
    // The slider's position is the action's; its value follows after this signal.
    m_bFollow = bar->sliderPosition() >= bar->maximum();
  });
  connect(m_pLogEdit, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (!m_bUpdating && m_nOwnScroll == 0)
      m_bFollow = m_pLogEdit->textCursor().atEnd();
  });
  connect(bar, &QAbstractSlider::rangeChanged, this, [this] { FollowNewest(); });
  static_cast<CLogEdit*>(m_pLogEdit)->m_AfterResize = [this] { FollowNewest(); };
  Insert(QString::fromLatin1(kStartText), true);
  m_nShownLength = -1;  // not the log's text
  return m_pLogEdit;
}

void CStatusView::FollowNewest() {
  if (!m_bFollow || m_nOwnScroll > 0)
    return;
  ++m_nOwnScroll;
  static_cast<CLogEdit*>(m_pLogEdit)->RangeToLayout();
  QScrollBar* bar = m_pLogEdit->verticalScrollBar();
  bar->setValue(bar->maximum());
  --m_nOwnScroll;
}

void CStatusView::OnStatusCommand(int id) {
  if (!m_pMainFrame)
    return;
  m_pMainFrame->TakeTypedField();
  if (id == ID_SAVE_STATUS)
    m_pMainFrame->SaveStatusLog();
  else if (id == ID_CLEAR_STATUS)
    m_pMainFrame->ClearStatusLog();
}

void CStatusView::SetLogText(const QString& text) {
  EnsureCreated();
  const CLogEdit::BarHold hold(m_pLogEdit);
  m_FrontEdits.clear();
  m_bPendingCR = false;
  m_bDroppedLineShown = false;
  // What the edit holds goes first, in pieces from its front when it is more than one (the log,
  // a saved log, what the user made of it): the text is put back behind it in pieces too, so
  // neither costs its whole in one turn, whatever the log's bound.
  const int held = m_pLogEdit->document()->characterCount() - 1;
  m_nOldChars = held > kShowPiece ? held : 0;
  if (m_nOldChars == 0) {
    m_bUpdating = true;
    m_pLogEdit->clear();
    m_bUpdating = false;
  }
  m_strPending = text;
  m_nShownLength = text.size();
  ShowDroppedLines();
  // With nothing to take out first, a first piece goes in at once (a line, in a turn whose share
  // is spent): the pane never shows an empty log for a turn.
  if (m_nOldChars == 0 && !m_strPending.isEmpty()) {
    const bool spent = qxms::TurnDeadline(kShowMs).hasExpired();
    const qsizetype end = PieceEnd(m_strPending, 0, spent ? 1 : kShowPiece);
    InsertText(QStringView(m_strPending).left(end), false);
    m_strPending.remove(0, end);
    m_nLargestPass = std::max(m_nLargestPass, end);
    Frame().StartFrame();
  }
  ShowNewest();
  if (!m_strPending.isEmpty() || m_nOldChars > 0)
    QueueShow();
}

QString CStatusView::DroppedLinesText(qint64 lines) {
  return QStringLiteral("[%1 older lines dropped]").arg(lines);
}

void CStatusView::LogFrontDropped(const FrontDrop& drop, qint64 droppedLines) {
  EnsureCreated();
  const CLogEdit::BarHold hold(m_pLogEdit);
  m_nDroppedLines = droppedLines;
  // A view that does not show the log (typed into) shows it whole at the next line.
  if (m_nShownLength < 0) {
    m_strPending.clear();
    m_FrontEdits.clear();
    return;
  }
  if (!drop.forgotten.isEmpty() || !drop.dropped.isEmpty()) {
    // The front goes from the edit, and from what waits to go in where it reaches that far (a
    // burst that overflows the log, a put-back under way): what waits is never put in whole
    // first. The edit's part waits for the next passes like the lines appended: a cut is made in
    // pieces, whatever it holds. `inEdit`: the log's characters the edit holds once the cuts
    // before this one are made; the rest waits in m_strPending.
    const qsizetype forgotten = drop.forgotten.size(), front = drop.frontChars, dropped = drop.dropped.size();
    const qsizetype inEdit = std::max<qsizetype>(m_nShownLength - m_strPending.size(), 0);
    FrontEdit edit{drop};
    edit.drop.forgotten.truncate(std::min(forgotten, inEdit));
    m_strPending.remove(0, forgotten - edit.drop.forgotten.size());
    if (inEdit >= forgotten + front) {
      const qsizetype fromEdit = std::min(dropped, inEdit - forgotten - front);
      m_strPending.remove(0, dropped - fromEdit);
      edit.drop.dropped.truncate(fromEdit);
    } else {
      // The edit holds less than the lasting lines at the front: all that goes, and the lines
      // kept in its place, are in what waits.
      m_strPending.replace(forgotten + front - std::max(inEdit, forgotten), dropped, drop.kept);
      edit.drop.dropped.clear();
      edit.drop.kept.clear();
      if (inEdit <= forgotten)
        m_bPendingCR = false;  // all the edit held goes; what waits starts a line
    }
    if (!edit.drop.forgotten.isEmpty() || !edit.drop.dropped.isEmpty() || !edit.drop.kept.isEmpty())
      m_FrontEdits.push_back(std::move(edit));
    m_nShownLength += drop.kept.size() - forgotten - dropped;
    QueueShow();
  }
  ShowDroppedLines();
  ShowNewest();
}

void CStatusView::ShowDroppedLines() {
  // While older text goes from the edit's front, the line comes when it has gone.
  if (m_nOldChars > 0 || (m_nDroppedLines <= 0 && !m_bDroppedLineShown))
    return;
  QTextDocument* document = m_pLogEdit->document();
  m_bUpdating = true;
  QTextCursor first(document);
  if (m_bDroppedLineShown) {
    first.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    if (m_nDroppedLines > 0) {
      first.insertText(DroppedLinesText(m_nDroppedLines));
    } else {
      first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
      first.removeSelectedText();
    }
  } else {
    first.insertText(DroppedLinesText(m_nDroppedLines) + QLatin1Char('\n'));
  }
  m_bUpdating = false;
  m_bDroppedLineShown = m_nDroppedLines > 0;
}

void CStatusView::AppendLogText(const QString& log, qsizetype from) {
  EnsureCreated();
  if (from < 0 || from > log.size() || m_nShownLength != from) {
    SetLogText(log);
    return;
  }
  // A burst of lines (a reply from every unit) costs the edit one insert and one layout per pass
  // of the event loop, not one per line; the pane is painted only between passes anyway.
  m_strPending += QStringView(log).mid(from);
  m_nShownLength = log.size();
  QueueShow();
}

void CStatusView::QueueShow() {
  // A hidden edit is shown what came when it shows. Within the frame of the last show, the
  // frame's end shows it.
  if (m_pLogEdit->isVisible() && !m_ShowWait.Pending() && !Frame().Waits(this))
    Frame().Ask(this, [this] { ShowPending(); });
}

bool CStatusView::ShowFrontPiece(qsizetype& done) {
  if (m_nOldChars > 0) {
    QTextDocument* document = m_pLogEdit->document();
    const int piece = static_cast<int>(std::min<qsizetype>({m_nOldChars, kShowPiece, document->characterCount() - 1}));
    m_bUpdating = true;
    QTextCursor cursor(document);
    cursor.setPosition(piece, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_bUpdating = false;
    m_nOldChars = piece > 0 ? m_nOldChars - piece : 0;
    done += std::max(piece, 1);
    if (m_nOldChars == 0)
      ShowDroppedLines();
    return true;
  }
  while (!m_FrontEdits.empty()) {
    FrontEdit& edit = m_FrontEdits.front();
    const QString& text = edit.stage == 0 ? edit.drop.forgotten : edit.stage == 1 ? edit.drop.dropped : edit.drop.kept;
    if (edit.done >= text.size() || edit.stage > 2) {
      if (++edit.stage > 2)
        m_FrontEdits.pop_front();
      else
        edit.done = 0;
      continue;
    }
    QTextDocument* document = m_pLogEdit->document();
    // The front's lasting lines follow the line that counts what went.
    const int header = m_bDroppedLineShown ? 1 : 0;
    const QTextBlock at = document->findBlockByNumber(header + static_cast<int>(edit.stage == 0 ? 0 : edit.drop.frontBreaks));
    const int last = document->characterCount() - 1;
    const int position = at.isValid() ? at.position() : last;
    const qsizetype end = PieceEnd(text, edit.done, kShowPiece);
    const QStringView piece = QStringView(text).mid(edit.done, end - edit.done);
    m_bUpdating = true;
    QTextCursor cursor(document);
    if (edit.stage < 2) {
      cursor.setPosition(std::min(position, last));
      cursor.setPosition(std::min(position + ShownLength(piece), last), QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    } else {
      QString lines = piece.toString();
      lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
      cursor.setPosition(std::min(position + edit.insertedAt, last));
      cursor.insertText(lines);
      edit.insertedAt += static_cast<int>(lines.size());
    }
    m_bUpdating = false;
    done += piece.size();
    edit.done = end;
    return true;
  }
  return false;
}

void CStatusView::ShowPending() {
  // Typed into since: the next line shows the log whole.
  if (m_nShownLength < 0) {
    m_strPending.clear();
    m_FrontEdits.clear();
    m_nOldChars = 0;
    return;
  }
  if (!m_pLogEdit->isVisible())
    return;  // it shows what came when it is shown
  const CLogEdit::BarHold hold(m_pLogEdit);
  // Pieces go in (or out) until the turn's share or the pass's characters are spent, a first
  // piece at least: a scan's burst shares its turn with the reply drains that logged it, and the
  // rest goes in on the next. A turn whose share is spent already takes one line: the pane still
  // moves on in every turn.
  const qxms::TurnStop deadline = qxms::TurnDeadline(kShowMs);
  const qsizetype piece = deadline.hasExpired() ? 1 : kShowPiece;
  qsizetype done = 0, taken = 0;
  do {
    if (ShowFrontPiece(done))
      continue;
    if (taken >= m_strPending.size())
      break;
    const qsizetype end = PieceEnd(m_strPending, taken, piece);
    InsertText(QStringView(m_strPending).mid(taken, end - taken), false);
    done += end - taken;
    taken = end;
  } while (done < kPassChars && !deadline.hasExpired());
  m_strPending.remove(0, taken);
  m_nLargestPass = std::max(m_nLargestPass, done);
  ShowNewest();
  Frame().StartFrame();
  if (!m_strPending.isEmpty() || !m_FrontEdits.empty() || m_nOldChars > 0)
    m_ShowWait.Ask([this] { ShowPending(); });
}

// The log's lines end in "\r\n" (device text may hold a lone "\r"); the edit shows each as one
// line break, also when a pair is split between two appends.
void CStatusView::Insert(const QString& text, bool replace) {
  const CLogEdit::BarHold hold(m_pLogEdit);
  InsertText(text, replace);
  ShowNewest();
}

void CStatusView::InsertText(QStringView text, bool replace) {
  if (replace)
    m_bPendingCR = false;
  QString shown;
  shown.reserve(text.size());
  for (QChar c : text) {
    if (c == QLatin1Char('\n') && m_bPendingCR) {
      m_bPendingCR = false;
      continue;
    }
    m_bPendingCR = c == QLatin1Char('\r');
    shown += m_bPendingCR ? QChar(QLatin1Char('\n')) : c;
  }
  m_bUpdating = true;
  ++m_nInserts;
  if (replace) {
    m_pLogEdit->setPlainText(shown);
  } else {
    static_cast<CLogEdit*>(m_pLogEdit)->Append(shown);
  }
  m_bUpdating = false;
}

void CStatusView::ShowNewest() {
  // Scrolled away by the user: the view and the caret stay where the user put them.
  if (!m_bFollow)
    return;
  ++m_nOwnScroll;
  // A caret at the end moves with the lines put in there: set again, it only asks the edit for
  // work again (its cursor's repaint, the input method's update) on every show.
  QTextCursor caret = m_pLogEdit->textCursor();
  if (!caret.atEnd() || caret.hasSelection()) {
    caret.movePosition(QTextCursor::End);
    m_pLogEdit->setTextCursor(caret);
  }
  // Bringing the caret into view lays its line out: a pane slid in does that when it shows.
  if (m_pLogEdit->isVisible())
    m_pLogEdit->ensureCursorVisible();
  static_cast<CLogEdit*>(m_pLogEdit)->RangeToLayout();
  QScrollBar* bar = m_pLogEdit->verticalScrollBar();
  bar->setValue(bar->maximum());
  --m_nOwnScroll;
}

bool CStatusView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pLogEdit && event->type() == QEvent::Show && m_nShownLength >= 0) {
    // What came while it was hidden goes in now (a pass's share, the rest on the passes after),
    // so that its first paint shows the newest lines.
    if (HasPending())
      ShowPending();
    else
      ShowNewest();
  }
  return CPaneView::eventFilter(watched, event);
}
