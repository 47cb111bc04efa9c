// The HC4100 panel on a real CSDevice, reached the way the user reaches it: texts typed into the
// fields (their change notifications), focus leaving a field, list choices and button clicks.
#include "common/fakehost.h"
#include "common/faketransport.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/taskhc4100properties.h"
#include "panels/taskpaneldlg.h"
#include "ui/coloredit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using F = CTaskDevicePanel::Field;

class HC4100Panel : public ::testing::Test {
protected:
  void SetUp() override {
    window.resize(400, 700);
    host.m_pMainFrame = &frame;
    frame.host = &host;
    ASSERT_TRUE(host.Create(&window));
    host.setGeometry(0, 0, 400, 700);
    window.show();
    d.m_nKind = KIND_HC4100;
    d.m_Dev.m_strName = "Main";
    d.m_Dev.m_strMAC = "00:1A:2B:3C:4D:5E";
    d.m_Dev.m_strIP = "192.168.001.100";
    d.m_Dev.m_strMask = "255.255.255.000";
    d.m_Dev.m_strGateway = "192.168.001.001";
    d.m_Dev.m_strTcpPort = "23";
    d.m_Dev.m_strClock = "[7.12-13-26][13:45:00]";
    d.m_Dev.m_nRC = 0;
    d.m_Edit = d.m_Dev;
    d.m_strFirmwareVersion = "1.05";
    panel = static_cast<CTaskHC4100Properties*>(host.Panel(CDialogProperties::SLOT_HC4100));
  }
  void Show() { host.ShowProperties(CDialogProperties::PAGE_DEVICE, &d); }

  CColorEdit* Edit(F f) const { return panel->FieldEdit(f); }
  void Type(F f, const QString& text) { Edit(f)->setText(text); }
  void Leave(F f) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Edit(f), &out);
  }
  static bool Changed(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kEditedText && e->GetBkColor() == FieldColors::kEditedBack;
  }
  static bool Unchanged(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kAsReadText && e->GetBkColor() == FieldColors::kAsReadBack;
  }
  QString Pending(F f) const {
    static constexpr QString ControllerSettings::*kValues[] = {
        &ControllerSettings::m_strName, &ControllerSettings::m_strMAC,     &ControllerSettings::m_strIP,
        &ControllerSettings::m_strMask, &ControllerSettings::m_strGateway, &ControllerSettings::m_strTcpPort};
    return d.m_Edit.*kValues[f];
  }
  bool UpdateEnabled() const { return panel->UpdateButtons()->GetDlgItem(1329)->isEnabled(); }
  void Choose(int index) {
    panel->ModeList()->setCurrentIndex(index);
    emit panel->ModeList()->activated(index);
  }

  QWidget window;
  FakePropertiesFrame frame;
  CDialogProperties host;
  CSDevice d;
  CTaskHC4100Properties* panel = nullptr;
};

TEST_F(HC4100Panel, FieldRules) {
  const struct {
    const char* what;
    F field;
    const char* read;  // the field's read value, when not the fixture's
    QStringList typed;
    bool leave;
    const char* pending;  // nullptr: the read value (restored or unchanged)
    const char* shown;    // nullptr: the read value
    bool changed;
  } cases[] = {
      {"name cleared, then left", F::FIELD_NAME, nullptr, {""}, true, nullptr, nullptr, false},
      {"no name cleared and left", F::FIELD_NAME, "", {"X", ""}, true, "", "", false},
      // A MAC is six two-digit numbers: anything short of that waits as typed, all zero
      // included, and only what is no MAC when whole is put back.
      {"MAC 1", F::FIELD_MAC, nullptr, {"1"}, false, nullptr, "1", false},
      {"MAC 0", F::FIELD_MAC, nullptr, {"0"}, false, nullptr, "0", false},
      {"MAC from 00", F::FIELD_MAC, nullptr, {"0", "00", "00:11:22:33:44:55"}, false, "00:11:22:33:44:55",
       "00:11:22:33:44:55", true},
      {"MAC in lower case", F::FIELD_MAC, nullptr, {"0a:1b:2c:3d:4e:5f"}, true, "0A:1B:2C:3D:4E:5F",
       "0a:1b:2c:3d:4e:5f", true},
      {"MAC with blanks around", F::FIELD_MAC, nullptr, {" 00:1A:2B:3C:4D:5F\t"}, true, "00:1A:2B:3C:4D:5F",
       " 00:1A:2B:3C:4D:5F\t", true},
      {"MAC all zero left", F::FIELD_MAC, nullptr, {"00:00:00:00:00:00"}, true, nullptr, nullptr, false},
      {"MAC with a letter", F::FIELD_MAC, nullptr, {"1A:11:22:33:44:5Z"}, false, nullptr, "1A:11:22:33:44:5Z", false},
      {"MAC with a letter left", F::FIELD_MAC, nullptr, {"1A:11:22:33:44:5Z"}, true, nullptr, nullptr, false},
      {"MAC of 16 left", F::FIELD_MAC, nullptr, {"00:1A:2B:3C:4D:5"}, true, nullptr, nullptr, false},
      {"MAC of 18 left", F::FIELD_MAC, nullptr, {"00:1A:2B:3C:4D:5EF"}, true, nullptr, nullptr, false},
      {"MAC a:b:c:d:e:f", F::FIELD_MAC, nullptr, {"a:b:c:d:e:f"}, false, nullptr, "a:b:c:d:e:f", false},
      {"MAC a:b:c:d:e:f left", F::FIELD_MAC, nullptr, {"a:b:c:d:e:f"}, true, nullptr, nullptr, false},
      {"MAC 0 on a zero MAC", F::FIELD_MAC, "00:00:00:00:00:00", {"0"}, false, nullptr, "0", false},
      {"IP 10.1.2.3", F::FIELD_IP, nullptr, {"10.1.2.3"}, true, "010.001.002.003", "10.1.2.3", true},
      {"IP equal to the read", F::FIELD_IP, "10.1.2.3", {"1", "10.1.2.3"}, false, "010.001.002.003", "10.1.2.3", false},
      {"IP cleared and left", F::FIELD_IP, nullptr, {""}, true, nullptr, nullptr, false},
      {"IP of 16 left", F::FIELD_IP, nullptr, {"192.168.001.1001"}, true, nullptr, nullptr, false},
      // A number above 255 is no address, whatever its padded form would show; one that
      // would wrap at 32 bits is as far out; so is text after the fourth number. While typed,
      // such a text stays as typed and the pending value as it was; left, it is restored.
      {"IP 999.300.1.1", F::FIELD_IP, nullptr, {"999.300.1.1"}, false, nullptr, "999.300.1.1", false},
      {"IP 999.300.1.1 left", F::FIELD_IP, nullptr, {"999.300.1.1"}, true, nullptr, nullptr, false},
      {"IP 10.1.2.256", F::FIELD_IP, nullptr, {"10.1.2", "10.1.2.256"}, false, "010.001.002.000", "10.1.2.256", true},
      {"IP 10.1.2.256 left", F::FIELD_IP, nullptr, {"10.1.2", "10.1.2.256"}, true, nullptr, nullptr, false},
      {"IP 10.0.0.5.7", F::FIELD_IP, nullptr, {"10.0.0.5", "10.0.0.5.7"}, false, "010.000.000.005", "10.0.0.5.7", true},
      {"IP 10.0.0.5.7 left", F::FIELD_IP, nullptr, {"10.0.0.5", "10.0.0.5.7"}, true, nullptr, nullptr, false},
      {"IP 10.0.0.x left", F::FIELD_IP, nullptr, {"10.0.0.x"}, true, nullptr, nullptr, false},
      {"IP 10. left", F::FIELD_IP, nullptr, {"10."}, true, "010.000.000.000", "10.", true},
      // Blanks around an address are no part of it.
      {"IP with a blank after", F::FIELD_IP, nullptr, {"10.0.1.7 "}, true, "010.000.001.007", "10.0.1.7 ", true},
      {"IP with a tab before", F::FIELD_IP, nullptr, {"\t10.0.1.7"}, true, "010.000.001.007", "\t10.0.1.7", true},
      {"IP of 15 and blanks", F::FIELD_IP, nullptr, {" 192.168.100.200 "}, true, "192.168.100.200",
       " 192.168.100.200 ", true},
      // An address all zero waits as typed while the unit's is not, as the first "0" of
      // "0.0.0.0" or of a typo does; left, it is put back.
      {"IP 0", F::FIELD_IP, nullptr, {"0"}, false, nullptr, "0", false},
      {"IP 0 left", F::FIELD_IP, nullptr, {"0"}, true, nullptr, nullptr, false},
      {"mask of a wrapping number", F::FIELD_MASK, nullptr, {"4294967296.0.0"}, false, nullptr, "4294967296.0.0", false},
      {"mask of a wrapping number left", F::FIELD_MASK, nullptr, {"4294967296.0.0"}, true, nullptr, nullptr, false},
      {"IP 255.255.255.255", F::FIELD_IP, nullptr, {"255.255.255.255"}, false, "255.255.255.255", "255.255.255.255", true},
      {"mask 0.0.0.0 on a zero mask", F::FIELD_MASK, "0.0.0.0", {"0.0.0.0"}, false, "000.000.000.000", "0.0.0.0", false},
      {"mask 0.0.0.0", F::FIELD_MASK, nullptr, {"0.0.0.0"}, false, nullptr, "0.0.0.0", false},
      {"mask 0.0.0.0 left", F::FIELD_MASK, nullptr, {"0.0.0.0"}, true, nullptr, nullptr, false},
      {"gateway 10.0.0.1", F::FIELD_GATEWAY, nullptr, {"10.0.0.1"}, false, "010.000.000.001", "10.0.0.1", true},
      {"port 5", F::FIELD_PORT, nullptr, {"5"}, false, "0005", "5", true},
      {"port 5 then 23", F::FIELD_PORT, nullptr, {"5", "23"}, false, "0023", "23", false},
      // A port cleared, or 0, waits as typed; the number typed after it is the port.
      {"port 0", F::FIELD_PORT, nullptr, {"5", "0"}, false, "0005", "0", true},
      {"port 0 left", F::FIELD_PORT, nullptr, {"5", "0"}, true, nullptr, nullptr, false},
      {"port cleared and retyped", F::FIELD_PORT, nullptr, {"2", "", "8", "80"}, false, "0080", "80", true},
      {"port cleared and left", F::FIELD_PORT, nullptr, {""}, true, nullptr, nullptr, false},
      {"port with a blank after", F::FIELD_PORT, nullptr, {"8080 "}, true, "8080", "8080 ", true},
      {"port -5", F::FIELD_PORT, nullptr, {"-5"}, false, "0023", "-5", false},
      {"port 5x left", F::FIELD_PORT, nullptr, {"5", "5x"}, true, nullptr, nullptr, false},
      {"port x1", F::FIELD_PORT, nullptr, {"x1"}, true, nullptr, nullptr, false},
      {"port 65535", F::FIELD_PORT, nullptr, {"65535"}, false, "65535", "65535", true},
      {"port 99999", F::FIELD_PORT, nullptr, {"5", "99999"}, false, "0005", "99999", true},
      {"port 99999 left", F::FIELD_PORT, nullptr, {"5", "99999"}, true, nullptr, nullptr, false},
      // A name the unit's 8-bit text cannot hold waits as typed; left, the unit's name is back.
      {"name Hall 東", F::FIELD_NAME, nullptr, {"Hall ", "Hall 東"}, false, "Hall ", "Hall 東", true},
      {"name Hall 東 left", F::FIELD_NAME, nullptr, {"Hall ", "Hall 東"}, true, nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.read) {
      QString ControllerSettings::*value = c.field == F::FIELD_NAME  ? &ControllerSettings::m_strName
                                           : c.field == F::FIELD_MAC ? &ControllerSettings::m_strMAC
                                           : c.field == F::FIELD_IP  ? &ControllerSettings::m_strIP
                                                                     : &ControllerSettings::m_strMask;
      d.m_Dev.*value = d.m_Edit.*value = QString::fromLatin1(c.read);
    }
    Show();
    const QString read = c.read ? QString::fromLatin1(c.read)
                                : (c.field == F::FIELD_PORT ? d.m_Dev.m_strTcpPort : Pending(c.field));
    for (const QString& text : c.typed)
      Type(c.field, text);
    if (c.leave)
      Leave(c.field);
    EXPECT_EQ(Pending(c.field), c.pending ? QString::fromUtf8(c.pending) : read);
    EXPECT_EQ(Edit(c.field)->text(), c.shown ? QString::fromUtf8(c.shown) : read);
    EXPECT_TRUE(c.changed ? Changed(Edit(c.field)) : Unchanged(Edit(c.field)));
    EXPECT_EQ(UpdateEnabled(), c.changed);
    EXPECT_EQ(frame.toggles[1], c.changed ? 1 : 0);
    EXPECT_EQ(frame.toggles[0], 1);
  }
}

TEST_F(HC4100Panel, TheOldValueTypedBackAndTheModeList) {
  Show();
  EXPECT_FALSE(UpdateEnabled());
  Type(F::FIELD_NAME, "Stage");
  EXPECT_TRUE(UpdateEnabled());
  EXPECT_EQ(frame.toggles[1], 1);
  Type(F::FIELD_NAME, "Main");
  EXPECT_FALSE(UpdateEnabled());
  EXPECT_EQ(frame.toggles[1], 0);

  // The mode is the unit's, shown: no command carries a mode to the unit, so a chosen one could
  // never be taken. The list takes no choice; one that reaches it anyway is put back.
  EXPECT_FALSE(panel->ModeList()->isEnabled());
  Choose(2);  // "AV over IP Control Mode"
  EXPECT_EQ(d.m_Edit.m_nRC, 0);
  EXPECT_EQ(panel->ModeList()->currentText(), "RS232 Port Mode");
  EXPECT_FALSE(UpdateEnabled());
  EXPECT_EQ(frame.toggles[1], 0);

  // A mode the list does not have leaves the list as it was and still counts as a change.
  d.m_Edit.m_nRC = 1;
  Show();
  EXPECT_EQ(panel->ModeList()->currentIndex(), 0);
  EXPECT_TRUE(UpdateEnabled());
}

TEST_F(HC4100Panel, AFillShowsPendingValuesAndTwoFillsChangeNothing) {
  d.m_Edit.m_strName = "Stage";
  d.m_Edit.m_strIP = "10.0.0.5";
  Show();
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), "Stage");
  EXPECT_TRUE(Changed(Edit(F::FIELD_NAME)));  // red on light green, not on white
  EXPECT_TRUE(Changed(Edit(F::FIELD_IP)));
  EXPECT_TRUE(Unchanged(Edit(F::FIELD_MAC)));
  EXPECT_TRUE(UpdateEnabled());
  EXPECT_EQ(frame.toggles, (std::array<int, 2>{1, 1}));
  EXPECT_EQ(panel->ClockEdit()->text(), "[7.12-13-26][13:45:00]");
  EXPECT_EQ(panel->ModeList()->currentText(), "RS232 Port Mode");
  EXPECT_FALSE(panel->findChild<QCheckBox*>("id1521")->isEnabled());

  // The first fill showed the pending values as they were; from then on a fill shows the
  // same texts and leaves the pending values alone.
  const int mode = d.m_Edit.m_nRC;
  auto snapshot = [&] {
    QStringList values;
    for (int f = 0; f < CTaskDevicePanel::kFieldCount; ++f)
      values << Pending(static_cast<F>(f)) << Edit(static_cast<F>(f))->text();
    return values;
  };
  const QStringList first = snapshot();
  Show();
  const QStringList second = snapshot();
  Show();
  EXPECT_EQ(snapshot(), second);
  for (int i = 0; i < first.size(); i += 2)
    EXPECT_EQ(first[i], second[i]);  // the pending values
  EXPECT_EQ(d.m_Edit.m_nRC, mode);
  EXPECT_TRUE(panel->IsModified());
}

TEST_F(HC4100Panel, BootloaderModeTakesNoEdits) {
  FakeControllerTransport transport;
  d.m_pTransport = &transport;
  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_HC4100);
  d.m_nMode = 1;
  d.m_Dev.m_strName = "ABCDEFGHIJKLMNOP";  // 16 characters
  d.m_Edit.m_strName = "Other";
  d.m_Edit.m_strMAC = "00:00:00:00:00:01";
  d.m_Edit.m_nRC = 7;
  Show();

  // What the user set stays theirs and shows, read-only; the rest shows what the unit has.
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), "Other (Bootloader)");
  EXPECT_TRUE(Changed(Edit(F::FIELD_NAME)));
  EXPECT_EQ(Edit(F::FIELD_MAC)->text(), "00:00:00:00:00:01");
  EXPECT_TRUE(Changed(Edit(F::FIELD_MAC)));
  EXPECT_EQ(Edit(F::FIELD_IP)->text(), d.m_Dev.m_strIP);
  EXPECT_TRUE(Unchanged(Edit(F::FIELD_IP)));
  for (int f = 0; f < CTaskDevicePanel::kFieldCount; ++f)
    EXPECT_TRUE(Edit(static_cast<F>(f))->isReadOnly()) << f;
  EXPECT_EQ(d.m_Edit.m_strName, "Other");
  EXPECT_EQ(d.m_Edit.m_strMAC, "00:00:00:00:00:01");
  EXPECT_EQ(d.m_Edit.m_nRC, 7);
  EXPECT_EQ(panel->ModeList()->currentIndex(), 2);
  EXPECT_FALSE(UpdateEnabled());
  EXPECT_FALSE(panel->IsModified());
  // Nothing can be sent now, but what the user set is still unsent: Exit asks about it.
  EXPECT_TRUE(panel->IsUnsentOf(&d));

  Choose(0);  // snaps back to the mode shown
  EXPECT_EQ(panel->ModeList()->currentIndex(), 2);
  EXPECT_EQ(d.m_Edit.m_nRC, 7);
  // Out of the bootloader, what the user set counts again.
  d.m_nMode = 2;
  Show();
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), "Other");
  EXPECT_TRUE(panel->IsModified());
  d.m_nMode = 1;
  Show();

  // Set Time and Update send nothing; Read asks the device, which decides.
  auto click = [&](int id) { static_cast<QPushButton*>(panel->UpdateButtons()->GetDlgItem(id))->click(); };
  click(1330);
  d.m_Edit.m_strName = "Changed";
  panel->OnUpdate(0);
  EXPECT_TRUE(d.m_pController->IsQueueEmpty());
  click(1004);
  EXPECT_FALSE(d.m_pController->IsQueueEmpty());

  // Back in its application the unit is editable again; the user's Read dropped their values.
  d.m_nMode = 2;
  Show();
  EXPECT_FALSE(Edit(F::FIELD_NAME)->isReadOnly());
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), d.m_Dev.m_strName);
  EXPECT_TRUE(Unchanged(Edit(F::FIELD_NAME)));
}

TEST_F(HC4100Panel, ButtonsQueueOnlyOnAnIdleLink) {
  FakeControllerTransport transport;
  d.m_pTransport = &transport;
  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_HC4100);
  Show();
  auto click = [&](int id) { static_cast<QPushButton*>(panel->UpdateButtons()->GetDlgItem(id))->click(); };

  Type(F::FIELD_NAME, "Stage");
  click(1329);
  const std::vector<int> update = d.m_pController->QueuedWords();
  EXPECT_FALSE(update.empty());
  click(1330);  // busy: nothing more
  click(1004);
  host.UpdateDeviceSettings();
  EXPECT_EQ(d.m_pController->QueuedWords(), update);

  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_HC4100);
  click(1330);
  EXPECT_FALSE(d.m_pController->IsQueueEmpty());
  const std::vector<int> setTime = d.m_pController->QueuedWords();
  click(1004);
  EXPECT_EQ(d.m_pController->QueuedWords(), setTime);
}

TEST_F(HC4100Panel, EnterAndEscCloseNothing) {
  Show();
  int returns = 0;
  QObject::connect(Edit(F::FIELD_NAME), &QLineEdit::returnPressed, [&] { ++returns; });
  Edit(F::FIELD_NAME)->setFocus();
  Type(F::FIELD_NAME, "Stage");
  QTest::keyClick(Edit(F::FIELD_NAME), Qt::Key_Return);
  QTest::keyClick(Edit(F::FIELD_NAME), Qt::Key_Escape);
  QTest::keyClick(panel->UpdateButtons()->GetDlgItem(1004), Qt::Key_Escape);
  QTest::keyClick(panel->UpdateButtons()->GetDlgItem(1004), Qt::Key_Enter);
  EXPECT_EQ(returns, 0);
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), "Stage");
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->UpdateButtons()->isVisible());
  EXPECT_EQ(d.m_Edit.m_strName, "Stage");
}

TEST_F(HC4100Panel, TheNameTakesSixteenTypedCharacters) {
  Show();
  Edit(F::FIELD_NAME)->setFocus();
  Edit(F::FIELD_NAME)->selectAll();
  QTest::keyClicks(Edit(F::FIELD_NAME), "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(d.m_Edit.m_strName, "ABCDEFGHIJKLMNOP");
}

}  // namespace
