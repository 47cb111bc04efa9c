// The NV540 decoder and encoder panels on a real CSDevice whose main window records what the
// unit's link sends: texts typed into the fields, list choices and button clicks, the items of
// the control ports, the firmware warning and the settings sub-dialogs' command lines and wall
// frames.
#include "common/fakehost.h"
#include "common/fakeprompts.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/taskpaneldlg.h"
#include "panels/tasknv540properties.h"
#include "ui/coloredit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

using F = CTaskDevicePanel::Field;
using P = CTaskNV540Properties;
using V = CNV540VASTaskPanelDlg;
using W = CNV540VWallTaskPanelDlg;

class NV540Panel : public ::testing::Test {
protected:
  void SetUp() override { Build(KIND_NV540DEC); }

  void Build(int kind) {
    window.resize(400, 800);
    host.m_pMainFrame = &frame;
    frame.host = &host;
    ASSERT_TRUE(host.Create(&window));
    host.setGeometry(0, 0, 400, 800);
    window.show();
    d.m_nKind = kind;
    d.SetOwner(&owner);
    owner.tcp.connected = true;
    ControllerSettings& r = d.m_Dev;
    r.m_strName = "Hall";
    r.m_strMAC = "00:1A:2B:3C:4D:5E";
    r.m_strIP = "192.168.001.100";
    r.m_strMask = "255.255.255.000";
    r.m_strGateway = "192.168.001.001";
    r.m_strTcpPort = "23";
    r.m_nGlobalTcpPort = 5000;
    for (size_t p = 1; p <= 3; ++p) {
      r.m_aPortControlMode[p] = 1;
      r.m_aPortIOType[p] = 0;
      r.m_aPortRSTX[p] = 5;
      r.m_aPortTcpPort[p] = 5000 + static_cast<int>(p);
      r.m_aPortGroupA[p] = 12;
      r.m_aPortGroupB[p] = 11;
      r.m_aPortBaud[p] = 115200;
      r.m_aPortDataBits[p] = 8;
      r.m_aPortIRS[p] = 1;
    }
    d.m_Edit = r;
    d.m_nSystemId = d.m_nSystemIdDev = 5;
    d.m_strAuxIP = d.m_strAuxIPDev = "010.000.000.005";
    d.m_strAuxMask = d.m_strAuxMaskDev;
    d.m_strAuxGateway = d.m_strAuxGatewayDev;
    d.m_strFirmwareVersion = "1.0.0";
    d.m_OwnEntry.m_nSystemId = 7;
    d.m_OwnEntry.m_nId = 1;
    d.m_pController = std::make_unique<CControllerLink>(&d, kind);
    panel = static_cast<P*>(
        host.Panel(kind == KIND_NV540DEC ? CDialogProperties::SLOT_NV540_RX : CDialogProperties::SLOT_NV540_TX));
  }
  void Show() { host.ShowProperties(CDialogProperties::PAGE_DEVICE, &d); }
  void ResetQueue() { d.m_pController = std::make_unique<CControllerLink>(&d, d.m_nKind); }
  void Refill() { panel->UpdateFromDevice(&d); }

  const P::Port& Port(int i) const { return panel->PortControls(i); }
  static void Choose(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  static QStringList Labels(const CTaskPanelGroup* group) {
    QStringList labels;
    for (int i = 0; i < group->ItemCount(); ++i) {
      QWidget* content = group->Item(i)->Content();
      if (auto* label = qobject_cast<QLabel*>(content))
        labels << label->text();
      else if (qobject_cast<CRS232TaskPanelDlg*>(content))
        labels << "[rs232]";
      else if (auto* list = qobject_cast<QComboBox*>(content); list && list->objectName().mid(2).toInt() >= 1555)
        labels << "[" + list->objectName() + "]";
    }
    return labels;
  }
  static bool Changed(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kEditedText && e->GetBkColor() == FieldColors::kEditedBack;
  }
  static bool Unchanged(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kAsReadText && e->GetBkColor() == FieldColors::kAsReadBack;
  }
  bool UpdateEnabled() const { return panel->UpdateButtons()->GetDlgItem(1329)->isEnabled(); }
  bool Modified() { return panel->IsModified(); }
  QStringList Sent() const { return owner.tcp.sent; }
  QLineEdit* Vas(int id) const { return panel->VideoAudio()->Edit(id); }
  QLineEdit* Wall(int id) const { return panel->VideoWall()->Edit(id); }
  // The link sends what is queued on its ticks; the unit answers each of the panel's lines with
  // its prompt (the other words get no reply and their wait runs out).
  void Drive() {
    CControllerLink& link = *d.m_pController;
    for (int tick = 0; tick < 4 * kReplyWaitTicks && !(link.IsQueueEmpty() && link.m_bReady); ++tick) {
      link.OnTick();
      if (!link.m_bReady && link.m_nCurrentCommand == CControllerLink::kUnitLineWord) {
        const QByteArray prompt("\r\nQX-NV540>");
        link.OnReceiveBytes(reinterpret_cast<const uint8_t*>(prompt.data()), static_cast<size_t>(prompt.size()));
      }
    }
  }
  void ApplyVas() {
    static_cast<QPushButton*>(panel->VideoAudio()->GetDlgItem(V::IDC_APPLY))->click();
    Drive();
  }
  void ApplyWall() {
    static_cast<QPushButton*>(panel->VideoWall()->GetDlgItem(W::IDC_APPLY))->click();
    Drive();
  }
  std::vector<int> Queued() const { return d.m_pController->QueuedWords(); }
  QStringList QueuedLines() const {
    QStringList lines;
    for (const QByteArray& line : d.m_pController->QueuedUnitLines())
      lines << QString::fromLatin1(line);
    return lines;
  }
  // The last wall record sent, byte for byte; empty with none.
  std::string Frame() const {
    for (qsizetype i = Sent().size() - 1; i >= 0; --i)
      if (Sent()[i].startsWith("SVW"))
        return Sent()[i].toLatin1().toStdString();
    return {};
  }
  static std::string Hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
      std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
      out += b;
    }
    return out;
  }

  QWidget window;
  FakePropertiesFrame frame;
  FakeDeviceHost owner;
  CDialogProperties host;
  CSDevice d;
  P* panel = nullptr;
};

// --- the control ports' items

TEST_F(NV540Panel, PortItemsFollowTheConfiguration) {
  d.m_Edit.m_aPortIOType[1] = 1;
  d.m_Edit.m_aPortIOType[2] = 3;
  Show();
  const QStringList head{"Control Mode:", "TCP Port:", "Output Signal Level:", "Control RxD Group ID:",
                         "Control TxD Group ID:", "Configuration:"};
  EXPECT_EQ(Labels(Port(0).group), head + QStringList{"[id1555]"});
  EXPECT_EQ(Labels(Port(1).group), (head + QStringList{"RS232 Settings:", "[rs232]"}));
  EXPECT_EQ(Labels(Port(2).group), head);
  EXPECT_EQ(Port(0).irSource->currentText(), "IR Sensor");

  // IR Input adds the IR source list last, RS232 on port 3 the settings; None removes both.
  Choose(Port(2).configuration, "IR Input");
  EXPECT_EQ(Labels(Port(2).group), head + QStringList{"[id1557]"});
  EXPECT_EQ(Port(2).irSource->currentIndex(), -1) << "port 3 has no IR Sensor entry";
  Choose(Port(2).configuration, "RS232");
  EXPECT_EQ(Labels(Port(2).group), (head + QStringList{"RS232 Settings:", "[rs232]"}));
  EXPECT_EQ(Port(2).rs232->TaskPanelItem(), Port(2).rsItem);
  Choose(Port(1).configuration, "None");
  EXPECT_EQ(Labels(Port(1).group), head);
  EXPECT_EQ(Port(1).rs232->TaskPanelItem(), nullptr);
  Choose(Port(0).configuration, "None");
  EXPECT_EQ(Labels(Port(0).group), head);
  // Back again after a round trip: the list still routes its choice.
  Choose(Port(0).configuration, "IR Input");
  Choose(Port(0).irSource, "Serial IR");
  EXPECT_EQ(d.m_Edit.m_aPortIRS[1], 2);
}

// --- the handler table

TEST_F(NV540Panel, FieldHandlers) {
  Show();
  // Port 1 cannot take RS-232: the list snaps back.
  Choose(Port(0).configuration, "IR Output");
  Choose(Port(0).configuration, "RS232 (Not Supported)");
  EXPECT_EQ(Port(0).configuration->currentText(), "IR Output");
  EXPECT_EQ(d.m_Edit.m_aPortIOType[1], 2);

  // Levels: 9 shows and stores 7; "1" moves the trackbar to its left end.
  Port(0).level->LevelEdit()->setText("9");
  EXPECT_EQ(Port(0).level->LevelEdit()->text(), "7");
  EXPECT_EQ(d.m_Edit.m_aPortRSTX[1], 7.0f);
  EXPECT_EQ(Port(0).level->Slider()->value(), 7);
  EXPECT_TRUE(Changed(Port(0).level->LevelEdit()));
  static_cast<QPushButton*>(Port(1).level->GetDlgItem(2903))->click();
  EXPECT_EQ(d.m_Edit.m_aPortRSTX[2], 1.0f);
  EXPECT_EQ(Port(1).level->Slider()->value(), Port(1).level->Slider()->minimum());
  EXPECT_EQ(Port(1).level->LevelEdit()->text(), "1");
  Port(2).level->LevelEdit()->setText("x");
  EXPECT_EQ(d.m_Edit.m_aPortRSTX[3], 5.0f) << "a level that reads as no number is ignored";

  // Device ID: cleared, it waits as typed; left, the read id is back with its line. 0 is an id.
  panel->DeviceIdEdit()->setText("");
  EXPECT_EQ(panel->DeviceIdEdit()->text(), "");
  EXPECT_EQ(d.m_nSystemId, 5);
  panel->OnDeviceIdKillFocus();
  EXPECT_EQ(panel->DeviceIdEdit()->text(), "5");
  EXPECT_EQ(d.m_nSystemId, 5);
  EXPECT_TRUE(Unchanged(panel->DeviceIdEdit()));
  panel->DeviceIdEdit()->setText("0");
  EXPECT_EQ(d.m_nSystemId, 0);
  EXPECT_TRUE(Changed(panel->DeviceIdEdit()));

  // Main extension port: cleared or 0 (while the unit's is not), it waits as typed with the
  // pending 5; the number typed next is the port; left as no port, the unit's port comes back.
  panel->MainTcpPortEdit()->setText("5");
  EXPECT_EQ(d.m_Edit.m_nGlobalTcpPort, 5);
  panel->MainTcpPortEdit()->setText("");
  EXPECT_EQ(panel->MainTcpPortEdit()->text(), "");
  EXPECT_EQ(d.m_Edit.m_nGlobalTcpPort, 5);
  panel->MainTcpPortEdit()->setText("0");
  EXPECT_EQ(panel->MainTcpPortEdit()->text(), "0");
  EXPECT_EQ(d.m_Edit.m_nGlobalTcpPort, 5);
  panel->MainTcpPortEdit()->setText("6");
  EXPECT_EQ(d.m_Edit.m_nGlobalTcpPort, 6);
  panel->MainTcpPortEdit()->setText("");
  panel->OnControlTcpPortKillFocus();
  EXPECT_EQ(panel->MainTcpPortEdit()->text(), QString::number(d.m_Dev.m_nGlobalTcpPort));
  EXPECT_EQ(d.m_Edit.m_nGlobalTcpPort, d.m_Dev.m_nGlobalTcpPort);
  // A unit whose port is 0 takes 0.
  d.m_Edit.m_nGlobalTcpPort = d.m_Dev.m_nGlobalTcpPort = 0;
  Refill();
  panel->MainTcpPortEdit()->setText("");
  EXPECT_EQ(d.m_Edit.m_nGlobalTcpPort, 0) << "no -1 as a port";
  panel->MainTcpPortEdit()->setText("0");
  panel->OnControlTcpPortKillFocus();
  EXPECT_EQ(panel->MainTcpPortEdit()->text(), "0");
  d.m_Edit.m_nGlobalTcpPort = d.m_Dev.m_nGlobalTcpPort = 5000;
  Refill();
  // Above 65535 is no port: it waits as typed, the pending port as it was; left, the unit's
  // port comes back.
  panel->MainTcpPortEdit()->setText("65535");
  EXPECT_EQ(d.m_Edit.m_nGlobalTcpPort, 65535);
  panel->MainTcpPortEdit()->setText("99999");
  EXPECT_EQ(panel->MainTcpPortEdit()->text(), "99999");
  EXPECT_EQ(d.m_Edit.m_nGlobalTcpPort, 65535);
  panel->OnControlTcpPortKillFocus();
  EXPECT_EQ(panel->MainTcpPortEdit()->text(), QString::number(d.m_Dev.m_nGlobalTcpPort));
  EXPECT_EQ(d.m_Edit.m_nGlobalTcpPort, d.m_Dev.m_nGlobalTcpPort);
  EXPECT_FALSE(Changed(panel->MainTcpPortEdit()));
  Port(0).tcpPort->setText("70000");
  EXPECT_EQ(d.m_Edit.m_aPortTcpPort[1], 5001);
  EXPECT_EQ(Port(0).tcpPort->text(), "70000");
  panel->OnPortTcpPortKillFocus(0);
  EXPECT_EQ(Port(0).tcpPort->text(), QString::number(d.m_Dev.m_aPortTcpPort[1]));
  // A group id cleared waits as typed; left, the unit's id comes back.
  Port(1).txGroup->setText("");
  EXPECT_EQ(Port(1).txGroup->text(), "");
  EXPECT_EQ(d.m_Edit.m_aPortGroupA[2], 12);
  panel->OnTxGroupIdKillFocus(1);
  EXPECT_EQ(Port(1).txGroup->text(), QString::number(d.m_Dev.m_aPortGroupA[2]));
  EXPECT_EQ(d.m_Edit.m_aPortGroupA[2], d.m_Dev.m_aPortGroupA[2]);

  // The IR source list of port 2 does nothing.
  d.m_Edit.m_aPortIOType[2] = 1;
  d.m_Edit.m_aPortIRS[2] = 2;
  Refill();
  emit Port(1).irSource->activated(0);
  EXPECT_EQ(d.m_Edit.m_aPortIRS[2], 2);

  // Serial settings: "9600", "7 bits".
  Choose(Port(2).configuration, "RS232");
  Choose(Port(2).rs232->List(1543), "9600");
  Choose(Port(2).rs232->List(1544), "7 bits");
  EXPECT_EQ(d.m_Edit.m_aPortBaud[3], 9600);
  EXPECT_EQ(d.m_Edit.m_aPortDataBits[3], 7);

  // The video network and the check boxes.
  panel->VideoEdit(P::VIDEO_IP)->setText("10.0.0.9");
  EXPECT_EQ(d.m_strAuxIP, "010.000.000.009");
  EXPECT_TRUE(Changed(panel->VideoEdit(P::VIDEO_IP)));
  // All zero while the unit's is not: it waits as typed; left, the unit's address is back.
  panel->VideoEdit(P::VIDEO_IP)->setText("0.0.0.0");
  EXPECT_EQ(d.m_strAuxIP, "010.000.000.009");
  EXPECT_EQ(panel->VideoEdit(P::VIDEO_IP)->text(), "0.0.0.0");
  panel->OnVideoIpAddressKillFocus();
  EXPECT_EQ(d.m_strAuxIP, d.m_strAuxIPDev);
  EXPECT_EQ(panel->VideoEdit(P::VIDEO_IP)->text(), d.m_strAuxIPDev);
  // No address yet while typed; left, the unit's address comes back.
  panel->VideoEdit(P::VIDEO_IP)->setText("10.0.0.3");
  panel->VideoEdit(P::VIDEO_IP)->setText("10.0.0.300");
  EXPECT_EQ(d.m_strAuxIP, "010.000.000.003");
  EXPECT_EQ(panel->VideoEdit(P::VIDEO_IP)->text(), "10.0.0.300");
  panel->OnVideoIpAddressKillFocus();
  EXPECT_EQ(d.m_strAuxIP, d.m_strAuxIPDev);
  EXPECT_EQ(panel->VideoEdit(P::VIDEO_IP)->text(), d.m_strAuxIPDev);
  EXPECT_FALSE(Changed(panel->VideoEdit(P::VIDEO_IP)));
  panel->StaticVideoIpCheck()->click();
  EXPECT_EQ(d.m_nAuxNetMode, 1);
}

TEST_F(NV540Panel, IsModifiedCountsWhatTheUnitTakes) {
  Show();
  EXPECT_FALSE(Modified());
  EXPECT_FALSE(UpdateEnabled());
  const struct {
    const char* what;
    int ioType[4];
    int port;
    bool irs;  // change the IR source, else the baud rate
    bool counts;
  } cases[] = {
      {"IR source, port 1 in IR Input", {0, 1, 0, 0}, 1, true, true},
      {"IR source, port 1 in IR Output", {0, 2, 0, 0}, 1, true, false},
      {"IR source, port 2 in IR Input", {0, 0, 1, 0}, 2, true, false},
      {"serial, port 2 in RS232", {0, 0, 3, 0}, 2, false, true},
      {"serial, port 3 in RS232", {0, 0, 0, 3}, 3, false, true},
      {"serial, port 1 in RS232", {0, 3, 0, 0}, 1, false, false},
      {"serial, port 2 in IR Input", {0, 0, 1, 0}, 2, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t p = 1; p <= 3; ++p) {
      d.m_Dev.m_aPortIOType[p] = d.m_Edit.m_aPortIOType[p] = c.ioType[p];
      d.m_Edit.m_aPortIRS[p] = d.m_Dev.m_aPortIRS[p];
      d.m_Edit.m_aPortBaud[p] = d.m_Dev.m_aPortBaud[p];
    }
    if (c.irs)
      d.m_Edit.m_aPortIRS[static_cast<size_t>(c.port)] = 2;
    else
      d.m_Edit.m_aPortBaud[static_cast<size_t>(c.port)] = 9600;
    EXPECT_EQ(Modified(), c.counts);
    EXPECT_EQ(UpdateEnabled(), c.counts);
    EXPECT_EQ(frame.toggles[1], c.counts ? 1 : 0);
  }
  // Two fills change nothing: a pending level of 6.5 stays.
  d.m_Edit = d.m_Dev;
  d.m_Edit.m_aPortRSTX[2] = 6.5f;
  Refill();
  Refill();
  EXPECT_EQ(d.m_Edit.m_aPortRSTX[2], 6.5f);
  EXPECT_EQ(Port(1).level->LevelEdit()->text(), "6");
  EXPECT_TRUE(Changed(Port(1).level->LevelEdit()));
  EXPECT_TRUE(UpdateEnabled());
}

TEST_F(NV540Panel, BootloaderModeTakesNothing) {
  d.m_Edit.m_strName = "Other";
  d.m_Edit.m_strIP = "10.0.0.1";
  d.SetMode(1);
  Show();
  // What the user set stays theirs and shows; the rest shows what the unit has.
  EXPECT_EQ(panel->FieldEdit(F::FIELD_NAME)->text(), "Other (Bootloader)");
  for (int f = 0; f < CTaskDevicePanel::kFieldCount; ++f)
    EXPECT_TRUE(panel->FieldEdit(static_cast<F>(f))->isReadOnly()) << f;
  EXPECT_EQ(d.m_Edit.m_strName, "Other");
  EXPECT_EQ(d.m_Edit.m_strIP, "10.0.0.1");
  EXPECT_EQ(panel->FieldEdit(F::FIELD_IP)->text(), "10.0.0.1");
  EXPECT_EQ(panel->FieldEdit(F::FIELD_MASK)->text(), d.m_Dev.m_strMask);
  EXPECT_FALSE(panel->DeviceIdEdit()->isReadOnly());

  Choose(Port(0).mode, "Open API");
  EXPECT_EQ(Port(0).mode->currentText(), "NV540 Control");
  Choose(Port(1).configuration, "RS232");
  EXPECT_EQ(Port(1).configuration->currentText(), "None");
  Port(0).tcpPort->setText("6000");
  Port(0).txGroup->setText("3");
  Port(0).rxGroup->setText("4");
  Port(0).level->LevelEdit()->setText("2");
  EXPECT_EQ(d.m_Edit.m_aPortTcpPort[1], 5001);
  EXPECT_EQ(d.m_Edit.m_aPortGroupA[1], 12);
  EXPECT_EQ(d.m_Edit.m_aPortGroupB[1], 11);
  EXPECT_EQ(d.m_Edit.m_aPortRSTX[1], 5.0f);
  EXPECT_FALSE(UpdateEnabled());

  d.m_nSystemId = 9;  // a pending value the write would take
  panel->Update();
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(Sent().isEmpty());
  EXPECT_TRUE(owner.tcp.raw.empty());
}

TEST_F(NV540Panel, OutdatedFirmwareIsWarnedFirst) {
  Show();
  const QString blanks(21, u' ');
  const struct {
    const char* version;
    const char* warned;  // the running version the warning names, or nullptr
  } cases[] = {{"0.9.2", "0.9.2"}, {"0.9.3", nullptr}, {"0.10.0", nullptr}, {"1.0.0", nullptr},
               {"abc", "0.0.0"},   {"0.10", "0.0.0"},  {"1.2", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    frame.warnings.clear();
    d.m_strFirmwareVersion = c.version;
    d.m_nSystemId = 6;
    ResetQueue();
    panel->Update();
    if (c.warned) {
      ASSERT_EQ(frame.warnings.size(), 1);
      EXPECT_EQ(frame.warnings[0], "It seems you are using an outdated version of firmware\u2026\r\n\r\nThis software "
                                   "works best with:\r\n\r\nQX-NV540DEC" +
                                       blanks + "V.0.9.3\r\n\r\nYou are currently running V." + c.warned);
    } else {
      EXPECT_TRUE(frame.warnings.isEmpty());
    }
    EXPECT_EQ(Queued(), (std::vector<int>{CControllerLink::kUnitLineWord, 32})) << "the wall's line, the new id";
  }
  // "No" applies and writes nothing.
  ResetQueue();
  owner.tcp.sent.clear();
  owner.tcp.raw.clear();
  d.m_strFirmwareVersion = "0.9.2";
  frame.confirm = 0;
  Vas(V::IDC_VOLUME)->setText("30");
  panel->Update();
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(Sent().isEmpty());
  EXPECT_TRUE(owner.tcp.raw.empty());
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_AV], 0);
}

TEST_F(NV540Panel, VideoFirmwareRowFollowsTheFlag) {
  FakePrompts prompts;
  auto enabled = [&] {
    return panel->VideoFileButtons()->GetDlgItem(CFileTaskPanelDlg::IDC_BROWSE)->isEnabled() &&
           panel->VideoFileButtons()->GetDlgItem(CFileTaskPanelDlg::IDC_WEB)->isEnabled() &&
           panel->VideoFileButtons()->GetDlgItem(CFileTaskPanelDlg::IDC_UPDATE_FIRMWARE)->isEnabled();
  };
  Show();
  EXPECT_FALSE(enabled());
  frame.videoFirmware = 1;
  Refill();
  EXPECT_TRUE(enabled());
  d.SetOwner(nullptr);  // a unit without a main window
  Refill();
  EXPECT_FALSE(enabled());
  EXPECT_EQ(panel->DeviceIdEdit()->text(), "5") << "the fill still fills";
  d.SetOwner(&owner);
  Refill();

  static_cast<QPushButton*>(panel->VideoFileButtons()->GetDlgItem(CFileTaskPanelDlg::IDC_BROWSE))->click();
  static_cast<QPushButton*>(panel->FileButtons()->GetDlgItem(CFileTaskPanelDlg::IDC_BROWSE))->click();
  ASSERT_EQ(prompts.choosers.size(), 2u);
  EXPECT_EQ(prompts.choosers[0].filter, "Tessaly Video Firmware files (*.bin)");
  EXPECT_EQ(prompts.choosers[1].filter, "Tessaly Firmware files (*.qxf)");
  EXPECT_EQ(prompts.choosers[1].caption, "Select QX-NV540RX Firmware");
}

// --- the settings sub-dialogs (issue 46)

// Every caption of the video and audio settings shows whole, "Switch. Input ID:" the longest.
TEST_F(NV540Panel, TheVideoAudioCaptionsAreNotClipped) {
  Show();
  const QList<QLabel*> labels = panel->VideoAudio()->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  for (const QLabel* label : labels)
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
}

TEST_F(NV540Panel, DecoderVideoAudioLines) {
  for (int i = 0; i < 8; ++i)
    d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
  Show();
  // Volume clamps to 99 and goes out once.
  Vas(V::IDC_VOLUME)->setText("150");
  ApplyVas();
  EXPECT_EQ(Vas(V::IDC_VOLUME)->text(), "99");
  EXPECT_EQ(Sent(), QStringList{"SPD0007AV99\r\n"});
  EXPECT_EQ(frame.audioRefreshes, 1);
  owner.tcp.sent.clear();
  ApplyVas();
  EXPECT_TRUE(Sent().isEmpty());

  const struct {
    const char* what;
    std::function<void()> change;
    QStringList lines;
  } cases[] = {
      {"mute", [&] { panel->VideoAudio()->Check(V::IDC_MUTE)->setChecked(true); }, {"SPD07AE\r\n"}},
      {"unmute", [&] { panel->VideoAudio()->Check(V::IDC_MUTE)->setChecked(false); }, {"SPD07AD\r\n"}},
      {"delay 5", [&] { Vas(V::IDC_DELAY)->setText("5"); }, {"SPD0007AD05\r\n"}},
      {"input 12 of 8", [&] { Vas(V::IDC_INPUT_ID)->setText("12"); }, {"SPO0007SI0008\r\n"}},
      {"input 0", [&] { Vas(V::IDC_INPUT_ID)->setText("0"); }, {"SPO0007SI0001\r\n"}},
      {"debugging on", [&] { panel->VideoAudio()->List(V::IDC_CHOICE)->setCurrentIndex(1); }, {"SPO0007DBG ON\r\n"}},
      {"output on", [&] { panel->VideoAudio()->Check(V::IDC_OUTPUT_ON)->setChecked(true); }, {"SPO07ON\r\n"}},
      {"balance -", [&] { Vas(V::IDC_BALANCE)->setText(""); }, {"SPD0007AB00\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    owner.tcp.sent.clear();
    c.change();
    ApplyVas();
    EXPECT_EQ(Sent(), c.lines);
  }
  EXPECT_EQ(Vas(V::IDC_INPUT_ID)->text(), "1");
  // HPD ticked against a record 0 is unticked at Apply.
  panel->VideoAudio()->Check(V::IDC_HPD)->setChecked(true);
  owner.tcp.sent.clear();
  ApplyVas();
  EXPECT_FALSE(panel->VideoAudio()->Check(V::IDC_HPD)->isChecked());
  EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(NV540Panel, WallFrames) {
  Show();
  // Wall on with the defaults.
  panel->VideoWall()->Check(W::IDC_WALL_ON)->setChecked(true);
  ApplyWall();
  EXPECT_EQ(Hex(Frame()), "53 56 57 07 00 00 01 01 01 01 01 01 01 00 01 00 01 00 01 00 00 00 00 00 00 00 00 "
                          "00 01 00 01 00 00 ED FF 0D");
  // System id 300, id 300, main 3 x 1 at 3, bezel H 1000, rotation 2.
  owner.tcp.sent.clear();
  d.m_OwnEntry.m_nSystemId = 300;
  Wall(W::IDC_WALL_ID)->setText("300");
  Wall(W::IDC_MAIN_H)->setText("3");
  Wall(W::IDC_MAIN_POS)->setText("3");
  Wall(W::IDC_BEZEL_H)->setText("1000");
  panel->VideoWall()->List(W::IDC_ROTATION)->setCurrentIndex(2);
  ApplyWall();
  EXPECT_EQ(Wall(W::IDC_WALL_ID)->text(), "255");
  EXPECT_EQ(Wall(W::IDC_MAIN_POS)->text(), "3") << "the counts are stored before the position is tested";
  EXPECT_EQ(Hex(Frame()), "53 56 57 2C 01 FF 03 01 03 01 01 01 E8 03 01 00 01 00 01 00 00 00 00 00 00 00 00 "
                          "00 01 00 01 00 02 D8 FD 0D");
  // Off: the line, though nothing changed.
  d.m_OwnEntry.m_nSystemId = 7;
  owner.tcp.sent.clear();
  panel->VideoWall()->Check(W::IDC_WALL_ON)->setChecked(false);
  ApplyWall();
  ApplyWall();
  EXPECT_EQ(Sent(), (QStringList{"SPO0007VWD\r\n", "SPO0007VWD\r\n"}));
  // 2 x 2 with position 9 and sub count 3 shows 4 and 2 at once; the wall off, they stay the
  // user's, and the record the unit's until a record with them is answered.
  Wall(W::IDC_MAIN_H)->setText("2");
  Wall(W::IDC_MAIN_V)->setText("2");
  Wall(W::IDC_MAIN_POS)->setText("9");
  Wall(W::IDC_SUB_H)->setText("3");
  Wall(W::IDC_MOVE_U)->setText("999");
  Wall(W::IDC_SCALE_V)->setText("");
  ApplyWall();
  EXPECT_EQ(Wall(W::IDC_MAIN_POS)->text(), "4");
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_MWP], 3) << "not sent with the wall off";
  panel->VideoWall()->Check(W::IDC_WALL_ON)->setChecked(true);
  ApplyWall();
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_MWP], 4);
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_SWH], 2);
  EXPECT_EQ(Wall(W::IDC_SUB_H)->text(), "2");
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_MSU], 270);
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_SUV], 0);
  // Any frame: bytes 3 to 32 plus the check sum to 0 mod 0x10000.
  for (const char* bezel : {"9999", "1", "4321"}) {
    owner.tcp.sent.clear();
    panel->VideoWall()->Check(W::IDC_WALL_ON)->setChecked(true);
    Wall(W::IDC_BEZEL_V)->setText(bezel);
    ApplyWall();
    const std::string f = Frame();
    ASSERT_EQ(f.size(), 36u);
    unsigned sum = 0;
    for (size_t i = 3; i <= 32; ++i)
      sum += static_cast<uint8_t>(f[i]);
    sum += static_cast<uint8_t>(f[33]) + 256u * static_cast<uint8_t>(f[34]);
    EXPECT_EQ(sum % 0x10000, 0u) << bezel;
  }
}

// What the user sets in the wall and audio blocks reaches the unit only at Apply: every refresh
// before it (a reply that changed the name, the unit shown again after another) keeps it; a Read
// the user asks for shows what the unit has.
TEST_F(NV540Panel, ARefreshKeepsTheWallAndAudioTheUserHasNotApplied) {
  Show();
  CSDevice other;
  other.m_nKind = KIND_NV540DEC;
  other.m_Dev = other.m_Edit = d.m_Dev;
  const auto type = [](QLineEdit* edit, const char* text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  };
  const QString balance = Vas(V::IDC_BALANCE)->text();
  panel->VideoWall()->Check(W::IDC_WALL_ON)->click();
  type(Wall(W::IDC_MAIN_H), "3");
  Choose(panel->VideoWall()->List(W::IDC_ROTATION), panel->VideoWall()->List(W::IDC_ROTATION)->itemText(2));
  type(Vas(V::IDC_VOLUME), "20");
  panel->VideoAudio()->Check(V::IDC_OUTPUT_ON)->click();
  EXPECT_TRUE(UpdateEnabled()) << "Update applies them";
  const auto kept = [&] {
    EXPECT_EQ(Wall(W::IDC_MAIN_H)->text(), "3");
    EXPECT_TRUE(panel->VideoWall()->Check(W::IDC_WALL_ON)->isChecked());
    EXPECT_EQ(panel->VideoWall()->List(W::IDC_ROTATION)->currentIndex(), 2);
    EXPECT_EQ(Vas(V::IDC_VOLUME)->text(), "20");
    EXPECT_TRUE(panel->VideoAudio()->Check(V::IDC_OUTPUT_ON)->isChecked());
    EXPECT_EQ(Vas(V::IDC_BALANCE)->text(), balance) << "what the user did not touch follows the unit";
    EXPECT_TRUE(UpdateEnabled());
  };
  {
    SCOPED_TRACE("a reply");
    d.m_Dev.m_strName = d.m_Edit.m_strName = "Stage";
    Show();
    kept();
  }
  {
    SCOPED_TRACE("another unit shown, then this one again");
    host.ShowProperties(CDialogProperties::PAGE_DEVICE, &other);
    EXPECT_EQ(Wall(W::IDC_MAIN_H)->text(), QString::number(other.m_OwnEntry.m_aStream[SV_MWH]))
        << "the other unit's own values";
    EXPECT_FALSE(panel->VideoWall()->Check(W::IDC_WALL_ON)->isChecked());
    Show();
    kept();
  }
  // Apply sends what was kept.
  ApplyWall();
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_MWH], 3);
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_SRR], 2);
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_VW], 1);
  EXPECT_EQ(Frame().size(), 36u);

  // A Read the user asks for: the audio block shows the unit's values at the fill after it.
  panel->Read();
  Show();
  EXPECT_EQ(Vas(V::IDC_VOLUME)->text(), "0");
  EXPECT_FALSE(panel->VideoAudio()->Check(V::IDC_OUTPUT_ON)->isChecked());
  EXPECT_EQ(Wall(W::IDC_MAIN_H)->text(), "3") << "applied: the unit's record";
  EXPECT_FALSE(UpdateEnabled());
}

// A wall value typed over the unit's and ended with Enter (the focus stays in the field) or Tab
// (it moves on), then the Properties toolbar's Read: the field shows what the unit has, nothing
// is kept as unsent, Update is off; a reply's fill after it shows the unit's value too.
TEST_F(NV540Panel, TheToolbarsReadShowsTheUnitsWallValueOverATypedOneEnterAndTabAlike) {
  d.m_OwnEntry.m_aStream[SV_MWH] = 1;
  d.m_OwnEntry.m_aStream[SV_VW] = 1;  // a value typed into a wall that is off waits for it
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
    SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Enter");
    Show();
    QLineEdit* field = Wall(W::IDC_MAIN_H);
    ASSERT_EQ(field->text(), "1");
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "3");
    QTest::keyClick(field, key);
    ASSERT_TRUE(host.IsUnsent(CDialogProperties::PAGE_DEVICE, &d)) << "typed and not sent";
    ASSERT_TRUE(UpdateEnabled());

    host.ReadDeviceSettings();
    EXPECT_EQ(field->text(), "1") << "what the unit has";
    EXPECT_FALSE(host.IsUnsent(CDialogProperties::PAGE_DEVICE, &d));
    EXPECT_FALSE(UpdateEnabled());
    ResetQueue();
    Show();  // the reply's fill
    EXPECT_EQ(field->text(), "1");
    EXPECT_FALSE(UpdateEnabled());
  }
}

// The wheel over a list of Properties goes on to the pane (it scrolls) unless the list has the
// focus, Qt's convention for property editors: Rotation under the pointer keeps the unit's value
// and nothing counts as unsent; clicked into, the list takes the wheel.
TEST_F(NV540Panel, TheWheelTurnsOnlyAFocusedList) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  Show();
  for (int g = 0; g < panel->TaskPanel()->GroupCount(); ++g)
    panel->TaskPanel()->Group(g)->SetExpanded(true);
  QComboBox* rotation = panel->VideoWall()->List(W::IDC_ROTATION);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rotation->isVisible(); }));
  EXPECT_EQ(rotation->focusPolicy(), Qt::StrongFocus) << "the wheel gives no focus";
  const auto wheel = [&](QWidget* target) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
  };
  ASSERT_EQ(rotation->currentIndex(), 0);
  panel->DeviceIdEdit()->setFocus(Qt::MouseFocusReason);
  EXPECT_FALSE(wheel(rotation)) << "left to the pane";
  EXPECT_EQ(rotation->currentIndex(), 0);
  EXPECT_FALSE(host.IsUnsent(CDialogProperties::PAGE_DEVICE, &d));
  QComboBox* mode = Port(0).mode;
  EXPECT_FALSE(wheel(mode));
  EXPECT_EQ(mode->currentIndex(), 0) << "every list of the pane alike";

  panel->VideoWall()->Check(W::IDC_WALL_ON)->click();  // the wall's fields take input with the wall on
  rotation->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rotation->hasFocus(); }));
  wheel(rotation);
  EXPECT_EQ(rotation->currentIndex(), 1);
}

TEST_F(NV540Panel, UpdateAppliesTheSettingsBeforeItWrites) {
  Show();
  d.m_nSystemId = 12;
  Vas(V::IDC_VOLUME)->setText("30");
  panel->Update();
  EXPECT_EQ(QueuedLines(), (QStringList{"SPD0007AV30\r\n", "SPO0007VWD\r\n"}));
  EXPECT_EQ(Queued(), (std::vector<int>{CControllerLink::kUnitLineWord, CControllerLink::kUnitLineWord, 32}))
      << "one write, sent on the link's ticks";
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_AV], 0) << "the unit's until it answers";
  Drive();
  EXPECT_EQ(Sent().mid(0, 2), (QStringList{"SPD0007AV30\r\n", "SPO0007VWD\r\n"}));
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_AV], 30);

  // In bootloader mode neither Apply sends anything and the dialogs show the record.
  owner.tcp.sent.clear();
  d.SetMode(1);
  Refill();
  Vas(V::IDC_VOLUME)->setText("40");
  panel->VideoWall()->Check(W::IDC_WALL_ON)->setChecked(true);
  Wall(W::IDC_MAIN_H)->setText("4");
  ApplyVas();
  ApplyWall();
  EXPECT_TRUE(Sent().isEmpty());
  EXPECT_EQ(Vas(V::IDC_VOLUME)->text(), "30");
  EXPECT_EQ(Wall(W::IDC_MAIN_H)->text(), "1");
  EXPECT_FALSE(panel->VideoWall()->Check(W::IDC_WALL_ON)->isChecked());
}

class NV540Encoder : public NV540Panel {
protected:
  void SetUp() override { Build(KIND_NV540ENC); }
};

TEST_F(NV540Encoder, AudioSourceAndGroupIds) {
  Show();
  EXPECT_EQ(panel->TaskPanel()->Group(0)->Caption(), "QX-NV540TX Information");
  EXPECT_EQ(panel->VideoWall(), nullptr);
  EXPECT_EQ(panel->TaskPanel()->Group(panel->TaskPanel()->GroupCount() - 1)->Caption(), "Video/Audio Settings");
  // "External" goes out once.
  Choose(panel->VideoAudio()->List(V::IDC_CHOICE), "External");
  ApplyVas();
  ApplyVas();
  EXPECT_EQ(Sent(), QStringList{"SPE0007AS2\r\n"});
  // Output On is never sent and stays ticked until the next fill; the audio type does nothing.
  owner.tcp.sent.clear();
  panel->VideoAudio()->Check(V::IDC_OUTPUT_ON)->setChecked(true);
  Vas(V::IDC_INPUT_ID)->setText("12");
  ApplyVas();
  EXPECT_TRUE(Sent().isEmpty());
  EXPECT_TRUE(panel->VideoAudio()->Check(V::IDC_OUTPUT_ON)->isChecked());
  Refill();
  EXPECT_FALSE(panel->VideoAudio()->Check(V::IDC_OUTPUT_ON)->isChecked());
  EXPECT_EQ(Vas(V::IDC_INPUT_ID)->text(), "None");

  // Group ids: off in "NV540 Control", on in "Control Extension", off in "Open API".
  EXPECT_FALSE(Port(1).rxGroup->isEnabled());
  EXPECT_FALSE(Port(1).txGroup->isEnabled());
  Choose(Port(1).mode, "Control Extension");
  EXPECT_TRUE(Port(1).rxGroup->isEnabled());
  EXPECT_TRUE(Port(1).txGroup->isEnabled());
  Port(1).rxGroup->setText("21");
  Choose(Port(1).mode, "Open API");
  EXPECT_FALSE(Port(1).rxGroup->isEnabled());
  EXPECT_EQ(d.m_Edit.m_aPortGroupB[2], 21);
  EXPECT_EQ(d.m_Edit.m_aPortControlMode[2], 3);
}

TEST_F(NV540Encoder, OutdatedFirmwareNamesTheEncoder) {
  FakePrompts prompts;
  Show();
  d.m_strFirmwareVersion = "0.8.9";
  d.m_nSystemId = 9;
  Vas(V::IDC_VOLUME)->setText("30");
  frame.confirm = 0;
  panel->Update();
  ASSERT_EQ(frame.warnings.size(), 1);
  EXPECT_TRUE(frame.warnings[0].contains("QX-NV540ENC" + QString(21, u' ') + "V.0.9.3"));
  EXPECT_TRUE(frame.warnings[0].endsWith("V.0.8.9"));
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(Sent().isEmpty());
  EXPECT_EQ(d.m_nSystemId, 9);

  frame.videoFirmware = 1;
  Refill();
  static_cast<QPushButton*>(panel->VideoFileButtons()->GetDlgItem(CFileTaskPanelDlg::IDC_BROWSE))->click();
  static_cast<QPushButton*>(panel->FileButtons()->GetDlgItem(CFileTaskPanelDlg::IDC_BROWSE))->click();
  ASSERT_EQ(prompts.choosers.size(), 2u);
  EXPECT_EQ(prompts.choosers[0].caption, "Select QX-NV540TX Firmware");
  EXPECT_EQ(prompts.choosers[0].filter, "Tessaly Video Firmware files (*.bin)");
  EXPECT_EQ(prompts.choosers[1].caption, "Select QX-NV540TX Firmware");
}

}  // namespace
