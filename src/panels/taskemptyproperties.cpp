/*
 * Builds two small panels that show no device values, and brings MAC text to one fixed form. Both
 * panels create a task panel, then add a single group that cannot be expanded or collapsed.
 */
#include "panels/taskemptyproperties.h"

#include "core/texthelpers.h"
#include "panels/proptaskpanel.h"

#include <QLineEdit>

QString NormalizeMacAddress(const QString& text) {
  int v[6] = {0, 0, 0, 0, 0, 0};
  // The zeros set above stand for numbers that are not read, so "1:a:3c" becomes
  // "01:0A:3C:00:00:00".
  ScanHexNumbers(CStringToStdString(text), ':', v, 6);
  return QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", static_cast<unsigned>(v[0]),
                           static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2]),
                           static_cast<unsigned>(v[3]), static_cast<unsigned>(v[4]),
                           static_cast<unsigned>(v[5]));
}

bool CTaskEmptyProperties::OnInitDialog() {
  // A plain task panel: nothing it holds is forwarded anywhere.
  CTaskPanel* panel = CreateTaskPanel(new CTaskPanel);
  CTaskPanelGroup* group = panel->AddGroup(QStringLiteral("Device Information."));
  group->SetIconIndex(194);
  group->AddTextItem(QStringLiteral("IP Address:"));
  m_pIPAddress = new QLineEdit;
  m_pIPAddress->setFont(RegularFont());
  m_pIPAddress->setFixedHeight(CTaskPanel::kItemHeight);
  group->AddControlItem(m_pIPAddress, 1522);
  group->SetExpandable(false);
  return true;
}

bool CTaskStandInProperties::OnInitDialog() {
  // Unlike the panel above, this one uses the routing panel, although its group holds no control.
  CTaskPanel* panel = CreateTaskPanel(new CPropTaskPanel);
  CTaskPanelGroup* group = panel->AddGroup(m_strCaption);
  group->SetIconIndex(194);
  group->SetExpandable(false);
  return true;
}
