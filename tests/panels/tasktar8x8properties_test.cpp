// The Tar8x8 and LU8x8E panels on a real CSDevice with a recording link, reached the way the
// user reaches them: texts typed into the fields, list choices, and the rename dialog.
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
#include "panels/tasklu8x8eproperties.h"
#include "panels/tasktar8x8properties.h"
#include "panels/taskpaneldlg.h"
#include "ui/coloredit.h"
#include "ui/namingdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using E = CTaskExpansionMatrixPanel::Expansion;
using F = CTaskDevicePanel::Field;
using Words = std::vector<int>;

constexpr int W(int parameter, int code) { return parameter * 256 + code; }

QStringList Captions(const CTaskPanel* panel) {
  QStringList captions;
  for (int g = 0; g < panel->GroupCount(); ++g)
    captions << panel->Group(g)->Caption();
  return captions;
}

QStringList Labels(const CTaskPanelGroup* group) {
  QStringList labels;
  for (int i = 0; i < group->ItemCount(); ++i)
    if (auto* label = qobject_cast<QLabel*>(group->Item(i)->Content()))
      labels << label->text();
  return labels;
}

class MatrixPanel : public ::testing::Test {
protected:
  void SetUp() override { Make(KIND_TAR8X8); }
  // A fresh host and device of `kind`, 8 x 8 unless told.
  void Make(int kind, int ports = 8) {
    host = std::make_unique<CDialogProperties>();
    d = std::make_unique<CSDevice>();
    window.resize(400, 900);
    host->m_pMainFrame = &frame;
    frame.host = host.get();
    ASSERT_TRUE(host->Create(&window));
    host->setGeometry(0, 0, 400, 900);
    window.show();
    owner.panelLogic = &panelLogic;
    d->m_pOwner = &owner;
    d->m_nKind = kind;
    d->m_nInputs = d->m_nOutputs = ports;
    d->m_Dev.m_strName = "Hall";
    d->m_Dev.m_strMAC = "00:1A:2B:3C:4D:78";
    d->m_Dev.m_strIP = "192.168.001.058";
    d->m_Dev.m_strMask = "255.255.255.000";
    d->m_Dev.m_strGateway = "192.168.001.001";
    d->m_Dev.m_nRC = 0;
    d->m_Edit = d->m_Dev;
    d->m_nExpInputs = d->m_nExpInputsDev = 8;
    d->m_nExpOutputs = d->m_nExpOutputsDev = 8;
    d->m_nExpMode = d->m_nExpModeDev = 1;
    d->m_nSystemId = d->m_nSystemIdDev = 2;
    for (int i = 0; i < ports; ++i) {
      auto in = std::make_unique<IODeviceInfo>();
      in->m_strName = QString::asprintf("IN %d", i + 1);
      in->m_strHost = QString::asprintf("IN %d A", i + 1);
      in->m_strMAC = QString::asprintf("IN %d P", i + 1);
      d->m_Inputs.push_back(std::move(in));
      auto out = std::make_unique<IODeviceInfo>();
      out->m_strName = QString::asprintf("OUT %d", i + 1);
      d->m_Outputs.push_back(std::move(out));
    }
    d->m_pTransport = &transport;
    d->m_pController = std::make_unique<CControllerLink>(d.get(), kind);
    transport.sent.clear();
    panel = static_cast<CTaskExpansionMatrixPanel*>(
        host->Panel(kind == KIND_TAR8X8 ? CDialogProperties::SLOT_TAR8X8 : CDialogProperties::SLOT_LU8X8E));
  }
  void Show() { host->ShowProperties(CDialogProperties::PAGE_DEVICE, d.get()); }
  CTaskTar8x8Properties* Tar() const { return static_cast<CTaskTar8x8Properties*>(panel); }

  CColorEdit* Exp(E e) const { return panel->ExpansionEdit(e); }
  static bool Changed(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kEditedText && e->GetBkColor() == FieldColors::kEditedBack;
  }
  static bool Unchanged(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kAsReadText && e->GetBkColor() == FieldColors::kAsReadBack;
  }
  bool UpdateEnabled() const { return panel->UpdateButtons()->GetDlgItem(1329)->isEnabled(); }
  QComboBox* InputList(int input) const { return panel->InputsDialog()->List(1480 + input); }
  void ChooseMode(int input, const QString& text) {
    QComboBox* list = InputList(input);
    const int index = list->findText(text);
    ASSERT_GE(index, 0);
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  Words Queued() const { return d->m_pController->QueuedWords(); }
  // The text the queued word goes out as, with the device's values at this moment.
  QString TextOf(int word) const { return BuildCommandText(word & 0xFF, word >> 8, *d, d->m_nKind).text; }

  // Runs the rename dialog: `answer` sees it open and ends it.
  void Rename(const std::function<void(CDialogIOName&)>& answer) {
    bool opened = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<CDialogIOName*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      opened = true;
      answer(*dialog);
    });
    Tar()->RenameButton()->click();
    ASSERT_TRUE(opened);
  }
  static void Pick(CDialogIOName& dialog, int entry, const QString& typed) {
    auto* ports = dialog.Item<QComboBox>(IDC_COMBO_PORT);
    ports->setCurrentIndex(entry);
    emit ports->activated(entry);
    dialog.Item<QLineEdit>(IDC_EDIT_IONAME)->setText(typed);
    dialog.Item<QPushButton>(qxms::IDOK)->click();
  }

  QWidget window;
  FakePropertiesFrame frame;
  std::unique_ptr<CDialogProperties> host;
  FakeDeviceHost owner;
  FakeSwitcherPanelLogic panelLogic;
  FakeControllerTransport transport;
  std::unique_ptr<CSDevice> d;
  CTaskExpansionMatrixPanel* panel = nullptr;
};

TEST_F(MatrixPanel, GroupsCaptionsAndFill) {
  for (const int kind : {KIND_TAR8X8, KIND_LU4X4E, KIND_LU8X8E}) {
    SCOPED_TRACE(kind);
    Make(kind);
    d->m_aAnalogType = {1, 2, 3, 4, 0, 5, 1, 2};
    d->m_strFirmwareVersion = "1.05";
    Show();
    ASSERT_EQ(host->ShownPanel(), panel);
    const bool tar = kind == KIND_TAR8X8;
    QStringList groups{"QX-Tar8x8 Information", "Firmware Update", "Network Settings", "Inputs/Outputs Settings",
                       "Matrix Expantion"};
    if (!tar)
      groups.removeAt(1);
    EXPECT_EQ(Captions(panel->TaskPanel()), groups);
    const CTaskPanel* tp = panel->TaskPanel();
    EXPECT_FALSE(tp->Group(0)->IsExpandable());
    EXPECT_TRUE(tp->Group(tar ? 2 : 1)->IsExpanded());
    EXPECT_FALSE(tp->Group(tar ? 3 : 2)->IsExpanded());
    EXPECT_EQ(Labels(tp->Group(tar ? 4 : 3)),
              (QStringList{"Number of Inputs:", "Number of Outputs:", "Unit Expantion Number:", "System Address:"}));
    EXPECT_EQ(panel->findChild<QPushButton*>("id1562") != nullptr, tar);
    // The Tar8x8's commands neither read nor write a TCP port: its Port field only shows one.
    EXPECT_EQ(panel->FieldEdit(F::FIELD_PORT)->isReadOnly(), tar);
    EXPECT_FALSE(panel->UpdateButtons()->GetDlgItem(1330)->isVisible());
    EXPECT_FALSE(panel->UpdateButtons()->GetDlgItem(1331)->isVisible());
    EXPECT_EQ(panel->VersionEdit()->text(), "1.05");
    EXPECT_FALSE(panel->DhcpCheck()->isChecked());
    EXPECT_FALSE(panel->DhcpCheck()->isEnabled());
    EXPECT_EQ(Exp(E::EXP_INPUTS)->text(), "8");
    EXPECT_EQ(Exp(E::EXP_SYSTEM_ADDRESS)->text(), "2");
    // Stored modes 1..4 select their entry; 0 and 5 leave the list on entry 0.
    const QStringList shown{"Unbalanced L+/R+", "Unbalanced L-/R-", "Balanced", "Not Connected",
                            "Unbalanced L+/R+", "Unbalanced L+/R+", "Unbalanced L+/R+", "Unbalanced L-/R-"};
    for (int i = 1; i <= 8; ++i)
      EXPECT_EQ(InputList(i)->currentText(), shown[i - 1]) << i;
    EXPECT_FALSE(UpdateEnabled());
  }
}

TEST_F(MatrixPanel, ExpansionEdits) {
  for (const int kind : {KIND_TAR8X8, KIND_LU8X8E}) {
    SCOPED_TRACE(kind);
    Make(kind);
    Show();
    // Cleared: it waits as typed, and the number typed next is taken; left cleared, the read
    // number comes back.
    Exp(E::EXP_INPUTS)->setText("");
    EXPECT_EQ(Exp(E::EXP_INPUTS)->text(), "");
    EXPECT_EQ(d->m_nExpInputs, 8);
    Exp(E::EXP_INPUTS)->setText("1");
    EXPECT_EQ(d->m_nExpInputs, 1);
    Exp(E::EXP_INPUTS)->setText("");
    panel->OnExpansionKillFocus(E::EXP_INPUTS);
    EXPECT_EQ(Exp(E::EXP_INPUTS)->text(), "8");
    EXPECT_EQ(d->m_nExpInputs, 8);
    EXPECT_TRUE(Unchanged(Exp(E::EXP_INPUTS)));
    // 0 is a value and stays pending.
    Exp(E::EXP_OUTPUTS)->setText("0");
    EXPECT_EQ(d->m_nExpOutputs, 0);
    EXPECT_TRUE(Changed(Exp(E::EXP_OUTPUTS)));
    Exp(E::EXP_OUTPUTS)->setText("8");
    EXPECT_FALSE(UpdateEnabled());
    // 12 on a read 8.
    Exp(E::EXP_INPUTS)->setText("12");
    EXPECT_EQ(d->m_nExpInputs, 12);
    EXPECT_TRUE(Changed(Exp(E::EXP_INPUTS)));
    EXPECT_TRUE(UpdateEnabled());
    EXPECT_EQ(frame.toggles[1], 1);
    Exp(E::EXP_SYSTEM_ADDRESS)->setText("5");
    EXPECT_EQ(d->m_nSystemId, 5);
    Exp(E::EXP_UNIT)->setText("x");
    EXPECT_EQ(Exp(E::EXP_UNIT)->text(), "x");
    EXPECT_EQ(d->m_nExpMode, 1);
    panel->OnExpansionKillFocus(E::EXP_UNIT);
    EXPECT_EQ(Exp(E::EXP_UNIT)->text(), "1");
    EXPECT_EQ(d->m_nExpMode, 1);

    // Bootloader: the six identity and network edits lock, the user's name kept and shown; the
    // expansion edits stay writable and keep what is pending.
    d->m_Edit.m_strName = "Other";
    d->m_nMode = 1;
    Show();
    EXPECT_EQ(d->m_Edit.m_strName, "Other");
    EXPECT_EQ(panel->FieldEdit(F::FIELD_NAME)->text(), "Other (Bootloader)");
    for (int f = 0; f < CTaskDevicePanel::kFieldCount; ++f)
      EXPECT_TRUE(panel->FieldEdit(static_cast<F>(f))->isReadOnly()) << f;
    EXPECT_FALSE(Exp(E::EXP_INPUTS)->isReadOnly());
    EXPECT_EQ(Exp(E::EXP_INPUTS)->text(), "12");
    EXPECT_EQ(d->m_nExpInputs, 12);
    EXPECT_TRUE(Changed(Exp(E::EXP_INPUTS)));
    EXPECT_FALSE(UpdateEnabled());
    d->m_nMode = 2;
    Show();
    EXPECT_TRUE(UpdateEnabled());
    EXPECT_FALSE(panel->FieldEdit(F::FIELD_NAME)->isReadOnly());
  }
}

TEST_F(MatrixPanel, AControlModeDifferenceEnablesUpdateWithNoFieldColoured) {
  d->m_Edit.m_nRC = 5;
  Show();
  EXPECT_TRUE(UpdateEnabled());
  EXPECT_EQ(frame.toggles[1], 1);
  for (int f = 0; f < CTaskDevicePanel::kFieldCount; ++f)
    EXPECT_TRUE(Unchanged(panel->FieldEdit(static_cast<F>(f)))) << f;
  for (int e = 0; e < CTaskExpansionMatrixPanel::kExpansionCount; ++e)
    EXPECT_TRUE(Unchanged(Exp(static_cast<E>(e)))) << e;
}

TEST_F(MatrixPanel, InputModesGoToATarAtOnce) {
  Show();
  ChooseMode(3, "Balanced");
  EXPECT_EQ(d->m_aAnalogType[2], 3);
  ASSERT_EQ(Queued(), (Words{W(2, 100)}));
  EXPECT_EQ(TextOf(Queued()[0]), "SPI03AS3\r");

  // Busy: the link still holds the first word. Nothing is stored, the list shows the stored
  // mode again, and the status log says so.
  ChooseMode(8, "Not Connected");
  EXPECT_EQ(d->m_aAnalogType[7], 1);
  EXPECT_EQ(InputList(8)->currentText(), "Unbalanced L+/R+");
  EXPECT_EQ(Queued(), (Words{W(2, 100)}));
  EXPECT_TRUE(owner.log.contains("Input 8 audio mode not sent")) << owner.log.toStdString();

  d->m_pController = std::make_unique<CControllerLink>(d.get(), KIND_TAR8X8);
  ChooseMode(8, "Not Connected");
  EXPECT_EQ(d->m_aAnalogType[7], 4);
  ASSERT_EQ(Queued(), (Words{W(7, 100)}));
  EXPECT_EQ(TextOf(Queued()[0]), "SPI08AS4\r");
  d->m_pController = std::make_unique<CControllerLink>(d.get(), KIND_TAR8X8);
  ChooseMode(8, "Not Connected");  // the stored mode: nothing
  EXPECT_TRUE(Queued().empty());

  // Without a link nothing goes and nothing is kept.
  d->m_pController.reset();
  ChooseMode(1, "Balanced");
  EXPECT_EQ(d->m_aAnalogType[0], 1);
  EXPECT_TRUE(transport.sent.isEmpty());
}

TEST_F(MatrixPanel, AnLUKeepsInputModesAndSendsNothing) {
  for (const int kind : {KIND_LU4X4E, KIND_LU8X8E}) {
    SCOPED_TRACE(kind);
    Make(kind);
    Show();
    ChooseMode(3, "Balanced");
    EXPECT_EQ(d->m_aAnalogType[2], 3);
    EXPECT_EQ(InputList(3)->currentText(), "Balanced");
    EXPECT_TRUE(Queued().empty());
    EXPECT_TRUE(transport.sent.isEmpty());
    EXPECT_TRUE(owner.log.isEmpty());
  }
}

TEST_F(MatrixPanel, RenamesSendTheirLineAndRefreshThePanel) {
  Show();
  // Entry 9 of an 8-input unit is the analog audio of input 2; the dialog turns letters to
  // capitals.
  Rename([](CDialogIOName& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Change Input/Output Name.");
    EXPECT_EQ(dialog.Item<QComboBox>(IDC_COMBO_PORT)->count(), 32);
    EXPECT_EQ(dialog.Item<QComboBox>(IDC_COMBO_PORT)->itemText(9), "Analog Input 2");
    Pick(dialog, 9, "blu ray");
  });
  EXPECT_EQ(d->m_Inputs[1]->m_strHost, "BLU RAY");
  EXPECT_EQ(transport.sent, QStringList{"SPI02AWNBLU.RAY\r\n"});
  EXPECT_EQ(panelLogic.refreshes.size(), 1u);
  EXPECT_EQ(Tar()->RenameSelection(), 9);

  const struct {
    int entry;
    const char* typed;
    const char* sent;  // nullptr: nothing
  } cases[] = {
      {2, "DVD", "SPI03WNDVD\r\n"},
      {24, "ZONE A", "SPO01WNZONE.A\r\n"},
      {17, "IN 2 P", nullptr},                          // PCM of input 2: the name it has
      {31, "A\r\nSPO01WNX", "SPO08WNASPO01WNX\r\n"},    // no line of its own
      {3, "ABCDEFGHIJKLMNOPQRS", "SPI04WNABCDEFGHIJKLMNOP\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    transport.sent.clear();
    Rename([&](CDialogIOName& dialog) { Pick(dialog, c.entry, c.typed); });
    EXPECT_EQ(transport.sent, c.sent ? QStringList{c.sent} : QStringList{});
  }
  EXPECT_EQ(d->m_Inputs[2]->m_strName, "DVD");
  EXPECT_EQ(d->m_Outputs[0]->m_strName, "ZONE A");
  EXPECT_EQ(d->m_Outputs[7]->m_strName, "ASPO01WNX");
  EXPECT_EQ(panelLogic.refreshes.size(), 6u);  // the same name refreshes too

  // Cancel keeps the selection and changes nothing; the dialog opens on the last entry chosen.
  transport.sent.clear();
  FakePrompts prompts;
  Rename([](CDialogIOName& dialog) {
    EXPECT_EQ(dialog.Item<QComboBox>(IDC_COMBO_PORT)->currentIndex(), 3);
    EXPECT_EQ(dialog.Item<QLineEdit>(IDC_EDIT_IONAME)->text(), "ABCDEFGHIJKLMNOP");
    Pick(dialog, 5, "");  // an empty name keeps the dialog open
    EXPECT_TRUE(dialog.isVisible());
    dialog.Item<QPushButton>(qxms::IDCANCEL)->click();
  });
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Please, Enter the Name.");
  EXPECT_EQ(Tar()->RenameSelection(), 3);
  EXPECT_TRUE(transport.sent.isEmpty());
  EXPECT_EQ(panelLogic.refreshes.size(), 6u);

  // A name the unit's 8-bit text cannot hold is not sent as something else; the log says which
  // characters, and the entry keeps its name.
  const QString before = d->m_Inputs[4]->m_strName;
  const QString typed = QString::fromUtf8("STAGE \u6771");
  Rename([&](CDialogIOName& dialog) { Pick(dialog, 4, typed); });
  EXPECT_TRUE(transport.sent.isEmpty());
  EXPECT_EQ(d->m_Inputs[4]->m_strName, before);
  ASSERT_FALSE(frame.statusLines.isEmpty());
  EXPECT_EQ(frame.statusLines.last(), "12:00:00    Input 5: '" + typed +
                                          QString::fromUtf8("' is not a name the unit can hold (\u6771 U+6771: its text "
                                                            "is 8-bit, U+0000 to U+00FF); put back '") +
                                          before + "'.\r\n");
}

TEST_F(MatrixPanel, RenameListFollowsTheUnitAndTheSelectionOutlivesIt) {
  Show();
  Rename([](CDialogIOName& dialog) { Pick(dialog, 10, "MIC"); });  // "Analog Input 3"
  EXPECT_EQ(d->m_Inputs[2]->m_strHost, "MIC");

  // A Tar4x4 in the same panel: 16 entries, opened on the entry kept.
  CSDevice small;
  small.m_nKind = KIND_TAR8X8;
  small.m_pOwner = &owner;
  small.m_pTransport = &transport;
  small.m_nInputs = small.m_nOutputs = 4;
  for (int i = 0; i < 2; ++i)  // records shorter than the counts
    small.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
  host->ShowProperties(CDialogProperties::PAGE_DEVICE, &small);
  transport.sent.clear();
  Rename([](CDialogIOName& dialog) {
    auto* ports = dialog.Item<QComboBox>(IDC_COMBO_PORT);
    EXPECT_EQ(ports->count(), 16);
    EXPECT_EQ(ports->itemText(15), "Output 4");
    EXPECT_EQ(ports->currentIndex(), 10);
    Pick(dialog, 14, "STAGE");  // output 3 has no record
  });
  EXPECT_TRUE(transport.sent.isEmpty());
  Rename([](CDialogIOName& dialog) { Pick(dialog, 2, "STAGE"); });  // no input records at all
  EXPECT_TRUE(transport.sent.isEmpty());
  Rename([](CDialogIOName& dialog) { Pick(dialog, 13, "STAGE"); });
  EXPECT_EQ(transport.sent, QStringList{"SPO02WNSTAGE\r\n"});
  EXPECT_EQ(panelLogic.refreshes.size(), 4u);

  // A selection past the end of the next unit's list opens on entry 0.
  Show();
  Rename([](CDialogIOName& dialog) { Pick(dialog, 30, "SUB"); });
  host->ShowProperties(CDialogProperties::PAGE_DEVICE, &small);
  Rename([](CDialogIOName& dialog) {
    EXPECT_EQ(dialog.Item<QComboBox>(IDC_COMBO_PORT)->currentIndex(), 0);
    dialog.Item<QPushButton>(qxms::IDCANCEL)->click();
  });
  EXPECT_EQ(Tar()->RenameSelection(), 30);
  host->ShowProperties(CDialogProperties::PAGE_NONE, nullptr);
}

TEST_F(MatrixPanel, RenameHelpersAndTheFirmwareTitle) {
  EXPECT_EQ(CTaskTar8x8Properties::RenameLabels(1, 2),
            (QStringList{"Input 1", "Analog Input 1", "PCM Input 1", "Output 1", "Output 2"}));
  EXPECT_EQ(CTaskTar8x8Properties::UnitName(QString("A\tB\x7f") + QChar(0x85) + "C"), "ABC");
  Show();
  FakePrompts prompts;
  static_cast<QPushButton*>(Tar()->FileButtons()->GetDlgItem(2907))->click();
  ASSERT_EQ(prompts.choosers.size(), 1u);
  EXPECT_EQ(prompts.choosers[0].caption, "Select QX-Tar8x8Firmware");
}

}  // namespace
