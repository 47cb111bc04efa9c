// A value the Properties pane puts back, through the main window with the simulated HC4100 behind
// the USB port: the field shows the unit's value again, nothing goes to the unit, and the status
// log (whose newest line the status bar shows) names the field, what was typed and why. A name
// in the unit's 8-bit text goes to the unit and comes back as typed.
#include "app/log/messagepane.h"
#include "app/panes/propertiesview.h"
#include "common/paneloverusb.h"
#include "common/scanframe.h"
#include "common/testutil.h"
#include "common/typekeys.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/devicepanel.h"
#include "panels/dialogproperties.h"
#include "panels/taskpaneldlg.h"
#include "ui/coloredit.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using F = CTaskDevicePanel::Field;

class PropertyPutBack : public PanelOverUsb<ScanFrame> {
protected:
  // `verbose`: the simulator's log of what it received is kept.
  explicit PropertyPutBack(bool verbose = false)
      : PanelOverUsb("hc4100", KIND_HC4100, CDialogProperties::SLOT_HC4100, verbose) {}
  void SetUp() override {
    PanelOverUsb::SetUp();
    if (HasFatalFailure())
      return;
    // Its link steps over too, so that what a test sends is the only thing queued.
    ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << frame.Log().m_StatusLog.Text().toStdString();
    ASSERT_EQ(Edit(F::FIELD_NAME)->text(), "Main");
  }

  bool Idle() const {
    return unit->m_pController && unit->m_pController->IsQueueEmpty() && unit->m_pController->m_bReady &&
           unit->m_LinkSteps.empty();
  }
  CColorEdit* Edit(F f) const { return panel->FieldEdit(f); }
  // Typed into the field, then the focus moves on (Tab).
  void TypeAndLeave(F f, const QString& text) {
    Edit(f)->setText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Edit(f), &out);
  }
  bool UpdateEnabled() const { return panel->UpdateButtons()->GetDlgItem(CUpdateTaskPanelDlg::IDC_UPDATE)->isEnabled(); }

  // The window shown and active, and the field given the focus with its text selected, as a
  // user starts typing over a value.
  void Focus(F f) {
    if (!frame.Window().isVisible())
      frame.Window().show();
    frame.Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame.Window()));
    Edit(f)->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), Edit(f));
    QTest::keyClick(Edit(f), Qt::Key_A, Qt::ControlModifier);
  }
  static void Keys(QWidget* field, const QString& text) { TypeKeys(field, text); }
  // The text is whole: Tab moves the focus on, Enter leaves it where it is.
  void End(F f, Qt::Key key) {
    QTest::keyClick(Edit(f), key);
    if (key == Qt::Key_Tab)
      EXPECT_NE(QApplication::focusWidget(), Edit(f)) << "the focus left the field";
    else
      EXPECT_EQ(QApplication::focusWidget(), Edit(f));
  }
  QString Pending(F f) const {
    static constexpr QString ControllerSettings::*kValues[] = {
        &ControllerSettings::m_strName, &ControllerSettings::m_strMAC,     &ControllerSettings::m_strIP,
        &ControllerSettings::m_strMask, &ControllerSettings::m_strGateway, &ControllerSettings::m_strTcpPort};
    return unit->m_Edit.*kValues[f];
  }
  QString Logged(qsizetype from) const { return frame.Log().m_StatusLog.Text().mid(from); }
};

// Typed key by key, a text that is no value on the way (a number above 255, a port above 65535,
// a character the unit cannot hold) stays as typed, with no line, and the keys after it go on
// where the user typed them; what the text is when whole is taken.
TEST_F(PropertyPutBack, KeyByKeyATextThatIsNoValueYetStaysAsTypedAndTheKeysGoOn) {
  const struct {
    F field;
    QString keys;      // typed first: a text that is no value
    QString fixed;     // typed after one Backspace
    Qt::Key end;
    QString shown;     // then the field
    QString pending;   // and the value to write
  } cases[] = {
      {F::FIELD_IP, "10.0.1.2555", "", Qt::Key_Return, "10.0.1.255", "010.000.001.255"},
      {F::FIELD_PORT, "80800", "", Qt::Key_Tab, "8080", "8080"},
      {F::FIELD_NAME, QString::fromUtf8("Hall 東"), "A", Qt::Key_Tab, "Hall A", "Hall A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.toStdString());
    const qsizetype logged = frame.Log().m_StatusLog.Text().size();
    Focus(c.field);
    if (HasFatalFailure())
      return;
    // Every key lands where it was typed; the last makes the text no value, which leaves the
    // value the keys before it gave.
    QString typed, pending;
    for (const QChar key : c.keys) {
      pending = Pending(c.field);
      Keys(Edit(c.field), QString(key));
      typed += key;
      ASSERT_EQ(Edit(c.field)->text(), typed);
    }
    EXPECT_EQ(Pending(c.field), pending);
    EXPECT_EQ(Logged(logged), QString());
    QTest::keyClick(Edit(c.field), Qt::Key_Backspace);
    Keys(Edit(c.field), c.fixed);
    End(c.field, c.end);
    EXPECT_EQ(Edit(c.field)->text(), c.shown);
    EXPECT_EQ(Pending(c.field), c.pending);
    EXPECT_EQ(Edit(c.field)->GetTextColor(), FieldColors::kEditedText);
    EXPECT_EQ(Logged(logged), QString()) << "nothing was put back";
    EXPECT_TRUE(UpdateEnabled());
  }
}

// What the simulated unit received, read from its log.
class PropertyWrite : public PropertyPutBack {
protected:
  PropertyWrite() : PropertyPutBack(true) {}
  bool Received(const QByteArray& text) {
    simLog += sim.readAllStandardError();
    return simLog.contains(text);
  }
};

// Key by key, what is no value yet is left as typed however it starts: a MAC address from
// "0" (all zero until its later numbers come), a port cleared with Backspace and typed anew, an
// address pasted with blanks around it. Each is taken whole, and what the unit is sent is what
// the field shows.
TEST_F(PropertyWrite, AMacFromZeroAPortRetypedAndAPastedAddressAreTakenWholeAndSentAsShown) {
  const qsizetype logged = frame.Log().m_StatusLog.Text().size();
  const auto typeKeyByKey = [&](F f, const QString& keys) {
    QString typed = Edit(f)->text();
    for (const QChar key : keys) {
      Keys(Edit(f), QString(key));
      typed += key;
      ASSERT_EQ(Edit(f)->text(), typed) << "the key landed where it was typed";
    }
  };
  Focus(F::FIELD_MAC);
  if (HasFatalFailure())
    return;
  QTest::keyClick(Edit(F::FIELD_MAC), Qt::Key_Backspace);
  typeKeyByKey(F::FIELD_MAC, "00:11:22:33:44:55");
  End(F::FIELD_MAC, Qt::Key_Tab);

  Focus(F::FIELD_PORT);
  if (HasFatalFailure())
    return;
  // Cleared key by key: an empty port waits as typed.
  while (!Edit(F::FIELD_PORT)->text().isEmpty()) {
    QTest::keyClick(Edit(F::FIELD_PORT), Qt::Key_End);
    QTest::keyClick(Edit(F::FIELD_PORT), Qt::Key_Backspace);
  }
  typeKeyByKey(F::FIELD_PORT, "8080");
  End(F::FIELD_PORT, Qt::Key_Return);

  Focus(F::FIELD_IP);
  if (HasFatalFailure())
    return;
  Edit(F::FIELD_IP)->insert("10.0.1.7 ");  // what a paste does
  End(F::FIELD_IP, Qt::Key_Tab);

  EXPECT_EQ(Logged(logged), QString()) << "nothing was put back";
  EXPECT_EQ(Edit(F::FIELD_MAC)->text(), "00:11:22:33:44:55");
  EXPECT_EQ(Edit(F::FIELD_PORT)->text(), "8080");
  EXPECT_EQ(Edit(F::FIELD_IP)->text(), "10.0.1.7 ");
  EXPECT_EQ(Pending(F::FIELD_MAC), "00:11:22:33:44:55");
  EXPECT_EQ(Pending(F::FIELD_PORT), "8080");
  EXPECT_EQ(Pending(F::FIELD_IP), "010.000.001.007");
  ASSERT_TRUE(UpdateEnabled());
  frame.Panes().m_pPropertiesView->Host().UpdateDeviceSettings();
  ASSERT_TRUE(WaitUntil([&] { return Logged(logged).contains("Update of QX-HC4100 \"Main\" done"); }))
      << Logged(logged).toStdString();
  // The unit's own forms: the six numbers, the address's four bytes, the port low byte first.
  for (const char* save : {"SaveMC<001122334455>", "SaveIP<0A000107>", "SavePT<901F>"})
    EXPECT_TRUE(WaitUntil([&] { return Received(save); })) << save << "\n" << simLog.toStdString();
}

// The text is whole when the focus leaves the field (Tab) or Enter is pressed there, or when
// the toolbar's Update Device Settings is pressed while it is still typed: a text that is no
// value then is put back to the unit's value, in one line, and nothing is sent.
TEST_F(PropertyPutBack, TextThatIsNoValueWhenWholeIsPutBackToTheUnitsValueInOneLine) {
  const QString ip = unit->m_Dev.m_strIP, port = unit->m_Dev.m_strTcpPort, mac = unit->m_Dev.m_strMAC;
  enum Whole { Tab, Enter, Toolbar };
  const struct {
    F field;
    QString keys;
    Whole end;
    QString shown;
    QString line;
  } cases[] = {
      {F::FIELD_IP, "300.1.1.1", Tab, ip,
       "IP Address: '300.1.1.1' is not an address (0 to 255 each); put back '" + ip + "'."},
      {F::FIELD_IP, "10.0.0.5.7", Enter, ip,
       "IP Address: '10.0.0.5.7' is not an address (at most four numbers with dots between, nothing else); put back '" +
           ip + "'."},
      {F::FIELD_IP, "300.1.1.1", Toolbar, ip,
       "IP Address: '300.1.1.1' is not an address (0 to 255 each); put back '" + ip + "'."},
      {F::FIELD_PORT, "99999", Tab, port, "Port: '99999' is not a port (1 to 65535); put back '" + port + "'."},
      // What reads as a MAC as far as it goes is no MAC when whole: nothing reaches the unit.
      {F::FIELD_MAC, "1A:11:22:33:44:5Z", Toolbar, mac,
       "MAC Address: '1A:11:22:33:44:5Z' is not a MAC address (six two-digit hexadecimal numbers with ':' between, "
       "as 00:1A:2B:3C:4D:5E); put back '" +
           mac + "'."},
      {F::FIELD_MAC, "00:00:00:00:00:00", Enter, mac,
       "MAC Address: '00:00:00:00:00:00' is not a MAC address (all zero); put back '" + mac + "'."},
      {F::FIELD_IP, "0", Tab, ip, "IP Address: '0' is not an address (all zero while the unit's is not); put back '" +
                                      ip + "'."},
      // The unit's name comes back, not the "Hall " typed before the character it cannot hold.
      {F::FIELD_NAME, QString::fromUtf8("Hall 東"), Enter, "Main",
       QString::fromUtf8("Device Name: 'Hall 東' is not a name the unit can hold (東 U+6771: its text is 8-bit, U+0000 "
                         "to U+00FF); put back 'Main'.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.toStdString());
    const qsizetype logged = frame.Log().m_StatusLog.Text().size();
    Focus(c.field);
    if (HasFatalFailure())
      return;
    Keys(Edit(c.field), c.keys);
    EXPECT_EQ(Edit(c.field)->text(), c.keys);
    EXPECT_EQ(Logged(logged), QString());
    if (c.end == Toolbar)
      frame.Panes().m_pPropertiesView->Host().UpdateDeviceSettings();
    else
      End(c.field, c.end == Tab ? Qt::Key_Tab : Qt::Key_Return);
    EXPECT_EQ(Edit(c.field)->text(), c.shown);
    EXPECT_EQ(Pending(c.field), Edit(c.field)->text());
    EXPECT_EQ(Edit(c.field)->GetTextColor(), FieldColors::kAsReadText);
    // One line says so; the toolbar's Update then says it has nothing to write.
    const QStringList lines = Logged(logged).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), c.end == Toolbar ? 2 : 1) << lines.join("|").toStdString();
    EXPECT_TRUE(lines[0].endsWith(c.line)) << lines[0].toStdString();
    if (c.end == Toolbar)
      EXPECT_TRUE(lines[1].endsWith("Update of QX-HC4100 \"Main\" not sent: nothing to write."))
          << lines[1].toStdString();
    else
      EXPECT_TRUE(WaitUntil([&] { return frame.Log().MessagePane()->Line().endsWith(c.line); }))
          << frame.Log().MessagePane()->Line().toStdString();
    EXPECT_FALSE(UpdateEnabled());
    frame.Panes().m_pPropertiesView->Host().UpdateDeviceSettings();
    EXPECT_TRUE(Idle()) << "nothing sent";
  }
}

// A pasted name with line and paragraph separators and half a surrogate pair: the line names
// each by its number where it stood, and the log and the status bar keep it one line.
TEST_F(PropertyPutBack, APutBackLineNamesWhatWasPastedAndStaysOneLine) {
  const QChar lone(0xD83D);
  const QString pasted = QString::fromUtf8("Hall\u2028A") + QChar(0x85) + lone + QString::fromUtf8("\u2029");
  const qsizetype logged = frame.Log().m_StatusLog.Text().size();
  Focus(F::FIELD_NAME);
  if (HasFatalFailure())
    return;
  Edit(F::FIELD_NAME)->insert(pasted);  // what a paste does
  ASSERT_EQ(Edit(F::FIELD_NAME)->text(), pasted);
  End(F::FIELD_NAME, Qt::Key_Tab);
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), "Main");
  const QString line = "Device Name: 'Hall<U+2028>A<U+0085><U+D83D><U+2029>' is not a name the unit can hold (U+2028, "
                       "U+D83D, U+2029: its text is 8-bit, U+0000 to U+00FF); put back 'Main'.";
  const QString added = Logged(logged);
  EXPECT_TRUE(added.endsWith(line + "\r\n")) << added.toStdString();
  EXPECT_EQ(added.count("\r\n"), 1);
  for (const QChar c : added.chopped(2))
    EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << "U+" << std::hex << static_cast<unsigned>(c.unicode());
  EXPECT_TRUE(WaitUntil([&] { return frame.Log().MessagePane()->Line().endsWith(line); }))
      << frame.Log().MessagePane()->Line().toStdString();
}

TEST_F(PropertyPutBack, ABadValueIsPutBackUnsentAndTheStatusBarSaysWhy) {
  struct Case {
    F field;
    QString typed;
    QString shown;  // the unit's value, which the field shows again
    QString line;   // what the log and the status bar say, after the time stamp
  };
  const QString ip = unit->m_Dev.m_strIP, port = unit->m_Dev.m_strTcpPort;
  const QString name = QString::fromUtf8("ünïcødé Hall 東 –");
  const Case cases[] = {
      {F::FIELD_IP, "300.1.1.1", ip, "IP Address: '300.1.1.1' is not an address (0 to 255 each); put back '" + ip + "'."},
      {F::FIELD_IP, "192.168.1.999", ip,
       "IP Address: '192.168.1.999' is not an address (0 to 255 each); put back '" + ip + "'."},
      {F::FIELD_PORT, "99999", port, "Port: '99999' is not a port (1 to 65535); put back '" + port + "'."},
      {F::FIELD_NAME, "", "Main",
       "Device Name: '' is not a name (at least 1 character while the unit has one); put back 'Main'."},
      {F::FIELD_NAME, name, "Main",
       "Device Name: '" + name +
           QString::fromUtf8("' is not a name the unit can hold (東 U+6771, – U+2013: its text is 8-bit, U+0000 to "
                             "U+00FF); put back 'Main'.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    const qsizetype logged = frame.Log().m_StatusLog.Text().size();
    TypeAndLeave(c.field, c.typed);
    EXPECT_EQ(Edit(c.field)->text(), c.shown);
    EXPECT_EQ(Edit(c.field)->GetTextColor(), FieldColors::kAsReadText);
    // One line, stamped, where the log and the status bar show it.
    const QString added = frame.Log().m_StatusLog.Text().mid(logged);
    EXPECT_TRUE(added.endsWith(c.line + "\r\n")) << added.toStdString();
    EXPECT_EQ(added.count("\r\n"), 1) << added.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return frame.Log().MessagePane()->Line().endsWith(c.line); }))
        << frame.Log().MessagePane()->Line().toStdString();
    // Nothing to write: Update is off, and Update Device Settings queues nothing.
    EXPECT_FALSE(UpdateEnabled());
    frame.Panes().m_pPropertiesView->Host().UpdateDeviceSettings();
    EXPECT_TRUE(Idle());
  }
  // A field left as it was says nothing.
  const qsizetype logged = frame.Log().m_StatusLog.Text().size();
  TypeAndLeave(F::FIELD_IP, Edit(F::FIELD_IP)->text());
  TypeAndLeave(F::FIELD_NAME, Edit(F::FIELD_NAME)->text());
  EXPECT_EQ(frame.Log().m_StatusLog.Text().mid(logged), QString());
}

TEST_F(PropertyPutBack, ALatin1NameIsSentAndReadsBackAsTyped) {
  const QString name = QString::fromUtf8("ünïcødé Hall ÿ");
  const qsizetype logged = frame.Log().m_StatusLog.Text().size();
  TypeAndLeave(F::FIELD_NAME, name);
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), name);
  EXPECT_FALSE(frame.Log().m_StatusLog.Text().mid(logged).contains("put back"));
  ASSERT_TRUE(UpdateEnabled());
  frame.Panes().m_pPropertiesView->Host().UpdateDeviceSettings();
  ASSERT_FALSE(unit->m_pController->IsQueueEmpty());
  ASSERT_TRUE(WaitUntil([&] { return Idle() && !UpdateEnabled(); })) << frame.Log().m_StatusLog.Text().toStdString();
  // What the panel shows after a read is what the unit answered, not what it was told.
  TypeAndLeave(F::FIELD_NAME, "Scratch");
  frame.Panes().m_pPropertiesView->Host().ReadDeviceSettings();
  ASSERT_FALSE(unit->m_pController->IsQueueEmpty());
  ASSERT_TRUE(WaitUntil([&] { return Idle() && Edit(F::FIELD_NAME)->text() != "Scratch"; }))
      << frame.Log().m_StatusLog.Text().toStdString();
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), name);
  EXPECT_EQ(unit->m_Dev.m_strName, name);
}

// A Read pressed on the toolbar while a field is typed in: the unit's replies fill the panel
// again, and the field keeps its text, caret and focus; the keys after them land in it, and the
// text is judged when the user leaves it, against the unit's value as now read. What the unit
// receives is what the field shows. About 5 s: three whole Reads of the simulated unit (39 commands
// each, at the serial link's pace), one typed across for each kind of field, then an Update and
// a Read back.
TEST_F(PropertyPutBack, AReadWhileAFieldIsTypedInLeavesItToTheUser) {
  // A value only the panel shows, which the read puts right: proof the panel was filled again.
  const QString gateway = unit->m_Dev.m_strGateway;
  unit->m_Dev.m_strGateway = unit->m_Edit.m_strGateway = "10.9.9.9";
  frame.Selection().ShowDevicePropertiesIfSelected(unit);
  ASSERT_EQ(Edit(F::FIELD_GATEWAY)->text(), "10.9.9.9");
  const struct {
    F field;
    QString before, after;  // typed before the Read, and after its replies came
    Qt::Key end;
    QString shown, pending;
    QString line;  // the put-back line, when any
  } cases[] = {
      {F::FIELD_IP, "10.0.0", ".99", Qt::Key_Return, "10.0.0.99", "010.000.000.099", ""},
      {F::FIELD_IP, "300.1.", "1.1", Qt::Key_Tab, unit->m_Dev.m_strIP, unit->m_Dev.m_strIP,
       "IP Address: '300.1.1.1' is not an address (0 to 255 each); put back '" + unit->m_Dev.m_strIP + "'."},
      {F::FIELD_NAME, QString::fromUtf8("Büh"), "ne 2", Qt::Key_Tab, QString::fromUtf8("Bühne 2"),
       QString::fromUtf8("Bühne 2"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.toStdString());
    Focus(c.field);
    if (HasFatalFailure())
      return;
    Keys(Edit(c.field), c.before);
    const qsizetype logged = frame.Log().m_StatusLog.Text().size();
    frame.Panes().m_pPropertiesView->OnDeviceCommand(CPropertiesView::ID_READ_DEVICE);
    ASSERT_FALSE(unit->m_pController->IsQueueEmpty());
    ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << frame.Log().m_StatusLog.Text().toStdString();
    EXPECT_EQ(Edit(F::FIELD_GATEWAY)->text(), gateway) << "the read filled the panel";
    EXPECT_EQ(QApplication::focusWidget(), Edit(c.field));
    EXPECT_EQ(Edit(c.field)->text(), c.before);
    EXPECT_EQ(Edit(c.field)->cursorPosition(), c.before.size());
    EXPECT_FALSE(Logged(logged).contains("put back")) << "nothing is judged while typed";
    Keys(Edit(c.field), c.after);
    EXPECT_EQ(Edit(c.field)->text(), c.before + c.after);
    End(c.field, c.end);
    EXPECT_EQ(Edit(c.field)->text(), c.shown);
    EXPECT_EQ(Pending(c.field), c.pending);
    if (c.line.isEmpty())
      EXPECT_FALSE(Logged(logged).contains("put back")) << Logged(logged).toStdString();
    else
      EXPECT_EQ(Logged(logged).count(c.line), 1) << Logged(logged).toStdString();
  }
  // The name is sent as the field shows it and reads back so.
  frame.Panes().m_pPropertiesView->Host().UpdateDeviceSettings();
  ASSERT_TRUE(WaitUntil([&] { return Idle() && !UpdateEnabled(); })) << frame.Log().m_StatusLog.Text().toStdString();
  frame.Panes().m_pPropertiesView->Host().ReadDeviceSettings();
  ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << frame.Log().m_StatusLog.Text().toStdString();
  EXPECT_EQ(unit->m_Dev.m_strName, QString::fromUtf8("Bühne 2"));
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), QString::fromUtf8("Bühne 2"));
}

}  // namespace
