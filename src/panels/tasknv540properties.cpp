/*
 * Runs the panel of one NV540 unit, decoder or encoder by the model passed in. Settings such as
 * addresses and port options go into the device's pending fields as they are edited, and differ in
 * colour from the values read. The video/audio and wall blocks instead keep the user's values in a
 * pending store until Apply or Update. Those two turn the blocks into command lines, each with a
 * callback that writes the sent values to the unit's record and settles them in the store. Fills
 * run with m_bFilling set, so that text set by the program is not taken as typing.
 */
#include "panels/tasknv540properties.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "ipswitch/ipswitcher.h"
#include "panels/pendingcontrols.h"
#include "panels/propertiesframe.h"
#include "panels/taskpanel.h"
#include "platform/prompts.h"
#include "ui/coloredit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The last flag tells encoder from decoder. The prefix before it goes into the mute and level
// commands; the decoder's output, input and wall commands spell out "SPO" themselves.
const NV540Model CTaskNV540RXProperties::kModel = {
    "QX-NV540RX Information", "QX-NV540DEC", "Select QX-NV540RX Firmware", "Select QX-NV540RX Video Firmware",
    "SPD", false};
const NV540Model CTaskNV540TXProperties::kModel = {
    "QX-NV540TX Information", "QX-NV540ENC", "Select QX-NV540TX Firmware", "Select QX-NV540TX Firmware",
    "SPE", true};

namespace {

// In the order of the baud list. TakeSerial indexes this array after testing the entry against 0
// to 5, so another rate needs that test widened.
constexpr int kBaudRates[] = {115200, 57600, 38400, 19200, 9600, 4800};
constexpr int kMinLevel = 1, kMaxLevel = 7;
// The first two are positions in kConfigurations, which are also the codes stored in the device.
// The third is a control mode code, one more than its position in kControlModes.
constexpr int kIrInput = 1, kRS232 = 3, kControlExtension = 4;
constexpr int kLevelTextLimit = 5;

// Entry n stands for mode n + 1, so "Open API", entry 2, is stored as 3.
const QStringList kControlModes{QStringLiteral("NV540 Control"), QStringLiteral("Varnak Control"),
                                QStringLiteral("Open API"), QStringLiteral("Control Extension")};
// The configuration entries by code; port 1 cannot take RS-232.
const char* const kConfigurations[] = {"None", "IR Input", "IR Output", "RS232", "Trigger Input", "Trigger Output"};
// Port 1 keeps an entry at the RS232 position under this text. Removing the entry instead would
// shift the ones after it, and position and code would no longer agree.
const QString kPort1RS232 = QStringLiteral("RS232 (Not Supported)");
const QString kIrSensor = QStringLiteral("IR Sensor");
const QString kSerialIr = QStringLiteral("Serial IR");
const char* const kAudioTypes[] = {"None", "2ch PCM", "Dolby", "DTS", "HD Audio"};
// The warning's layout: 21 blanks between the model and the version it wants.
const QString kWarningFormat = QStringLiteral(
    "It seems you are using an outdated version of firmware\u2026\r\n\r\nThis software works best with:\r\n\r\n"
    "%1                     V.0.9.3\r\n\r\nYou are currently running V.%2.%3.%4");

// Sets a colour only where it differs, so filling the panel again does not touch edits whose state
// is the same.
void Paint(CColorEdit* edit, bool changed) {
  const QColor& text = changed ? FieldColors::kEditedText : FieldColors::kAsReadText;
  const QColor& back = changed ? FieldColors::kEditedBack : FieldColors::kAsReadBack;
  if (edit->GetTextColor() != text)
    edit->SetTextColor(text);
  if (edit->GetBkColor() != back)
    edit->SetBkColor(back);
}

QString Number(int value) { return QString::asprintf("%d", value); }

// The labels of the video board's address fields, by CTaskNV540Properties::VideoField.
const char* const kVideoLabels[] = {"Video IP Address:", "Video IP Mask:", "Video Gateway:"};

// Two overloads, so that a record can be changed through the first while a const one can only be
// read.
int& Stream(IODeviceInfo& record, StreamValue value) { return record.m_aStream[static_cast<size_t>(value)]; }
int Stream(const IODeviceInfo& record, StreamValue value) { return record.m_aStream[static_cast<size_t>(value)]; }

// The video/audio edits that send a level, in the order they are applied.
struct LevelApplier {
  int id;
  StreamValue value;
  // The highest value taken; the lowest is 0 for these edits and is given by CollectVideoAudio.
  int upper;
  const char* code;
};
// The code goes into the command after the prefix and the unit's id: volume 25 for decoder 3 is
// sent as "SPD0003AV25" and a line end.
constexpr LevelApplier kLevelAppliers[] = {
    {CNV540VASTaskPanelDlg::IDC_VOLUME, SV_AV, 99, "AV"},  {CNV540VASTaskPanelDlg::IDC_BALANCE, SV_AB, 40, "AB"},
    {CNV540VASTaskPanelDlg::IDC_BASS, SV_AL, 24, "AL"},    {CNV540VASTaskPanelDlg::IDC_MIDDLE, SV_AM, 24, "AM"},
    {CNV540VASTaskPanelDlg::IDC_TREBLE, SV_AH, 24, "AH"},  {CNV540VASTaskPanelDlg::IDC_DELAY, SV_AD, 99, "AD"},
};

// The wall edits in the order they are applied; a bound of -1 or less depends on values stored
// earlier in the same Apply (-1 main count product, -2 main horizontal, -3 main vertical, -4
// sub count product).
struct WallApplier {
  int id;
  StreamValue value;
  int lower;
  int upper;
};
using W = CNV540VWallTaskPanelDlg;
// Negative, so they cannot be mistaken for a real upper bound in the table below.
constexpr int kMainProduct = -1, kMainH = -2, kMainV = -3, kSubProduct = -4;
// The frame carries the wall id in one byte: it is kept to what the byte can hold.
constexpr int kMaxWallId = 255;
// The order is a rule: the main counts come before the main position and the sub counts, and the
// sub counts before the sub position. With 3 by 2 main screens the position goes up to 6, the sub
// counts up to 3 and 2, and sub counts of 2 by 2 let the sub position go up to 4.
constexpr WallApplier kWallCounts[] = {
    {W::IDC_MAIN_H, SV_MWH, 1, 10},         {W::IDC_MAIN_V, SV_MWV, 1, 10},
    {W::IDC_MAIN_POS, SV_MWP, 1, kMainProduct}, {W::IDC_SUB_H, SV_SWH, 1, kMainH},
    {W::IDC_SUB_V, SV_SWV, 1, kMainV},      {W::IDC_SUB_POS, SV_SWP, 1, kSubProduct},
    {W::IDC_BEZEL_H, SV_BWL, 1, 9999},      {W::IDC_BEZEL_V, SV_BHL, 1, 9999},
    {W::IDC_SCREEN_H, SV_SWL, 1, 9999},     {W::IDC_SCREEN_V, SV_SHL, 1, 9999},
    {W::IDC_SCALE_H, SV_SUH, 0, 9999},      {W::IDC_SCALE_V, SV_SUV, 0, 9999},
    {W::IDC_MOVE_L, SV_MSL, 0, 480},        {W::IDC_MOVE_R, SV_MSR, 0, 480},
    {W::IDC_MOVE_U, SV_MSU, 0, 270},        {W::IDC_MOVE_D, SV_MSD, 0, 270},
};
// The wall edits as the fill shows them.
constexpr struct {
  // Rotation and the on/off box are not in this table because they are not edits; the methods that
  // use it handle them on their own.
  int id;
  StreamValue value;
} kWallFields[] = {
    {W::IDC_WALL_ID, SV_VID},   {W::IDC_MAIN_H, SV_MWH},   {W::IDC_MAIN_V, SV_MWV},   {W::IDC_MAIN_POS, SV_MWP},
    {W::IDC_SUB_H, SV_SWH},     {W::IDC_SUB_V, SV_SWV},    {W::IDC_SUB_POS, SV_SWP},  {W::IDC_BEZEL_H, SV_BWL},
    {W::IDC_BEZEL_V, SV_BHL},   {W::IDC_SCREEN_H, SV_SWL}, {W::IDC_SCREEN_V, SV_SHL}, {W::IDC_SCALE_H, SV_SUH},
    {W::IDC_SCALE_V, SV_SUV},   {W::IDC_MOVE_L, SV_MSL},   {W::IDC_MOVE_R, SV_MSR},   {W::IDC_MOVE_U, SV_MSU},
    {W::IDC_MOVE_D, SV_MSD},
};

// Sets a text without running the field's own rule on it.
class QuietText {
public:
  // Keeps the flag's earlier value and puts that back, not false, so a guard inside another guard
  // does not end the outer one early. The flag must outlive the guard, which holds a reference to
  // it.
  explicit QuietText(bool& filling) : m_flag(filling), m_old(filling) { m_flag = true; }
  ~QuietText() { m_flag = m_old; }
  QuietText(const QuietText&) = delete;
  QuietText& operator=(const QuietText&) = delete;

private:
  bool& m_flag;
  bool m_old;
};

}  // namespace

// Each arg call fills the lowest place marker left, so the order must stay model, major, minor,
// patch.
QString NV540FirmwareWarning(const char* model, int major, int minor, int patch) {
  return kWarningFormat.arg(QString::fromLatin1(model)).arg(major).arg(minor).arg(patch);
}

// "0.9.3" gives 0, 9 and 3. Without a dot the result is three zeros, and with a single dot only
// the first number is read, so "2.5" gives 2, 0 and 0. In OnUpdate such zeros can make a version
// count as older than the one wanted.
std::array<int, 3> ParseNV540Version(const QString& text) {
  std::array<int, 3> version{};
  const qsizetype dot = text.indexOf(u'.');
  if (dot < 0)
    return version;
  version[0] = ParseSignedInt(text.left(dot));
  const QString rest = text.mid(dot + 1);
  const qsizetype second = rest.indexOf(u'.');
  if (second >= 0) {
    version[1] = ParseSignedInt(rest.left(second));
    version[2] = ParseSignedInt(rest.mid(second + 1));
  }
  return version;
}

CTaskNV540Properties::CTaskNV540Properties(const NV540Model& model)
    : CTaskDevicePanel(QString::fromLatin1(model.encoder ? "QX-NV540TX" : "QX-NV540RX")), m_model(model) {}

// False without a device as well, so a caller that goes on to use the device has to test for it
// separately.
bool CTaskNV540Properties::IsBootloaderMode() const { return m_pDevice && m_pDevice->GetMode() == 1; }

IPropertiesFrame* CTaskNV540Properties::PanelFrame() const {
  // The unit's own main window: the panel reports only for a unit that has one.
  return m_pDevice && m_pDevice->m_pOwner ? MainFrame() : nullptr;
}

// --- building

CColorEdit* CTaskNV540Properties::AddNumberEdit(CTaskPanelGroup* group, const QString& label, int id) {
  // The validator limits typing to digits and belongs to the edit, which deletes it. Ranges are
  // left to the handlers, since they depend on the field.
  group->AddTextItem(label);
  auto* edit = new CColorEdit;
  edit->setFont(RegularFont());
  edit->setFixedHeight(CTaskPanel::kItemHeight);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  Paint(edit, false);
  group->AddControlItem(edit, id);
  return edit;
}

QCheckBox* CTaskNV540Properties::AddCheck(CTaskPanelGroup* group, const QString& text, int id) {
  auto* check = new QCheckBox(text);
  check->setFixedHeight(CTaskPanel::kItemHeight);
  group->AddControlItem(check, id);
  return check;
}

// The groups are added in the order they are to appear. The pointers kept here are used by
// FillControls without tests, so this has to run before the first fill.
void CTaskNV540Properties::BuildGroups() {
  // A hidden parent for the serial dialog and the IR list while their port does not show them. As
  // a child of the panel it takes parked controls with it when the panel is deleted.
  m_pParking = new QWidget(this);
  m_pParking->hide();

  CTaskPanelGroup* info = AddGroup(QString::fromLatin1(m_model.infoCaption));
  AddFieldEdit(info, QStringLiteral("Device Name:"), FIELD_NAME);
  m_pDeviceId = AddNumberEdit(info, QStringLiteral("Device ID:"), IDC_DEVICE_ID);
  m_pVersion = AddDisplayEdit(info, QStringLiteral("F/W Version:"));
  m_pVideoVersion = AddDisplayEdit(info, QStringLiteral("Video F/W Version:"));
  m_pReleaseDate = AddDisplayEdit(info, QStringLiteral("F/W Release Date:"));
  AddUpdateButtons(info, false, false);
  info->SetExpandable(false);

  CTaskPanelGroup* firmware = AddGroup(QStringLiteral("Firmware Update"));
  m_pBootVersion = AddDisplayEdit(firmware, QStringLiteral("Bootloader Version:"));
  m_pVideoFilePath = AddDisplayEdit(firmware, QStringLiteral("Video Firmware File:"), IDC_VIDEO_FILE_PATH);
  m_pVideoFileButtons = new CFileTaskPanelDlg;
  AddSubDialog(firmware, m_pVideoFileButtons);
  // The video file is kind 1 in the firmware handlers; the main firmware's buttons are added
  // further down with 0.
  m_pVideoFileButtons->m_nTag = 1;
  // Disabled until a fill asks the main frame whether video firmware is offered.
  for (int id : {CFileTaskPanelDlg::IDC_UPDATE_FIRMWARE, CFileTaskPanelDlg::IDC_WEB, CFileTaskPanelDlg::IDC_BROWSE})
    m_pVideoFileButtons->GetDlgItem(id)->setEnabled(false);
  m_pFilePath = AddDisplayEdit(firmware, QStringLiteral("Firmware File:"), IDC_FILE_PATH);
  AddFileButtons(firmware, QString(), 0);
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
  m_pStaticVideoIp = AddCheck(network, QStringLiteral("  Static Video IP"), IDC_STATIC_VIDEO_IP);
  // The ids are counted up from IDC_VIDEO_IP, so the three have to stay consecutive and in the
  // order of VideoField. No digit validator is set here because an address needs dots;
  // OnVideoFieldChange judges the text.
  for (int f = 0; f < kVideoFieldCount; ++f) {
    network->AddTextItem(QString::fromLatin1(kVideoLabels[f]));
    auto* edit = new CColorEdit;
    edit->setFont(RegularFont());
    edit->setFixedHeight(CTaskPanel::kItemHeight);
    Paint(edit, false);
    network->AddControlItem(edit, IDC_VIDEO_IP + f);
    m_VideoEdits[static_cast<size_t>(f)] = edit;
  }
  m_pMainTcpPort = AddNumberEdit(network, QStringLiteral("Main Extension TCP Port:"), IDC_MAIN_TCP_PORT);
  network->SetExpanded(true);

  for (int i = 0; i < kPorts; ++i)
    BuildPort(i);
  AddSettingsGroups();
}

// Control ids are a base plus i: for i = 1, the second port, the mode list is 1541 and the TCP
// port edit 1536. The routing table turns them back into the same index.
void CTaskNV540Properties::BuildPort(int i) {
  Port& p = m_Ports[static_cast<size_t>(i)];
  p.group = AddGroup(QStringLiteral("Control Port %1").arg(i + 1));
  p.mode = AddChoice(p.group, QStringLiteral("Control Mode:"), 1540 + i, kControlModes);
  p.mode->setCurrentIndex(0);
  p.tcpPort = AddNumberEdit(p.group, QStringLiteral("TCP Port:"), 1535 + i);

  p.group->AddTextItem(QStringLiteral("Output Signal Level:"));
  p.level = new CLevelTaskPanelDlg;
  AddSubDialog(p.group, p.level);
  p.level->m_nTag = 1;
  // The port index by which the level handlers find their port again.
  p.level->m_nTag2 = i;
  Paint(p.level->LevelEdit(), false);
  p.level->LevelEdit()->setText(QStringLiteral("7"));
  // Set through the property because GetDlgItem is used here without knowing the control's class.
  // The two texts are the ends of the slider's range.
  p.level->GetDlgItem(2903)->setProperty("text", QStringLiteral("1"));
  p.level->GetDlgItem(2904)->setProperty("text", QStringLiteral("7"));
  p.level->Slider()->setRange(kMinLevel, kMaxLevel);
  p.level->Slider()->setValue(kMaxLevel);

  p.rxGroup = AddNumberEdit(p.group, QStringLiteral("Control RxD Group ID:"), 1529 + i);
  p.txGroup = AddNumberEdit(p.group, QStringLiteral("Control TxD Group ID:"), 1532 + i);

  QStringList configurations;
  for (const char* c : kConfigurations)
    configurations << QString::fromLatin1(c);
  if (i == 0)
    configurations[kRS232] = kPort1RS232;
  p.configuration = AddChoice(p.group, QStringLiteral("Configuration:"), 1552 + i, configurations);
  // At this point both the IR list and the serial dialog are placed in the group. The first fill
  // removes whichever does not fit the port's configuration.
  p.configuration->setCurrentIndex(kIrInput);

  p.irSource = new QComboBox;
  p.irSource->setFont(RegularFont());
  // Port 1 chooses between two IR sources, while the others have a single entry. The position of
  // "Serial IR" therefore differs, and it is looked up by text.
  p.irSource->addItems(i == 0 ? QStringList{kIrSensor, kSerialIr} : QStringList{kSerialIr});
  p.irSource->setCurrentIndex(p.irSource->findText(kSerialIr));
  p.irItem = p.group->AddControlItem(p.irSource, 1555 + i);

  p.rsLabel = p.group->AddTextItem(QStringLiteral("RS232 Settings:"));
  p.rs232 = new CRS232TaskPanelDlg;
  AddSubDialog(p.group, p.rs232);
  // Remembered so that ShowPortItems can remove the dialog from the group later.
  p.rsItem = p.rs232->TaskPanelItem();
  p.rs232->m_nTag = 1;
  p.rs232->m_nTag2 = i;
  // List 1543 holds the baud rate, 1544 the data bits, 1545 the parity and 1546 the stop bits.
  // FillPort turns codes into these positions and TakeSerial turns them back, so a change of order
  // here has to be made in both.
  for (int baud : kBaudRates)
    p.rs232->List(1543)->addItem(Number(baud));
  p.rs232->List(1544)->addItems({QStringLiteral("8 bits"), QStringLiteral("7 bits")});
  p.rs232->List(1545)->addItems({QStringLiteral("NONE"), QStringLiteral("ODD"), QStringLiteral("EVEN")});
  p.rs232->List(1546)->addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
  p.group->SetExpanded(false);
}

void CTaskNV540Properties::AddSettingsGroups() {
  CTaskPanelGroup* videoAudio = AddGroup(QStringLiteral("Video/Audio Settings"));
  m_pVideoAudio = new CNV540VASTaskPanelDlg;
  AddSubDialog(videoAudio, m_pVideoAudio);
  m_pVideoAudio->SetSettingsOwner(this);
  if (m_model.encoder)
    m_pVideoAudio->SetUpForEncoder();
  else
    m_pVideoAudio->SetUpForDecoder();
  videoAudio->SetExpanded(false);
  // Both blocks reach the unit at Apply: until then the user's values live in the pending store.
  m_pPending->WatchUnder(m_pVideoAudio);
  // An encoder has no wall group and m_pVideoWall stays null, which is why its users test it.
  if (m_model.encoder)
    return;
  CTaskPanelGroup* wall = AddGroup(QStringLiteral("Video Wall Settings"));
  m_pVideoWall = new CNV540VWallTaskPanelDlg;
  AddSubDialog(wall, m_pVideoWall);
  m_pVideoWall->SetSettingsOwner(this);
  wall->SetExpanded(false);
  m_pPending->WatchUnder(m_pVideoWall);
  // After the store's own handler: the box's value is the user's by then.
  QCheckBox* on = m_pVideoWall->Check(W::IDC_WALL_ON);
  // Connected to clicked, which Qt emits for the user's click and not for setChecked, so a fill
  // cannot discard wall values through this path.
  connect(on, &QCheckBox::clicked, this, [this, on] { ShowWallState(!on->isChecked()); });
}

// --- filling

void CTaskNV540Properties::UpdateFromDevice(void* object) {
  {
    // Setting texts raises the same change notifications as typing; the flag makes the handlers
    // leave them alone. The block ends the guard before the wall state is shown.
    QuietText quiet(m_bFilling);
    CTaskDevicePanel::UpdateFromDevice(object);
  }
  // With false this just enables or disables the wall's controls after the box; values the user
  // has set there are kept.
  ShowWallState(false);
}

// Painted before the text is set, as the colour depends on the two numbers and not on what the
// edit holds.
void CTaskNV540Properties::FillNumber(CColorEdit* edit, int pending, int read) {
  Paint(edit, pending != read);
  edit->setText(Number(pending));
}

void CTaskNV540Properties::FillControls() {
  CSDevice& d = *m_pDevice;
  IPropertiesFrame* frame = PanelFrame();
  // Without a device host there is no frame, and the video file buttons stay disabled.
  const bool videoFirmware = frame && frame->GetVideoFirmwareFlag() != 0;
  for (int id : {CFileTaskPanelDlg::IDC_UPDATE_FIRMWARE, CFileTaskPanelDlg::IDC_WEB, CFileTaskPanelDlg::IDC_BROWSE})
    m_pVideoFileButtons->GetDlgItem(id)->setEnabled(videoFirmware);

  m_pVersion->setText(d.m_strFirmwareVersion);
  m_pVideoVersion->setText(d.m_strMVVersion);
  m_pReleaseDate->setText(d.m_strReleaseDate);
  FillNumber(m_pDeviceId, d.m_nSystemId, d.m_nSystemIdDev);

  FillField(FIELD_MAC);
  m_pDhcp->setChecked(d.m_Edit.m_nND != 0);
  FillField(FIELD_IP);
  FillField(FIELD_MASK);
  FillField(FIELD_GATEWAY);
  m_pStaticVideoIp->setChecked(d.m_nAuxNetMode != 0);
  const QString* pending[] = {&d.m_strAuxIP, &d.m_strAuxMask, &d.m_strAuxGateway};
  const QString* read[] = {&d.m_strAuxIPDev, &d.m_strAuxMaskDev, &d.m_strAuxGatewayDev};
  // The same comparison as in IsModelModified, so that a coloured address and the modified state
  // agree.
  for (int f = 0; f < kVideoFieldCount; ++f) {
    Paint(m_VideoEdits[static_cast<size_t>(f)], !IsSameIPAddress(*pending[f], *read[f]));
    m_VideoEdits[static_cast<size_t>(f)]->setText(*pending[f]);
  }
  FillField(FIELD_PORT);
  FillNumber(m_pMainTcpPort, d.m_Edit.m_nGlobalTcpPort, d.m_Dev.m_nGlobalTcpPort);

  for (int i = 0; i < kPorts; ++i)
    FillPort(i);
  FillVideoAudio();
  if (m_pVideoWall)
    FillVideoWall();

  m_pBootVersion->setText(d.m_strBootVersion);
  m_pVideoFilePath->setText(d.m_strFwVideoPath);
  m_pFilePath->setText(d.m_strFwFilePath);
  m_pFileVersion->setText(d.m_strFwFileVersion);
  m_pFileDate->setText(d.m_strFwFileDate);
  m_pFileDevice->setText(d.m_strFwFileModel);
}

// The panel counts ports from 0 and the device's arrays from 1: index 0 reads slot 1.
void CTaskNV540Properties::FillPort(int index) {
  Port& p = m_Ports[static_cast<size_t>(index)];
  const size_t port = static_cast<size_t>(index + 1);
  const ControllerSettings& e = m_pDevice->m_Edit;
  const ControllerSettings& r = m_pDevice->m_Dev;
  const int mode = e.m_aPortControlMode[port];
  // Modes 2 to 4 are entries 1 to 3. Mode 1 and unknown codes both show entry 0.
  p.mode->setCurrentIndex(mode >= 2 && mode <= 4 ? mode - 1 : 0);
  FillNumber(p.tcpPort, e.m_aPortTcpPort[port], r.m_aPortTcpPort[port]);
  const int configuration = e.m_aPortIOType[port];
  p.configuration->setCurrentIndex(configuration >= 1 && configuration <= 5 ? configuration : 0);
  // The level is stored as a float but shown as a whole number. The colour below compares the
  // floats, so a difference in the fraction still counts as a change.
  const int level = static_cast<int>(e.m_aPortRSTX[port]);
  p.level->Slider()->setValue(level);
  p.level->LevelEdit()->setText(Number(level));
  Paint(p.level->LevelEdit(), e.m_aPortRSTX[port] != r.m_aPortRSTX[port]);
  // Puts the right controls into the group before the IR and serial lists are set below.
  ShowPortItems(index);
  // Source 2 is "Serial IR". Found by text, since that is entry 1 on port 1 but entry 0 on the
  // other ports.
  if (configuration == kIrInput)
    p.irSource->setCurrentIndex(p.irSource->findText(e.m_aPortIRS[port] == 2 ? kSerialIr : kIrSensor));
  if (configuration == kRS232) {
    // A rate that is not in the list gives -1, which leaves the list without a selection rather
    // than showing a wrong rate.
    const int baud = p.rs232->List(1543)->findText(Number(e.m_aPortBaud[port]), Qt::MatchExactly);
    p.rs232->List(1543)->setCurrentIndex(baud);
    // 8 data bits give entry 0 and 7 give entry 1; other counts clear the selection.
    const int bits = 8 - e.m_aPortDataBits[port];
    p.rs232->List(1544)->setCurrentIndex(bits >= 0 && bits < 2 ? bits : -1);
    const int parity = e.m_aPortParity[port];
    p.rs232->List(1545)->setCurrentIndex(parity >= 0 && parity < 3 ? parity : -1);
    const int stop = e.m_aPortStopBits[port];
    p.rs232->List(1546)->setCurrentIndex(stop >= 0 && stop < 3 ? stop : -1);
  }
  FillNumber(p.txGroup, e.m_aPortGroupA[port], r.m_aPortGroupA[port]);
  FillNumber(p.rxGroup, e.m_aPortGroupB[port], r.m_aPortGroupB[port]);
  if (m_model.encoder) {
    // The encoder takes group ids only as a control extension.
    p.txGroup->setEnabled(mode == kControlExtension);
    p.rxGroup->setEnabled(mode == kControlExtension);
  }
}

// Brings the group in line with the pending configuration. Each step also tests whether its item
// is there, so a second call with the same configuration changes nothing. Removal comes before
// adding, so a switch from IR to RS232 does not show both at once.
void CTaskNV540Properties::ShowPortItems(int index) {
  Port& p = m_Ports[static_cast<size_t>(index)];
  const int configuration = m_pDevice->m_Edit.m_aPortIOType[static_cast<size_t>(index + 1)];
  if (configuration != kRS232 && p.rsItem) {
    p.rs232->setParent(m_pParking);  // the item deletes its content with it
    p.group->RemoveItem(p.rsItem);
    p.group->RemoveItem(p.rsLabel);
    // Null items are what marks the dialog as parked; the tests above and below rely on it.
    p.rsItem = p.rsLabel = nullptr;
    p.rs232->SetTaskPanelItem(nullptr);
  }
  if (configuration != kIrInput && p.irItem) {
    p.irSource->setParent(m_pParking);
    p.group->RemoveItem(p.irItem);
    p.irItem = nullptr;
  }
  if (configuration == kIrInput && !p.irItem) {
    p.irItem = p.group->AddControlItem(p.irSource, 0);  // routed since it was built
    // Qt hides a widget when its parent changes, so a control that comes back from parking has to
    // be shown explicitly.
    p.irSource->show();
  }
  if (configuration == kRS232 && !p.rsItem) {
    p.rsLabel = p.group->AddTextItem(QStringLiteral("RS232 Settings:"));
    p.rsItem = p.group->AddControlItem(p.rs232);
    p.rsItem->SetMargins(0);
    // The dialog was told to forget its old item when it was parked and needs the new one.
    p.rs232->SetTaskPanelItem(p.rsItem);
    p.rs232->show();
  }
}

// Reads the unit's own record, m_OwnEntry; the user's unsent values are held in m_pPending, not
// there. The input edit and the choice list have two meanings: an encoder shows its audio type and
// SV_AS in them, a decoder its input number and SV_DG.
void CTaskNV540Properties::FillVideoAudio() {
  const IODeviceInfo& r = m_pDevice->m_OwnEntry;
  CNV540VASTaskPanelDlg* v = m_pVideoAudio;
  using V = CNV540VASTaskPanelDlg;
  v->Check(V::IDC_OUTPUT_ON)->setChecked(r.m_aStream[SV_OUT] != 0);
  v->Check(V::IDC_HPD)->setChecked(r.m_aStream[SV_HPD] != 0);
  v->Check(V::IDC_HDCP)->setChecked(r.m_aStream[SV_HCP] != 0);
  v->Check(V::IDC_MUTE)->setChecked(r.m_aStream[SV_MUTE] != 0);
  for (const LevelApplier& a : kLevelAppliers)
    v->Edit(a.id)->setText(Number(r.m_aStream[a.value]));
  if (m_model.encoder) {
    // Codes 1 to 4 pick their name; 0 and unknown codes show "None", which also keeps the index
    // inside the array.
    const int type = r.m_aStream[SV_AUD];
    v->Edit(V::IDC_INPUT_ID)->setText(QString::fromLatin1(kAudioTypes[type >= 1 && type <= 4 ? type : 0]));
    // Code 2 is entry 1 and other codes show entry 0. CollectVideoAudio sends the entry plus 1.
    v->List(V::IDC_CHOICE)->setCurrentIndex(r.m_aStream[SV_AS] == 2 ? 1 : 0);
  } else {
    v->Edit(V::IDC_INPUT_ID)->setText(Number(r.m_nId));
    v->List(V::IDC_CHOICE)->setCurrentIndex(r.m_aStream[SV_DG] == 0 ? 0 : 1);
  }
}

void CTaskNV540Properties::FillVideoWall() {
  const IODeviceInfo& r = m_pDevice->m_OwnEntry;
  m_pVideoWall->Check(W::IDC_WALL_ON)->setChecked(r.m_aStream[SV_VW] != 0);
  for (const auto& f : kWallFields)
    m_pVideoWall->Edit(f.id)->setText(Number(r.m_aStream[f.value]));
  // Entries 0 to 2 are the codes themselves; a value outside them shows entry 0.
  const int rotation = r.m_aStream[SV_SRR];
  m_pVideoWall->List(W::IDC_ROTATION)->setCurrentIndex(rotation == 1 || rotation == 2 ? rotation : 0);
}

// Enables the wall's controls when its box is checked. With cleared set, the user has just turned
// the wall off: unsent wall values are dropped from the store and the controls show the unit's
// record again. The box's own value stays in the store, since turning the wall off still has to be
// sent.
void CTaskNV540Properties::ShowWallState(bool cleared) {
  if (!m_pVideoWall)
    return;
  const bool on = m_pVideoWall->Check(W::IDC_WALL_ON)->isChecked();
  QComboBox* rotation = m_pVideoWall->List(W::IDC_ROTATION);
  if (cleared && m_pDevice) {
    const IODeviceInfo& r = m_pDevice->m_OwnEntry;
    for (const auto& f : kWallFields) {
      QLineEdit* edit = m_pVideoWall->Edit(f.id);
      // Forgotten before the record's value is shown, so that the old entry cannot count as
      // unsent.
      m_pPending->ForgetUnder(m_pDevice, edit);
      // Blocks the edit's signals during setText, so the record's value is not reported as a
      // change.
      const QSignalBlocker quiet(edit);
      edit->setText(Number(r.m_aStream[f.value]));
    }
    m_pPending->ForgetUnder(m_pDevice, rotation);
    const QSignalBlocker quiet(rotation);
    const int unit = r.m_aStream[SV_SRR];
    rotation->setCurrentIndex(unit == 1 || unit == 2 ? unit : 0);
    // Dropping values may have left nothing to send, so the state is worked out again.
    IsModified();
  }
  for (const auto& f : kWallFields)
    m_pVideoWall->Edit(f.id)->setEnabled(on);
  rotation->setEnabled(on);
}

// Compares what can be edited here with what was read; a device must be set. Unsent block values
// count as well.
bool CTaskNV540Properties::IsModelModified() const {
  const CSDevice& d = *m_pDevice;
  const ControllerSettings& e = d.m_Edit;
  const ControllerSettings& r = d.m_Dev;
  if (d.m_nSystemId != d.m_nSystemIdDev || e.m_nND != r.m_nND || d.m_nAuxNetMode != d.m_nAuxNetModeDev ||
      !IsSameIPAddress(d.m_strAuxIP, d.m_strAuxIPDev) || !IsSameIPAddress(d.m_strAuxMask, d.m_strAuxMaskDev) ||
      !IsSameIPAddress(d.m_strAuxGateway, d.m_strAuxGatewayDev) || e.m_nGlobalTcpPort != r.m_nGlobalTcpPort ||
      e.m_nRC != r.m_nRC || HasUnsentBlockValues(d))
    return true;  // Update applies the wall and audio blocks too
  // Runs from 1 because the device's port arrays are counted that way.
  for (size_t port = 1; port <= kPorts; ++port) {
    if (e.m_aPortControlMode[port] != r.m_aPortControlMode[port] || e.m_aPortTcpPort[port] != r.m_aPortTcpPort[port] ||
        e.m_aPortRSTX[port] != r.m_aPortRSTX[port] || e.m_aPortGroupB[port] != r.m_aPortGroupB[port] ||
        e.m_aPortGroupA[port] != r.m_aPortGroupA[port] || e.m_aPortIOType[port] != r.m_aPortIOType[port])
      return true;
    // The IR source counts only where the unit takes it, the serial settings likewise.
    if (port == 1 && e.m_aPortIOType[port] == kIrInput && e.m_aPortIRS[port] != r.m_aPortIRS[port])
      return true;
    // Serial settings left over from an earlier RS232 configuration do not mark the panel as
    // modified once the port is set to something else.
    if (port > 1 && e.m_aPortIOType[port] == kRS232 &&
        (e.m_aPortBaud[port] != r.m_aPortBaud[port] || e.m_aPortDataBits[port] != r.m_aPortDataBits[port] ||
         e.m_aPortParity[port] != r.m_aPortParity[port] || e.m_aPortStopBits[port] != r.m_aPortStopBits[port]))
      return true;
  }
  return false;
}

// --- field handlers

void CTaskNV540Properties::OnDeviceNameChange() {
  if (!m_bFilling)
    CTaskDevicePanel::OnDeviceNameChange();
}
void CTaskNV540Properties::OnMacAddressChange() {
  if (!m_bFilling)
    CTaskDevicePanel::OnMacAddressChange();
}
void CTaskNV540Properties::OnIpAddressChange() {
  if (!m_bFilling)
    CTaskDevicePanel::OnIpAddressChange();
}
void CTaskNV540Properties::OnIpMaskChange() {
  if (!m_bFilling)
    CTaskDevicePanel::OnIpMaskChange();
}
void CTaskNV540Properties::OnGatewayChange() {
  if (!m_bFilling)
    CTaskDevicePanel::OnGatewayChange();
}
void CTaskNV540Properties::OnPortChange() {
  if (!m_bFilling)
    CTaskDevicePanel::OnPortChange();
}

// Accepts any number from 0 up. Ignored has to cover a missing device here and in the handlers
// below, as they use m_pDevice right after it.
void CTaskNV540Properties::TakeDeviceId(bool whole) {
  if (Ignored())
    return;
  TakeNumberField(m_pDeviceId, m_pDevice->m_nSystemId, m_pDevice->m_nSystemIdDev, 0, INT_MAX, whole);
  IsModified();
}

// The lower bound depends on the value read from the unit and the upper one on the field. The
// modified state is worked out after every attempt, even one that leaves the pending value as it
// was.
void CTaskNV540Properties::TakeNumber(CColorEdit* edit, int& pending, int read, int most, bool whole) {
  TakeNumberField(edit, pending, read, LowestNumber(read), most, whole);
  IsModified();
}

void CTaskNV540Properties::TakeControlTcpPort(bool whole) {
  if (!Ignored())
    TakeNumber(m_pMainTcpPort, m_pDevice->m_Edit.m_nGlobalTcpPort, m_pDevice->m_Dev.m_nGlobalTcpPort, kMaxPortNumber,
               whole);
}

// One path for the three number edits of a port. Nothing is taken while the unit is in its
// bootloader. A TCP port ends at kMaxPortNumber, a group id only at what an int holds.
void CTaskNV540Properties::TakePortNumber(PortNumber which, int index, bool whole) {
  if (Ignored() || IsBootloaderMode() || index < 0 || index >= kPorts)
    return;
  Port& p = m_Ports[static_cast<size_t>(index)];
  ControllerSettings& e = m_pDevice->m_Edit;
  const ControllerSettings& r = m_pDevice->m_Dev;
  const size_t port = static_cast<size_t>(index + 1);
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

// Goes to the pending settings as 0 or 1 and reaches the unit with Update.
void CTaskNV540Properties::OnDhcpClicked() {
  if (Ignored())
    return;
  m_pDevice->m_Edit.m_nND = m_pDhcp->isChecked() ? 1 : 0;
  IsModified();
}

void CTaskNV540Properties::OnStaticVideoIpClicked() {
  if (Ignored())
    return;
  m_pDevice->m_nAuxNetMode = m_pStaticVideoIp->isChecked() ? 1 : 0;
  IsModified();
}

// Puts the unit's address back into both the edit and the pending value. The report comes last,
// when the two agree again, and still has the rejected text because the caller passed it in before
// the edit was overwritten.
void CTaskNV540Properties::RestoreVideoField(VideoField field, const QString& typed, PutBack why) {
  CSDevice& d = *m_pDevice;
  QString* pending[] = {&d.m_strAuxIP, &d.m_strAuxMask, &d.m_strAuxGateway};
  const QString* read[] = {&d.m_strAuxIPDev, &d.m_strAuxMaskDev, &d.m_strAuxGatewayDev};
  CColorEdit* edit = m_VideoEdits[static_cast<size_t>(field)];
  {
    QuietText quiet(m_bFilling);
    edit->setText(*read[field]);
  }
  *pending[field] = *read[field];
  Paint(edit, false);
  ReportPutBack(edit, typed, why, *read[field]);
}

void CTaskNV540Properties::OnVideoFieldChange(VideoField field, bool killFocus) {
  if (Ignored())
    return;
  CSDevice& d = *m_pDevice;
  QString* pending[] = {&d.m_strAuxIP, &d.m_strAuxMask, &d.m_strAuxGateway};
  const QString* read[] = {&d.m_strAuxIPDev, &d.m_strAuxMaskDev, &d.m_strAuxGatewayDev};
  CColorEdit* edit = m_VideoEdits[static_cast<size_t>(field)];
  const QString text = edit->text();
  // The rule may also ask for neither case below, as with an address still being typed; then the
  // pending value stays as it is.
  const IPFieldRule rule = JudgeIPField(text, *read[field], killFocus);
  if (rule.act == IPFieldRule::Restore) {
    RestoreVideoField(field, text, rule.why);
  } else if (rule.act == IPFieldRule::Take) {
    *pending[field] = rule.address;  // the edit keeps what was typed
    Paint(edit, !IsSameIPAddress(rule.address, *read[field]));
  }
  IsModified();
}

void CTaskNV540Properties::OnPortModeSelEndOk(int index) {
  if (Ignored() || index < 0 || index >= kPorts)
    return;
  if (IsBootloaderMode()) {
    Refill();  // the choice snaps back
    return;
  }
  const int entry = m_Ports[static_cast<size_t>(index)].mode->currentIndex();
  int& pending = m_pDevice->m_Edit.m_aPortControlMode[static_cast<size_t>(index + 1)];
  // Choosing the entry that is already pending ends here and spares a refill. The stored code is
  // the entry plus 1.
  if (entry < 0 || entry > 3 || entry + 1 == pending)
    return;
  pending = entry + 1;
  // A refill is needed since the mode decides whether an encoder's group id edits are enabled.
  Refill();
}

void CTaskNV540Properties::OnPortConfigurationSelEndOk(int index) {
  if (Ignored() || index < 0 || index >= kPorts)
    return;
  if (IsBootloaderMode()) {
    Refill();
    return;
  }
  QComboBox* list = m_Ports[static_cast<size_t>(index)].configuration;
  const int entry = list->currentIndex();
  int& pending = m_pDevice->m_Edit.m_aPortIOType[static_cast<size_t>(index + 1)];
  if (entry < 0 || entry > 5)
    return;
  // Only the list is set back; the pending configuration was not touched, so no refill is needed.
  if (index == 0 && entry == kRS232) {
    // Port 1 has no RS-232: the previous entry comes back.
    const int previous = pending >= 1 && pending <= 5 ? pending : 0;
    list->setCurrentIndex(list->findText(QString::fromLatin1(kConfigurations[previous])));
    return;
  }
  if (entry == pending)
    return;
  pending = entry;
  // The refill swaps the IR list and the serial dialog through ShowPortItems.
  Refill();
}

void CTaskNV540Properties::OnIrInputTypeSelEndOk(int index) {
  if (Ignored() || index != 0)
    return;  // only port 1 chooses its IR source
  if (IsBootloaderMode()) {
    Refill();
    return;
  }
  const int entry = m_Ports[0].irSource->currentIndex();
  // Slot 1 is port 1. Entry 0, the sensor, is stored as 1 and entry 1, serial, as 2.
  int& pending = m_pDevice->m_Edit.m_aPortIRS[1];
  if (entry < 0 || entry > 1 || entry + 1 == pending)
    return;
  pending = entry + 1;
  Refill();
}

// Serves the four serial lists. The switch finds the pending field and the value the entry stands
// for, and the store at the end is common to them.
void CTaskNV540Properties::TakeSerial(int index, int listId) {
  if (Ignored() || index < 0 || index >= kPorts)
    return;
  if (IsBootloaderMode()) {
    Refill();
    return;
  }
  const int entry = m_Ports[static_cast<size_t>(index)].rs232->List(listId)->currentIndex();
  const size_t port = static_cast<size_t>(index + 1);
  ControllerSettings& e = m_pDevice->m_Edit;
  int value = 0;
  int* pending = nullptr;
  switch (listId) {
  case 1543:
    if (entry < 0 || entry > 5)
      return;
    // Entry 3, for example, stores 19200.
    value = kBaudRates[entry];
    pending = &e.m_aPortBaud[port];
    break;
  case 1544:
    if (entry < 0 || entry > 1)
      return;
    // The reverse of FillPort: entry 0 stores 8 and entry 1 stores 7.
    value = 8 - entry;
    pending = &e.m_aPortDataBits[port];
    break;
  // Parity and stop bits store the entry itself, so "1.5" stop bits is kept as 1. List ids other
  // than the two above also end here, and those that are not 1545 count as stop bits.
  default:
    if (entry < 0 || entry > 2)
      return;
    value = entry;
    pending = listId == 1545 ? &e.m_aPortParity[port] : &e.m_aPortStopBits[port];
    break;
  }
  if (*pending != value) {
    *pending = value;
    // No refill here: these values do not change which controls the port shows.
    IsModified();
  }
}

// Stores the level before moving the slider. If that movement comes back to OnLevelSliderChange,
// it finds the pending value equal to the position and stops. The edit's text is left to the
// callers.
void CTaskNV540Properties::StoreLevel(int index, int value) {
  const size_t port = static_cast<size_t>(index + 1);
  m_pDevice->m_Edit.m_aPortRSTX[port] = static_cast<float>(value);
  CLevelTaskPanelDlg* level = m_Ports[static_cast<size_t>(index)].level;
  level->Slider()->setValue(value);
  Paint(level->LevelEdit(), m_pDevice->m_Edit.m_aPortRSTX[port] != m_pDevice->m_Dev.m_aPortRSTX[port]);
}

void CTaskNV540Properties::OnLevelEditChange(int, int index) {
  if (Ignored() || IsBootloaderMode() || index < 0 || index >= kPorts)
    return;
  CColorEdit* edit = m_Ports[static_cast<size_t>(index)].level->LevelEdit();
  bool ok = false;
  // Just the first five characters are read. An empty text is no number, so the pending level
  // stays while the user clears the edit to type another.
  const int typed = edit->text().left(kLevelTextLimit).toInt(&ok);
  if (!ok)
    return;
  const int value = std::clamp(typed, kMinLevel, kMaxLevel);
  // An out of range number is replaced at once: typing 12 shows 7. The guard keeps that correction
  // from coming back here as typing.
  if (value != typed) {
    QuietText quiet(m_bFilling);
    edit->setText(Number(value));
  }
  if (static_cast<float>(value) == m_pDevice->m_Edit.m_aPortRSTX[static_cast<size_t>(index + 1)])
    return;
  StoreLevel(index, value);
  IsModified();
}

// The value is not clamped here, so it has to lie within kMinLevel and kMaxLevel already.
void CTaskNV540Properties::TakeLevelButton(int index, int value) {
  if (Ignored() || IsBootloaderMode() || index < 0 || index >= kPorts)
    return;
  if (m_pDevice->m_Edit.m_aPortRSTX[static_cast<size_t>(index + 1)] == static_cast<float>(value))
    return;
  StoreLevel(index, value);
  QuietText quiet(m_bFilling);
  m_Ports[static_cast<size_t>(index)].level->LevelEdit()->setText(Number(value));
  IsModified();
}

void CTaskNV540Properties::OnLevelSliderChange(int, int index) {
  if (Ignored() || IsBootloaderMode() || index < 0 || index >= kPorts)
    return;
  CLevelTaskPanelDlg* level = m_Ports[static_cast<size_t>(index)].level;
  const int position = level->Slider()->value();
  // Also ends the echo when StoreLevel moved the slider itself.
  if (m_pDevice->m_Edit.m_aPortRSTX[static_cast<size_t>(index + 1)] == static_cast<float>(position))
    return;
  StoreLevel(index, position);
  {
    QuietText quiet(m_bFilling);
    level->LevelEdit()->setText(Number(position));
  }
  IsModified();
}

// --- reading, writing and firmware

void CTaskNV540Properties::OnUpdate(int) {
  if (!m_pDevice || IsBootloaderMode() || !MainFrame())
    return;
  const std::array<int, 3> version = ParseNV540Version(m_pDevice->m_strFirmwareVersion);
  // Compares number by number from the left, so 0.8.9 is older than 0.9.0. The question is asked
  // only for an older version, and an answer of 0 stops the update before anything is collected.
  if (std::lexicographical_compare(version.begin(), version.end(), std::begin(kGoodVersion), std::end(kGoodVersion)) &&
      MainFrame()->ConfirmInitWarning(NV540FirmwareWarning(m_model.warningModel, version[0], version[1], version[2])) ==
          0)
    return;
  // The blocks' lines, then the changed settings: one write, followed to the unit's answers.
  std::vector<CSDevice::UnitLine> lines;
  // The audio lines are collected first and the wall's line follows them.
  CollectVideoAudio(lines);
  if (m_pVideoWall)
    CollectVideoWall(lines);
  if (m_pDevice)
    m_pDevice->WriteUnitLines(QStringLiteral("Update"), std::move(lines), true);
  // The pointer is tested again after the write, so the state is worked out only while the panel
  // still has a device.
  if (m_pDevice)
    IsModified();
}

// Kind 0 is the unit's own firmware and kind 1 the video firmware; other kinds do nothing.
void CTaskNV540Properties::OnUpdateFirmware(int fileKind) {
  if (!m_pDevice)
    return;
  if (fileKind == 0)
    m_pDevice->StartDownloadIfReady();
  else if (fileKind == 1)
    m_pDevice->StartVideoFirmwareUpload();
}

void CTaskNV540Properties::OnBrowseFirmware(int fileKind) {
  if (fileKind != 0 && fileKind != 1)
    return;
  const bool video = fileKind == 1;
  const QString path = qxms::Prompts().GetOpenFileName(
      this, QString::fromLatin1(video ? m_model.videoTitle : m_model.firmwareTitle), QString(),
      video ? QStringLiteral("Tessaly Video Firmware files (*.bin)") : QStringLiteral("Tessaly Firmware files (*.qxf)"));
  if (path.isEmpty())
    return;
  // Qt stacks override cursors, so this call needs the restore at the end; a return added in
  // between would leave the wait cursor on. The device is tested only after the file dialog, as it
  // may have gone while that was open.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (m_pDevice) {
    if (video)
      m_pDevice->LoadVideoFirmwareFile(path);
    else
      m_pDevice->LoadFirmwareFile(path);
  }
  QApplication::restoreOverrideCursor();
}

// Kinds other than 0 are taken as video here.
void CTaskNV540Properties::OnWebFirmware(int fileKind) {
  if (!m_pDevice)
    return;
  if (fileKind == 0)
    m_pDevice->SelectFirmwareFromWeb();
  else
    m_pDevice->SelectVideoFirmwareFromWeb();
}

// --- the appliers

CSDevice::UnitLine CTaskNV540Properties::MakeLine(const QByteArray& bytes, const std::vector<QWidget*>& controls,
                                                 std::function<void(IODeviceInfo&)> store, bool audioPage) {
  // What the controls show now is what the line carries: once the unit takes it, that is the
  // unit's value, and the user's only where they set another since.
  std::vector<std::pair<QWidget*, QVariant>> sent;
  // The values are copied now, because the user may edit the controls again before the unit
  // answers.
  for (QWidget* control : controls)
    sent.emplace_back(control, CPendingControls::ValueOf(control));
  CSDevice* device = m_pDevice;
  // A guarded pointer: it turns null if the panel's store is deleted before the answer comes. The
  // device is a plain pointer, so the callback must not run after the device is gone.
  QPointer<CPendingControls> pending = m_pPending;
  // Lines of the audio page also refresh the canvas once taken; the others pass null and skip
  // that.
  IPropertiesFrame* frame = audioPage ? PanelFrame() : nullptr;
  return {bytes, [device, pending, sent = std::move(sent), store = std::move(store), frame] {
            // The record is updated first, so that the store and the canvas come after the unit's
            // new value is in place.
            store(device->m_OwnEntry);
            if (pending)
              for (const auto& [control, value] : sent)
                pending->Taken(device, control, value);
            if (frame)
              frame->RefreshCanvasAudioPage();
          }};
}

// std::clamp needs its lower bound not to exceed the upper one, hence the max: a lower bound of 1
// with a count product of 0 gives 1. The edit is rewritten only when the number had to be changed.
int CTaskNV540Properties::ClampEdit(QLineEdit* edit, int lo, int hi) {
  const int value = ParseSignedInt(edit->text());
  const int clamped = std::clamp(value, lo, std::max(lo, hi));
  if (clamped != value)
    ShowNumber(edit, clamped);
  return clamped;
}

void CTaskNV540Properties::ShowNumber(QLineEdit* edit, int value) {
  edit->setText(Number(value));
  // The number shown is what the user's text comes to: that is what stays set until sent.
  m_pPending->UserSet(edit);
}

// More than a comparison: in the bootloader a difference refills the panel and is reported as
// none, so no line is built for it. Callers must therefore not assume that the controls are
// unchanged afterwards.
bool CTaskNV540Properties::Differs(int value, int recorded) {
  if (value == recorded)
    return false;
  if (IsBootloaderMode()) {
    Refill();  // the record's values come back into every control
    return false;
  }
  return true;
}

bool CTaskNV540Properties::HasUnsentBlockValues(const CSDevice& d) const {
  const std::map<QWidget*, QVariant>* values = m_pPending->ValuesOf(&d);
  if (!values)
    return false;
  // An encoder has no wall, so whatever the store holds for it goes with Apply.
  if (!m_pVideoWall)
    return true;
  // The wall's values go only in its record, which turns the wall on: while "Video Wall On" is
  // clear they are kept and shown, and wait for it.
  QWidget* on = m_pVideoWall->Check(W::IDC_WALL_ON);
  const auto box = values->find(on);
  // The user's own setting of the box comes before the unit's record.
  const bool wallOn = box != values->end() ? box->second.toBool() : d.m_OwnEntry.m_aStream[SV_VW] != 0;
  // With the wall off, a number typed for the wall does not count, while a changed volume or the
  // box itself does.
  return std::any_of(values->begin(), values->end(), [&](const auto& entry) {
    return wallOn || entry.first == on || !m_pVideoWall->isAncestorOf(entry.first);
  });
}

void CTaskNV540Properties::CollectVideoAudio(std::vector<CSDevice::UnitLine>& lines) {
  using V = CNV540VASTaskPanelDlg;
  CNV540VASTaskPanelDlg* v = m_pVideoAudio;
  const IODeviceInfo& r = m_pDevice->m_OwnEntry;
  // Commands address the unit by the id in its record, not by a Device ID still waiting to be
  // sent.
  const int sysid = r.m_nSystemId;
  const char* prefix = m_model.commandPrefix;
  const auto line = [](const QString& text) { return text.toLatin1(); };

  if (!m_model.encoder) {
    QCheckBox* box = v->Check(V::IDC_OUTPUT_ON);
    const int on = box->isChecked() ? 1 : 0;
    // The id is padded to two digits here: unit 5 gets "SPO05ON" or "SPO05OFF". The level commands
    // below use four.
    if (Differs(on, Stream(r, SV_OUT)))
      lines.push_back(MakeLine(line(QString::asprintf(on ? "SPO%02dON\r\n" : "SPO%02dOFF\r\n", sysid)), {box},
                               [on](IODeviceInfo& e) { Stream(e, SV_OUT) = on; }, true));
  } else {
    // Shown only on the encoder: what the user set there goes at Apply.
    m_pPending->ForgetUnder(m_pDevice, v->Check(V::IDC_OUTPUT_ON));
    // On an encoder this edit shows the audio type, so a text in it must not remain as an unsent
    // value.
    m_pPending->ForgetUnder(m_pDevice, v->Edit(V::IDC_INPUT_ID));
  }
  // Shown only: the boxes follow the record.
  for (const auto& [id, value] : {std::pair{int(V::IDC_HPD), SV_HPD}, std::pair{int(V::IDC_HDCP), SV_HCP}}) {
    // Both sides are reduced to 0 or 1 first, so a record value such as 2 still matches a checked
    // box.
    if ((v->Check(id)->isChecked() ? 1 : 0) != (Stream(r, value) != 0 ? 1 : 0))
      v->Check(id)->setChecked(Stream(r, value) != 0);
    m_pPending->ForgetUnder(m_pDevice, v->Check(id));
  }
  QCheckBox* muteBox = v->Check(V::IDC_MUTE);
  const int mute = muteBox->isChecked() ? 1 : 0;
  if (Differs(mute, Stream(r, SV_MUTE)))
    lines.push_back(MakeLine(line(QString::asprintf(mute ? "%s%02dAE\r\n" : "%s%02dAD\r\n", prefix, sysid)), {muteBox},
                             [mute](IODeviceInfo& e) { Stream(e, SV_MUTE) = mute; }, true));
  QComboBox* choice = v->List(V::IDC_CHOICE);
  // Without a selection the index is -1 and nothing is sent for the list.
  const int entry = choice->currentIndex();
  if (entry >= 0) {
    if (m_model.encoder) {
      if (Differs(entry + 1, Stream(r, SV_AS)))
        lines.push_back(MakeLine(line(QString::asprintf("SPE%04dAS%d\r\n", sysid, entry + 1)), {choice},
                                 [entry](IODeviceInfo& e) { Stream(e, SV_AS) = entry + 1; }, false));
    } else if (Differs(entry, Stream(r, SV_DG))) {
      lines.push_back(MakeLine(line(QString::asprintf(entry ? "SPO%04dDBG ON\r\n" : "SPO%04dDBG OFF\r\n", sysid)),
                               {choice}, [entry](IODeviceInfo& e) { Stream(e, SV_DG) = entry; }, false));
    }
  }
  if (!m_model.encoder) {
    QLineEdit* edit = v->Edit(V::IDC_INPUT_ID);
    int input = ParseSignedInt(edit->text());
    // Inputs are counted from 1; ShowNumber also makes the corrected number the user's value.
    if (input <= 0) {
      input = 1;
      ShowNumber(edit, input);
    }
    const int inputs = static_cast<int>(m_pDevice->m_Inputs.size());
    // With 8 inputs known, 12 becomes 8. While the list of inputs is empty there is no upper bound
    // to apply.
    if (inputs > 0 && input > inputs) {
      input = inputs;
      ShowNumber(edit, input);
    }
    if (Differs(input, r.m_nId))
      lines.push_back(MakeLine(line(QString::asprintf("SPO%04dSI%04d\r\n", sysid, input)), {edit},
                               [input](IODeviceInfo& e) { e.m_nId = input; }, false));
  }
  for (const LevelApplier& a : kLevelAppliers) {
    QLineEdit* edit = v->Edit(a.id);
    // Clamped before the comparison, so an out of range number that comes down to the recorded
    // value sends nothing.
    const int value = ClampEdit(edit, 0, a.upper);
    if (Differs(value, Stream(r, a.value)))
      lines.push_back(MakeLine(line(QString::asprintf("%s%04d%s%02d\r\n", prefix, sysid, a.code, value)), {edit},
                               [field = a.value, value](IODeviceInfo& e) { Stream(e, field) = value; }, true));
  }
}

// Unlike the audio block, the wall goes as one record. The values are gathered in a copy, the
// later bounds are worked out from that copy, and a single line is added at the end, either the
// whole wall or the command that turns it off.
void CTaskNV540Properties::CollectVideoWall(std::vector<CSDevice::UnitLine>& lines) {
  const IODeviceInfo& r = m_pDevice->m_OwnEntry;
  // The values as this Apply takes them; the record stays the unit's until it answers.
  IODeviceInfo next = r;
  // The controls whose values the record carries; MakeLine notes what they show, so the store can
  // settle them once the unit has taken the line.
  std::vector<QWidget*> controls;
  QLineEdit* idEdit = m_pVideoWall->Edit(W::IDC_WALL_ID);
  const int id = ClampEdit(idEdit, 0, kMaxWallId);
  if (Differs(id, Stream(r, SV_VID)))
    Stream(next, SV_VID) = id;
  controls.push_back(idEdit);
  QComboBox* rotationList = m_pVideoWall->List(W::IDC_ROTATION);
  const int rotation = rotationList->currentIndex();
  if (rotation >= 0 && Differs(rotation, Stream(r, SV_SRR)))
    Stream(next, SV_SRR) = rotation;
  controls.push_back(rotationList);
  for (const WallApplier& a : kWallCounts) {
    int upper = a.upper;
    // Bounds from the counts taken earlier in this Apply.
    if (upper == kMainProduct)
      upper = Stream(next, SV_MWH) * Stream(next, SV_MWV);
    else if (upper == kMainH)
      upper = Stream(next, SV_MWH);
    else if (upper == kMainV)
      upper = Stream(next, SV_MWV);
    else if (upper == kSubProduct)
      upper = Stream(next, SV_SWH) * Stream(next, SV_SWV);
    QLineEdit* edit = m_pVideoWall->Edit(a.id);
    const int value = ClampEdit(edit, a.lower, upper);
    // When nothing differs the copy still holds the recorded value, so the bounds above are right
    // either way. With a record of 2 by 2 and 3 typed for the horizontal count, the main position
    // may go up to 6.
    if (Differs(value, Stream(r, a.value)))
      Stream(next, a.value) = value;
    controls.push_back(edit);
  }
  // Differs refills just for a changed value, so this test is also needed to stop the line when no
  // value was changed.
  if (IsBootloaderMode()) {
    // A unit in its bootloader takes no wall: the dialog shows the record again.
    Refill();
    return;
  }
  // "Video Wall On" and the wall go at every Apply, changed or not.
  QCheckBox* on = m_pVideoWall->Check(W::IDC_WALL_ON);
  if (on->isChecked()) {
    Stream(next, SV_VW) = 1;
    // Built from the copy, so it holds the new values while the record still has the old ones. The
    // size is passed along because the frame is binary and may contain zero bytes.
    const std::string frame = CIPSwitcher::BuildVideoWallRecord(next.m_nSystemId, next);
    controls.push_back(on);
    lines.push_back(MakeLine(QByteArray(frame.data(), static_cast<qsizetype>(frame.size())), controls,
                             [next](IODeviceInfo& e) {
                               // Copies just the wall's fields. Storing the whole copy would undo
                               // other changes made to the record, such as a new volume, between
                               // sending and the answer.
                               for (const auto& f : kWallFields)
                                 Stream(e, f.value) = Stream(next, f.value);
                               Stream(e, SV_SRR) = Stream(next, SV_SRR);
                               Stream(e, SV_VW) = 1;
                             },
                             false));
  } else {
    // The wall's values stay the user's: only the line that turns the wall off goes.
    lines.push_back(MakeLine(QString::asprintf("SPO%04dVWD\r\n", r.m_nSystemId).toLatin1(), {on},
                             [](IODeviceInfo& e) { Stream(e, SV_VW) = 0; }, false));
  }
}

void CTaskNV540Properties::OnApplyVideoAudio() {
  if (!m_pDevice)
    return;
  std::vector<CSDevice::UnitLine> lines;
  CollectVideoAudio(lines);
  // No line means nothing differed, and then nothing is written. The changed settings outside the
  // block are not part of Apply; they wait for Update.
  if (m_pDevice && !lines.empty())
    m_pDevice->WriteUnitLines(QStringLiteral("Apply"), std::move(lines), false);
  if (m_pDevice)
    IsModified();
}

// Does nothing on an encoder, which has no wall. Outside the bootloader there is one line to write
// even if no value changed.
void CTaskNV540Properties::OnApplyVideoWall() {
  if (!m_pDevice || !m_pVideoWall)
    return;
  std::vector<CSDevice::UnitLine> lines;
  CollectVideoWall(lines);
  if (m_pDevice && !lines.empty())
    m_pDevice->WriteUnitLines(QStringLiteral("Apply"), std::move(lines), false);
  if (m_pDevice)
    IsModified();
}
