#include "app/log/messagepane.h"

#include <QFont>
#include <QPainter>
#include <QSizePolicy>
#include <QStyle>
#include <QStyleOption>

CMessagePane::CMessagePane(QWidget* parent) : QLabel(parent) {
  // However long the line, the window keeps its own minimum width.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setMinimumWidth(0);
  setTextFormat(Qt::PlainText);
  // The label's own text is one blank for good: it gives the pane a line's height, and a new
  // line only repaints the pane. Setting the label's text asks the status bar and the window
  // for a new layout, each time.
  setText(QStringLiteral(" "));
  // Log lines are plain text: shaping them costs every paint and gives nothing. The rest of the
  // font still comes from the status bar.
  QFont plain;
  plain.setStyleStrategy(QFont::PreferNoShaping);
  setFont(plain);
}

void CMessagePane::ShowStatusText(const QString& text) {
  QString line = text.simplified();
  if (line.isEmpty())
    return;
  m_strLine = std::move(line);
  // Within the frame of the last line shown, the frame's end shows the newest.
  if (!Frame().Waits(this))
    Frame().Ask(this, [this] { Show(); });
}

void CMessagePane::Show() {
  m_strShown = m_strLine;
  setToolTip(m_strShown);
  setAccessibleName(m_strShown);  // what a screen reader reads, the label's own text being a blank
  update();
}

void CMessagePane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect().adjusted(margin() + 2, 0, -margin(), 0);
  const QString shown = fontMetrics().elidedText(m_strShown, Qt::ElideRight, area.width());
  style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown,
                        foregroundRole());
}
