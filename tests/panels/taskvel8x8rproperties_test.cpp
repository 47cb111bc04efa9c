// The Vel8x8R panel on a real CSDevice with a recording link: its per-port lists, control
// outputs, relays and renames, each going to the unit at once, and what a busy link or the
// bootloader leaves behind.
#include "common/fakehost.h"
#include "common/fakeprompts.h"
#include "common/faketransport.h"
#include "common/fakeswitcherpanel.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_commands.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/taskpaneldlg.h"
#include "panels/taskvel8x8rproperties.h"
#include "ui/coloredit.h"
#include "ui/namingdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using C = CQX8x8RControlTaskPanelDlg;
using F = CTaskDevicePanel::Field;

QStringList Captions(const CTaskPanel* panel) {
  QStringList captions;
  for (int g = 0; g < panel->GroupCount(); ++g)
    captions << panel->Group(g)->Caption();
  return captions;
}

class Vel8x8RPanel : public ::testing::Test {
protected:
  void SetUp() override {
    window.resize(400, 1000);
    host.m_pMainFrame = &frame;
    frame.host = &host;
    ASSERT_TRUE(host.Create(&window));
    host.setGeometry(0, 0, 400, 1000);
    window.show();
    owner.panelLogic = &panelLogic;
    d.m_pOwner = &owner;
    d.m_nKind = KIND_VEL8X8R;
    d.m_nInputs = d.m_nOutputs = 8;
    d.m_Dev.m_strName = "Hall";
    d.m_Dev.m_strMAC = "00:1A:2B:3C:4D:60";
    d.m_Dev.m_strIP = "192.168.001.120";
    d.m_Edit = d.m_Dev;
    for (int i = 0; i < 8; ++i) {
      d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Inputs.back()->m_strName = QString::asprintf("IN %d", i + 1);
      d.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Outputs.back()->m_strName = QString::asprintf("OUT %d", i + 1);
    }
    d.m_pTransport = &transport;
    Idle();
    panel = static_cast<CTaskVel8x8RProperties*>(host.Panel(CDialogProperties::SLOT_VEL8X8R));
  }
  void Show() { host.ShowProperties(CDialogProperties::PAGE_DEVICE, &d); }
  // A link with nothing queued.
  void Idle() { d.m_pController = std::make_unique<CControllerLink>(&d, KIND_VEL8X8R); }
  // The texts of the queued words, with the device's values now.
  QStringList Sent() const {
    QStringList texts;
    const std::vector<QByteArray> lines = d.m_pController->QueuedUnitLines();
    size_t line = 0;
    for (int w : d.m_pController->QueuedWords())
      if ((w & 0xFF) == CControllerLink::kUnitLineWord)
        texts << (line < lines.size() ? QString::fromLatin1(lines[line++]) : QString());
      else
        texts << BuildCommandText(w & 0xFF, w >> 8, d, KIND_VEL8X8R).text;
    return texts;
  }
  // The link sends what is queued on its ticks, and the unit answers each line with its prompt.
  void Answer() {
    CControllerLink& link = *d.m_pController;
    for (int tick = 0; tick < 4 * kReplyWaitTicks && !(link.IsQueueEmpty() && link.m_bReady); ++tick) {
      link.OnTick();
      if (!link.m_bReady && link.m_nCurrentCommand == CControllerLink::kUnitLineWord) {
        const QByteArray prompt("\r\nQX-Vel8x8R>");
        link.OnReceiveBytes(reinterpret_cast<const uint8_t*>(prompt.data()), static_cast<size_t>(prompt.size()));
      }
    }
  }
  static void Choose(QComboBox* list, int entry) {
    list->setCurrentIndex(entry);
    emit list->activated(entry);
  }
  QComboBox* IOList(int id) const { return panel->IODialog()->List(id); }
  QComboBox* ControlList(int id) const { return panel->ControlDialog()->List(id); }
  void Click(int id) { panel->ControlDialog()->Item<QPushButton>(id)->click(); }
  // The Source/Value entry that holds `value`.
  void ChooseValue(int value) {
    const int entry = ControlList(C::IDC_VALUE)->findData(value);
    ASSERT_GE(entry, 0) << value;
    Choose(ControlList(C::IDC_VALUE), entry);
  }
  int ShownValue() const {
    QComboBox* list = ControlList(C::IDC_VALUE);
    return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
  }
  // Group, number, type and value in the control lists, then the button.
  void Control(int group, int number, int type, int value, int button) {
    Choose(ControlList(C::IDC_GROUP), group);
    Choose(ControlList(C::IDC_NUMBER), number);
    Choose(ControlList(C::IDC_TYPE), type);
    ChooseValue(value);
    Click(button);
  }
  void Relay(int id) { panel->ControlDialog()->Item<QCheckBox>(id)->click(); }
  void Rename(int entry, const QString& typed) {
    bool opened = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<CDialogIOName2*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      opened = true;
      auto* ports = dialog->Item<QComboBox>(IDC_COMBO_PORT);
      ports->setCurrentIndex(entry);
      emit ports->activated(entry);
      dialog->Item<QLineEdit>(IDC_EDIT_IONAME)->setText(typed);
      dialog->Item<QPushButton>(qxms::IDOK)->click();
    });
    panel->RenameButton()->click();
    ASSERT_TRUE(opened);
  }

  QWidget window;
  FakePropertiesFrame frame;
  CDialogProperties host;
  FakeDeviceHost owner;
  FakeSwitcherPanelLogic panelLogic;
  FakeControllerTransport transport;
  CSDevice d;
  CTaskVel8x8RProperties* panel = nullptr;
};

TEST_F(Vel8x8RPanel, GroupsAndFill) {
  d.m_aInputFlag = {1, 0, 1, 0, 1, 0, 1, 0};
  d.m_aSenderValue = {0, 1, 2, 3, 0, 0, 0, 0};
  d.m_aARC[1] = 1;
  d.m_aLRM[4] = 1;
  d.m_aRelay = {0, 1, 0, 0, 0, 0, 0, 0};
  d.m_nControlType = 3;
  d.m_nControlValue = 2;
  d.m_aCtrlTypeCat5Out[2] = 1;
  d.m_aCtrlSrcCat5Out[2] = 3 * 256 + 2;  // as the unit reports "CAT5 Output[02]"
  Choose(IOList(1401), 2);  // shown before: a stored format 3 leaves it
  Show();
  EXPECT_EQ(Captions(panel->TaskPanel()), (QStringList{"QX-Vel8x8R Information", "Firmware Update",
                                                       "Network Settings", "Inputs/Outputs Settings",
                                                       "Control Settings"}));
  EXPECT_FALSE(panel->TaskPanel()->Group(0)->IsExpandable());
  EXPECT_FALSE(panel->TaskPanel()->Group(4)->IsExpanded());
  EXPECT_EQ(panel->findChild<QPushButton*>("id1562"), panel->RenameButton());
  EXPECT_EQ(IOList(1378)->currentText(), "On");
  EXPECT_EQ(IOList(1379)->currentText(), "Off");
  EXPECT_EQ(IOList(1395)->currentText(), "Forced DVI");
  EXPECT_EQ(IOList(1398)->currentText(), "Bypass");
  EXPECT_EQ(IOList(1401)->currentText(), "Bypass");
  EXPECT_EQ(IOList(1396)->currentText(), "On");
  EXPECT_EQ(IOList(1406)->currentText(), "On");
  EXPECT_FALSE(panel->ControlDialog()->Item<QCheckBox>(C::IDC_RELAY1)->isChecked());
  EXPECT_TRUE(panel->ControlDialog()->Item<QCheckBox>(C::IDC_RELAY2)->isChecked());
  EXPECT_EQ(ControlList(C::IDC_GROUP)->currentIndex(), 3);
  EXPECT_EQ(ControlList(C::IDC_NUMBER)->currentIndex(), 2);
  EXPECT_EQ(ControlList(C::IDC_TYPE)->currentIndex(), 1);
  EXPECT_EQ(ShownValue(), 3 * 256 + 2);
  EXPECT_EQ(ControlList(C::IDC_VALUE)->currentText(), "CAT5 Output 2");
  EXPECT_FALSE(panel->UpdateButtons()->GetDlgItem(1329)->isEnabled());

  // A stored selection outside the groups or numbers shows entry 0 everywhere.
  for (const auto& [group, index] : {std::pair{4, 0}, std::pair{0, 8}, std::pair{-1, 0}}) {
    d.m_nControlType = group;
    d.m_nControlValue = index;
    Show();
    for (int id : {C::IDC_GROUP, C::IDC_NUMBER, C::IDC_TYPE, C::IDC_VALUE})
      EXPECT_EQ(ControlList(id)->currentIndex(), 0) << group << " " << index << " " << id;
  }
}

TEST_F(Vel8x8RPanel, PortListsSendAtOnce) {
  d.m_aLRM[0] = 1;
  Show();
  const struct {
    int list;
    int entry;
    const char* sent;
  } cases[] = {
      {1382, 1, "SPO05ON\r"},     // input 5 on: the table's output power command
      {1401, 2, "SPO04HFMH\r"},   // output 4 bypass
      {1413, 1, "SPO08HFMD\r"},   // output 8 forced DVI
      {1396, 1, "SPOARC02ON\r"},  // output 2 ARC on
      {1388, 0, "SPO01LRMOFF\r"}, // output 1 long range off, on a stored 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    Idle();
    Choose(IOList(c.list), c.entry);
    EXPECT_EQ(Sent(), QStringList{c.sent});
    Idle();
    Choose(IOList(c.list), c.entry);  // the stored value: nothing
    EXPECT_TRUE(Sent().isEmpty());
  }
  EXPECT_EQ(d.m_aInputFlag[4], 1);
  EXPECT_EQ(d.m_aSenderValue[3], 2);
  EXPECT_EQ(d.m_aLRM[0], 0);
}

TEST_F(Vel8x8RPanel, ABusyLinkOrTheBootloaderKeepsEverythingAsItWas) {
  Show();
  for (const bool boot : {false, true}) {
    SCOPED_TRACE(boot);
    owner.log.clear();
    owner.lines.clear();
    Idle();
    d.m_pController->QueueWord(2);  // busy
    if (boot) {
      Idle();
      d.m_nMode = 1;
    }
    Choose(IOList(1382), 1);
    Choose(IOList(1413), 1);
    Control(3, 2, 0, 4, C::IDC_SET_NEW);
    Relay(C::IDC_RELAY2);
    EXPECT_EQ(d.m_aInputFlag[4], 0);
    EXPECT_EQ(d.m_aSenderValue[7], 0);
    EXPECT_EQ(d.m_aCtrlSrcCat5Out[2], 0);
    EXPECT_EQ(d.m_aRelay[1], 0);
    EXPECT_EQ(IOList(1382)->currentText(), "Off");
    EXPECT_EQ(IOList(1413)->currentText(), "Auto");
    EXPECT_EQ(ControlList(C::IDC_VALUE)->currentIndex(), 0);
    EXPECT_FALSE(panel->ControlDialog()->Item<QCheckBox>(C::IDC_RELAY2)->isChecked());
    EXPECT_EQ(d.m_pController->QueuedWords(), boot ? std::vector<int>{} : std::vector<int>{2});
    // Busy: the status log tells each; the bootloader refills quietly.
    EXPECT_EQ(owner.lines.size(), boot ? 0 : 4) << owner.log.toStdString();
    Rename(9, "BLU RAY");
    EXPECT_EQ(d.m_Outputs[1]->m_strName, "OUT 2");
    EXPECT_TRUE(transport.sent.isEmpty());
    d.m_nMode = 2;
  }
  EXPECT_EQ(panelLogic.refreshes.size(), 2u);
}

// What the unit reports is what the lists hold: right after a fill the buttons send, with the
// reported source, and a source the list does not name is held as its number.
TEST_F(Vel8x8RPanel, TheReportedSourcesShowAndSendAfterAFill) {
  d.m_nControlType = 2;  // HDMI Output 4
  d.m_nControlValue = 3;
  d.m_aCtrlTypeOutput[3] = 0;
  d.m_aCtrlSrcOutput[3] = 1 * 256 + 5;  // "HDMI Input[05]"
  d.m_aCtrlSrcExt[6] = 12;  // a port the list does not name
  Show();
  EXPECT_EQ(ControlList(C::IDC_VALUE)->currentText(), "HDMI Input 5");
  Idle();
  Choose(ControlList(C::IDC_TYPE), 1);
  Click(C::IDC_SET_NEW);
  EXPECT_EQ(Sent(), QStringList{"SPOH04RSS2S06\r"});
  EXPECT_EQ(d.m_aCtrlTypeOutput[3], 0) << "the unit's until it answers";
  Answer();
  EXPECT_EQ(d.m_aCtrlTypeOutput[3], 1);
  EXPECT_EQ(d.m_aCtrlSrcOutput[3], 261);

  Idle();
  Choose(ControlList(C::IDC_GROUP), 0);
  Choose(ControlList(C::IDC_NUMBER), 6);
  EXPECT_EQ(ShownValue(), 12);
  EXPECT_EQ(ControlList(C::IDC_VALUE)->currentText(), "12");
  Choose(ControlList(C::IDC_TYPE), 2);
  Click(C::IDC_ADD_NEW);
  EXPECT_EQ(Sent(), QStringList{"SPE07TRO12\r"});
}

// A type and a value chosen wait for Set New: a refresh before it (a reply, the unit shown again)
// keeps them, and Set New sends them; a Read the user asks for shows what the unit has.
TEST_F(Vel8x8RPanel, ARefreshKeepsTheControlTypeNotYetSet) {
  d.m_nControlType = 3;  // CAT5e/6 Output 3
  d.m_nControlValue = 2;
  d.m_aCtrlSrcCat5Out[2] = 4;
  Show();
  Idle();
  Choose(ControlList(C::IDC_TYPE), 1);
  ChooseValue(257);
  d.m_Dev.m_strName = d.m_Edit.m_strName = "Stage";
  Show();
  EXPECT_EQ(ControlList(C::IDC_TYPE)->currentIndex(), 1);
  EXPECT_EQ(ShownValue(), 257);
  EXPECT_EQ(ControlList(C::IDC_GROUP)->currentIndex(), 3);
  EXPECT_TRUE(panel->HasUnsent());
  EXPECT_TRUE(Sent().isEmpty());
  Click(C::IDC_SET_NEW);
  EXPECT_EQ(Sent().size(), 1);
  EXPECT_EQ(d.m_aCtrlTypeCat5Out[2], 0) << "the unit's until it answers";
  EXPECT_EQ(d.m_aCtrlSrcCat5Out[2], 4);
  EXPECT_TRUE(panel->HasUnsent());
  Answer();
  EXPECT_EQ(d.m_aCtrlTypeCat5Out[2], 1);
  EXPECT_EQ(d.m_aCtrlSrcCat5Out[2], 257);
  EXPECT_FALSE(panel->HasUnsent());

  Choose(ControlList(C::IDC_TYPE), 2);
  panel->Read();
  Show();
  EXPECT_EQ(ControlList(C::IDC_TYPE)->currentIndex(), 1) << "the unit's type";
}

TEST_F(Vel8x8RPanel, ControlOutputsAndRelays) {
  Show();
  const struct {
    int group, number, type, value, button;
    const char* sent;  // nullptr: nothing
  } cases[] = {
      {3, 2, 0, 4, C::IDC_SET_NEW, "SPOC03IRR1S05\r"},
      {0, 0, 1, 0, C::IDC_ADD_NEW, "SPE01RS1S01\r"},
      {0, 0, 1, 0, C::IDC_SET_NEW, nullptr},  // the type and value stored already
      {0, 0, 1, 1, C::IDC_SET_NEW, "SPE01RSS1S02\r"},
      {1, 7, 2, 1, C::IDC_SET_NEW, "SPI08TRO1\r"},
      {1, 6, 2, 1, C::IDC_ADD_NEW, "SPI07TRO1\r"},
      {2, 0, 0, 259, C::IDC_ADD_NEW, "SPOH01IR2S04\r"},  // HDMI Input 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent ? c.sent : "nothing");
    Idle();
    Control(c.group, c.number, c.type, c.value, c.button);
    EXPECT_EQ(Sent(), c.sent ? QStringList{c.sent} : QStringList{});
    Answer();
    EXPECT_EQ(d.m_nControlType, c.group);
    EXPECT_EQ(d.m_nControlValue, c.number);
  }
  EXPECT_EQ(d.m_aCtrlTypeExt[0], 1);
  EXPECT_EQ(d.m_aCtrlSrcExt[0], 1);

  // Choosing a type or a value sends nothing; choosing an output shows what it holds.
  Idle();
  Choose(ControlList(C::IDC_TYPE), 2);
  ChooseValue(257);
  EXPECT_TRUE(Sent().isEmpty());
  Choose(ControlList(C::IDC_GROUP), 3);
  Choose(ControlList(C::IDC_NUMBER), 2);
  EXPECT_EQ(ControlList(C::IDC_TYPE)->currentIndex(), 0);
  EXPECT_EQ(ShownValue(), 4);
  ChooseValue(257);
  Click(C::IDC_CURRENT);
  EXPECT_EQ(ShownValue(), 4);
  EXPECT_TRUE(Sent().isEmpty());

  Relay(C::IDC_RELAY2);
  EXPECT_EQ(Sent(), QStringList{"SPC2RLY ON\r"});
  Idle();
  Relay(C::IDC_RELAY2);
  EXPECT_EQ(Sent(), QStringList{"SPC2RLY OFF\r"});
  EXPECT_EQ(d.m_aRelay[1], 0);
}

TEST_F(Vel8x8RPanel, RenamesAndTheFirmwareTitle) {
  Show();
  Rename(9, "blu ray\t");
  EXPECT_EQ(d.m_Outputs[1]->m_strName, "blu ray");  // letters as typed, the tab dropped
  EXPECT_EQ(transport.sent, QStringList{"SPO02WNblu.ray\r\n"});
  transport.sent.clear();
  Rename(1, "DVD");
  EXPECT_EQ(transport.sent, QStringList{"SPI02WNDVD\r\n"});
  transport.sent.clear();
  Rename(1, "DVD");  // the same name: nothing, the panel still refreshed
  EXPECT_TRUE(transport.sent.isEmpty());
  EXPECT_EQ(panelLogic.refreshes.size(), 3u);
  EXPECT_EQ(panel->RenameSelection(), 1);
  EXPECT_EQ(CTaskVel8x8RProperties::RenameLabels(2, 1), (QStringList{"Input 1", "Input 2", "Output 1"}));

  FakePrompts prompts;
  static_cast<QPushButton*>(panel->FileButtons()->GetDlgItem(2907))->click();
  ASSERT_EQ(prompts.choosers.size(), 1u);
  EXPECT_EQ(prompts.choosers[0].caption, "Select QX-Tar8x8Firmware");
}

}  // namespace
