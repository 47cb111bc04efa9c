/*
 * Shows the minimum, maximum and current sizes for the pane whose id equals the edit's control id,
 * while the process-wide limits switch is on. A resize runs OnSize, which rebuilds the text, and
 * then CtlColor, which picks the background through LimitsApply. A pane counts as limited when its
 * minimum width is above 0.
 */
#include "app/docking/editpane.h"

#include "app/docking/dockingpanes.h"

#include <QResizeEvent>

const QColor CEditPane::kLimitsBackground(255, 230, 191);

CEditPane::CEditPane(int controlId, CDockingPaneManager* manager, QWidget* parent)
    : QPlainTextEdit(parent), m_nControlId(controlId), m_pManager(manager) {
  setReadOnly(true);
  setObjectName(QStringLiteral("EditPane%1").arg(controlId));
}

bool CEditPane::LimitsApply(CDockingPane** pane) const {
  if (!g_bPaneSizeLimits || !m_pManager)
    return false;
  *pane = m_pManager->FindPane(m_nControlId);
  return *pane && (*pane)->minimumWidth() > 0;
}

void CEditPane::OnSize(const QSize& size) {
  // QSize::isEmpty holds when either side is 0 or less, so a 0 x 20 size also leaves the old text
  // standing.
  if (!g_bPaneSizeLimits || size.isEmpty() || !m_pManager)
    return;
  CDockingPane* pane = m_pManager->FindPane(m_nControlId);
  if (!pane)
    return;
  if (pane->minimumWidth() > 0) {
    const QSize min = pane->minimumSize(), max = pane->maximumSize();
    m_strText = QString::asprintf(kTrackingFormat, min.width(), min.height(), max.width(), max.height(),
                                  width(), height());
  } else {
    m_strText.clear();
  }
  // Text() keeps the CR LF pairs; the edit gets LF alone.
  setPlainText(QString(m_strText).remove(QLatin1Char('\r')));
}

void CEditPane::CtlColor() {
  CDockingPane* pane = nullptr;
  QPalette p = palette();
  p.setColor(QPalette::Base, LimitsApply(&pane) ? kLimitsBackground : QPalette().color(QPalette::Base));
  setPalette(p);
}

void CEditPane::SetStaticEdge(bool on) {
  setFrameShape(on ? QFrame::Box : QFrame::StyledPanel);
  setFrameShadow(on ? QFrame::Plain : QFrame::Sunken);
  setLineWidth(1);
  if (on) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(128, 128, 128));
    setPalette(p);
  }
}

void CEditPane::resizeEvent(QResizeEvent* e) {
  QPlainTextEdit::resizeEvent(e);
  OnSize(e->size());
  CtlColor();
}
