/*
 * Lets the user pick a target for a switcher configuration load and shows how the load goes. The
 * target comes from a device row, a typed address and port, or USB, and the handlers keep these
 * fields in step through UpdateData. The combo has two forms: a given device list headed by a row
 * for all units, or the controllers the owner fills in. OnStartLoad checks the target, resets the
 * last result and hands the work to the owner, whose reports and finish message come back through
 * the setters and OnLoadFinished.
 */
#include "ui/dialogswitcherloading.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "platform/message.h"
#include "platform/socket.h"
#include "ui/picturectrl.h"
#include "ui/switcherdialogowner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

using namespace progress;

namespace {
const QString kAllDevices = QStringLiteral("All Devices");
}

CDialogSwitcherLoading::CDialogSwitcherLoading(QWidget* parent) : CDialog(IDD, parent) {
  // Caption without a system menu: no close box while a load runs.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral("Switcher Configuration File Loading"));
  SetTemplate(251, 131, DialogFont(8));
  AddControl(0, new QLabel(QStringLiteral("Device:")), 7, 9, 40, 9);
  m_cmbDevices = new QComboBox;
  m_cmbDevices->setMaxVisibleItems(12);
  AddControl(IDC_COMBO_DEVICE, m_cmbDevices, 50, 7, 194, 14);
  // The activated signal fires only for a choice by the user, so the setCurrentIndex calls
  // elsewhere do not run OnSelectDevice.
  connect(m_cmbDevices, &QComboBox::activated, this, [this] { OnSelectDevice(); });

  AddControl(0, new QLabel(QStringLiteral("IP Address:")), 7, 28, 40, 9);
  auto* address = new QLineEdit;
  AddControl(IDC_EDIT_ADDRESS, address, 50, 26, 80, 13);
  // Unlike textChanged, textEdited stays silent when code sets the text, so filling the field from
  // a device does not start another search.
  connect(address, &QLineEdit::textEdited, this, [this] { OnAddressChange(); });
  AddControl(0, new QLabel(QStringLiteral("IP Port:")), 138, 28, 28, 9);
  auto* port = new QLineEdit;
  static const QRegularExpression digits(QStringLiteral("[0-9]*"));
  // Only digits can be typed, but an empty field and a number above the port range still get past
  // the validator; OnStartLoad deals with those.
  port->setValidator(new QRegularExpressionValidator(digits, port));
  AddControl(IDC_EDIT_PORT, port, 166, 26, 36, 13);
  auto* usb = new QCheckBox(QStringLiteral("USB"));
  AddControl(IDC_USB, usb, 210, 27, 34, 11);
  connect(usb, &QCheckBox::clicked, this, [this] { OnUsb(); });

  auto* start = new QPushButton(QStringLiteral("Start Load"));
  // Without this, Enter in a field could start a load.
  start->setAutoDefault(false);
  AddControl(IDC_START_LOAD, start, 50, 45, 80, 14);
  connect(start, &QPushButton::clicked, this, [this] { OnStartLoad(); });
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setAutoDefault(false);
  AddControl(IDC_CANCEL_LOAD, cancel, 164, 45, 80, 14);
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

  m_layout.Build(*this, {.barY = 67, .statusY = 84, .buttonsY = 110, .width = 251});
  m_picSuccess = m_layout.picSuccess;
  m_picFailure = m_layout.picFailure;
  m_picWait = m_layout.picWait;
  connect(m_layout.saveStatus, &QPushButton::clicked, this, [this] { OnSaveStatus(); });
}

int CDialogSwitcherLoading::DevicePort(const CSDevice& device) {
  // A stored port of "0" or a negative one gives kDefaultPort, while "5000" is taken as it is.
  // There is no upper limit here.
  const int port = ParseSignedInt(device.m_Edit.m_strTcpPort);
  return port < 1 ? kDefaultPort : port;
}

void CDialogSwitcherLoading::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_EDIT_ADDRESS, m_strAddress);
  DDX_Text(pDX, IDC_EDIT_PORT, m_nPort);
}

void CDialogSwitcherLoading::EnableAddress(bool enable) {
  GetDlgItem(IDC_EDIT_ADDRESS)->setEnabled(enable);
  GetDlgItem(IDC_EDIT_PORT)->setEnabled(enable);
}

// Fills the members only; the caller has to follow with UpdateData(false) to bring address and
// port to the screen.
void CDialogSwitcherLoading::TakeDevice(const CSDevice& device, bool nameAndMac) {
  m_strAddress = NormalizeIPAddress(device.m_Dev.m_strIP);
  if (nameAndMac) {
    m_strName = device.m_Dev.m_strName;
    m_strMac = device.m_Dev.m_strMAC;
  }
  m_nPort = DevicePort(device);
}

bool CDialogSwitcherLoading::OnInitDialog() {
  m_layout.Init(m_nProgress, m_strStatus);
  GetDlgItem(IDC_START_LOAD)->setEnabled(true);
  GetDlgItem(IDC_CANCEL_LOAD)->setEnabled(true);

  // A dialog opened without USB stays on the network; one opened with it may switch.
  auto* usb = Item<QCheckBox>(IDC_USB);
  if (m_bUsb > 0) {
    m_strAddress.clear();
    usb->setEnabled(true);
    usb->setChecked(true);
    EnableAddress(false);
  } else {
    usb->setEnabled(false);
    usb->setChecked(false);
    EnableAddress(true);
  }

  m_cmbDevices->clear();
  if (!m_arrDevices.empty()) {
    // This row stands for all units and is added without a device; OnStartLoad recognises it by
    // index 0 together with a non-empty m_arrDevices.
    m_cmbDevices->addItem(kAllDevices);
    for (CSDevice* unit : m_arrDevices) {
      // Skipped entries make row numbers differ from positions in m_arrDevices, so a row's device
      // has to be read with EntryDevice.
      if (!unit || (unit->m_nKind != KIND_NV540ENC && unit->m_nKind != KIND_NV540DEC))
        continue;
      AddDeviceEntry(*m_cmbDevices,
                     unit->m_Edit.m_strName + QStringLiteral(" (") + NormalizeIPAddress(unit->m_Dev.m_strIP) +
                         QStringLiteral(", ") + unit->m_Edit.m_strMAC + u')',
                     unit);
    }
    m_cmbDevices->setCurrentIndex(0);
  } else if (m_pOwner) {
    m_nReportCount = m_pOwner->FillControllerCombo(*m_cmbDevices);
    m_cmbDevices->setCurrentIndex(-1);  // the combo picks its first entry by itself
    if (m_nReportCount > 0) {
      if (m_strAddress.size() < 7) {
        m_cmbDevices->setCurrentIndex(0);
        CSDevice* first = EntryDevice(*m_cmbDevices, 0);
        if (first && m_bUsb <= 0) {
          m_strAddress = NormalizeIPAddress(first->m_Dev.m_strIP);
          m_nPort = DevicePort(*first);
        }
      } else {
        // A given address selects the controller that has it and takes its port; without a match
        // no row is selected and address and port stay.
        for (int i = 0; i < m_nReportCount; ++i) {
          CSDevice* device = EntryDevice(*m_cmbDevices, i);
          if (device && IsSameIPAddress(device->m_Dev.m_strIP, m_strAddress)) {
            m_cmbDevices->setCurrentIndex(i);
            m_nPort = DevicePort(*device);
            break;
          }
        }
      }
    }
  }
  UpdateData(false);
  return true;
}

void CDialogSwitcherLoading::OnSelectDevice() {
  const int index = m_cmbDevices->currentIndex();
  if (index < 0)
    return;
  CSDevice* device = EntryDevice(*m_cmbDevices, index);
  if (!m_arrDevices.empty()) {
    if (device) {
      TakeDevice(*device, true);
      UpdateData(false);
    } else if (index == 0) {
      m_strName = kAllDevices;
    }
  } else if (index < m_nReportCount && device) {
    TakeDevice(*device, true);
    UpdateData(false);
  }
}

void CDialogSwitcherLoading::OnAddressChange() {
  UpdateData(true);
  for (int i = 0; i < m_nReportCount; ++i) {
    CSDevice* device = EntryDevice(*m_cmbDevices, i);
    if (device && IsSameIPAddress(device->m_Edit.m_strIP, m_strAddress)) {
      m_cmbDevices->setCurrentIndex(i);
      m_nPort = DevicePort(*device);
      UpdateData(false);
      return;
    }
  }
  // An unknown address belongs to no row. This also leaves the all-units case, which needs row 0.
  m_cmbDevices->setCurrentIndex(-1);
}

void CDialogSwitcherLoading::OnUsb() {
  // Row 0 supplies the port whichever way the box is switched, and the address when USB goes off;
  // with no device there the port stays as it was.
  CSDevice* first = EntryDevice(*m_cmbDevices, 0);
  if (Item<QCheckBox>(IDC_USB)->isChecked()) {
    EnableAddress(false);
    m_bUsb = 1;
    m_strAddress.clear();
    if (first)
      m_nPort = DevicePort(*first);
  } else {
    EnableAddress(true);
    m_bUsb = 0;
    if (first) {
      m_strAddress = NormalizeIPAddress(first->m_Edit.m_strIP);
      m_nPort = DevicePort(*first);
    }
  }
  UpdateData(false);
}

// An address or a port that cannot be one is refused here, naming its field: the load would
// fail at the socket and blame the network.
bool CDialogSwitcherLoading::RefuseImpossibleTarget() {
  // USB needs no address, and in a load of all units each has its own, so the fields are not
  // checked in these two cases.
  const bool allUnits = m_cmbDevices->currentIndex() == 0 && !m_arrDevices.empty();
  if (m_bUsb > 0 || allUnits)
    return false;
  // Returns true so that a failed check can show its reason, select the field and leave in one
  // statement.
  const auto refuse = [this](int id, const QString& text) {
    m_strStatus = text;
    m_layout.ShowStatus(text);
    m_layout.ShowVerdict(false);
    m_picWait->hide();
    auto* edit = Item<QLineEdit>(id);
    edit->setFocus();
    edit->selectAll();
    return true;
  };
  const QString address = m_strAddress.trimmed();
  uint32_t parsed = 0;
  if (!address.isEmpty() && !qxms::net::ParseIPv4(address.toStdString(), parsed))
    return refuse(IDC_EDIT_ADDRESS, QStringLiteral("IP Address: '%1' is not an address (0 to 255 each).").arg(address));
  if (m_nPort < 1 || m_nPort > kMaxPortNumber)
    return refuse(IDC_EDIT_PORT, QStringLiteral("IP Port: '%1' is not a port (1 to %2).")
                                     .arg(Item<QLineEdit>(IDC_EDIT_PORT)->text())
                                     .arg(kMaxPortNumber));
  return false;
}

void CDialogSwitcherLoading::OnStartLoad() {
  if (!m_pOwner)
    return;
  // A port that is no number has had its box from the exchange: nothing starts.
  if (!UpdateData(true) || RefuseImpossibleTarget())
    return;
  m_picSuccess->hide();
  m_picFailure->hide();
  m_picWait->show();
  m_strStatus.clear();
  m_layout.ShowStatus(m_strStatus);
  GetDlgItem(IDC_START_LOAD)->setEnabled(false);
  GetDlgItem(IDC_CANCEL_LOAD)->setEnabled(false);
  // Only a success reported by this load may show the success mark.
  m_nNextDevice = 0;
  m_nResult = 0;
  if (m_cmbDevices->currentIndex() == 0 && !m_arrDevices.empty())
    m_strAddress.clear();  // every unit in turn, each at its own address
  // Called last, so that any report it makes meets the cleared marks and result.
  m_pOwner->StartSwitcherDownload();
}

void CDialogSwitcherLoading::SetProgress(int position) {
  m_nProgress = position;
  if (IsWindowOpen())
    m_layout.ShowProgress(position);
}

void CDialogSwitcherLoading::SetStatusText(const QString& text) {
  m_strStatus = text;
  if (IsWindowOpen())
    m_layout.ShowStatus(text);
}

int CDialogSwitcherLoading::OnLoadFinished() {
  m_layout.ShowVerdict(m_nResult > 0);
  m_layout.ShowFinished();
  // Another load can follow in the same dialog; "Cancel" is not enabled again here.
  GetDlgItem(IDC_START_LOAD)->setEnabled(true);
  return 0;
}

void CDialogSwitcherLoading::OnSaveStatus() {
  if (m_pOwner)
    m_pOwner->SaveStatusLog();
}

bool CDialogSwitcherLoading::OnMessage(unsigned message, uintptr_t, intptr_t) {
  if (message != qxms::WM_PROGRESS_FINISH)
    return false;
  OnLoadFinished();
  return true;
}
