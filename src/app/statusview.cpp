#include "app/statusview.h"

#include "platform/turnbudget.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <algorithm>
#include <utility>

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
  m_pLogEdit = new QPlainTextEdit(this);
  m_pLogEdit->setObjectName(QStringLiteral("StatusLogEdit"));
  m_pLogEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_pLogEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Every appended line would otherwise stay on the undo stack for good.
  m_pLogEdit->setUndoRedoEnabled(false);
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
  SetLogText(QString::fromLatin1(kStartText));
  m_nShownLength = -1;  // not the log's text
  return m_pLogEdit;
}

void CStatusView::OnStatusCommand(int id) {
  if (!m_pMainFrame)
    return;
  if (id == ID_SAVE_STATUS)
    m_pMainFrame->SaveStatusLog();
  else if (id == ID_CLEAR_STATUS)
    m_pMainFrame->ClearStatusLog();
}

void CStatusView::SetLogText(const QString& text) {
  EnsureCreated();
  m_strPending.clear();
  Insert(text, true);
  m_nShownLength = text.size();
  if (m_nDroppedLines > 0)
    ShowDroppedLines(false);
}

QString CStatusView::DroppedLinesText(qint64 lines) {
  return QStringLiteral("[%1 older lines dropped]").arg(lines);
}

void CStatusView::LogFrontDropped(const QString& dropped, const QString& kept, qint64 droppedLines) {
  EnsureCreated();
  const bool hadLine = m_nDroppedLines > 0;
  m_nDroppedLines = droppedLines;
  // A view that does not show the log (typed into) shows it whole at the next line.
  if (m_nShownLength < 0) {
    m_strPending.clear();
    return;
  }
  QTextDocument* document = m_pLogEdit->document();
  m_bUpdating = true;
  if (!dropped.isEmpty() && m_nShownLength >= dropped.size()) {
    // The front goes from the edit, and from what waits to go in when it reaches that far: a
    // burst that overflows the log is not put in whole first.
    const qsizetype inEdit = m_nShownLength - m_strPending.size();
    const qsizetype fromEdit = std::clamp<qsizetype>(dropped.size(), 0, inEdit);
    const QStringView edited = QStringView(dropped).left(fromEdit);
    // The edit shows each "\r\n" as one line break.
    const qsizetype breaks = edited.count(QStringLiteral("\r\n"));
    const int start = hadLine ? document->firstBlock().length() : 0;
    QTextCursor cut(document);
    cut.setPosition(start);
    cut.setPosition(std::min(start + static_cast<int>(fromEdit - breaks), document->characterCount() - 1),
                    QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    m_strPending.remove(0, dropped.size() - fromEdit);
    m_nShownLength -= dropped.size();
    // The log's lasting lines go back to its front (whole lines, each "\r\n" one break).
    if (!kept.isEmpty()) {
      QString lines = kept;
      lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
      cut.setPosition(start);
      cut.insertText(lines);
      m_nShownLength += kept.size();
    }
  }
  m_bUpdating = false;
  ShowDroppedLines(hadLine);
  ShowNewest();
}

void CStatusView::ShowDroppedLines(bool hadLine) {
  QTextDocument* document = m_pLogEdit->document();
  m_bUpdating = true;
  QTextCursor first(document);
  if (hadLine) {
    first.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    if (m_nDroppedLines > 0) {
      first.insertText(DroppedLinesText(m_nDroppedLines));
    } else {
      first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
      first.removeSelectedText();
    }
  } else if (m_nDroppedLines > 0) {
    first.insertText(DroppedLinesText(m_nDroppedLines) + QLatin1Char('\n'));
  }
  m_bUpdating = false;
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
  if (!m_ShowWait.Pending())
    m_ShowWait.Ask([this] { ShowPending(false); });
}

void CStatusView::ShowPending(bool whole) {
  m_ShowWait.Drop();
  if (m_strPending.isEmpty())
    return;
  // Typed into since: the next line shows the log whole.
  if (m_nShownLength < 0) {
    m_strPending.clear();
    return;
  }
  // Whole lines go in until the turn's share is spent, a first piece at least: a scan's burst
  // shares its turn with the reply drains that logged it, and the rest goes in on the next. A
  // turn whose share is spent already takes one line: the pane still moves on in every turn.
  const qxms::TurnStop deadline = whole ? qxms::TurnStop::Never() : qxms::TurnDeadline(kShowMs);
  const qsizetype piece = deadline.hasExpired() ? 1 : kShowPiece;
  qsizetype taken = 0;
  do {
    const qsizetype from = std::min(taken + piece, m_strPending.size()) - 1;
    const qsizetype lineEnd = m_strPending.indexOf(QLatin1Char('\n'), from);
    const qsizetype end = lineEnd < 0 ? m_strPending.size() : lineEnd + 1;
    InsertText(QStringView(m_strPending).mid(taken, end - taken), false);
    taken = end;
  } while (taken < m_strPending.size() && !deadline.hasExpired());
  m_strPending.remove(0, taken);
  ShowNewest();
  if (!m_strPending.isEmpty())
    QueueShow();
}

// The log's lines end in "\r\n" (device text may hold a lone "\r"); the edit shows each as one
// line break, also when a pair is split between two appends.
void CStatusView::Insert(const QString& text, bool replace) {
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
  if (replace) {
    m_pLogEdit->setPlainText(shown);
  } else {
    QTextCursor end(m_pLogEdit->document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown);
  }
  m_bUpdating = false;
}

void CStatusView::ShowNewest() {
  QTextCursor caret = m_pLogEdit->textCursor();
  caret.movePosition(QTextCursor::End);
  m_pLogEdit->setTextCursor(caret);
  m_pLogEdit->ensureCursorVisible();
  QScrollBar* bar = m_pLogEdit->verticalScrollBar();
  bar->setValue(bar->maximum());
}
