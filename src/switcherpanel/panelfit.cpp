// Binding a panel project to its device: the title and the fitting steps by kind.
#include "switcherpanel/panellogic.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "switcherpanel/panelcommands.h"
#include "switcherpanel/switcherpanelhost.h"

namespace {

// The family text of the fixed-size switchers' titles, by kind; null: no such title.
const char* MatrixTitleFamily(int kind) {
  switch (kind) {
  case KIND_VEL8X8R: return " Video Matrix 8x8 DSP ";
  case KIND_VEL6X6NT: return " Video Matrix 6x6 ";
  case KIND_4X4PAQ:
  case KIND_LU4X4E: return " Video Matrix 4x4 ";
  case KIND_VEL8X8NT:
  case KIND_8X8SLIM:
  case KIND_8X8PAQ:
  case KIND_LU8X8E: return " Video Matrix 8x8 ";
  case KIND_ZQ4X4VEL: return " Video Wall 4x4 ";
  case KIND_QRN4X2: return " Multi View 4x2 ";
  case KIND_TAR8X8: return " Audio Matrix 8x8 ";
  default: return nullptr;
  }
}

QString Quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

}  // namespace

QString CSwitcherPanelLogic::ComposeTitle(const CSDevice& d) {
  const QString size = QString::asprintf("%dx%d", d.m_nInputs, d.m_nOutputs);
  const QString address = NormalizeIPAddress(d.m_Edit.m_strIP);
  const QString& name = d.m_Edit.m_strName;
  switch (d.m_nKind) {
  case KIND_HC4100:
  case KIND_RL300:
    return d.m_strModel + " Altavex AV " + size + " " + Quoted(name) + " (" + address + ")";
  case KIND_IP_SWITCHER:
    return d.m_strModel + " IP System AV " + size + " Matrix Switcher " + Quoted(name);
  case KIND_NV540_SWITCHER: {
    // A linked encoder or decoder carries the lines: its address as it read it is shown.
    const QString shown = d.m_pLinkedUnit ? NormalizeIPAddress(d.m_pLinkedUnit->m_Dev.m_strIP) : address;
    return d.m_strModel + " Altavex 4K AV " + size + " " + Quoted(name) + " (" + shown + ")";
  }
  default:
    if (const char* family = MatrixTitleFamily(d.m_nKind))
      return d.m_strModel + QLatin1String(family) + Quoted(name) + " (" + address + ")";
    return QString();
  }
}

void CSwitcherPanelLogic::FitPanelToDevice(CSDevice& device, CDeviceProject* project) {
  device.m_pProject = project;
  const QString title = ComposeTitle(device);
  switch (device.m_nKind) {
  case KIND_VEL8X8R:
  case KIND_VEL8X8NT:
  case KIND_VEL6X6NT:
  case KIND_8X8SLIM:
  case KIND_8X8PAQ:
  case KIND_4X4PAQ:
  case KIND_LU8X8E:
  case KIND_LU4X4E:
  case KIND_ZQ4X4VEL:
  case KIND_QRN4X2:
  case KIND_TAR8X8:
    RefreshPanel(device);
    break;
  default:
    // Kinds 34, 32, 40 and 39 fill their port lines from the records instead.
    FitPortLines(device, project);
    break;
  }
  SizeListSliders(device, project);
  Set(project, QString(), panel::kTitleText, panel::kValue, title);
}

void CSwitcherPanelLogic::RetitlePanel(CSDevice& device) {
  const QString title = ComposeTitle(device);
  if (device.m_pProject && !title.isEmpty())
    Set(device.m_pProject, QString(), panel::kTitleText, panel::kValue, title);
  // A new size comes this way too: lines fitted before it was known are filled now.
  FillLinesFittedEmpty(device);
}

void CSwitcherPanelLogic::InvalidateCanvas(CSDevice& device) {
  if (device.m_pOwner && m_pHost)
    m_pHost->InvalidateCanvas();
}

void CSwitcherPanelLogic::ShowInProperties(CSDevice& device) {
  if (device.m_pOwner && m_pHost)
    m_pHost->ShowObjectProperties(&device);
}

void CSwitcherPanelLogic::Set(CDeviceProject* project, const QString& subPage, const QString& element,
                              const QString& property, const QString& value) {
  if (project && m_pProjects && !HoldForLineToCome(project, subPage, element, property, value))
    m_pProjects->SetElementProperty(project, 0, panel::kMainPage, subPage, QString(), element, property, value);
}

void CSwitcherPanelLogic::SetNumbered(CDeviceProject* project, const QString& subPage, const QString& prefix, int n,
                                      const QString& property, const QString& value) {
  Set(project, subPage, prefix + QString::number(n), property, value);
}
