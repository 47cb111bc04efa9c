/*
 * Shows and edits a controller's network, control-mode and per-port settings. The device holds two
 * sets of values: m_Edit is what the user has pending and m_Dev what was read, and a number or
 * level field is coloured as edited where the two differ. A choice that alters which rows apply is
 * written to m_Edit and followed by UpdateFromDevice(), while numbers, levels and serial settings
 * end in IsModified(). ApplyLayout() gives each control mode its rows by moving controls between
 * their group and a hidden parking widget. The handlers and m_Ports count ports from 0, the
 * device's arrays from 1, hence the index + 1 throughout.
 */
#include "panels/taskrl300properties.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "panels/taskpanel.h"
#include "ui/coloredit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSlider>

namespace {

// The baud list is filled in this order and OnBaudrateSelEndOk() uses the selected entry as an
// index here. Its bound of 6 is this table's length, so the two change together.
constexpr int kBaudRates[] = {115200, 57600, 38400, 19200, 9600, 4800};
constexpr int kMinLevel = 1, kMaxLevel = 7;

// The order has to match kModes in OnControlModeSelEndOk(). ApplyLayout() selects these entries by
// text, so an entry reworded here alone would no longer be found and the list would show no
// selection.
const QStringList kControlModes{QStringLiteral("Varnak Control"), QStringLiteral("AV over IP Controller"),
                                QStringLiteral("Open API"), QStringLiteral("Control Extension")};
// Port 1's entries stand for the modes 2..5; ports 2 and 3 offer the modes 1, 2 and 4.
const QStringList kPort1Modes{QStringLiteral("Trigger In/Out"), QStringLiteral("IR Sensor In"),
                              QStringLiteral("IR Out"), QStringLiteral("Serial IR In")};
const QStringList kPort23Modes{QStringLiteral("RS232"), QStringLiteral("Trigger In/Out"), QStringLiteral("IR Out")};
const QString kDynamic = QStringLiteral("Dynamic");
const QString kVarnak = QStringLiteral("Varnak Control");
const QString kOpenApi = QStringLiteral("Open API");

// The inverse of the entry + 2 in OnPort1ModeSelEndOk(): mode 4 gives entry 2, "IR Out". Mode 1
// gives -1, which SetChoice() shows as no selection.
int Port1Entry(int mode) { return mode >= 2 && mode <= 5 ? mode - 2 : -1; }
// The inverse of the mapping in OnPortNModeSelEndOk(). Mode 3 has no entry for these ports, so
// mode 4 sits at entry 2.
int Port23Entry(int mode) { return mode == 1 ? 0 : mode == 2 ? 1 : mode == 4 ? 2 : -1; }

void SetChoice(QComboBox* list, const QStringList& entries, int selected) {
  list->clear();
  list->addItems(entries);
  // Filling an empty combo box makes Qt select its first entry, so the index is set even when it
  // is -1; otherwise an unknown mode would look like the first choice.
  list->setCurrentIndex(selected >= 0 && selected < entries.size() ? selected : -1);
}

// Runs at each fill and after level edits, so it calls a colour setter just when the colour really
// changes.
void Paint(CColorEdit* edit, bool changed) {
  const QColor& text = changed ? FieldColors::kEditedText : FieldColors::kAsReadText;
  const QColor& back = changed ? FieldColors::kEditedBack : FieldColors::kAsReadBack;
  if (edit->GetTextColor() != text)
    edit->SetTextColor(text);
  if (edit->GetBkColor() != back)
    edit->SetBkColor(back);
}

// Drops the fraction: 6.9 gives 6.
int LevelOf(float level) { return static_cast<int>(level); }

}  // namespace

CTaskRL300Properties::CTaskRL300Properties() : CTaskDevicePanel(QStringLiteral("QX-RL300")) {}

// False without a device. In this mode the number and level fields are read-only and the choice
// handlers put the old selection back instead of storing the new one.
bool CTaskRL300Properties::IsBootloaderMode() const { return m_pDevice && m_pDevice->GetMode() == 1; }

// --- building

CColorEdit* CTaskRL300Properties::AddNumberEdit(CTaskPanelGroup* group, const QString& label, int id,
                                                CTaskPanelItem*& item, CTaskPanelItem*& labelItem) {
  // Both items go back to the caller through the references, because HideField() needs them later
  // to take the row out again.
  labelItem = group->AddTextItem(label);
  auto* edit = new CColorEdit;
  edit->setFont(RegularFont());
  edit->setFixedHeight(CTaskPanel::kItemHeight);
  // Lets through digits of any length and also an empty text; the range is left to
  // TakeNumberField(). The edit owns the validator.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  Paint(edit, false);
  item = group->AddControlItem(edit, id);
  return edit;
}

void CTaskRL300Properties::BuildGroups() {
  // Controls whose rows are out of use live under this hidden widget. They stay alive with their
  // wiring, can still be filled, and are deleted with the panel if they never return to a group.
  m_pParking = new QWidget(this);
  m_pParking->hide();

  CTaskPanelGroup* info = AddGroup(QStringLiteral("QX-RL300 Information"));
  AddFieldEdit(info, QStringLiteral("Device Name:"), FIELD_NAME);
  m_pVersion = AddDisplayEdit(info, QStringLiteral("F/W Version:"));
  m_pReleaseDate = AddDisplayEdit(info, QStringLiteral("F/W Release Date:"));
  AddUpdateButtons(info, false, false);
  info->SetExpandable(false);

  CTaskPanelGroup* firmware = AddGroup(QStringLiteral("Firmware Update"));
  m_pBootVersion = AddDisplayEdit(firmware, QStringLiteral("Bootloader Version:"));
  AddFileButtons(firmware, QStringLiteral("Firmware File:"), 0);
  m_pFilePath = AddDisplayEdit(firmware, QString(), IDC_FILE_PATH);
  m_pFileVersion = AddDisplayEdit(firmware, QStringLiteral("File F/W Version:"));
  m_pFileDate = AddDisplayEdit(firmware, QStringLiteral("File F/W Release Date:"));
  m_pFileDevice = AddDisplayEdit(firmware, QStringLiteral("File F/W Device:"));
  firmware->SetExpanded(false);

  CTaskPanelGroup* network = AddGroup(QStringLiteral("Network Settings"));
  AddFieldEdit(network, QStringLiteral("MAC Address:"), FIELD_MAC);
  m_pDhcp = AddDhcpCheck(network);
  AddFieldEdit(network, QStringLiteral("IP Address:"), FIELD_IP);
  AddFieldEdit(network, QStringLiteral("IP Mask:"), FIELD_MASK);
  AddFieldEdit(network, QStringLiteral("Gateway:"), FIELD_GATEWAY);
  AddFieldEdit(network, QStringLiteral("Port:"), FIELD_PORT);
  network->SetExpanded(true);

  m_pControlGroup = AddGroup(QStringLiteral("Control Mode Setting"));
  m_pControlMode = AddChoice(m_pControlGroup, QStringLiteral("Control Mode:"), IDC_CONTROL_MODE, kControlModes);
  m_pControlMode->setCurrentIndex(1);
  m_pControlTcpPort = AddNumberEdit(m_pControlGroup, QStringLiteral("Control TCP Port:"), IDC_CONTROL_TCP_PORT,
                                    m_pControlTcpItem, m_pControlTcpLabel);
  m_pControlGroup->SetExpandable(false);

  static const int kModeIds[kPorts] = {1540, 1541, 1542};
  static const int kTxIds[kPorts] = {1532, 1533, 1534};
  static const int kRxIds[kPorts] = {1529, 1530, 1531};
  static const int kTcpIds[kPorts] = {1535, 1536, 1537};
  for (int i = 0; i < kPorts; ++i) {
    // Each port gets its full set of rows here, which wires the controls once; ApplyLayout() then
    // takes out those that the control mode does not use.
    Port& p = m_Ports[static_cast<size_t>(i)];
    p.group = AddGroup(QStringLiteral("I/O Port%1 Configuration").arg(i + 1));
    if (i == 2) {
      m_pPort3Config = AddChoice(p.group, QStringLiteral("Port Configuration:"), IDC_PORT3_CONFIGURATION,
                                 {kVarnak, kOpenApi});
      m_pPort3Config->setCurrentIndex(0);
    }
    p.mode = AddChoice(p.group, QStringLiteral("Port Mode:"), kModeIds[i], i == 0 ? kPort1Modes : kPort23Modes);
    p.mode->setCurrentIndex(i == 0 ? 0 : i == 1 ? 2 : 0);
    p.group->AddTextItem(QStringLiteral("Output Signal Level:"));
    p.level = new CLevelTaskPanelDlg;
    AddSubDialog(p.group, p.level);
    // Set after AddSubDialog(), because Create() clears the tags and the edit, buttons and slider
    // used below do not exist before it. The second tag is the port counted from 0 and comes back
    // as the index of the level handlers.
    p.level->m_nTag = 1;
    p.level->m_nTag2 = i;
    Paint(p.level->LevelEdit(), false);
    p.level->LevelEdit()->setText(QStringLiteral("7"));
    // Replaces the dialog's built-in captions "5" and "12" with this device's limits, the same as
    // kMinLevel and kMaxLevel. GetDlgItem() returns a plain QWidget, so the text is set as a
    // property by name.
    static_cast<QWidget*>(p.level->GetDlgItem(2903))->setProperty("text", QStringLiteral("1"));
    static_cast<QWidget*>(p.level->GetDlgItem(2904))->setProperty("text", QStringLiteral("7"));
    p.level->Slider()->setRange(kMinLevel, kMaxLevel);
    p.level->Slider()->setValue(kMaxLevel);
    p.txGroup = AddNumberEdit(p.group, QStringLiteral("Multicast Group ID for TX:"), kTxIds[i], p.txItem, p.txLabel);
    p.rxGroup = AddNumberEdit(p.group, QStringLiteral("Multicast Group ID for RX:"), kRxIds[i], p.rxItem, p.rxLabel);
    p.tcpPort = AddNumberEdit(p.group, QStringLiteral("TCP Port:"), kTcpIds[i], p.tcpItem, p.tcpLabel);
    // Port 1 has no serial settings and gets no CRS232TaskPanelDlg, so code that reaches rs232
    // either tests the pointer or is limited to the indexes 1 and 2.
    if (i > 0) {
      p.rsLabel = p.group->AddTextItem(QStringLiteral("RS232 Settings:"));
      p.rs232 = new CRS232TaskPanelDlg;
      AddSubDialog(p.group, p.rs232);
      // Kept so that HideRS232() can remove the row and ShowRS232() can tell that it is present.
      p.rsItem = p.rs232->TaskPanelItem();
      p.rs232->m_nTag = 1;
      p.rs232->m_nTag2 = i;
      for (int baud : kBaudRates)
        p.rs232->List(1543)->addItem(QString::asprintf("%d", baud));
      // The order carries meaning: data bits are 8 minus the entry, while parity and stop bits are
      // stored as the entry number itself.
      p.rs232->List(1544)->addItems({QStringLiteral("8 bits"), QStringLiteral("7 bits")});
      p.rs232->List(1545)->addItems({QStringLiteral("NONE"), QStringLiteral("ODD"), QStringLiteral("EVEN")});
      p.rs232->List(1546)->addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    }
    p.group->SetExpanded(false);
  }
}

// --- items in and out

bool CTaskRL300Properties::ShowField(CTaskPanelGroup* group, QWidget* control, const QString& label,
                                     CTaskPanelItem*& item, CTaskPanelItem*& labelItem) {
  // A non-null item means the row is already in the group. New rows go to the group's end, so the
  // order in which callers show them decides the order on screen.
  if (item)
    return false;
  labelItem = group->AddTextItem(label);
  // Id 0: the control's routing was wired when it was built.
  item = group->AddControlItem(control, 0);
  // Qt hides a widget when its parent changes, so a control coming back from the parking widget
  // has to be shown explicitly.
  control->show();
  return true;
}

void CTaskRL300Properties::HideField(CTaskPanelGroup* group, QWidget* control, CTaskPanelItem*& item,
                                     CTaskPanelItem*& labelItem) {
  // Does nothing for a row that is already out, so ApplyLayout() can call it without knowing the
  // previous mode. Clearing both references is what lets ShowField() add the row again.
  if (item) {
    control->setParent(m_pParking);  // the item deletes its content with it
    group->RemoveItem(item);
    item = nullptr;
  }
  if (labelItem) {
    group->RemoveItem(labelItem);
    labelItem = nullptr;
  }
}

void CTaskRL300Properties::ShowRS232(Port& p) {
  // Nothing to do for port 1, which has no dialog, or when the row is already in place.
  if (!p.rs232 || p.rsItem)
    return;
  p.rsLabel = p.group->AddTextItem(QStringLiteral("RS232 Settings:"));
  p.rsItem = p.group->AddControlItem(p.rs232);
  p.rsItem->SetMargins(0);
  // The dialog takes its background colour from the group of this item, so the link has to follow
  // it to the new one.
  p.rs232->SetTaskPanelItem(p.rsItem);
  p.rs232->show();
}

void CTaskRL300Properties::HideRS232(Port& p) {
  if (!p.rs232)
    return;
  HideField(p.group, p.rs232, p.rsItem, p.rsLabel);
  // The item has just been deleted; the dialog lives on in the parking widget and would otherwise
  // reach the deleted item the next time it asks for its background colour.
  p.rs232->SetTaskPanelItem(nullptr);
}

void CTaskRL300Properties::HideGroupIds(Port& p) {
  HideField(p.group, p.txGroup, p.txItem, p.txLabel);
  HideField(p.group, p.rxGroup, p.rxItem, p.rxLabel);
}

// --- filling

void CTaskRL300Properties::FillNumber(CColorEdit* edit, int pending, int read) {
  // The colour compares the pending value with the read one, not with the field's old text:
  // pending 5000 against read 4000 shows as edited, however it came about.
  Paint(edit, pending != read);
  edit->setText(QString::asprintf("%d", pending));
}

void CTaskRL300Properties::FillLevel(int index) {
  const int port = index + 1;
  CLevelTaskPanelDlg* level = m_Ports[static_cast<size_t>(index)].level;
  // A copy, because the setText() below reports to OnLevelEditChange(), which may write the
  // pending level. With 7.0 pending, the text "7" parses back to an equal value and the handler
  // stops there.
  const float pending = m_pDevice->m_Edit.m_aPortRSTX[port];
  level->Slider()->setValue(LevelOf(pending));
  level->LevelEdit()->setText(QString::asprintf("%d", LevelOf(pending)));
  Paint(level->LevelEdit(), pending != m_pDevice->m_Dev.m_aPortRSTX[port]);
}

// Callers pass 1 or 2, the ports that have the dialog; the pointer is not tested here.
void CTaskRL300Properties::FillRS232(int index) {
  const int port = index + 1;
  CRS232TaskPanelDlg* rs = m_Ports[static_cast<size_t>(index)].rs232;
  const ControllerSettings& e = m_pDevice->m_Edit;
  const int baud = rs->List(1543)->findText(QString::asprintf("%d", e.m_aPortBaud[port]), Qt::MatchExactly);
  // A rate that the list does not offer leaves the previous selection standing.
  if (baud >= 0)
    rs->List(1543)->setCurrentIndex(baud);
  // 8 data bits select entry 0 and 7 select entry 1.
  rs->List(1544)->setCurrentIndex(8 - e.m_aPortDataBits[port]);
  rs->List(1545)->setCurrentIndex(e.m_aPortParity[port]);
  rs->List(1546)->setCurrentIndex(e.m_aPortStopBits[port]);
}

// Needs a device: the pointer is dereferenced without a test, here and in the fill methods it
// calls.
void CTaskRL300Properties::FillControls() {
  CSDevice& d = *m_pDevice;
  const int readOnly = IsBootloaderMode() ? 1 : 0;
  std::vector<CColorEdit*> numbers{m_pControlTcpPort};
  for (Port& p : m_Ports) {
    numbers.push_back(p.level->LevelEdit());
    numbers.push_back(p.txGroup);
    numbers.push_back(p.rxGroup);
    numbers.push_back(p.tcpPort);
  }
  // Covers fields that are parked as well, so a row brought back later by ApplyLayout() already
  // has the right read-only state.
  for (CColorEdit* edit : numbers)
    edit->SetReadOnly(readOnly);

  m_pVersion->setText(d.m_strFirmwareVersion);
  m_pReleaseDate->setText(d.m_strReleaseDate);
  FillField(FIELD_MAC);
  FillField(FIELD_IP);
  FillField(FIELD_MASK);
  FillField(FIELD_GATEWAY);
  FillField(FIELD_PORT);
  // Shows the unit's DHCP mode; the panel does not change it.
  m_pDhcp->setChecked(d.m_Edit.m_nND != 0);
  m_pDhcp->setEnabled(false);
  for (int i = 0; i < kPorts; ++i)
    FillLevel(i);
  FillRS232(1);
  FillRS232(2);
  // Levels and serial lists are filled above whether or not their rows are shown. The port and
  // group numbers are filled in here, as the layout brings their rows in.
  ApplyLayout();
  m_pBootVersion->setText(d.m_strBootVersion);
  m_pFilePath->setText(d.m_strFwFilePath);
  m_pFileVersion->setText(d.m_strFwFileVersion);
  m_pFileDate->setText(d.m_strFwFileDate);
  m_pFileDevice->setText(d.m_strFwFileModel);
}

// Rows stay as the last call left them, so each case has to settle every row that another case may
// have shown or hidden. A new optional row therefore needs a line in all four cases.
void CTaskRL300Properties::ApplyLayout() {
  const ControllerSettings& e = m_pDevice->m_Edit;
  const ControllerSettings& r = m_pDevice->m_Dev;
  Port& p1 = m_Ports[0];
  Port& p2 = m_Ports[1];
  Port& p3 = m_Ports[2];
  // Fills the field even when the row was already there, since a parked or earlier text may belong
  // to an older value. `port` is the device's number, counted from 1.
  auto showTcp = [this, &e, &r](Port& p, int port) {
    ShowField(p.group, p.tcpPort, QStringLiteral("TCP Port:"), p.tcpItem, p.tcpLabel);
    FillNumber(p.tcpPort, e.m_aPortTcpPort[port], r.m_aPortTcpPort[port]);
  };
  auto hideTcp = [this](Port& p) { HideField(p.group, p.tcpPort, p.tcpItem, p.tcpLabel); };
  auto selectMode = [this](const QString& text) { m_pControlMode->setCurrentIndex(m_pControlMode->findText(text)); };

  switch (e.m_nDC) {
  case kVarnakControl:
    selectMode(kVarnak);
    HideField(m_pControlGroup, m_pControlTcpPort, m_pControlTcpItem, m_pControlTcpLabel);
    for (Port& p : m_Ports) {
      // A single fixed entry; the port-mode handlers ignore a selection made under this control
      // mode, so the stored I/O types stay as they are.
      SetChoice(p.mode, {kDynamic}, 0);
      HideGroupIds(p);
      HideRS232(p);
      hideTcp(p);
    }
    SetChoice(m_pPort3Config, {kVarnak}, 0);
    break;
  case kAVoverIP: {
    selectMode(QStringLiteral("AV over IP Controller"));
    HideField(m_pControlGroup, m_pControlTcpPort, m_pControlTcpItem, m_pControlTcpLabel);
    const int mode1 = e.m_aPortIOType[1];
    // Port 1 is limited to the modes 3 and 5 here, so entry 1 means mode 5 and not 3 as in the
    // full list. Any other stored mode shows no selection until the user picks one.
    SetChoice(p1.mode, {QStringLiteral("IR Sensor In"), QStringLiteral("Serial IR In")},
              mode1 == 3 ? 0 : mode1 == 5 ? 1 : -1);
    HideGroupIds(p1);
    hideTcp(p1);
    SetChoice(p2.mode, {QStringLiteral("RS232")}, 0);
    HideGroupIds(p2);
    hideTcp(p2);
    // Shown whatever I/O type is stored for port 2; IsModelModified() compares this port's serial
    // settings under the same control mode, also without asking the type.
    ShowRS232(p2);
    SetChoice(m_pPort3Config, {kVarnak, kOpenApi}, e.m_nPC == 1 ? 0 : 1);
    SetChoice(p3.mode, {kDynamic}, 0);
    HideGroupIds(p3);
    HideRS232(p3);
    // Port 3 uses its TCP port unless m_nPC is 1, and IsModelModified() follows the same
    // condition.
    if (e.m_nPC == 1)
      hideTcp(p3);
    else
      showTcp(p3, 3);
    break;
  }
  case kOpenAPI:
    selectMode(kOpenApi);
    ShowField(m_pControlGroup, m_pControlTcpPort, QStringLiteral("Control TCP Port:"), m_pControlTcpItem,
              m_pControlTcpLabel);
    FillNumber(m_pControlTcpPort, e.m_nGlobalTcpPort, r.m_nGlobalTcpPort);
    SetChoice(p1.mode, kPort1Modes, Port1Entry(e.m_aPortIOType[1]));
    SetChoice(p2.mode, kPort23Modes, Port23Entry(e.m_aPortIOType[2]));
    // The lone entry does not touch m_nPC, so the configuration chosen under kAVoverIP is still
    // there when the user goes back to that mode.
    SetChoice(m_pPort3Config, {kOpenApi}, 0);
    SetChoice(p3.mode, kPort23Modes, Port23Entry(e.m_aPortIOType[3]));
    for (int i = 0; i < kPorts; ++i) {
      Port& p = m_Ports[static_cast<size_t>(i)];
      HideGroupIds(p);
      HideRS232(p);
      showTcp(p, i + 1);
    }
    break;
  // Takes kControlExtension and also any value that the other cases do not know.
  default:
    selectMode(QStringLiteral("Control Extension"));
    HideField(m_pControlGroup, m_pControlTcpPort, m_pControlTcpItem, m_pControlTcpLabel);
    SetChoice(p1.mode, kPort1Modes, Port1Entry(e.m_aPortIOType[1]));
    SetChoice(p2.mode, kPort23Modes, Port23Entry(e.m_aPortIOType[2]));
    SetChoice(m_pPort3Config, {QStringLiteral("Extention")}, 0);
    SetChoice(p3.mode, kPort23Modes, Port23Entry(e.m_aPortIOType[3]));
    for (int i = 0; i < kPorts; ++i) {
      Port& p = m_Ports[static_cast<size_t>(i)];
      const int port = i + 1;
      const int mode = e.m_aPortIOType[port];
      HideGroupIds(p);
      hideTcp(p);
      // What a port sends needs a transmit group, what it receives a receive group.
      if (mode != 4) {
        ShowField(p.group, p.txGroup, QStringLiteral("Multicast Group ID for TX:"), p.txItem, p.txLabel);
        FillNumber(p.txGroup, e.m_aPortGroupA[port], r.m_aPortGroupA[port]);
      }
      // Mode 4, an output, gets just the receive group, and port 1 in mode 3 or 5, an input, just
      // the transmit group. Mode 2 gets both. Ports 2 and 3 keep the receive group in every mode.
      if (i > 0 || (mode != 3 && mode != 5)) {
        ShowField(p.group, p.rxGroup, QStringLiteral("Multicast Group ID for RX:"), p.rxItem, p.rxLabel);
        FillNumber(p.rxGroup, e.m_aPortGroupB[port], r.m_aPortGroupB[port]);
      }
      if (i > 0) {
        if (mode == 1)
          ShowRS232(p);
        else
          HideRS232(p);
      }
    }
    break;
  }
}

// Drops the pending control and port settings in favour of the read ones. It changes data alone,
// so the fields show the result after the next fill; the network values are not touched.
void CTaskRL300Properties::CopyReadOverPending() {
  ControllerSettings& e = m_pDevice->m_Edit;
  const ControllerSettings& r = m_pDevice->m_Dev;
  e.m_nDC = r.m_nDC;
  e.m_nPC = r.m_nPC;
  e.m_nGlobalTcpPort = r.m_nGlobalTcpPort;
  // The arrays are used from 1 to kPorts. A new per-port setting belongs here and in
  // IsModelModified(), or a discarded change would stay pending unnoticed.
  for (int port = 1; port <= kPorts; ++port) {
    e.m_aPortRSTX[port] = r.m_aPortRSTX[port];
    e.m_aPortIOType[port] = r.m_aPortIOType[port];
    e.m_aPortTcpPort[port] = r.m_aPortTcpPort[port];
    e.m_aPortGroupA[port] = r.m_aPortGroupA[port];
    e.m_aPortGroupB[port] = r.m_aPortGroupB[port];
    e.m_aPortBaud[port] = r.m_aPortBaud[port];
    e.m_aPortDataBits[port] = r.m_aPortDataBits[port];
    e.m_aPortParity[port] = r.m_aPortParity[port];
    e.m_aPortStopBits[port] = r.m_aPortStopBits[port];
  }
}

// Compares what the pending control mode uses, not the whole of both sets. A pending Control TCP
// Port, for instance, counts under kOpenAPI and is ignored under kAVoverIP.
bool CTaskRL300Properties::IsModelModified() const {
  const ControllerSettings& e = m_pDevice->m_Edit;
  const ControllerSettings& r = m_pDevice->m_Dev;
  auto serialDiffers = [&](int port) {
    return e.m_aPortBaud[port] != r.m_aPortBaud[port] || e.m_aPortDataBits[port] != r.m_aPortDataBits[port] ||
           e.m_aPortParity[port] != r.m_aPortParity[port] || e.m_aPortStopBits[port] != r.m_aPortStopBits[port];
  };
  if (e.m_nND != r.m_nND || e.m_nDC != r.m_nDC)
    return true;
  // Levels count in every control mode, since ApplyLayout() never removes their row. Exact
  // comparison of the floats works because a pending level is either copied from the read one or
  // set from a whole number.
  for (int port = 1; port <= kPorts; ++port)
    if (e.m_aPortRSTX[port] != r.m_aPortRSTX[port])
      return true;
  switch (e.m_nDC) {
  case kVarnakControl:
    return false;
  case kAVoverIP:
    // The number passed is the device's port number, so serialDiffers(2) is the port at index 1 in
    // m_Ports.
    return e.m_aPortIOType[1] != r.m_aPortIOType[1] || serialDiffers(2) || e.m_nPC != r.m_nPC ||
           (e.m_nPC != 1 && e.m_aPortTcpPort[3] != r.m_aPortTcpPort[3]);
  case kOpenAPI:
    if (e.m_nGlobalTcpPort != r.m_nGlobalTcpPort)
      return true;
    for (int port = 1; port <= kPorts; ++port)
      if (e.m_aPortTcpPort[port] != r.m_aPortTcpPort[port] || e.m_aPortIOType[port] != r.m_aPortIOType[port])
        return true;
    return false;
  default:
    for (int port = 1; port <= kPorts; ++port) {
      if (e.m_aPortIOType[port] != r.m_aPortIOType[port] || e.m_aPortGroupA[port] != r.m_aPortGroupA[port] ||
          e.m_aPortGroupB[port] != r.m_aPortGroupB[port])
        return true;
      // Serial settings matter just while the port is in mode 1, the condition under which
      // ApplyLayout() shows them.
      if (port > 1 && e.m_aPortIOType[port] == 1 && serialDiffers(port))
        return true;
    }
    return false;
  }
}

// --- field operations

void CTaskRL300Properties::TakeNumber(CColorEdit* edit, int& pending, int read, int most, bool whole) {
  // `pending` refers straight into the device's m_Edit, so TakeNumberField() can store the number
  // in place. `whole` is false while the user is still typing and true once the field is left.
  if (!m_pDevice)
    return;
  TakeNumberField(edit, pending, read, LowestNumber(read), most, whole);
  IsModified();
}

void CTaskRL300Properties::OnControlTcpPortChange() { TakeControlTcpPort(false); }
void CTaskRL300Properties::OnControlTcpPortKillFocus() { TakeControlTcpPort(true); }

void CTaskRL300Properties::TakeControlTcpPort(bool whole) {
  // The test has to come before the call: the arguments bind to members of the device, so the test
  // inside TakeNumber() would be too late.
  if (m_pDevice)
    TakeNumber(m_pControlTcpPort, m_pDevice->m_Edit.m_nGlobalTcpPort, m_pDevice->m_Dev.m_nGlobalTcpPort,
               kMaxPortNumber, whole);
}

// The index arrives counted from 0. TCP ports are capped at kMaxPortNumber, while group ids have
// no limit below that of int.
void CTaskRL300Properties::TakePortNumber(PortNumber which, int index, bool whole) {
  if (!m_pDevice || index < 0 || index >= kPorts)
    return;
  Port& p = m_Ports[static_cast<size_t>(index)];
  ControllerSettings& e = m_pDevice->m_Edit;
  const ControllerSettings& r = m_pDevice->m_Dev;
  const int port = index + 1;
  switch (which) {
  case TCP_PORT:
    TakeNumber(p.tcpPort, e.m_aPortTcpPort[port], r.m_aPortTcpPort[port], kMaxPortNumber, whole);
    break;
  case TX_GROUP:
    TakeNumber(p.txGroup, e.m_aPortGroupA[port], r.m_aPortGroupA[port], INT_MAX, whole);
    break;
  case RX_GROUP:
    TakeNumber(p.rxGroup, e.m_aPortGroupB[port], r.m_aPortGroupB[port], INT_MAX, whole);
    break;
  }
}

void CTaskRL300Properties::OnControlModeSelEndOk() {
  if (!m_pDevice)
    return;
  if (IsBootloaderMode()) {
    // Nothing was stored, so filling from the device brings back the selection that matches the
    // pending mode.
    UpdateFromDevice(m_pDevice);  // the choice snaps back
    return;
  }
  const QString text = m_pControlMode->currentText();
  if (text.isEmpty())
    return;
  // Parallel to kControlModes: "Open API" is entry 2 in both and gives kOpenAPI.
  static const int kModes[] = {kVarnakControl, kAVoverIP, kOpenAPI, kControlExtension};
  const auto entry = kControlModes.indexOf(text);
  if (entry < 0)
    return;
  const int mode = kModes[entry];
  // Picking the current mode again changes nothing and skips the refill. A new mode needs one,
  // because it changes which rows and choices the panel has.
  if (mode != m_pDevice->m_Edit.m_nDC) {
    m_pDevice->m_Edit.m_nDC = mode;
    UpdateFromDevice(m_pDevice);
  }
}

void CTaskRL300Properties::OnPort3ConfigurationSelEndOk() {
  if (!m_pDevice)
    return;
  if (IsBootloaderMode()) {
    UpdateFromDevice(m_pDevice);
    return;
  }
  if (m_pPort3Config->currentIndex() < 0)
    return;
  // By the entry's text: under "Open API" the lone entry is "Open API".
  const QString text = m_pPort3Config->currentText();
  // The same index means different things per control mode: entry 0 is configuration 1 under
  // kAVoverIP but 5 under kOpenAPI. The "Extention" entry gives 0 and is ignored.
  const int configuration = text == kVarnak ? 1 : text == kOpenApi ? 5 : 0;
  if (configuration != 0 && configuration != m_pDevice->m_Edit.m_nPC) {
    m_pDevice->m_Edit.m_nPC = configuration;
    UpdateFromDevice(m_pDevice);
  }
}

// `port` counts from 0 here. Port 1 has its own handler because its list and its mapping to modes
// differ from those of the other two.
void CTaskRL300Properties::OnPortModeSelEndOk(int port) {
  if (port == 0)
    OnPort1ModeSelEndOk();
  else if (port == 1 || port == 2)
    OnPortNModeSelEndOk(port);
}

void CTaskRL300Properties::OnPort1ModeSelEndOk() {
  if (!m_pDevice)
    return;
  if (IsBootloaderMode()) {
    UpdateFromDevice(m_pDevice);
    return;
  }
  const int entry = m_Ports[0].mode->currentIndex();
  const int control = m_pDevice->m_Edit.m_nDC;
  if (entry < 0 || control == kVarnakControl)
    return;
  // The entry's meaning depends on the list that ApplyLayout() put in: entry 1 is mode 5 under
  // kAVoverIP and mode 3 otherwise. 0 stands for no valid mode and stores nothing.
  int mode = 0;
  if (control == kAVoverIP)
    mode = entry == 0 ? 3 : entry == 1 ? 5 : 0;
  else if (entry + 2 < 6)
    mode = entry + 2;
  if (mode != 0 && mode != m_pDevice->m_Edit.m_aPortIOType[1]) {
    m_pDevice->m_Edit.m_aPortIOType[1] = mode;
    UpdateFromDevice(m_pDevice);
  }
}

void CTaskRL300Properties::OnPortNModeSelEndOk(int index) {
  if (!m_pDevice)
    return;
  if (IsBootloaderMode()) {
    UpdateFromDevice(m_pDevice);
    return;
  }
  const int entry = m_Ports[static_cast<size_t>(index)].mode->currentIndex();
  const int control = m_pDevice->m_Edit.m_nDC;
  // Under these two control modes the list holds one fixed entry, so there is no choice to store.
  if (entry < 0 || control == kVarnakControl || control == kAVoverIP)
    return;
  // The entries 0, 1 and 2 become the modes 1, 2 and 4; mode 3 is skipped because these ports do
  // not offer it.
  int mode = entry + 1;
  if (mode == 3)
    mode = 4;
  int& pending = m_pDevice->m_Edit.m_aPortIOType[index + 1];
  if (mode < 5 && mode != pending) {
    pending = mode;
    UpdateFromDevice(m_pDevice);
  }
}

void CTaskRL300Properties::TakeLevel(int index, int value) {
  if (!m_pDevice || IsBootloaderMode() || index < 0 || index >= kPorts)
    return;
  float& pending = m_pDevice->m_Edit.m_aPortRSTX[index + 1];
  if (static_cast<float>(value) == pending)
    return;
  // Stored before the edit is changed: setText() below reports to OnLevelEditChange(), which then
  // finds the value already pending and returns instead of handling it a second time.
  pending = static_cast<float>(value);
  CLevelTaskPanelDlg* level = m_Ports[static_cast<size_t>(index)].level;
  level->Slider()->setValue(value);
  Paint(level->LevelEdit(), pending != m_pDevice->m_Dev.m_aPortRSTX[index + 1]);
  level->LevelEdit()->setText(QString::asprintf("%d", value));
  IsModified();
}

void CTaskRL300Properties::OnLevelSliderChange(int, int index) {
  // Checked here although TakeLevel() checks it too, because m_Ports is indexed before that call.
  // The slider's own range keeps the value within 1 to 7.
  if (index < 0 || index >= kPorts)
    return;
  TakeLevel(index, m_Ports[static_cast<size_t>(index)].level->Slider()->value());
}

void CTaskRL300Properties::OnLevelEditChange(int, int index) {
  if (!m_pDevice || IsBootloaderMode() || index < 0 || index >= kPorts)
    return;
  CLevelTaskPanelDlg* level = m_Ports[static_cast<size_t>(index)].level;
  // Reads the leading digits of at most five characters, so the conversion cannot overflow. An
  // empty field or one without a leading digit leaves the pending level alone, which lets the user
  // clear it before typing.
  const QString text = level->LevelEdit()->text().left(5);
  int digits = 0;
  while (digits < text.size() && text[digits].isDigit())
    ++digits;
  if (digits == 0)
    return;
  const int typed = text.left(digits).toInt();
  const int value = std::clamp(typed, kMinLevel, kMaxLevel);
  if (value != typed) {
    // Typing 9 puts "7" in the field, and this handler runs again from inside setText() with 7,
    // which it can store; 0 becomes 1 in the same way.
    level->LevelEdit()->setText(QString::asprintf("%d", value));  // reports again in range
    return;
  }
  float& pending = m_pDevice->m_Edit.m_aPortRSTX[index + 1];
  // Also ends the reports caused by FillLevel() and TakeLevel(), whose text matches the pending
  // level.
  if (static_cast<float>(value) == pending)
    return;
  pending = static_cast<float>(value);
  Paint(level->LevelEdit(), pending != m_pDevice->m_Dev.m_aPortRSTX[index + 1]);
  // Moving the slider from code is not reported back by the sub-dialog. The text is left as typed,
  // so "07" stays while 7 is stored and the caret does not jump.
  level->Slider()->setValue(value);
  IsModified();
}

void CTaskRL300Properties::OnBaudrateSelEndOk(int, int index) {
  if (!m_pDevice)
    return;
  if (IsBootloaderMode()) {
    UpdateFromDevice(m_pDevice);
    return;
  }
  // Just these two ports have the serial dialog, so the test guards the pointer used next; the
  // three handlers below rely on the same test.
  if (index != 1 && index != 2)
    return;
  const int entry = m_Ports[static_cast<size_t>(index)].rs232->List(1543)->currentIndex();
  if (entry < 0 || entry >= 6)
    return;
  int& pending = m_pDevice->m_Edit.m_aPortBaud[index + 1];
  if (pending != kBaudRates[entry]) {
    pending = kBaudRates[entry];
    // No row depends on a serial setting, so the modified state is brought up to date without
    // filling the panel again.
    IsModified();
  }
}

void CTaskRL300Properties::OnDataLengthSelEndOk(int, int index) {
  if (!m_pDevice)
    return;
  if (IsBootloaderMode()) {
    UpdateFromDevice(m_pDevice);
    return;
  }
  if (index != 1 && index != 2)
    return;
  const int entry = m_Ports[static_cast<size_t>(index)].rs232->List(1544)->currentIndex();
  if (entry < 0 || entry >= 2)
    return;
  int& pending = m_pDevice->m_Edit.m_aPortDataBits[index + 1];
  if (pending != 8 - entry) {
    // Entry 0 stores 8 and entry 1 stores 7, the reverse of what FillRS232() does.
    pending = 8 - entry;
    IsModified();
  }
}

void CTaskRL300Properties::OnParitySelEndOk(int, int index) {
  if (!m_pDevice)
    return;
  if (IsBootloaderMode()) {
    UpdateFromDevice(m_pDevice);
    return;
  }
  if (index != 1 && index != 2)
    return;
  const int entry = m_Ports[static_cast<size_t>(index)].rs232->List(1545)->currentIndex();
  int& pending = m_pDevice->m_Edit.m_aPortParity[index + 1];
  // The entry number is the stored value: "NONE" is 0, "ODD" 1 and "EVEN" 2. The list's order is
  // thus part of the data, and no selection, -1, stores nothing.
  if (entry >= 0 && entry < 3 && pending != entry) {
    pending = entry;
    IsModified();
  }
}

void CTaskRL300Properties::OnStopBitsSelEndOk(int, int index) {
  if (!m_pDevice)
    return;
  if (IsBootloaderMode()) {
    UpdateFromDevice(m_pDevice);
    return;
  }
  if (index != 1 && index != 2)
    return;
  const int entry = m_Ports[static_cast<size_t>(index)].rs232->List(1546)->currentIndex();
  int& pending = m_pDevice->m_Edit.m_aPortStopBits[index + 1];
  // Stores the entry, not a number of stop bits: "1" is 0, "1.5" is 1 and "2" is 2.
  if (entry >= 0 && entry < 3 && pending != entry) {
    pending = entry;
    IsModified();
  }
}
