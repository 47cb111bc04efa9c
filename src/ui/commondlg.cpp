/*
 * Paints a dialog's whole background in one colour, fetched again from the colour source at each
 * paint; without a source the palette's window colour stays.
 */
#include "ui/commondlg.h"

#include <QBrush>
#include <QKeyEvent>
#include <QPainter>

CCommonDlg::CCommonDlg(int templateId, QWidget* parent)
    : CDialog(templateId, parent), m_crBrush(palette().color(QPalette::Window)) {
  // Labels and check boxes are transparent, so the painted background shows through them.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CCommonDlg::~CCommonDlg() = default;

void CCommonDlg::RefreshBrush() {
  if (!m_pColourSource)
    return;
  const QColor colour = m_pColourSource->BackgroundColour();
  // Without a held brush the first supplied colour makes one, even if it equals the starting
  // colour.
  if (m_pBrush && colour == m_crBrush)
    return;
  m_pBrush = std::make_unique<QBrush>(colour);
  m_crBrush = colour;
}

void CCommonDlg::paintEvent(QPaintEvent*) {
  RefreshBrush();
  QPainter painter(this);
  painter.fillRect(rect(), m_crBrush);
}

void CCommonDlg::resizeEvent(QResizeEvent* event) {
  CDialog::resizeEvent(event);
  update();
}

void CCommonDlg::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }
