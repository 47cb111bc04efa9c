/*
 * Holds the newest status line and sets it on the label from a queued call, so lines arriving in
 * one burst cost one update; painting cuts the line to the width.
 */
#include "app/messagepane.h"

#include <QMetaObject>
#include <QPainter>
#include <QSizePolicy>
#include <QStyle>
#include <QStyleOption>

CMessagePane::CMessagePane(QWidget* parent) : QLabel(parent) {
  // However long the line, the window keeps its own minimum width.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setMinimumWidth(0);
  setTextFormat(Qt::PlainText);
}

void CMessagePane::ShowStatusText(const QString& text) {
  QString line = text.simplified();
  if (line.isEmpty())
    return;
  m_strLine = std::move(line);
  // The call already queued reads m_strLine when it runs, so it will show this newer line.
  if (m_bQueued)
    return;
  m_bQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_bQueued = false;
        setText(m_strLine);
        setToolTip(m_strLine);
      },
      Qt::QueuedConnection);
}

void CMessagePane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect().adjusted(margin() + 2, 0, -margin(), 0);
  // text() stays whole, so each paint cuts it afresh for the current width.
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
  style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown,
                        foregroundRole());
}
