// The Properties host: which panel an object shows, where Read and Update go, sizes, themes,
// creation and a deleted device.
#include "common/fakehost.h"
#include "common/typekeys.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/iorecords.h"
#include "panels/dialogproperties.h"
#include "panels/nv6200fakes.h"
#include "panels/taskemptyproperties.h"
#include "panels/taskhc4100properties.h"
#include "panels/tasknv6200properties.h"
#include "panels/taskrl300properties.h"
#include "panels/taskvirtualproperties.h"
#include "panels/panelfakes.h"
#include "ui/coloredit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using H = CDialogProperties;

// A host of spy panels, created inside a window of 600 x 500.
struct SpyHost {
  explicit SpyHost(int failingSlot = -1)
      : host(nullptr, [failingSlot](int slot) { return std::make_unique<SpyPanel>(slot, slot == failingSlot); }) {
    window.resize(600, 500);
    window.show();
    host.m_pMainFrame = &frame;
  }
  SpyPanel& Spy(int slot) { return *static_cast<SpyPanel*>(host.Panel(slot)); }
  bool Create() {
    if (!host.Create(&window))
      return false;
    host.setGeometry(0, 0, 600, 500);
    return true;
  }
  int TotalFills() {
    int n = 0;
    for (int slot = 0; slot < H::kSlotCount; ++slot)
      n += static_cast<int>(Spy(slot).fills.size());
    return n;
  }

  QWidget window;
  FakePropertiesFrame frame;
  H host;
};

TEST(PropertiesHost, EachObjectShowsItsPanelAndReadUpdateFollowTheStoredKind) {
  SpyHost s;
  ASSERT_TRUE(s.Create());
  EXPECT_EQ(s.host.ShownPanel(), s.host.Panel(H::SLOT_EMPTY));

  const struct {
    int kind;
    int deviceKind;  // for kind 3
    int slot;        // the panel shown (fallback: SLOT_EMPTY)
    int readSlot;    // where Read and Update go, -1 nowhere
  } cases[] = {
      {3, KIND_RL300, H::SLOT_RL300, H::SLOT_RL300},
      {3, KIND_HC4100, H::SLOT_HC4100, H::SLOT_HC4100},
      {3, KIND_NV540ENC, H::SLOT_NV540_TX, H::SLOT_NV540_TX},
      {3, KIND_NV540DEC, H::SLOT_NV540_RX, H::SLOT_NV540_RX},
      {3, KIND_TAR8X8, H::SLOT_TAR8X8, H::SLOT_TAR8X8},
      {3, KIND_VEL8X8R, H::SLOT_VEL8X8R, H::SLOT_VEL8X8R},
      {3, KIND_LU4X4E, H::SLOT_LU8X8E, H::SLOT_LU8X8E},
      {3, KIND_LU8X8E, H::SLOT_LU8X8E, H::SLOT_LU8X8E},
      {3, KIND_VEL6X6NT, H::SLOT_EMPTY, -1},  // a matrix without a panel
      {16, 0, H::SLOT_VIRTUAL_TX, -1},
      {17, 0, H::SLOT_VIRTUAL_RX, -1},
      {29, 0, H::SLOT_NV6200_TX, H::SLOT_NV6200_TX},
      {30, 0, H::SLOT_NV6200_RX, H::SLOT_NV6200_RX},
      {5, 0, H::SLOT_EMPTY, -1},  // a kind outside the table
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " device kind " << c.deviceKind);
    CSDevice device;
    device.m_nKind = c.deviceKind;
    const int fillsBefore = s.TotalFills();
    s.host.ShowProperties(c.kind, &device);

    EXPECT_EQ(s.host.CurrentPage(), c.kind);
    ASSERT_EQ(s.host.ShownPanel(), s.host.Panel(c.slot));
    for (int slot = 0; slot < H::kSlotCount; ++slot)
      EXPECT_EQ(s.Spy(slot).isVisible(), slot == c.slot) << "slot " << slot;
    // The chosen panel is filled from the object; the fallback panel never is.
    if (c.slot != H::SLOT_EMPTY) {
      ASSERT_FALSE(s.Spy(c.slot).fills.empty());
      EXPECT_EQ(s.Spy(c.slot).fills.back(), &device);
    }
    EXPECT_EQ(s.TotalFills(), fillsBefore + (c.slot != H::SLOT_EMPTY ? 1 : 0));

    std::array<int, H::kSlotCount> reads{}, updates{};
    for (int slot = 0; slot < H::kSlotCount; ++slot) {
      reads[static_cast<size_t>(slot)] = s.Spy(slot).reads;
      updates[static_cast<size_t>(slot)] = s.Spy(slot).updates;
    }
    s.host.ReadDeviceSettings();
    s.host.UpdateDeviceSettings();
    s.host.UpdateDeviceSettings();
    for (int slot = 0; slot < H::kSlotCount; ++slot) {
      const int expected = slot == c.readSlot ? 1 : 0;
      EXPECT_EQ(s.Spy(slot).reads - reads[static_cast<size_t>(slot)], expected) << "slot " << slot;
      EXPECT_EQ(s.Spy(slot).updates - updates[static_cast<size_t>(slot)], 2 * expected) << "slot " << slot;
    }
  }
  EXPECT_FALSE(s.Spy(H::SLOT_EMPTY2).isVisible());
}

TEST(PropertiesHost, NullObjectShowsTheFallbackAndStoresKindZero) {
  SpyHost s;
  ASSERT_TRUE(s.Create());
  CSDevice device;
  device.m_nKind = KIND_HC4100;
  for (int kind : {3, 16, 17, 29, 30}) {
    s.host.ShowProperties(3, &device);
    s.host.ShowProperties(kind, nullptr);
    EXPECT_EQ(s.host.CurrentPage(), H::PAGE_NONE);
    EXPECT_EQ(s.host.CurrentObject(), nullptr);
    EXPECT_EQ(s.host.ShownPanel(), s.host.Panel(H::SLOT_EMPTY));
    EXPECT_TRUE(s.Spy(H::SLOT_EMPTY).isVisible());
    EXPECT_FALSE(s.Spy(H::SLOT_HC4100).isVisible());
    s.host.ReadDeviceSettings();
  }
  EXPECT_EQ(s.Spy(H::SLOT_HC4100).reads, 0);
}

TEST(PropertiesHost, TheSameObjectShownTwiceIsFilledTwice) {
  SpyHost s;
  ASSERT_TRUE(s.Create());
  int record = 0;
  s.host.ShowProperties(30, &record);
  s.host.ShowProperties(30, &record);
  EXPECT_EQ(s.Spy(H::SLOT_NV6200_RX).fills, (std::vector<void*>{&record, &record}));
  EXPECT_TRUE(s.Spy(H::SLOT_NV6200_RX).isVisible());
}

TEST(PropertiesHost, APanelKeepsItsCreatedSizeInANarrowHost) {
  SpyHost s;
  ASSERT_TRUE(s.Create());
  const QSize created = s.host.MinimumPanelSize(H::SLOT_HC4100);
  ASSERT_TRUE(created.width() > 100 && created.height() > 100);
  int record = 0;
  CSDevice device;
  device.m_nKind = KIND_HC4100;
  s.host.ShowProperties(3, &device);

  s.host.resize(created.width() / 2, created.height() + 50);  // narrow, tall
  EXPECT_EQ(s.Spy(H::SLOT_HC4100).size(), QSize(created.width(), created.height() + 50));
  s.host.resize(created.width() + 80, created.height() / 3);  // wide, low
  EXPECT_EQ(s.Spy(H::SLOT_HC4100).size(), QSize(created.width() + 80, created.height()));
  // The task panel covers the host's area, not the panel's.
  EXPECT_EQ(s.Spy(H::SLOT_HC4100).TaskPanel()->size(), s.host.size());
  s.host.ShowProperties(29, &record);
  EXPECT_EQ(s.Spy(H::SLOT_NV6200_TX).size(), QSize(created.width() + 80, created.height()));
}

// Start-up builds only the fallback panel; each other panel is made when it is first used, and
// then follows the host's theme and size as if it had been there all along.
TEST(PropertiesHost, PanelsAreMadeAtFirstUse) {
  SpyHost s;
  ASSERT_TRUE(s.Create());
  s.host.SetTaskPanelTheme(12);
  for (int slot = 0; slot < H::kSlotCount; ++slot)
    EXPECT_EQ(s.host.PanelIfMade(slot) != nullptr, slot == H::SLOT_EMPTY) << slot;

  CSDevice device;
  device.m_nKind = KIND_HC4100;
  s.host.ShowProperties(3, &device);
  for (int slot = 0; slot < H::kSlotCount; ++slot)
    EXPECT_EQ(s.host.PanelIfMade(slot) != nullptr, slot == H::SLOT_EMPTY || slot == H::SLOT_HC4100) << slot;
  SpyPanel& hc = *static_cast<SpyPanel*>(s.host.PanelIfMade(H::SLOT_HC4100));
  EXPECT_TRUE(hc.created);
  EXPECT_TRUE(hc.isVisible());
  EXPECT_EQ(hc.themes, std::vector<int>{12});
  EXPECT_EQ(hc.fills, std::vector<void*>{&device});
  EXPECT_EQ(hc.TaskPanel()->size(), s.host.size());
  // A deleted object reaches only the panels that exist; Read goes to the shown one.
  s.host.ForgetObject(&device);
  EXPECT_EQ(s.host.PanelIfMade(H::SLOT_RL300), nullptr);
}

TEST(PropertiesHost, APanelThatFailsLeavesTheFallback) {
  SpyHost failing(H::SLOT_EMPTY);  // without the fallback panel there is no host
  EXPECT_EQ(failing.host.OnCreate(), -1);
  EXPECT_EQ(failing.host.ShownPanel(), nullptr);
  failing.host.ShowProperties(0, nullptr);  // the host stays usable: showing nothing changes nothing
  EXPECT_FALSE(failing.Spy(H::SLOT_EMPTY).isVisible());

  SpyHost s(H::SLOT_NV540_TX);
  ASSERT_TRUE(s.Create());
  CSDevice encoder;
  encoder.m_nKind = KIND_NV540ENC;
  s.host.ShowProperties(3, &encoder);
  EXPECT_EQ(s.host.ShownPanel(), s.host.Panel(H::SLOT_EMPTY));
  EXPECT_TRUE(s.Spy(H::SLOT_EMPTY).isVisible());
  EXPECT_FALSE(s.Spy(H::SLOT_NV540_TX).created);
  EXPECT_TRUE(s.Spy(H::SLOT_NV540_TX).fills.empty());
  CSDevice decoder;
  decoder.m_nKind = KIND_NV540DEC;
  s.host.ShowProperties(3, &decoder);
  EXPECT_EQ(s.host.ShownPanel(), s.host.Panel(H::SLOT_NV540_RX));
  EXPECT_TRUE(s.Spy(H::SLOT_NV540_RX).isVisible());
}

TEST(PropertiesHost, ThemeReachesEveryPanelButTheSecondFallback) {
  SpyHost s;
  ASSERT_TRUE(s.Create());
  s.host.SetTaskPanelTheme(12);
  for (int slot = 0; slot < H::kSlotCount; ++slot)
    EXPECT_EQ(s.Spy(slot).themes, slot == H::SLOT_EMPTY2 ? std::vector<int>{} : std::vector<int>{12}) << slot;
}

// The main window's part: a deleted device leaves the host.
class ForgettingHost : public FakeDeviceHost {
public:
  void OnDeviceDeleted(CSDevice* device) override { properties->ForgetObject(device); }
  H* properties = nullptr;
};

TEST(PropertiesHost, ADeletedDeviceIsForgotten) {
  QWidget window;
  FakePropertiesFrame frame;
  H host;
  host.m_pMainFrame = &frame;
  ASSERT_TRUE(host.Create(&window));
  ForgettingHost owner;
  owner.properties = &host;
  auto device = std::make_unique<CSDevice>(&owner);
  device->m_nKind = KIND_HC4100;
  host.ShowProperties(3, device.get());
  auto* panel = static_cast<CTaskHC4100Properties*>(host.Panel(H::SLOT_HC4100));
  ASSERT_EQ(panel->Device(), device.get());

  device.reset();
  EXPECT_EQ(host.CurrentObject(), nullptr);
  EXPECT_EQ(host.CurrentPage(), H::PAGE_NONE);
  EXPECT_EQ(host.ShownPanel(), host.Panel(H::SLOT_EMPTY));
  EXPECT_EQ(panel->Device(), nullptr);
  host.ReadDeviceSettings();  // nothing left to reach
  panel->OnRead(0);
}

TEST(PropertiesHost, TheProgramsPanelsFillTheSlots) {
  QWidget window;
  H host;
  ASSERT_TRUE(host.Create(&window));
  window.show();
  EXPECT_NE(dynamic_cast<CTaskEmptyProperties*>(host.Panel(H::SLOT_EMPTY)), nullptr);
  EXPECT_NE(dynamic_cast<CTaskHC4100Properties*>(host.Panel(H::SLOT_HC4100)), nullptr);
  auto* rl300 = dynamic_cast<CTaskRL300Properties*>(host.Panel(H::SLOT_RL300));
  ASSERT_NE(rl300, nullptr);
  EXPECT_EQ(rl300->TaskPanel()->Group(0)->Caption(), "QX-RL300 Information");
  // The fallback panel: "Device Information." with an IP Address field that reaches nothing.
  auto* empty = static_cast<CTaskEmptyProperties*>(host.Panel(H::SLOT_EMPTY));
  EXPECT_EQ(empty->TaskPanel()->Group(0)->Caption(), "Device Information.");
  EXPECT_FALSE(empty->TaskPanel()->Group(0)->IsExpandable());
  empty->IPAddressEdit()->setText("10.0.0.1");
  CSDevice device;
  device.m_nKind = KIND_VEL6X6NT;
  host.ShowProperties(3, &device);
  EXPECT_EQ(empty->IPAddressEdit()->text(), "10.0.0.1");  // as it was left
  EXPECT_EQ(empty->IPAddressEdit()->objectName(), "id1522");
}

// A refresh of the object shown (a reply, a Read, a rescan) fills its panel in place, whatever
// the panel: the field being typed in keeps its text, caret, selection and focus, and the other
// fields take the new values.
TEST(PropertiesHost, ARefreshFillsThePanelAroundTheFieldBeingTyped) {
  QWidget window;
  window.resize(400, 800);
  FakeNV6200Frame frame;
  H host;
  host.m_pMainFrame = &frame;
  frame.host = &host;
  ASSERT_TRUE(host.Create(&window));
  host.setGeometry(0, 0, 400, 800);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  CSDevice unit;
  unit.m_nKind = KIND_HC4100;
  unit.m_Dev.m_strName = "Main";
  unit.m_Dev.m_strIP = "192.168.001.100";
  unit.m_Dev.m_strTcpPort = "23";
  unit.m_Edit = unit.m_Dev;
  IPReceiverInfo& rx = frame.engine.Receivers[0];
  rx.Name = rx.PendingName = "Lobby";
  rx.IPAddress = rx.PendingIPAddress = "192.168.1.5";
  frame.engine.ReceiverCount = 1;
  frame.engine.SelectedRx = 0;
  IODeviceInfo output;
  output.m_strName = "Screen 1";
  output.m_strHost = "10.0.0.1";

  auto* hc4100 = static_cast<CTaskHC4100Properties*>(host.Panel(H::SLOT_HC4100));
  auto* receiver = static_cast<CTaskNV6200Properties*>(host.Panel(H::SLOT_NV6200_RX));
  auto* endpoint = static_cast<CTaskVirtualEndpointProperties*>(host.Panel(H::SLOT_VIRTUAL_RX));
  const struct {
    const char* what;
    int page;
    void* object;
    QLineEdit* typed;  // the field typed in
    QLineEdit* other;  // a field the reply changes
    std::function<void()> reply;
    QString otherShows;
  } cases[] = {
      {"a unit's panel", H::PAGE_DEVICE, &unit, hc4100->FieldEdit(CTaskDevicePanel::FIELD_IP),
       hc4100->FieldEdit(CTaskDevicePanel::FIELD_NAME),
       [&] {
         unit.m_Dev.m_strName = unit.m_Edit.m_strName = "Stage";
         unit.m_Dev.m_strIP = unit.m_Edit.m_strIP = "192.168.001.007";
       },
       "Stage"},
      {"a receiver's panel", H::PAGE_RX_RECORD, &rx, receiver->FieldEdit(CTaskNV6200Properties::FIELD_IP),
       receiver->FieldEdit(CTaskNV6200Properties::FIELD_NAME),
       [&] {
         rx.Name = rx.PendingName = "Hall";
         rx.IPAddress = rx.PendingIPAddress = "192.168.1.9";
       },
       "Hall"},
      {"an IP System output's panel", H::PAGE_SWITCHER_OUTPUT, &output, endpoint->IpEdit(), endpoint->NameEdit(),
       [&] {
         output.m_strName = "Screen 9";
         output.m_strHost = "10.0.0.9";
       },
       "Screen 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.ShowProperties(c.page, c.object);
    CPropertyPanel* panel = host.ShownPanel();
    c.typed->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), c.typed);
    QTest::keyClick(c.typed, Qt::Key_A, Qt::ControlModifier);
    // An address on its way that is no address yet; "1." selected leftwards, the caret before it.
    TypeKeys(c.typed, "300.1.");
    QTest::keyClick(c.typed, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(c.typed, Qt::Key_Left, Qt::ShiftModifier);

    c.reply();
    host.ShowProperties(c.page, c.object);
    EXPECT_EQ(host.ShownPanel(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), c.typed);
    EXPECT_EQ(c.typed->text(), "300.1.");
    EXPECT_EQ(c.typed->selectedText(), "1.");
    EXPECT_EQ(c.typed->cursorPosition(), 4);
    EXPECT_EQ(c.other->text(), c.otherShows);
    // The keys after it go on where the user typed them.
    QTest::keyClick(c.typed, Qt::Key_End);
    TypeKeys(c.typed, "1.1");
    EXPECT_EQ(c.typed->text(), "300.1.1.1");
  }
  // Not whole yet, the text left the unit's new value pending; leaving it put that back.
  EXPECT_EQ(unit.m_Edit.m_strIP, "192.168.001.007");
  EXPECT_EQ(hc4100->FieldEdit(CTaskDevicePanel::FIELD_IP)->text(), "192.168.001.007");
  EXPECT_EQ(rx.PendingIPAddress, "192.168.1.9");

  // A field that has the focus but was not typed in takes the new value; one the fill makes
  // read-only (the unit went into its bootloader) shows what was typed with the unit's mark.
  host.ShowProperties(H::PAGE_DEVICE, &unit);
  CColorEdit* ip = hc4100->FieldEdit(CTaskDevicePanel::FIELD_IP);
  ip->setFocus(Qt::MouseFocusReason);
  unit.m_Dev.m_strIP = unit.m_Edit.m_strIP = "192.168.001.008";
  host.ShowProperties(H::PAGE_DEVICE, &unit);
  EXPECT_EQ(ip->text(), "192.168.001.008");
  EXPECT_EQ(QApplication::focusWidget(), ip);
  CColorEdit* name = hc4100->FieldEdit(CTaskDevicePanel::FIELD_NAME);
  name->setFocus(Qt::MouseFocusReason);
  TypeKeys(name, "x");
  unit.m_nMode = 1;
  host.ShowProperties(H::PAGE_DEVICE, &unit);
  EXPECT_EQ(QApplication::focusWidget(), name);
  EXPECT_EQ(name->text(), "Stagex (Bootloader)");  // the user's name stays theirs
  EXPECT_EQ(unit.m_Edit.m_strName, "Stagex");
  EXPECT_TRUE(name->isReadOnly());
}

// Enter, like Tab, ends the typing: the text becomes the pending value, and a Read's reply after
// either fills the field with what the unit has.
TEST(PropertiesHost, EnterLikeTabEndsTheTypingSoAReadShowsWhatTheUnitHas) {
  QWidget window;
  window.resize(400, 800);
  FakePropertiesFrame frame;
  H host;
  host.m_pMainFrame = &frame;
  frame.host = &host;
  ASSERT_TRUE(host.Create(&window));
  host.setGeometry(0, 0, 400, 800);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* panel = static_cast<CTaskHC4100Properties*>(host.Panel(H::SLOT_HC4100));
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
    SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Enter");
    CSDevice unit;
    unit.m_nKind = KIND_HC4100;
    unit.m_Dev.m_strName = "Main";
    unit.m_Dev.m_strIP = "192.168.001.100";
    unit.m_Dev.m_strTcpPort = "23";
    unit.m_Edit = unit.m_Dev;
    host.ShowProperties(H::PAGE_DEVICE, &unit);
    CColorEdit* name = panel->FieldEdit(CTaskDevicePanel::FIELD_NAME);
    name->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    TypeKeys(name, "Scratch");
    QTest::keyClick(name, key);
    EXPECT_EQ(unit.m_Edit.m_strName, "Scratch");
    EXPECT_TRUE(panel->IsModified());
    // The Read's reply: the unit's name reaches both copies, and the panel is filled again.
    unit.m_Dev.m_strName = unit.m_Edit.m_strName = "Main";
    host.ShowProperties(H::PAGE_DEVICE, &unit);
    EXPECT_EQ(name->text(), "Main");
    EXPECT_EQ(unit.m_Edit.m_strName, "Main");
    EXPECT_FALSE(panel->IsModified());
    // Typing again after Enter is under the user's keys once more.
    name->setFocus(Qt::MouseFocusReason);
    TypeKeys(name, "x");
    host.ShowProperties(H::PAGE_DEVICE, &unit);
    EXPECT_EQ(name->text(), "Mainx");
    host.ForgetObject(&unit);
  }
}

}  // namespace
