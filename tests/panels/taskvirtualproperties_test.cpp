// The IP System input and output panels on the records of a real switcher and its model, with
// texts typed into the fields and focus leaving them, as the user does it.
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "ipswitch/ipswitchfakes.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/taskvirtualproperties.h"
#include "ui/coloredit.h"

#include <QApplication>
#include <QFocusEvent>
#include <gtest/gtest.h>

namespace {

// The main window as the panels see it: entry 2 is a real switcher; the rebuilds run the real
// model and are written down, as are the IP System tree's refreshes.
class SwitcherWindow : public FakePropertiesFrame {
public:
  CSDevice* EditedIPSwitcher() override { return present ? &sw : nullptr; }
  void RebuildIPInputs(CSDevice& s, IODeviceInfo* entry) override {
    calls << QStringLiteral("inputs");
    model.RebuildIPInputs(s, entry);
  }
  void RebuildIPOutputs(CSDevice& s, IODeviceInfo* entry) override {
    calls << QStringLiteral("outputs");
    model.RebuildIPOutputs(s, entry);
  }
  void RefreshIPSystemTree() override { ++treeRefreshes; }

  FakeIPSwitcherHost ipHost;
  CIPSwitcher model{&ipHost};
  CSDevice sw;
  bool present = true;
  QStringList calls;
  int treeRefreshes = 0;
};

class EndpointPanels : public ::testing::Test {
protected:
  void SetUp() override {
    window.resize(400, 400);
    host.m_pMainFrame = &frame;
    frame.host = &host;
    ASSERT_TRUE(host.Create(&window));
    host.setGeometry(0, 0, 400, 400);
    window.show();
    frame.sw.m_nKind = KIND_IP_SWITCHER;
    frame.model.CreateIPSwitcher(frame.sw, QStringLiteral("Lobby"), 2, 2, 1);
    frame.sw.m_bModified = 0;
    input = static_cast<CTaskVirtualEndpointProperties*>(host.Panel(CDialogProperties::SLOT_VIRTUAL_TX));
    output = static_cast<CTaskVirtualEndpointProperties*>(host.Panel(CDialogProperties::SLOT_VIRTUAL_RX));
  }
  IODeviceInfo& In(int i) { return *frame.sw.m_Inputs[static_cast<size_t>(i)]; }
  IODeviceInfo& Out(int i) { return *frame.sw.m_Outputs[static_cast<size_t>(i)]; }
  void ShowInput(IODeviceInfo* record) { host.ShowProperties(CDialogProperties::PAGE_SWITCHER_INPUT, record); }
  void ShowOutput(IODeviceInfo* record) { host.ShowProperties(CDialogProperties::PAGE_SWITCHER_OUTPUT, record); }
  // Types the text and leaves the field.
  static void Enter(CColorEdit* edit, const QString& text) {
    edit->setText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
  }

  QWidget window;
  SwitcherWindow frame;
  CDialogProperties host;
  CTaskVirtualEndpointProperties* input = nullptr;
  CTaskVirtualEndpointProperties* output = nullptr;
};

TEST_F(EndpointPanels, TheHostShowsEachRecordInItsPanel) {
  In(1).m_nId = 7;
  ShowInput(&In(1));
  EXPECT_EQ(host.ShownPanel(), input);
  EXPECT_TRUE(input->IsInput());
  EXPECT_EQ(input->NameEdit()->text(), "Input 2");
  EXPECT_EQ(input->GroupIdEdit()->text(), "7");
  EXPECT_TRUE(input->GroupIdEdit()->isReadOnly());
  EXPECT_EQ(input->MacEdit()->text(), "00:00:00:00:00:00");
  EXPECT_EQ(input->IpEdit()->text(), "0.0.0.0");
  ShowOutput(&Out(0));
  EXPECT_EQ(host.ShownPanel(), output);
  EXPECT_EQ(output->NameEdit()->text(), "Output 1");
  // A null record keeps the one shown.
  output->UpdateFromDevice(nullptr);
  EXPECT_EQ(output->Record(), &Out(0));
  EXPECT_EQ(output->NameEdit()->text(), "Output 1");
}

TEST_F(EndpointPanels, MacAddressesAreStoredUpperCaseAndRebindTheirOwnList) {
  ShowInput(&In(0));
  Enter(input->MacEdit(), "00:1c:91:0a:bc:de");
  EXPECT_EQ(In(0).m_strMAC, "00:1C:91:0A:BC:DE");
  EXPECT_EQ(input->MacEdit()->text(), "00:1c:91:0a:bc:de");  // not written back
  EXPECT_EQ(frame.calls, QStringList{"inputs"});
  EXPECT_EQ(frame.sw.m_bModified, 1);
  EXPECT_EQ(frame.treeRefreshes, 1);
  // The same address typed again is no change; 16 characters are put back.
  Enter(input->MacEdit(), "00:1c:91:0a:bc:de");
  Enter(input->MacEdit(), "00:1C:91:0A:BC:D");
  EXPECT_EQ(input->MacEdit()->text(), "00:1C:91:0A:BC:DE");
  // A letter beyond F is no MAC, though a reading that stops there would make one of it.
  Enter(input->MacEdit(), "00:1C:91:0A:BC:DZ");
  EXPECT_EQ(input->MacEdit()->text(), "00:1C:91:0A:BC:DE");
  EXPECT_EQ(In(0).m_strMAC, "00:1C:91:0A:BC:DE");
  EXPECT_EQ(frame.calls, QStringList{"inputs"});

  ShowOutput(&Out(1));
  Enter(output->MacEdit(), "00:1C:91:00:00:31");
  EXPECT_EQ(Out(1).m_strMAC, "00:1C:91:00:00:31");
  EXPECT_EQ(frame.calls, (QStringList{"inputs", "outputs"}));
  // Without the switcher there is no record to write: entry 2 held them all.
  frame.present = false;
  Enter(output->MacEdit(), "00:1C:91:00:00:32");
  EXPECT_EQ(Out(1).m_strMAC, "00:1C:91:00:00:31");
}

TEST_F(EndpointPanels, NamesAndAddressesMarkTheSystemChangedGroupIdsDoNot) {
  ShowInput(&In(1));
  Enter(input->IpEdit(), "192.168.1.5");
  EXPECT_EQ(In(1).m_strHost, "192.168.001.005");
  EXPECT_EQ(frame.sw.m_bModified, 1);
  frame.sw.m_bModified = 0;
  Enter(input->IpEdit(), "192.168.001.005");  // the same address
  Enter(input->IpEdit(), "1921.168.100.1005");  // too long: put back
  EXPECT_EQ(input->IpEdit()->text(), "192.168.001.005");
  Enter(input->IpEdit(), "192.168.1.256");  // no address: put back
  EXPECT_EQ(input->IpEdit()->text(), "192.168.001.005");
  Enter(input->IpEdit(), "10.0.0.5.7");  // a fifth number: no address either
  EXPECT_EQ(input->IpEdit()->text(), "192.168.001.005");
  EXPECT_EQ(In(1).m_strHost, "192.168.001.005");
  EXPECT_EQ(frame.sw.m_bModified, 0);

  Enter(input->NameEdit(), "");  // empty: put back
  EXPECT_EQ(input->NameEdit()->text(), "Input 2");
  Enter(input->NameEdit(), "BLU RAY");
  EXPECT_EQ(In(1).m_strName, "BLU RAY");
  EXPECT_EQ(frame.sw.m_bModified, 1);
  // The switcher's records carry the name to the units as 8-bit text: one it cannot hold is
  // put back.
  frame.sw.m_bModified = 0;
  Enter(input->NameEdit(), QString::fromUtf8("BLU RAY \u6771"));
  EXPECT_EQ(input->NameEdit()->text(), "BLU RAY");
  EXPECT_EQ(In(1).m_strName, "BLU RAY");
  EXPECT_EQ(frame.sw.m_bModified, 0);
  // Each put-back said which field and why, in the order they came.
  ASSERT_EQ(frame.statusLines.size(), 5);
  EXPECT_TRUE(frame.statusLines[0].contains("IP Address: '1921.168.100.1005' is not an address (1 to 15 characters); "
                                            "put back '192.168.001.005'."));
  EXPECT_TRUE(frame.statusLines[1].contains("IP Address: '192.168.1.256' is not an address (0 to 255 each)"));
  EXPECT_TRUE(frame.statusLines[2].contains("IP Address: '10.0.0.5.7' is not an address (at most four numbers with "
                                            "dots between, nothing else); put back '192.168.001.005'."));
  EXPECT_TRUE(frame.statusLines[3].contains("Device Name: '' is not a name"));
  EXPECT_TRUE(frame.statusLines[4].contains(QString::fromUtf8("Device Name: 'BLU RAY \u6771' is not a name the unit can "
                                                              "hold (\u6771 U+6771")));

  frame.sw.m_bModified = 0;
  const int refreshes = frame.treeRefreshes;
  input->GroupIdEdit()->setText("12");
  EXPECT_EQ(In(1).m_nId, 12);
  EXPECT_EQ(frame.sw.m_bModified, 0);
  EXPECT_EQ(frame.treeRefreshes, refreshes + 1);
  // A negative id is shown as it is and left alone.
  In(0).m_nId = -3;
  ShowInput(&In(0));
  EXPECT_EQ(input->GroupIdEdit()->text(), "-3");
  EXPECT_EQ(In(0).m_nId, -3);
  input->GroupIdEdit()->setText("");
  input->OnGroupIdKillFocus();
  EXPECT_EQ(input->GroupIdEdit()->text(), "-3");
  EXPECT_EQ(In(0).m_nId, -3);
  // An address pasted with a blank after it is that address.
  Enter(input->IpEdit(), "10.0.1.7 ");
  EXPECT_EQ(In(0).m_strHost, "010.000.001.007");
}

TEST_F(EndpointPanels, ARecordTheSwitcherRemovedIsNotWrittenWhenItsFieldLosesFocus) {
  ShowInput(&In(1));
  input->NameEdit()->setText("Late edit");
  // The user deletes the input while its name field still has the focus (ASan watches).
  ASSERT_TRUE(frame.model.RemoveIPInput(frame.sw, 1));
  Enter(input->NameEdit(), "Late edit");
  Enter(input->MacEdit(), "00:1C:91:00:00:99");
  EXPECT_EQ(input->Record(), nullptr);
  EXPECT_TRUE(frame.calls.isEmpty());
  EXPECT_EQ(frame.sw.m_Inputs.size(), 1u);
  EXPECT_EQ(In(0).m_strName, "Input 1");
}

}  // namespace
