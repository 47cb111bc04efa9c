// The HC4100 panel end to end: the simulated controller behind a pty is found on "USB", shown in
// Properties, edited, written, read back and given the time, all through the panel's own
// controls and the host's toolbar commands.
#include "common/fakeswitcherpanel.h"
#include "common/sessionfixture.h"
#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/taskhc4100properties.h"
#include "panels/taskpaneldlg.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "ui/coloredit.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using F = CTaskDevicePanel::Field;

// Drives the panel through its own fields and buttons against a simulated unit, then compares what
// the panel shows with what the unit holds. Each test makes its own device and must pass it to
// Connect first; the checks after that start from the profile's values with nothing edited.
class HC4100Session : public UsbPanelSession {
protected:
  HC4100Session() : UsbPanelSession(800, false) {}
  void SetUp() override {
    // The base goes first, as the host must be ready before a panel is taken from it. A fatal
    // failure in there ends only the base's SetUp, so it has to be tested for again here.
    UsbPanelSession::SetUp();
    if (HasFatalFailure())
      return;
    panel = static_cast<CTaskHC4100Properties*>(host.Panel(CDialogProperties::SLOT_HC4100));
  }
  // An ASSERT that fails in here returns from Connect alone, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void Connect(CSDevice& d);
  CColorEdit* Edit(F f) const { return panel->FieldEdit(f); }
  // Qt ignores click() on a disabled button, so a command that is not available queues nothing and
  // the queue check after the click fails.
  void Click(int id) { static_cast<QPushButton*>(panel->UpdateButtons()->GetDlgItem(id))->click(); }
  bool UpdateEnabled() const { return panel->UpdateButtons()->GetDlgItem(1329)->isEnabled(); }
  // Both colours must match. This is not the opposite of Changed: a field with only one of its
  // colours switched is neither.
  static bool Unchanged(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kAsReadText && e->GetBkColor() == FieldColors::kAsReadBack;
  }
  static bool Changed(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kEditedText && e->GetBkColor() == FieldColors::kEditedBack;
  }

  CTaskHC4100Properties* panel = nullptr;
};

// The simulated controller found on "USB" and shown with the profile's values.
void HC4100Session::Connect(CSDevice& d) {
  ASSERT_TRUE(StartSimulator("hc4100"));
  Own(d);
  d.StartUsbScan();
  // Being recognised is not enough: the fields below are checked once, without retrying, so the
  // queued work must be finished and a reply received too.
  ASSERT_TRUE(RunUntil(d, [&] { return d.m_nKind == KIND_HC4100 && Idle(d) && d.m_tLastReply > 0; }))
      << window.log.toStdString();
  ASSERT_EQ(host.ShownPanel(), panel);
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), "Main");
  EXPECT_TRUE(IsSameMACAddress(Edit(F::FIELD_MAC)->text(), "00:1A:2B:3C:4D:5E"));
  EXPECT_TRUE(IsSameIPAddress(Edit(F::FIELD_IP)->text(), "192.168.1.100")) << Edit(F::FIELD_IP)->text().toStdString();
  EXPECT_TRUE(IsSameIPAddress(Edit(F::FIELD_MASK)->text(), "255.255.255.0"));
  EXPECT_TRUE(IsSameIPAddress(Edit(F::FIELD_GATEWAY)->text(), "192.168.1.1"));
  // The weekday leads, then month, day and two-digit year: 13 December 2026 is a Sunday, shown as
  // 7.
  EXPECT_TRUE(panel->ClockEdit()->text().startsWith("[7.12-13-26][13:45:00]"));
  EXPECT_FALSE(UpdateEnabled());
  EXPECT_EQ(window.toggles, (std::array<int, 2>{1, 0}));
}

TEST_F(HC4100Session, NewNameAndAddressesAreWrittenAndConfirmed) {
  CSDevice d;
  ASSERT_NO_FATAL_FAILURE(Connect(d));
  Edit(F::FIELD_NAME)->setText("Stage Rack");
  Edit(F::FIELD_IP)->setText("192.168.1.150");
  Edit(F::FIELD_MASK)->setText("255.255.0.0");
  Edit(F::FIELD_GATEWAY)->setText("192.168.1.254");
  for (F f : {F::FIELD_NAME, F::FIELD_IP, F::FIELD_MASK, F::FIELD_GATEWAY})
    EXPECT_TRUE(Changed(Edit(f))) << f;
  EXPECT_TRUE(UpdateEnabled());
  // The second toggle follows the Update button: 0 after Connect, 1 once a field is edited, 0
  // again after the write.
  EXPECT_EQ(window.toggles[1], 1);
  Click(1329);
  ASSERT_FALSE(d.m_pController->IsQueueEmpty());
  // Each acknowledgement refills the panel: the fields turn black on white.
  ASSERT_TRUE(RunUntil(d, [&] { return Idle(d) && !UpdateEnabled(); })) << window.log.toStdString();
  // The simulator's own state shows that the values arrived; the fields alone would show the typed
  // text either way.
  const Json::Value state = SimState();
  EXPECT_EQ(state["name"].asString(), "Stage Rack") << state.toStyledString();
  EXPECT_TRUE(IsSameIPAddress(QString::fromStdString(state["ip"].asString()), "192.168.1.150")) << state.toStyledString();
  EXPECT_TRUE(IsSameIPAddress(QString::fromStdString(state["mask"].asString()), "255.255.0.0"));
  EXPECT_TRUE(IsSameIPAddress(QString::fromStdString(state["gateway"].asString()), "192.168.1.254"));
  for (F f : {F::FIELD_NAME, F::FIELD_IP, F::FIELD_MASK, F::FIELD_GATEWAY})
    EXPECT_TRUE(Unchanged(Edit(f))) << f;
  EXPECT_EQ(window.toggles[1], 0);
}

TEST_F(HC4100Session, ReadShowsTheUnitsValuesAndSetTimeSetsItsClock) {
  CSDevice d;
  ASSERT_NO_FATAL_FAILURE(Connect(d));
  // Edits left unwritten; Read Device Settings shows what the unit holds, its name included.
  Edit(F::FIELD_NAME)->setText("Scratch");
  Edit(F::FIELD_GATEWAY)->setText("10.0.0.1");
  EXPECT_TRUE(UpdateEnabled());
  host.ReadDeviceSettings();
  // Connect left the device idle, so if nothing were queued the wait below could end at once and
  // prove nothing.
  ASSERT_FALSE(d.m_pController->IsQueueEmpty());
  ASSERT_TRUE(RunUntil(d, [&] { return Idle(d); })) << window.log.toStdString();
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), "Main");
  EXPECT_TRUE(IsSameIPAddress(Edit(F::FIELD_GATEWAY)->text(), "192.168.1.1"));
  EXPECT_TRUE(Unchanged(Edit(F::FIELD_NAME)));
  EXPECT_FALSE(UpdateEnabled());

  // Set Time gives the unit the computer's time.
  clock.Set(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0)));  // a Monday
  Click(1330);
  ASSERT_FALSE(d.m_pController->IsQueueEmpty());
  ASSERT_TRUE(RunUntil(d, [&] { return Idle(d); })) << window.log.toStdString();
  // Monday 14 December gives the leading 1, where Connect's Sunday gave 7.
  EXPECT_EQ(SimState()["clock"].asString(), "[1.12-14-26][09:30:00]") << SimState().toStyledString();
}

}  // namespace
