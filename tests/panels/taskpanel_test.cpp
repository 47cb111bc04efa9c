// The task panel's routing, the sub-dialogs' forwarding with their tags, and the MAC normaliser.
#include "panels/panelfakes.h"
#include "panels/propertypanel.h"
#include "panels/proptaskpanel.h"
#include "panels/taskemptyproperties.h"
#include "panels/taskpaneldlg.h"
#include "ui/coloredit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <climits>

namespace {

// An owner that takes a few rows, as a model panel takes its own.
struct RecordingOwner : IPropTaskOwner, ITaskPanelDlgOwner {
  void OnDeviceNameChange() override { calls << "name change"; }
  void OnDeviceNameKillFocus() override { calls << "name kill focus"; }
  void OnControlModeSelEndOk() override { calls << "control mode"; }
  void OnPortModeSelEndOk(int port) override { calls << QStringLiteral("port mode %1").arg(port); }
  void OnRead(int tag) override { calls << QStringLiteral("read %1").arg(tag); }
  void OnSetTime(int tag) override { calls << QStringLiteral("set time %1").arg(tag); }
  void OnBrowseFirmware(int kind) override { calls << QStringLiteral("browse %1").arg(kind); }
  void OnLevelEditChange(int tag, int port) override { calls << QStringLiteral("level %1 %2").arg(tag).arg(port); }
  void OnLevelSliderChange(int tag, int port) override { calls << QStringLiteral("slider %1 %2").arg(tag).arg(port); }
  void OnParitySelEndOk(int tag, int port) override { calls << QStringLiteral("parity %1 %2").arg(tag).arg(port); }
  QStringList calls;
};

TEST(PropTaskPanel, NotificationsReachTheOwnerThatTakesTheirRow) {
  QWidget parent;
  CPropTaskPanel panel;
  RecordingOwner owner;
  panel.SetOwner(&owner);
  panel.Create(QRect(0, 0, 260, 400), &parent);  // forgets an owner set before
  CTaskPanelGroup* group = panel.AddGroup("Settings");
  auto* name = new QLineEdit;
  auto* mode = new QComboBox;
  mode->addItems({"A", "B"});
  auto* portMode = new QComboBox;
  portMode->addItem("x");
  auto* dhcp = new QCheckBox("  DHCP");
  auto* unrouted = new QComboBox;  // id 0: nothing is routed
  unrouted->addItem("y");
  group->AddControlItem(name, 1520);
  group->AddControlItem(mode, 1538);
  group->AddControlItem(portMode, 1542);
  group->AddControlItem(dhcp, 1521);
  group->AddControlItem(unrouted);

  name->setText("lost");  // before the owner is set
  panel.SetOwner(&owner);
  name->setText("Hall");
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(name, &out);
  emit mode->activated(1);
  emit portMode->activated(0);
  dhcp->click();  // a row the owner does not take
  emit unrouted->activated(0);
  EXPECT_EQ(owner.calls, (QStringList{"name change", "name kill focus", "control mode", "port mode 2"}));
  EXPECT_EQ(name->objectName(), "id1520");
  EXPECT_EQ(unrouted->objectName(), "");
}

// A control under a label is named by it (what a put-back line calls the field); one under
// another control, or inserted first, is not.
TEST(PropTaskPanel, AControlUnderALabelTakesItsName) {
  QWidget parent;
  CTaskPanel panel;
  panel.Create(QRect(0, 0, 260, 400), &parent);
  CTaskPanelGroup* group = panel.AddGroup("Network Settings");
  group->AddTextItem("IP Address:");
  auto* ip = new QLineEdit;
  auto* next = new QLineEdit;
  auto* first = new QLineEdit;
  group->AddControlItem(ip, 1522);
  group->AddControlItem(next);
  group->InsertControlItem(0, first);
  group->InsertTextItem(1, "Port:");
  auto* port = new QLineEdit;
  group->InsertControlItem(2, port);  // under "Port:", above the address's label
  EXPECT_EQ(ip->accessibleName(), "IP Address:");
  EXPECT_EQ(port->accessibleName(), "Port:");
  EXPECT_EQ(next->accessibleName(), "");
  EXPECT_EQ(first->accessibleName(), "");
}

// A put-back line quotes at most 40 characters of what was typed, never half a character, and
// stays one line: a character that would break it, hide, or is no character at all (half a
// surrogate pair) is named by its number where it stood. A pasted page stays one short line.
TEST(PropTaskPanel, APutBackLineQuotesAShortOneLineValue) {
  using B = CPropertyPanel::PutBack;
  const QString pasted = QString(39, u'x') + QString::fromUtf8("\U0001F600") + QString(200, u'y');
  EXPECT_EQ(CPropertyPanel::PutBackLine("Gateway:", pasted, B::AddressLength, "1.2.3.4"),
            "Gateway: '" + QString(39, u'x') + "...' is not an address (1 to 15 characters); put back '1.2.3.4'.");
  const QChar high(0xD83D), low(0xDE00);
  const struct {
    QString typed;
    B why;
    QString line;
  } cases[] = {
      {"1\r\n2", B::Port, "Port: '1<U+000D><U+000A>2' is not a port (1 to 65535); put back '23'."},
      {QString::fromUtf8("1.2.3.4\u2028") + QChar(0x85) + QString::fromUtf8("\u2029"), B::Port,
       "Port: '1.2.3.4<U+2028><U+0085><U+2029>' is not a port (1 to 65535); put back '23'."},
      {QString::fromUtf8("A\u202E\u2028") + high, B::NameBeyond8Bit,
       "Port: 'A<U+202E><U+2028><U+D83D>' is not a name the unit can hold (U+202E, U+2028, U+D83D: its text is "
       "8-bit, U+0000 to U+00FF); put back '23'."},
      // A pair is one character, shown as itself; a low half alone is named.
      {QString::fromUtf8("\u6771") + high + low + low, B::NameBeyond8Bit,
       QString::fromUtf8("Port: '\u6771\U0001F600<U+DE00>' is not a name the unit can hold (\u6771 U+6771, "
                         "\U0001F600 U+1F600, U+DE00: its text is 8-bit, U+0000 to U+00FF); put back '23'.")},
      // A high half alone at the cut is kept and named: it is not the start of a pair there.
      {QString(39, u'x') + high + u'y', B::Port,
       "Port: '" + QString(39, u'x') + "<U+D83D>...' is not a port (1 to 65535); put back '23'."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CPropertyPanel::PutBackLine("Port:", c.typed, c.why, "23"), c.line);
}

// A name pasted with many characters the unit cannot hold: the line names the first few and
// counts the rest, so that a page of them stays one short line.
TEST(PropTaskPanel, APutBackLineNamesTheFirstCharactersBeyondEightBitAndCountsTheRest) {
  QString pasted;
  for (char16_t c = 0x4E00; pasted.size() < 32767; ++c)
    pasted += QChar(c);
  const QString line = CPropertyPanel::PutBackLine("Name:", pasted, CPropertyPanel::PutBack::NameBeyond8Bit, "Main");
  EXPECT_TRUE(line.contains(QString::fromUtf8("(\u4E00 U+4E00, \u4E01 U+4E01, ")));
  EXPECT_TRUE(line.contains(QString::fromUtf8("\u4E07 U+4E07, and 32759 more: its text is 8-bit")))
      << line.toStdString();
  EXPECT_LT(line.size(), 300);
  EXPECT_FALSE(CPropertyPanel::HoldsAsEightBit(pasted));
  EXPECT_TRUE(CPropertyPanel::HoldsAsEightBit(QString::fromUtf8("\u00FCn\u00EF \u00FF")));
}

// What a field's text is once whole: blanks around a value are no part of it; anything else
// that is not wholly the value is none, whatever a reader that stops early would make of it.
TEST(PropTaskPanel, AFieldsTextIsAValueOnlyWhenAllOfItIsOne) {
  using B = CPropertyPanel::PutBack;
  const struct {
    QString text;
    bool ok;
    QString value;
    B why;
  } macs[] = {
      {"00:11:22:33:44:55", true, "00:11:22:33:44:55", {}},
      {" 0a:1b:2c:3d:4e:5f\t", true, "0A:1B:2C:3D:4E:5F", {}},
      {"1A:11:22:33:44:5Z", false, {}, B::MacText},
      {"a:b:c:d:e:f", false, {}, B::MacText},
      {"00:11:22:33:44", false, {}, B::MacText},
      {"00-11-22-33-44-55", false, {}, B::MacText},
      {"00:11:22:33:44:55:66", false, {}, B::MacText},
      {"0x:11:22:33:44:55", false, {}, B::MacText},
      {"00:00:00:00:00:00", false, {}, B::ZeroMac},
  };
  for (const auto& c : macs) {
    const auto judged = CPropertyPanel::JudgeMacText(c.text, false);
    EXPECT_EQ(judged.ok, c.ok) << c.text.toStdString();
    EXPECT_EQ(judged.ok ? judged.text : QString(), c.value) << c.text.toStdString();
    if (!c.ok)
      EXPECT_EQ(judged.why, c.why) << c.text.toStdString();
  }
  EXPECT_TRUE(CPropertyPanel::JudgeMacText("00:00:00:00:00:00", true).ok);

  const struct {
    QString text;
    QString read;
    bool ok;
    QString value;
    B why;
  } addresses[] = {
      {"10.0.1.7 ", "1.2.3.4", true, "010.000.001.007", {}},
      {"\t10.0.1.7\n", "1.2.3.4", true, "010.000.001.007", {}},
      {" 192.168.100.200 ", "1.2.3.4", true, "192.168.100.200", {}},
      {"10.0.1.7 8", "1.2.3.4", false, {}, B::AddressText},
      {"0", "1.2.3.4", false, {}, B::ZeroAddress},
      {"0.0.0.0", "0.0.0.0", true, "000.000.000.000", {}},
      {"  ", "1.2.3.4", false, {}, B::AddressLength},
      {"192.168.100.2001", "1.2.3.4", false, {}, B::AddressLength},
      {"10.0.1.256", "1.2.3.4", false, {}, B::Address},
  };
  for (const auto& c : addresses) {
    const auto judged = CPropertyPanel::JudgeAddressText(c.text, c.read);
    EXPECT_EQ(judged.ok, c.ok) << c.text.toStdString();
    EXPECT_EQ(judged.ok ? judged.text : QString(), c.value) << c.text.toStdString();
    if (!c.ok)
      EXPECT_EQ(judged.why, c.why) << c.text.toStdString();
  }

  const struct {
    QString text;
    int low, high;
    bool ok;
    int value;
  } numbers[] = {
      {"8080", 1, 65535, true, 8080},   {" 0080\t", 1, 65535, true, 80}, {"", 1, 65535, false, 0},
      {"0", 1, 65535, false, 0},        {"0", 0, 65535, true, 0},        {"65536", 1, 65535, false, 0},
      {"99999999999999999999", 0, INT_MAX, false, 0},                   {"2147483647", 0, INT_MAX, true, INT_MAX},
      {"-5", 0, 65535, false, 0},       {"+5", 0, 65535, false, 0},       {"5x", 0, 65535, false, 0},
      {"8 0", 0, 65535, false, 0},
  };
  for (const auto& c : numbers) {
    const auto judged = CPropertyPanel::JudgeNumberText(c.text, c.low, c.high);
    EXPECT_EQ(judged.ok, c.ok) << c.text.toStdString();
    EXPECT_EQ(judged.ok ? judged.number : 0, c.value) << c.text.toStdString();
  }
  EXPECT_EQ(CPropertyPanel::JudgeNumberText("", 1, 65535).why, B::Port);
  EXPECT_EQ(CPropertyPanel::JudgeNumberText("", 0, 65535).why, B::Number);
}

TEST(PropTaskPanel, GroupsFoldUnlessNotExpandableAndItemsComeAndGo) {
  QWidget parent;
  CTaskPanel panel;
  panel.Create(QRect(0, 0, 260, 400), &parent);
  parent.show();
  CTaskPanelGroup* info = panel.AddGroup("Information");
  info->SetExpandable(false);
  info->SetExpanded(false);
  EXPECT_TRUE(info->IsExpanded());
  CTaskPanelGroup* more = panel.AddGroup("More");
  auto* edit = new QLineEdit;
  more->AddTextItem("Label:");
  CTaskPanelItem* item = more->AddControlItem(edit, 1522);
  QCoreApplication::processEvents();  // a layout shows what joins a shown panel when idle
  EXPECT_TRUE(edit->isVisible());
  more->SetExpanded(false);
  EXPECT_FALSE(edit->isVisible());
  more->SetExpanded(true);
  EXPECT_TRUE(edit->isVisible());
  CTaskPanelItem* first = more->InsertTextItem(0, "First:");
  EXPECT_EQ(more->IndexOf(first), 0);
  EXPECT_EQ(more->IndexOf(item), 2);
  more->RemoveItem(item);
  EXPECT_EQ(more->ItemCount(), 2);
  EXPECT_EQ(panel.findChild<QLineEdit*>("id1522"), nullptr);
}

TEST(TaskPanelDlg, EventsCarryTheTagsTheOwnerSet) {
  QWidget parent;
  CPropTaskPanel panel;
  panel.Create(QRect(0, 0, 260, 600), &parent);
  parent.show();
  CTaskPanelGroup* group = panel.AddGroup("Rows");
  RecordingOwner owner;
  CUpdateTaskPanelDlg update;
  CFileTaskPanelDlg file;
  CLevelTaskPanelDlg level;
  CRS232TaskPanelDlg rs232;
  for (CTaskPanelDlg* dialog : std::initializer_list<CTaskPanelDlg*>{&update, &file, &level, &rs232}) {
    dialog->SetOwner(&owner);
    dialog->m_nTag = 9;
    ASSERT_TRUE(dialog->Create(&panel));  // clears what was set before
    EXPECT_EQ(dialog->Owner(), nullptr);
    EXPECT_EQ(dialog->m_nTag, 0);
    CTaskPanelItem* item = group->AddControlItem(dialog);
    item->SetMargins(0);
    dialog->SetTaskPanelItem(item);
  }
  static_cast<QPushButton*>(update.GetDlgItem(1004))->click();  // no owner yet
  EXPECT_TRUE(owner.calls.isEmpty());

  update.SetOwner(&owner);
  file.SetOwner(&owner);
  file.m_nTag = 1;  // the second file
  level.SetOwner(&owner);
  level.m_nTag = 1;
  level.m_nTag2 = 2;
  rs232.SetOwner(&owner);
  rs232.m_nTag = 1;
  rs232.m_nTag2 = 1;
  EXPECT_TRUE(update.GetDlgItem(1331)->isHidden());  // "Reboot" is hidden in the template

  static_cast<QPushButton*>(update.GetDlgItem(1004))->click();
  static_cast<QPushButton*>(update.GetDlgItem(1330))->click();
  static_cast<QPushButton*>(file.GetDlgItem(2907))->click();
  level.LevelEdit()->setText("7");
  level.Slider()->setRange(1, 7);
  level.Slider()->setValue(3);  // the owner's own setting reports nothing
  level.Slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCoreApplication::processEvents();
  EXPECT_EQ(level.Slider()->value(), 4);
  rs232.List(1545)->addItems({"None", "Odd"});
  emit rs232.List(1545)->activated(1);
  EXPECT_EQ(owner.calls, (QStringList{"read 0", "set time 0", "browse 1", "level 1 2", "slider 1 2", "parity 1 1"}));

  // Enter and Esc neither close nor hide a sub-dialog.
  QTest::keyClick(level.LevelEdit(), Qt::Key_Return);
  QTest::keyClick(&rs232, Qt::Key_Escape);
  EXPECT_TRUE(level.isVisible() && rs232.isVisible());

  // The background follows the group's colour through a theme change.
  EXPECT_EQ(update.BackgroundColor(), panel.GroupClientColor());
  const QColor before = update.BackgroundColor();
  panel.SetTheme(12);
  EXPECT_EQ(update.BackgroundColor(), panel.GroupClientColor());
  EXPECT_NE(update.BackgroundColor(), before);
  const QImage shot = update.grab().toImage();
  EXPECT_EQ(shot.pixelColor(shot.width() - 2, shot.height() - 2), panel.GroupClientColor());
}

TEST(NormalizeMacAddress, ReadsUpToSixHexNumbers) {
  const struct {
    const char* typed;
    const char* canonical;
  } cases[] = {
      {"0:1a:2B:3c:4D:5e", "00:1A:2B:3C:4D:5E"},
      {"AA-BB-CC-DD-EE-FF", "AA:00:00:00:00:00"},  // reading stops at the first hyphen
      {"", "00:00:00:00:00:00"},
      {"xyz", "00:00:00:00:00:00"},
      {"1:2:3", "01:02:03:00:00:00"},
      {"123:4:5:6:7:8", "123:04:05:06:07:08"},
      {" 0x1f:0XA:b", "1F:0A:0B:00:00:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NormalizeMacAddress(QString::fromLatin1(c.typed)), QString::fromLatin1(c.canonical)) << c.typed;
}

}  // namespace
