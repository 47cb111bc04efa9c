#include "panels/dialogproperties.h"

#include <QFrame>
#include <QResizeEvent>

CDialogProperties::CDialogProperties(QWidget* parent) : QWidget(parent) {}

CDialogProperties::~CDialogProperties() = default;

bool CDialogProperties::Create(QWidget* parent) {
  if (m_pEmptyPanel)
    return true;
  setParent(parent);
  setObjectName(QStringLiteral("PropertiesHost"));
  auto* empty = new QFrame(this);
  empty->setFrameShape(QFrame::StyledPanel);  // the host's border
  m_pEmptyPanel = empty;
  m_pEmptyPanel->setObjectName(QStringLiteral("EmptyPanel"));
  m_pEmptyPanel->setGeometry(rect());
  return true;
}

void CDialogProperties::ShowProperties(int page, void* object) {
  if (!object)
    page = PAGE_NONE;
  m_nPage = page;
  m_pObject = object;
  // No model panel yet: every page shows the empty one.
  if (m_pEmptyPanel)
    m_pEmptyPanel->show();
}

void CDialogProperties::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_pEmptyPanel)
    m_pEmptyPanel->setGeometry(rect());
}
