/*
 * Closes the current tab and its view when the close command arrives as a control command event;
 * other events go to QTabWidget.
 */
#include "ui/tabctrlex.h"

#include "platform/prompts.h"
#include "ui/controlcommand.h"

CTabCtrlEx::CTabCtrlEx(QWidget* parent) : QTabWidget(parent) {}
CTabCtrlEx::~CTabCtrlEx() = default;

bool CTabCtrlEx::event(QEvent* e) {
  if (e->type() == CControlCommandEvent::EventType() &&
      static_cast<CControlCommandEvent*>(e)->m_nId == CMD_CLOSE_TAB) {
    OnCloseTab();
    return true;
  }
  return QTabWidget::event(e);
}

void CTabCtrlEx::OnCloseTab() {
  if (count() == 1) {
    qxms::AppMessageBox(QStringLiteral("Cannot remove last tab."), qxms::MB_OK, this);
    return;
  }
  const int index = currentIndex();
  QWidget* view = widget(index);
  if (!view)
    return;
  // removeTab only takes the page out and does not delete it, so the view is deleted here.
  removeTab(index);
  delete view;
}
