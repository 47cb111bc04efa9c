/*
 * Drives the four-part address field with simulated keys and checks focus, text, prompts and the
 * commands its owner receives. Tests of the bare field build a Fixture, which shows it in an
 * active window and swaps the beep for a counter. Message boxes land in FakePrompts, so a test
 * reads their text where a user would have to answer. The last tests put the field into dialogs,
 * to check data exchange in both directions and what Enter and Escape do there.
 */
#include "ui/ipaddrctl.h"

#include "common/fakeprompts.h"
#include "controltestutil.h"
#include "modal.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// Global because the beep hook is given a plain function, which has no object to count in. Fixture
// sets it back to 0, so a count covers one test.
int g_beeps = 0;
void CountBeep() { ++g_beeps; }

// An address field in a shown, active window that records its commands.
struct Fixture {
  explicit Fixture(unsigned style = 0) : ctl(&owner, style) {
    g_beeps = 0;
    CIPAddrCtl::s_pfnBeep = &CountBeep;
    owner.resize(220, 40);
    ctl.setGeometry(10, 8, 160, 24);
    owner.show();
    owner.activateWindow();
    // The focus checks need an active window: without the wait, setFocus could run too early and
    // focusWidget() would not yet name the field.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&owner));
    ctl.setFocus();
  }
  // The hook is static and outlives the fixture, so it has to be put back or later tests would go
  // on counting instead of beeping.
  ~Fixture() { CIPAddrCtl::s_pfnBeep = &QApplication::beep; }
  CIPAddrEdit* F(int n) { return ctl.GetEditControl(n); }
  void Type(int n, const QString& text) { QTest::keyClicks(F(n), text); }
  QWidget* Focus() { return QApplication::focusWidget(); }

  FakePrompts prompts;
  CommandRecorder owner;
  // Must stay declared after owner. Members are destroyed in reverse order, so the field leaves
  // its parent first; otherwise the parent would try to delete a child that was not allocated with
  // new.
  CIPAddrCtl ctl;
};

TEST(IPAddrCtl, ThreeDigitsMoveOnOrRefuseOutOfRange) {
  Fixture f;
  EXPECT_EQ(f.Focus(), f.F(1));  // the control hands its focus to field 1
  // Text in field 2 makes the automatic move visible: arriving there selects the whole "7", so the
  // next key would replace it.
  f.F(2)->setText("7");
  f.Type(1, "192");
  EXPECT_EQ(f.Focus(), f.F(2));
  EXPECT_EQ(f.F(2)->selectedText(), "7");
  EXPECT_TRUE(f.prompts.boxes.empty());

  f.F(1)->clear();
  f.F(1)->setFocus();
  f.Type(1, "300");
  ASSERT_EQ(f.prompts.boxes.size(), 1u);
  EXPECT_EQ(f.prompts.boxes[0].text,
            "300 is not a valid entry.  Please specify a value between 0 and 255 for this field.");
  EXPECT_EQ(f.prompts.boxes[0].caption, "Error");
  EXPECT_EQ(f.prompts.boxes[0].type, unsigned{qxms::MB_OK | qxms::MB_ICONWARNING});
  // A refused value keeps the focus and is selected whole, so typing again replaces "300" without
  // erasing it first.
  EXPECT_EQ(f.Focus(), f.F(1));
  EXPECT_EQ(f.F(1)->selectedText(), "300");
}

TEST(IPAddrCtl, NavigationKeysAndRefusedCharacters) {
  Fixture f;
  struct Case {
    int field;
    int key;
    int focusAfter;
  } cases[] = {
      {4, Qt::Key_Period, 4},  // no field after the last
      {1, Qt::Key_Left, 1},    // no field before the first
      {1, Qt::Key_Space, 2},
      {2, Qt::Key_Period, 3},
      {3, Qt::Key_Left, 2},    // caret at the start of an empty field
      {2, Qt::Key_Right, 3},   // caret at the end
  };
  // The fields stay empty throughout, so the caret is at the start and the end at once and either
  // arrow key can leave the field immediately.
  for (const Case& c : cases) {
    f.F(c.field)->setFocus();
    QTest::keyClick(f.F(c.field), static_cast<Qt::Key>(c.key));
    EXPECT_EQ(f.Focus(), f.F(c.focusAfter)) << c.field << " " << c.key;
    EXPECT_EQ(f.F(c.field)->text(), "") << "nothing typed";
  }
  f.F(1)->setFocus();
  f.Type(1, "1a");
  EXPECT_EQ(f.F(1)->text(), "1");
  EXPECT_EQ(g_beeps, 1);
  EXPECT_TRUE(f.owner.ids == std::vector<int>{CMD_IPADDR_CHANGED}) << "the letter sends nothing";
  // The refused letter is named at the field, where the user looks.
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "An IP address takes digits only: \"a\" was not typed. A dot or a blank moves to the next part.");
}

TEST(IPAddrCtl, EveryAcceptedCharacterNotifiesByMode) {
  // Pairs of notify mode and expected command id. Modes 1 and 7 both give 1199, while 0 and 2 have
  // ids of their own.
  for (auto [mode, id] : {std::pair{0, 1200}, std::pair{2, 1454}, std::pair{1, 1199},
                          std::pair{7, 1199}}) {
    Fixture f;
    f.ctl.m_nNotifyMode = mode;
    f.Type(1, "12");
    QTest::keyClick(f.F(1), Qt::Key_Backspace);
    // Three keys, "1", "2" and Backspace, make three commands. The size check that follows shows
    // that no other id was sent beside them.
    EXPECT_EQ(f.owner.Count(id), 3) << mode;
    EXPECT_EQ(f.owner.ids.size(), 3u) << mode;
  }
}

TEST(IPAddrCtl, GetAndSetAddress) {
  Fixture f;
  const uint8_t set[4] = {192, 168, 0, 239};
  EXPECT_TRUE(f.ctl.SetAddress(set));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(f.F(i + 1)->text(), QString::number(set[i]));
  IPAddrRecord r;
  ASSERT_TRUE(f.ctl.GetAddress(true, &r));
  EXPECT_EQ(r.nAddr[3], 239);
  // 0 means no field is at fault; a failed read gives the field's number, counted from 1.
  EXPECT_EQ(r.nInField, 0u);
  EXPECT_FALSE(f.ctl.GetAddress(true, nullptr));

  const char* texts[] = {"10", "0", "", "1"};
  for (int i = 0; i < 4; ++i)
    f.F(i + 1)->setText(texts[i]);
  // With false as the first argument a failed read only returns false; with true it also shows a
  // box and moves the focus to the field at fault.
  EXPECT_FALSE(f.ctl.GetAddress(false, &r));
  EXPECT_TRUE(f.prompts.boxes.empty()) << "not reporting";
  ASSERT_FALSE(f.ctl.GetAddress(true, &r));
  EXPECT_EQ(r.nInField, 3u);
  for (uint8_t o : r.nAddr)
    EXPECT_EQ(o, 0);
  ASSERT_EQ(f.prompts.boxes.size(), 1u);
  EXPECT_EQ(f.prompts.boxes[0].text, "Missing value in IP address");
  EXPECT_EQ(f.prompts.boxes[0].caption, "Error");
  EXPECT_EQ(f.Focus(), f.F(3));
}

TEST(IPAddrCtl, NoValidationKeepsOutOfRangeUntilRead) {
  Fixture f(IPS_NOVALIDATE);
  EXPECT_TRUE(f.ctl.IsNoValidation());
  f.Type(1, "999");
  EXPECT_TRUE(f.prompts.boxes.empty());
  EXPECT_EQ(f.Focus(), f.F(2));
  EXPECT_EQ(f.F(1)->text(), "999");
  // The other fields get valid values, so the 999 in field 1 is the only reason left for the read
  // to fail.
  for (int n = 2; n <= 4; ++n)
    f.F(n)->setText("1");
  IPAddrRecord r;
  EXPECT_FALSE(f.ctl.GetAddress(true, &r));
  EXPECT_EQ(r.nInField, 1u);
  ASSERT_EQ(f.prompts.boxes.size(), 1u);
  EXPECT_TRUE(f.prompts.boxes[0].text.startsWith("999 is not a valid entry."));
}

TEST(IPAddrCtl, ReadOnlyAndDisabledPaintButtonFace) {
  Fixture f;
  const auto background = [&] {
    QImage image(f.ctl.size(), QImage::Format_ARGB32);
    f.ctl.render(&image);
    // With the fixture's width of 160 this is the pixel at x 81, y 4.
    return image.pixelColor(f.ctl.width() / 2 + 1, 4);  // between the frame and the fields
  };
  const QColor window = f.ctl.palette().color(QPalette::Active, QPalette::Base);
  const QColor face = f.ctl.palette().color(QPalette::Active, QPalette::Button);
  // If the palette gave both roles one colour, the comparisons below would hold whatever was
  // painted.
  ASSERT_NE(window, face);
  EXPECT_EQ(background(), window);
  f.ctl.SetReadOnly(true);
  EXPECT_TRUE(f.F(2)->isReadOnly());
  EXPECT_EQ(background(), face);
  // Read-only is lifted first, so the button colour seen next can come only from disabling the
  // control.
  f.ctl.SetReadOnly(false);
  f.ctl.setEnabled(false);
  EXPECT_FALSE(f.F(4)->isEnabled());
  EXPECT_EQ(background(), face);
}

// A dialog holding one address field, exchanged as text or as four octets.
class AddressDialog : public CDialog {
public:
  AddressDialog() : CDialog(1041, nullptr) {
    SetTemplate(120, 40, DialogFont(8));
    AddControl(1107, new CIPAddrCtl, 4, 4, 84, 12);
  }
  CIPAddrCtl* Ctl() { return Item<CIPAddrCtl>(1107); }
  bool asText = true;
  QString text;
  uint8_t octets[4] = {};

protected:
  // UpdateData(false) copies the member into the field and UpdateData(true) reads it back. The
  // type of the third argument picks the overload, so asText decides which form is tested.
  void DoDataExchange(CDataExchange* pDX) override {
    if (asText)
      DDX_IPAddr(pDX, 1107, text);
    else
      DDX_IPAddr(pDX, 1107, octets);
  }
};

TEST(IPAddrCtl, DataExchangeBothForms) {
  FakePrompts prompts;
  AddressDialog d;
  // For "10.5" the last number goes to the last octet and the two between stay 0. For 300 the low
  // 8 bits are 300 - 256 = 44, so the value wraps without a prompt.
  struct Case {
    const char* in;
    const char* shown;
  } cases[] = {
      {"10.5", "10.0.0.5"},       // a missing "." leaves the octet 0
      {"1.2.3.300", "1.2.3.44"},  // low 8 bits
      {"192.168.0.239", "192.168.0.239"},
      {"", "0.0.0.0"},
  };
  for (const Case& c : cases) {
    d.text = c.in;
    d.UpdateData(false);
    // Cleared so that the text compared below must have come from the control.
    d.text.clear();
    ASSERT_TRUE(d.UpdateData(true)) << c.in;
    EXPECT_EQ(d.text, c.shown) << c.in;
  }
  d.Ctl()->GetEditControl(2)->clear();
  d.text = "kept";
  EXPECT_FALSE(d.UpdateData(true));
  EXPECT_EQ(d.text, "kept");
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Missing value in IP address");

  d.asText = false;
  const uint8_t in[4] = {10, 20, 30, 40};
  std::copy(in, in + 4, d.octets);
  d.UpdateData(false);
  std::fill(d.octets, d.octets + 4, 0);
  ASSERT_TRUE(d.UpdateData(true));
  EXPECT_TRUE(std::equal(in, in + 4, d.octets));
}

TEST(IPAddrCtl, EnterClicksTheDefaultButton) {
  FakePrompts prompts;
  QDialog dialog;
  auto* ctl = new CIPAddrCtl(&dialog);
  auto* other = new QPushButton("Other", &dialog);
  auto* ok = new QPushButton("OK", &dialog);
  ok->setDefault(true);
  int okClicks = 0, otherClicks = 0;
  QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
  QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
  QTest::keyClick(ctl->GetEditControl(2), Qt::Key_Return);
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(otherClicks, 0);
}

TEST(IPAddrCtl, EscapeInAnInnerDialogCancelsTheOuter) {
  FakePrompts prompts;
  CDialog outer(1000, nullptr);
  outer.SetTemplate(200, 100, DialogFont(8));
  auto* inner = new CDialog(1041, nullptr);
  ASSERT_TRUE(outer.CreateChildDialog(1041, inner, QRect(0, 0, 180, 60)));
  inner->AddControl(1107, new CIPAddrCtl, 4, 4, 84, 12);
  inner->show();
  bool innerOpen = false;
  const int result = RunModal(outer, [&] {
    QTest::keyClick(inner->Item<CIPAddrCtl>(1107)->GetEditControl(1), Qt::Key_Escape);
    // Sampled right after the key, while the outer loop is still ending. isHidden() reports only
    // the widget's own state, so a closing parent does not affect it.
    innerOpen = !inner->isHidden();
  });
  EXPECT_EQ(result, qxms::IDCANCEL);
  EXPECT_TRUE(innerOpen) << "the inner dialog stays as it was";
}

}  // namespace
