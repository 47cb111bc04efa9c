// The RL300 panel end to end: the simulated relay interface behind a pty is found on "USB",
// shown in Properties, switched to "Open API", written and read back through the panel's own
// controls, and given a firmware file through the file prompt.
#include "common/fakeswitcherpanel.h"
#include "common/heldfilepool.h"
#include "common/sessionfixture.h"
#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "common/fakeprompts.h"
#include "device/firmwarefakes.h"
#include "panels/taskrl300properties.h"
#include "panels/taskpaneldlg.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "ui/coloredit.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using F = CTaskDevicePanel::Field;

class RL300Session : public UsbPanelSession {
protected:
  RL300Session() : UsbPanelSession(800, false) {}
  void SetUp() override {
    UsbPanelSession::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // checked here before the host's panel is used.
    if (HasFatalFailure())
      return;
    panel = static_cast<CTaskRL300Properties*>(host.Panel(CDialogProperties::SLOT_RL300));
  }
  void Connect(CSDevice& d);
  CColorEdit* Edit(F f) const { return panel->FieldEdit(f); }
  // A click on a disabled button does nothing and reports nothing, so a test should check
  // UpdateEnabled before relying on the Update button.
  void Click(int id) { static_cast<QPushButton*>(panel->UpdateButtons()->GetDlgItem(id))->click(); }
  // The tests read this button as the sign of unwritten edits: enabled while a value differs,
  // disabled once everything is written or freshly read.
  bool UpdateEnabled() const { return panel->UpdateButtons()->GetDlgItem(1329)->isEnabled(); }
  // Text and background must both match. A field with one colour of each pair is neither Unchanged
  // nor Changed, so the two are not opposites.
  static bool Unchanged(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kAsReadText && e->GetBkColor() == FieldColors::kAsReadBack;
  }
  static bool Changed(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kEditedText && e->GetBkColor() == FieldColors::kEditedBack;
  }

  // Borrowed from the host, and still null when the base SetUp failed.
  CTaskRL300Properties* panel = nullptr;
};

// Lists the label texts in item order and skips items that hold other widgets, so a test can tell
// which rows a port mode brings up.
QStringList Labels(const CTaskPanelGroup* group) {
  QStringList labels;
  for (int i = 0; i < group->ItemCount(); ++i)
    if (auto* label = qobject_cast<QLabel*>(group->Item(i)->Content()))
      labels << label->text();
  return labels;
}

void Choose(QComboBox* list, const QString& text) {
  const int index = list->findText(text);
  // An unknown text gives index -1. The ASSERT leaves only this helper, and the calling test runs
  // on with the failure recorded.
  ASSERT_GE(index, 0) << text.toStdString();
  list->setCurrentIndex(index);
  // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is sent by
  // hand to make the panel react as to a real pick.
  emit list->activated(index);
}

// The simulated relay interface found on "USB" and shown in its "Control Extension" layout.
void RL300Session::Connect(CSDevice& d) {
  // The ASSERTs here return from Connect alone, which is why the tests wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(StartSimulator("rl300"));
  Own(d);
  d.StartUsbScan();
  // Waits for an idle device that has replied, not just for the kind, because the checks below
  // need the settings already read.
  ASSERT_TRUE(RunUntil(d, [&] { return d.m_nKind == KIND_RL300 && Idle(d) && d.m_tLastReply > 0; }))
      << window.log.toStdString();
  ASSERT_EQ(host.ShownPanel(), panel);
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), "Relays");
  EXPECT_EQ(panel->ControlModeList()->currentText(), "Control Extension");
  EXPECT_FALSE(panel->HasControlTcpPort());
  EXPECT_EQ(panel->PortControls(0).mode->currentText(), "IR Out");
  EXPECT_EQ(Labels(panel->PortControls(0).group),
            (QStringList{"Port Mode:", "Output Signal Level:", "Multicast Group ID for RX:"}));
  EXPECT_EQ(panel->PortControls(1).mode->currentText(), "RS232");
  EXPECT_TRUE(Labels(panel->PortControls(1).group).contains("RS232 Settings:"));
  EXPECT_EQ(panel->PortControls(1).level->LevelEdit()->text(), "5");
  EXPECT_EQ(panel->PortControls(2).mode->currentText(), "Trigger In/Out");
  EXPECT_FALSE(UpdateEnabled());
}

TEST_F(RL300Session, OpenApiPortsAndLevelAreWrittenAndReadBack) {
  CSDevice d;
  ASSERT_NO_FATAL_FAILURE(Connect(d));
  // The mode is switched first: Connect has just checked that the control TCP port is absent in
  // the "Control Extension" layout.
  Choose(panel->ControlModeList(), "Open API");
  for (int i = 0; i < 3; ++i)
    panel->PortControls(i).tcpPort->setText(QString::number(6001 + i));
  panel->ControlTcpPortEdit()->setText("4600");
  panel->PortControls(0).level->LevelEdit()->setText("5");
  EXPECT_TRUE(UpdateEnabled());
  Click(1329);
  // Shows that the click queued commands at once, so the wait below covers a real write.
  ASSERT_FALSE(d.m_pController->IsQueueEmpty());
  ASSERT_TRUE(RunUntil(d, [&] { return Idle(d) && !UpdateEnabled(); })) << window.log.toStdString();
  Json::Value state = SimState();
  EXPECT_EQ(state["dc"].asInt(), 4) << state.toStyledString();
  // The simulator's port 0 holds the control port, so the panel's ports sit one higher:
  // PortControls(0), given 6001 and level 5, is checked as port 1.
  EXPECT_EQ(state["ports"][0]["tcp_port"].asInt(), 4600) << state.toStyledString();
  for (int port = 1; port <= 3; ++port)
    EXPECT_EQ(state["ports"][port]["tcp_port"].asInt(), 6000 + port) << state.toStyledString();
  EXPECT_EQ(state["ports"][1]["rs_tx"].asInt(), 5) << state.toStyledString();
  EXPECT_EQ(d.m_Dev.m_aPortRSTX[1], 5.0f);

  // Read shows what the unit now holds, with nothing left to write.
  host.ReadDeviceSettings();
  // The wait below tests for idle alone and would pass immediately if the read had queued nothing.
  ASSERT_FALSE(d.m_pController->IsQueueEmpty());
  ASSERT_TRUE(RunUntil(d, [&] { return Idle(d); })) << window.log.toStdString();
  EXPECT_EQ(panel->ControlModeList()->currentText(), "Open API");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(panel->PortControls(i).tcpPort->text(), QString::number(6001 + i));
  EXPECT_EQ(panel->PortControls(0).level->LevelEdit()->text(), "5");
  EXPECT_EQ(panel->PortControls(0).level->Slider()->value(), 5);
  EXPECT_FALSE(UpdateEnabled());
}

TEST_F(RL300Session, AFirmwareFileChosenIsShown) {
  CSDevice d;
  ASSERT_NO_FATAL_FAILURE(Connect(d));
  const QString path = dir.filePath("relay.qxf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const std::string bytes = QxfBytes("QX-RL300", 64, TestImage(64), "1.09", "2026-12-10");
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  // Closing flushes the data, so the panel finds the whole file when it opens it.
  file.close();
  FakePrompts prompts;
  // The answer is queued before the click, because the prompt asks for it while the click is being
  // handled.
  prompts.files.push_back(path);
  static_cast<QPushButton*>(panel->FileButtons()->GetDlgItem(2907))->click();
  FinishFileWork();  // the file is read beside the window
  // An ASSERT, since the next line reads the first entry and must not run on an empty list.
  ASSERT_EQ(prompts.choosers.size(), 1u);
  EXPECT_EQ(prompts.choosers[0].caption, "Select QX-RL300 Firmware");
  EXPECT_EQ(panel->FilePathEdit()->text(), path);
  EXPECT_EQ(panel->FileVersionEdit()->text(), "1.09");
  EXPECT_EQ(panel->FileDateEdit()->text(), "2026-12-10");
  EXPECT_EQ(panel->FileDeviceEdit()->text(), "QX-RL300");
}

}  // namespace
