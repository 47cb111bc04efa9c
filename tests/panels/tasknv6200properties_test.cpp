// The NV6200 receiver and transmitter panels on records of a real command engine: what Read,
// Update and Reboot put into the request ring, the lines and the edit rules, the firmware
// file checks and the upgrade dialog each firmware button opens.
#include "common/fakeprompts.h"
#include "core/texthelpers.h"
#include "panels/dialogproperties.h"
#include "panels/nv6200fakes.h"
#include "panels/taskpaneldlg.h"
#include "panels/tasknv6200properties.h"
#include "panels/upgradedialog.h"
#include "ui/coloredit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using P = CTaskNV6200Properties;

class NV6200Panel : public ::testing::Test {
protected:
  void SetUp() override {
    window.resize(400, 800);
    host.m_pMainFrame = &frame;
    frame.host = &host;
    ASSERT_TRUE(host.Create(&window));
    host.setGeometry(0, 0, 400, 800);
    window.show();
    rx = static_cast<CTaskNV6200RXProperties*>(host.Panel(CDialogProperties::SLOT_NV6200_RX));
    tx = static_cast<CTaskNV6200TXProperties*>(host.Panel(CDialogProperties::SLOT_NV6200_TX));
    Fill(Rx(), "Lobby", "192.168.1.5", "00:1A:2B:3C:4D:5E");
    Fill(Tx(), "Camera", "192.168.1.6", "00:1A:2B:3C:4D:5F");
    frame.engine.ReceiverCount = 1;
    frame.engine.TransmitterCount = 1;
    frame.engine.SelectedRx = 0;
    frame.engine.SelectedTx = 0;
    for (auto* panel : {static_cast<P*>(rx), static_cast<P*>(tx)})
      panel->m_runUpgrade = [this](CUpgradeDialog& d) {
        Opened o{d.m_strAddress, d.m_strDevice, {}, {}, false, false};
        if (auto* r = dynamic_cast<CRxUpgradeDialog*>(&d))
          o.firmware = r->m_strFirmwarePath;
        if (auto* t = dynamic_cast<CTxUpgradeDialog*>(&d)) {
          o.firmware = t->m_strFirmwarePath;
          o.encoder = t->m_strEncoderPath;
          o.firmwareChosen = t->m_bFirmwareChosen;
          o.encoderChosen = t->m_bEncoderChosen;
        }
        opened.push_back(o);
        return 1;
      };
  }

  template <class R>
  static void Fill(R& r, const QString& name, const QString& ip, const QString& mac) {
    r.Name = r.PendingName = name;
    r.IPAddress = r.ReportedAddress = ip;
    r.PendingIPAddress = NormalizeIPAddress(ip);
    r.Netmask = r.PendingNetmask = "255.255.255.0";
    r.Gateway = r.PendingGateway = "192.168.1.1";
    r.MACAddress = r.PendingMACAddress = mac;
    r.GroupID = r.PendingGroupID = 3;
  }
  IPReceiverInfo& Rx() { return frame.engine.Receivers[0]; }
  IPTransmitterInfo& Tx() { return frame.engine.Transmitters[0]; }
  void ShowRx() { host.ShowProperties(CDialogProperties::PAGE_RX_RECORD, &Rx()); }
  void ShowTx() { host.ShowProperties(CDialogProperties::PAGE_TX_RECORD, &Tx()); }
  void Type(P* panel, P::Field field, const QString& text) { panel->FieldEdit(field)->setText(text); }
  void Leave(P* panel, P::Field field) {
    // What the task panel does when the edit loses the focus.
    switch (field) {
    case P::FIELD_NAME: panel->OnDeviceNameKillFocus(); break;
    case P::FIELD_MAC: panel->OnMacAddressKillFocus(); break;
    case P::FIELD_IP: panel->OnIpAddressKillFocus(); break;
    case P::FIELD_MASK: panel->OnIpMaskKillFocus(); break;
    case P::FIELD_GATEWAY: panel->OnGatewayKillFocus(); break;
    default: break;
    }
  }
  bool Edited(CColorEdit* edit) const { return edit->GetBkColor() == FieldColors::kEditedBack; }
  // The newest line of the log, without its stamp and line end.
  QString LastLine() const {
    return frame.log.isEmpty() ? QString() : frame.log.last().mid(12).chopped(2);
  }
  void ClearRing() { frame.engine.ResetRequestRing(); }

  QWidget window;
  FakeNV6200Frame frame;
  CDialogProperties host;
  CTaskNV6200RXProperties* rx = nullptr;
  CTaskNV6200TXProperties* tx = nullptr;
  FakePrompts prompts;
  struct Opened {
    QString address, device, firmware, encoder;
    bool firmwareChosen, encoderChosen;
  };
  std::vector<Opened> opened;
};

TEST_F(NV6200Panel, ReadQueuesEachUnitsRequestsAndRefreshesALostOne) {
  ShowRx();
  for (int miss : {20, 21}) {
    ClearRing();
    frame.lost.clear();
    Rx().MissCount = miss;
    host.ReadDeviceSettings();
    EXPECT_EQ(frame.QueuedCodes(), QList<int>({31, 25, 27, 13, 17, 15, 269, 19, 23, 21, 261, 263}));
    EXPECT_TRUE(frame.Queued().filter("192.168.1.5 ").size() == 12);
    EXPECT_TRUE(frame.Queued().filter("||").size() == 12) << "no values, no target";
    EXPECT_EQ(frame.engine.RxReadMask, 0x11FF);
    EXPECT_EQ(Rx().MissCount, -13);
    EXPECT_EQ(Rx().ReadRequested, 1);
    EXPECT_EQ(frame.lost.size(), miss > 20 ? 1u : 0u) << miss;
  }
  EXPECT_EQ(frame.lost.back(), std::make_pair(36, 0));

  ClearRing();
  ShowTx();
  host.ReadDeviceSettings();
  EXPECT_EQ(frame.QueuedCodes(), QList<int>({31, 25, 27, 13, 17, 15, 19, 271, 23, 21, 267, 269}));
  EXPECT_EQ(frame.Queued().filter("|TX").size(), 3);
  EXPECT_TRUE(frame.Queued()[7].endsWith("271 ||TX"));
  EXPECT_TRUE(frame.Queued()[10].endsWith("267 ||TX"));
  EXPECT_TRUE(frame.Queued()[11].endsWith("269 ||TX"));
  EXPECT_EQ(frame.engine.TxReadMask, 0x1DFF);
  EXPECT_EQ(Tx().MissCount, -12);
}

TEST_F(NV6200Panel, ReceiverUpdateQueuesItsSequence) {
  struct Case {
    const char* what;
    std::function<void(IPReceiverInfo&)> edit;
    QStringList queued;
    bool unsent;  // what was sent is the unit's only on its Done; the address moves when queued
  };
  const std::vector<Case> cases = {
      {"group only", [](IPReceiverInfo& r) { r.PendingGroupID = 7; }, {"192.168.1.5 5 7||RX"}, true},
      {"name only",
       [](IPReceiverInfo& r) { r.PendingName = "Hall"; },
       {"192.168.1.5 29 Hall||RX", "192.168.1.5 242 ||", "192.168.1.5 240 ||"}, true},
      {"ip",
       [](IPReceiverInfo& r) { r.PendingIPAddress = "192.168.001.009"; },
       {"192.168.1.5 3 192.168.001.009|255.255.255.0|192.168.1.1", "192.168.1.5 29 Lobby||RX", "192.168.1.5 242 ||",
        "192.168.1.9 240 ||"},
       false},
      {"ip and mac",
       [](IPReceiverInfo& r) {
         r.PendingIPAddress = "192.168.001.009";
         r.PendingMACAddress = "00:1A:2B:3C:4D:60";
       },
       {"192.168.1.5 9 00:1A:2B:3C:4D:60||", "192.168.1.5 3 192.168.001.009|255.255.255.0|192.168.1.1",
        "192.168.1.5 29 Lobby||RX", "192.168.1.5 242 ||", "192.168.1.9 240 ||"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(Rx(), "Lobby", "192.168.1.5", "00:1A:2B:3C:4D:5E");
    ClearRing();
    ShowRx();
    c.edit(Rx());
    rx->UpdateFromDevice(&Rx());
    EXPECT_TRUE(rx->UpdateButtons()->GetDlgItem(CUpdateTaskPanelDlg::IDC_UPDATE)->isEnabled());
    host.UpdateDeviceSettings();
    EXPECT_EQ(frame.Queued(), c.queued);
    EXPECT_EQ(rx->IsModified(), c.unsent);
  }
  EXPECT_EQ(Rx().ReportedAddress, "192.168.001.009");
}

TEST_F(NV6200Panel, TransmitterUpdateSendsEverythingToTheOldAddress) {
  ShowTx();
  Tx().PendingName = "Stage";
  host.UpdateDeviceSettings();
  EXPECT_EQ(frame.Queued(), QStringList({"192.168.1.6 29 Stage||"}));

  ClearRing();
  Tx().PendingIPAddress = "192.168.001.010";
  Tx().PendingMACAddress = "00:1A:2B:3C:4D:61";
  Tx().PendingGroupID = 8;
  host.UpdateDeviceSettings();
  // The name has no Done yet: it is still unsent and goes again.
  EXPECT_EQ(frame.Queued(), QStringList({"192.168.1.6 29 Stage||", "192.168.1.6 5 8||TX", "192.168.1.6 9 00:1A:2B:3C:4D:61||",
                                         "192.168.1.6 3 192.168.001.010|255.255.255.0|192.168.1.1",
                                         "192.168.1.6 240 ||"}));
}

// A camera given the address of another unit of the table (a receiver's here, and another
// transmitter's): the change not taken puts back the camera's record alone, whatever way it was
// not taken, and the unit that has that address keeps its record where it is.
TEST_F(NV6200Panel, APutBackMovesOnlyTheEditedUnitsRecord) {
  struct Outcome {
    const char* what;
    bool reached;
    int status;  // the answer's status; -1 none
    bool scan;   // a scan empties the queue before it is sent
  };
  const Outcome outcomes[] = {
      {"Failed", true, 1, false},
      {"no answer", true, -1, false},
      {"not reached", false, -1, false},
      {"not sent", true, -1, true},
  };
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.what);
    ClearRing();
    Fill(Tx(), "Camera", "192.168.1.6", "00:1A:2B:3C:4D:5F");
    Fill(Rx(), "Lobby", "192.168.1.30", "00:1A:2B:3C:4D:5E");
    IPTransmitterInfo& other = frame.engine.Transmitters[1];
    Fill(other, "Stage", "192.168.1.30", "00:1A:2B:3C:4D:60");
    frame.engine.TransmitterCount = 2;
    frame.sockets.sendSucceeds = o.reached;
    ShowTx();
    Type(tx, P::FIELD_IP, "192.168.1.30");
    Leave(tx, P::FIELD_IP);
    host.UpdateDeviceSettings();
    ASSERT_EQ(Tx().IPAddress, "192.168.001.030") << "moved when queued";
    if (o.scan) {
      ClearRing();
    } else {
      for (int i = 0; i < 5 && frame.engine.QueuedCount() > 0; ++i)
        frame.engine.OnCommandTimer();
      if (o.status >= 0) {
        const uint32_t camera = Address(192, 168, 1, 6);
        const auto p = ReplyPacket(camera, 4, {static_cast<uint8_t>(o.status)});
        frame.sockets.ring.Store(p.data(), p.size(), camera, 9001, Via::Connection);
        frame.engine.OnIPCommandData();
      }
      for (int i = 0; i < CIPCommandEngine::kSetReplyWaitTicks; ++i)
        frame.engine.OnCommandTimer();
    }
    EXPECT_EQ(Tx().IPAddress, "192.168.1.6");
    EXPECT_EQ(Tx().PendingIPAddress, "192.168.001.030") << "the typed address stays unsent";
    EXPECT_EQ(Rx().IPAddress, "192.168.1.30");
    EXPECT_EQ(Rx().ReportedAddress, "192.168.1.30");
    EXPECT_EQ(other.IPAddress, "192.168.1.30");
    EXPECT_EQ(other.ReportedAddress, "192.168.1.30");
  }
}

TEST_F(NV6200Panel, RequestsToANullAddressAreRefusedAndLeaveTheFieldsChanged) {
  Rx().IPAddress = "";
  ShowRx();
  host.ReadDeviceSettings();
  rx->OnReboot(0);
  EXPECT_EQ(frame.engine.QueuedCount(), 0);

  Rx().PendingName = "Hall";
  Rx().PendingGroupID = 9;
  host.UpdateDeviceSettings();
  EXPECT_EQ(frame.Queued(), QStringList({"192.168.1.5 240 ||"})) << "the reboot goes to the pending address";
  EXPECT_EQ(Rx().Name, "Lobby");
  EXPECT_EQ(Rx().GroupID, 3);
  EXPECT_TRUE(rx->IsModified());
  EXPECT_TRUE(Edited(rx->FieldEdit(P::FIELD_NAME)));
  EXPECT_TRUE(Rx().IPAddress.isEmpty());
  ASSERT_EQ(frame.log.size(), 4) << "the read, then group, address and name each noted";
  EXPECT_EQ(frame.log[0], "Read of (0.0.0.0) failed: 12 request(s) were not queued.\r\n");
}

TEST_F(NV6200Panel, LinesShowTheRecordsState) {
  ShowRx();
  for (int mode : {0, 3}) {
    Rx().InfoDisplayMode = mode;
    rx->UpdateFromDevice(&Rx());
    EXPECT_EQ(rx->Line("Display Mode:")->text(), "OSD Auto");
  }
  Rx().TxDeviceAddress = "0.0.0.0";
  Rx().ScreenMode = 0;
  rx->UpdateFromDevice(&Rx());
  EXPECT_EQ(rx->Line("TX Device IP:")->text(), "unconnected");
  EXPECT_EQ(rx->Line("Screen Mode:")->text(), "Screen Off");
  EXPECT_EQ(rx->Line("LAN Status:")->text(), "Link Down");
  EXPECT_FALSE(rx->DhcpCheck()->isEnabled());

  Tx() = IPTransmitterInfo();
  Tx().IPAddress = "192.168.1.6";
  ShowTx();
  EXPECT_EQ(tx->Line("Output Mode:")->text(), "En. All Outputs");
  EXPECT_EQ(tx->Line("Down Scale F/H:")->text(), "Full HD");
  EXPECT_EQ(tx->Line(QString())->text(), "HD");
}

TEST_F(NV6200Panel, EditRules) {
  ShowRx();
  // The padded form of the read address is no change.
  Type(rx, P::FIELD_IP, "192.168.001.005");
  EXPECT_FALSE(Edited(rx->FieldEdit(P::FIELD_IP)));
  EXPECT_FALSE(rx->IsModified());
  EXPECT_EQ(Rx().PendingIPAddress, "192.168.001.005");
  EXPECT_TRUE(frame.log.isEmpty());
  Type(rx, P::FIELD_IP, "");
  Leave(rx, P::FIELD_IP);
  EXPECT_EQ(rx->FieldEdit(P::FIELD_IP)->text(), "192.168.1.5");
  EXPECT_EQ(LastLine(), "IP Address: '' is not an address (1 to 15 characters); put back '192.168.1.5'.");
  // A number above 255 is no address: while typed it waits as typed, left it is restored.
  const qsizetype lines = frame.log.size();
  Type(rx, P::FIELD_GATEWAY, "999.300.1.1");
  EXPECT_EQ(Rx().PendingGateway, Rx().Gateway);
  EXPECT_EQ(rx->FieldEdit(P::FIELD_GATEWAY)->text(), "999.300.1.1");
  EXPECT_EQ(frame.log.size(), lines);
  Leave(rx, P::FIELD_GATEWAY);
  EXPECT_EQ(rx->FieldEdit(P::FIELD_GATEWAY)->text(), Rx().Gateway);
  EXPECT_FALSE(rx->IsModified());
  EXPECT_EQ(LastLine(), "Gateway: '999.300.1.1' is not an address (0 to 255 each); put back '192.168.1.1'.");
  // Text after the fourth number is none either.
  Type(rx, P::FIELD_IP, "127.0.0.4.1.1.1");
  Leave(rx, P::FIELD_IP);
  EXPECT_EQ(rx->FieldEdit(P::FIELD_IP)->text(), "192.168.1.5");
  EXPECT_EQ(LastLine(), "IP Address: '127.0.0.4.1.1.1' is not an address (at most four numbers with dots between, "
                        "nothing else); put back '192.168.1.5'.");

  // A name the unit's 8-bit text cannot hold waits as typed; left, the unit's name comes back
  // and nothing is queued.
  Type(rx, P::FIELD_NAME, "Lobby West");
  Type(rx, P::FIELD_NAME, QString::fromUtf8("Lobby West \u2013 \U0001F600"));
  EXPECT_EQ(rx->FieldEdit(P::FIELD_NAME)->text(), QString::fromUtf8("Lobby West \u2013 \U0001F600"));
  EXPECT_EQ(Rx().PendingName, "Lobby West");
  Leave(rx, P::FIELD_NAME);
  EXPECT_EQ(rx->FieldEdit(P::FIELD_NAME)->text(), "Lobby");
  EXPECT_EQ(Rx().PendingName, "Lobby");
  EXPECT_EQ(LastLine(), QString::fromUtf8("Device Name: 'Lobby West \u2013 \U0001F600' is not a name the unit can hold "
                                          "(\u2013 U+2013, \U0001F600 U+1F600: its text is 8-bit, U+0000 to U+00FF); "
                                          "put back 'Lobby'."));
  ClearRing();
  host.UpdateDeviceSettings();
  EXPECT_FALSE(frame.QueuedCodes().contains(29)) << frame.Queued().join(", ").toStdString();

  // A MAC held by the transmitter's record is refused on leaving; in other letters it passes.
  Type(rx, P::FIELD_MAC, "00:1A:2B:3C:4D:5F");
  Leave(rx, P::FIELD_MAC);
  EXPECT_EQ(rx->FieldEdit(P::FIELD_MAC)->text(), "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(Rx().PendingMACAddress, "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(LastLine(), "MAC Address: '00:1A:2B:3C:4D:5F' is not a MAC address for this unit (another unit has it); "
                        "put back '00:1A:2B:3C:4D:5E'.");
  Type(rx, P::FIELD_MAC, "00:1a:2b:3c:4d:5f");
  Leave(rx, P::FIELD_MAC);
  EXPECT_EQ(Rx().PendingMACAddress, "00:1A:2B:3C:4D:5F");
  EXPECT_TRUE(Edited(rx->FieldEdit(P::FIELD_MAC)));

  // A MAC starting with 0 waits as typed, all zero as it is so far, and is taken whole; one
  // with a letter beyond F is no MAC, though its reading as far as it goes would be.
  for (const char* typed : {"0", "00", "00:1", "00:1A:2B:3C:4D:"})
    Type(rx, P::FIELD_MAC, typed);
  EXPECT_EQ(rx->FieldEdit(P::FIELD_MAC)->text(), "00:1A:2B:3C:4D:");
  EXPECT_EQ(Rx().PendingMACAddress, "00:1A:2B:3C:4D:5F");
  Type(rx, P::FIELD_MAC, "00:1A:2B:3C:4D:60");
  EXPECT_EQ(Rx().PendingMACAddress, "00:1A:2B:3C:4D:60");
  Type(rx, P::FIELD_MAC, "1A:11:22:33:44:5Z");
  Leave(rx, P::FIELD_MAC);
  EXPECT_EQ(rx->FieldEdit(P::FIELD_MAC)->text(), "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(Rx().PendingMACAddress, "00:1A:2B:3C:4D:5E");

  // An all-zero MAC read from the unit is put back once, as itself, with no line.
  Rx().MACAddress = Rx().PendingMACAddress = "00:00:00:00:00:00";
  rx->UpdateFromDevice(&Rx());
  Type(rx, P::FIELD_MAC, "0");
  EXPECT_EQ(rx->FieldEdit(P::FIELD_MAC)->text(), "0");
  Leave(rx, P::FIELD_MAC);
  EXPECT_EQ(rx->FieldEdit(P::FIELD_MAC)->text(), "00:00:00:00:00:00");

  // Group ids: a value above 16 bits waits as typed, and is refused once left.
  rx->GroupIdEdit()->setText("7");
  rx->GroupIdEdit()->setText("70000");
  EXPECT_EQ(Rx().PendingGroupID, 7);
  EXPECT_EQ(rx->GroupIdEdit()->text(), "70000");
  rx->OnGroupIdKillFocus();
  EXPECT_EQ(Rx().PendingGroupID, 3);
  EXPECT_EQ(rx->GroupIdEdit()->text(), "3");
  EXPECT_FALSE(Edited(rx->GroupIdEdit()));
  EXPECT_EQ(LastLine(), "Group ID: '70000' is not a number it takes (0 to 65535); put back '3'.");
  rx->GroupIdEdit()->setText("12");
  rx->OnGroupIdKillFocus();
  EXPECT_EQ(Rx().PendingGroupID, 12);
  EXPECT_TRUE(Edited(rx->GroupIdEdit()));
  // Cleared, it waits as typed; left so, the unit's id comes back.
  rx->GroupIdEdit()->setText("");
  EXPECT_EQ(rx->GroupIdEdit()->text(), "");
  EXPECT_EQ(Rx().PendingGroupID, 12);
  rx->OnGroupIdKillFocus();
  EXPECT_EQ(rx->GroupIdEdit()->text(), "3");
  EXPECT_EQ(Rx().PendingGroupID, 3);

  // A transmitter bound to a switcher input takes no group typed there. One typed before a
  // configuration bound it stays the user's: the fill shows it, unsent, and drops nothing.
  ShowTx();
  tx->GroupIdEdit()->setText("11");
  ASSERT_EQ(Tx().PendingGroupID, 11);
  Tx().BindingState = 2;
  ShowTx();
  EXPECT_TRUE(tx->GroupIdEdit()->isReadOnly());
  EXPECT_EQ(tx->GroupIdEdit()->text(), "11");
  EXPECT_EQ(Tx().PendingGroupID, 11);
  EXPECT_EQ(Tx().GroupID, 3);
  EXPECT_TRUE(Edited(tx->GroupIdEdit()));
  EXPECT_TRUE(host.IsUnsent(CDialogProperties::PAGE_TX_RECORD, &Tx()));
  EXPECT_TRUE(tx->UpdateButtons()->GetDlgItem(CUpdateTaskPanelDlg::IDC_UPDATE)->isEnabled());
  // A key there is refused with a line that says why, the value staying.
  const struct {
    const char* what;
    std::function<void(QLineEdit*)> place;
    Qt::Key key;
    const char* typed;
  } keys[] = {
      {"'5' over the selected value", [](QLineEdit* e) { e->selectAll(); }, Qt::Key_5, "5"},
      {"'3' after it", [](QLineEdit* e) { e->end(false); }, Qt::Key_3, "113"},
      {"Backspace", [](QLineEdit* e) { e->end(false); }, Qt::Key_Backspace, "1"},
  };
  for (const auto& k : keys) {
    frame.log.clear();
    k.place(tx->GroupIdEdit());
    QTest::keyClick(tx->GroupIdEdit(), k.key);
    EXPECT_EQ(tx->GroupIdEdit()->text(), "11") << k.what;
    EXPECT_EQ(LastLine(), QStringLiteral("Group ID: '%1' is not taken while the unit is bound to an input of the IP "
                                         "switcher (it keeps the input's id); put back '11'.")
                              .arg(QString::fromLatin1(k.typed)))
        << k.what;
  }
  // A key that changes nothing says nothing.
  frame.log.clear();
  tx->GroupIdEdit()->home(false);
  QTest::keyClick(tx->GroupIdEdit(), Qt::Key_Left);
  EXPECT_TRUE(frame.log.isEmpty());
}

TEST_F(NV6200Panel, FirmwareFilesAndTheDialogsTheyOpen) {
  ShowRx();
  const QString wrong = "Selected file is NOT RX firmware. Please select RX firmware file.";
  prompts.files = {"/fw/rx_1.pkg", "/fw/RX_set/one.pkg", "RX_top.pkg"};
  rx->OnBrowseFirmware(0);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, wrong);
  EXPECT_EQ(prompts.boxes[0].caption, "Wrong Selected File.");
  EXPECT_TRUE(rx->FirmwarePath().isEmpty());
  rx->OnBrowseFirmware(0);
  EXPECT_EQ(rx->FirmwarePath(), "/fw/RX_set/one.pkg") << "the marker in a folder name passes";
  EXPECT_EQ(rx->FirmwareFileEdit()->text(), "/fw/RX_set/one.pkg");
  rx->OnBrowseFirmware(0);
  EXPECT_EQ(prompts.boxes.size(), 2u) << "not after the first character";
  EXPECT_EQ(prompts.choosers[0].caption, "Select QX-NV070RX Firmware");

  rx->OnUpdateFirmware(0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].firmware, "/fw/RX_set/one.pkg");
  EXPECT_EQ(opened[0].address, "192.168.1.5");
  EXPECT_EQ(opened[0].device, "Lobby (192.168.1.5)");

  ShowTx();
  opened.clear();
  tx->OnUpdateFirmware(1);
  EXPECT_TRUE(opened.empty()) << "no encoder file chosen";
  prompts.files = {"/fw/TX_main.pkg", "/fw/video.bin"};
  tx->OnBrowseFirmware(0);
  tx->OnBrowseFirmware(1);
  EXPECT_EQ(tx->EncoderFileEdit()->text(), "/fw/video.bin");
  EXPECT_EQ(tx->FirmwareFileEdit()->text(), "/fw/TX_main.pkg");
  tx->OnUpdateFirmware(1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].firmware.isEmpty());
  EXPECT_EQ(opened[0].encoder, "/fw/video.bin");
  EXPECT_TRUE(opened[0].encoderChosen);
  EXPECT_FALSE(opened[0].firmwareChosen);
}

// Each unit shows the files chosen for it: the panel of a second receiver (and transmitter)
// neither shows nor offers the first one's, and the first one's are there again when it is shown.
TEST_F(NV6200Panel, AUnitsPanelShowsOnlyTheFilesChosenForIt) {
  Fill(frame.engine.Receivers[1], "Hall", "192.168.1.7", "00:1A:2B:3C:4D:70");
  Fill(frame.engine.Transmitters[1], "Stage", "192.168.1.8", "00:1A:2B:3C:4D:71");
  frame.engine.ReceiverCount = frame.engine.TransmitterCount = 2;
  ShowRx();
  ShowTx();
  prompts.files = {"/fw/RX_one.pkg", "/fw/TX_one.pkg", "/fw/video.bin"};
  rx->OnBrowseFirmware(0);
  tx->OnBrowseFirmware(0);
  tx->OnBrowseFirmware(1);
  host.ShowProperties(CDialogProperties::PAGE_RX_RECORD, &frame.engine.Receivers[1]);
  host.ShowProperties(CDialogProperties::PAGE_TX_RECORD, &frame.engine.Transmitters[1]);
  EXPECT_EQ(rx->FirmwareFileEdit()->text(), QString());
  EXPECT_EQ(tx->FirmwareFileEdit()->text(), QString());
  EXPECT_EQ(tx->EncoderFileEdit()->text(), QString());
  rx->OnUpdateFirmware(0);
  tx->OnUpdateFirmware(0);
  tx->OnUpdateFirmware(1);
  EXPECT_TRUE(opened.empty()) << "no file chosen for these units";
  ShowRx();
  ShowTx();
  EXPECT_EQ(rx->FirmwareFileEdit()->text(), "/fw/RX_one.pkg");
  EXPECT_EQ(tx->FirmwareFileEdit()->text(), "/fw/TX_one.pkg");
  EXPECT_EQ(tx->EncoderFileEdit()->text(), "/fw/video.bin");
  rx->OnUpdateFirmware(0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].address, "192.168.1.5");
  EXPECT_EQ(opened[0].firmware, "/fw/RX_one.pkg");
}

}  // namespace
