/*
 * Runs the switcher loading dialog against a fake owner and units built in memory, then checks
 * what it shows and stores. The device list comes from m_arrDevices when that is filled, otherwise
 * from the owner's report. The modal tests act inside the RunModal callback, copy the visible
 * state into a Shown and compare after the dialog has closed. The dialog and the fake owner take
 * plain pointers to units the test owns, so units are declared first and outlive both.
 */
#include "common/fakeprompts.h"
#include "common/fakeswitcherdialogowner.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "platform/message.h"
#include "ui/dialogswitcherloading.h"
#include "ui/modal.h"
#include "ui/picturectrl.h"
#include "ui/switcherdialogowner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace progress;
using D = CDialogSwitcherLoading;

namespace {

// The edit and device copies get different names and MACs, so a test can tell which copy the
// dialog read: "Dec1" against "Dec1 (device)". The address is the same in both, and the port is
// set in the edit copy alone.
std::unique_ptr<CSDevice> Unit(int kind, const QString& name, const QString& ip, const QString& mac,
                               const QString& port = "23") {
  auto d = std::make_unique<CSDevice>();
  d->m_nKind = kind;
  d->m_Edit.m_strName = name;
  d->m_Dev.m_strName = name + " (device)";
  d->m_Edit.m_strIP = ip;
  d->m_Dev.m_strIP = ip;
  d->m_Edit.m_strMAC = mac;
  d->m_Dev.m_strMAC = mac + "-dev";
  d->m_Edit.m_strTcpPort = port;
  return d;
}

// What the dialog shows at one moment.
struct Shown {
  QStringList entries;
  // Qt reports -1 for no selection, so -2 marks a snapshot that was not taken.
  int selected = -2;
  QString address, port, status;
  bool addressEnabled = false, portEnabled = false;
  bool usbEnabled = false, usbTicked = false;
  bool start = false, cancel = false, ok = false;
  // The test that looks at saveStatusVisible expects false, so it starts true and an unfilled
  // snapshot fails.
  bool success = false, failure = false, wait = false, saveStatusVisible = true;
  int bar = -1;

  // Take it while the dialog is open, because isVisible is false for controls of a window that is
  // not shown.
  static Shown Of(D& d) {
    Shown s;
    for (int i = 0; i < d.m_cmbDevices->count(); ++i)
      s.entries << d.m_cmbDevices->itemText(i);
    s.selected = d.m_cmbDevices->currentIndex();
    auto* address = d.Item<QLineEdit>(D::IDC_EDIT_ADDRESS);
    auto* port = d.Item<QLineEdit>(D::IDC_EDIT_PORT);
    s.address = address->text();
    s.port = port->text();
    s.addressEnabled = address->isEnabled();
    s.portEnabled = port->isEnabled();
    s.usbEnabled = d.GetDlgItem(D::IDC_USB)->isEnabled();
    s.usbTicked = d.Item<QCheckBox>(D::IDC_USB)->isChecked();
    s.start = d.GetDlgItem(D::IDC_START_LOAD)->isEnabled();
    s.cancel = d.GetDlgItem(D::IDC_CANCEL_LOAD)->isEnabled();
    s.ok = d.GetDlgItem(IDC_OK)->isEnabled();
    s.success = d.m_picSuccess->isVisible();
    s.failure = d.m_picFailure->isVisible();
    s.wait = d.m_picWait->isVisible();
    s.saveStatusVisible = d.GetDlgItem(IDC_SAVE_STATUS)->isVisible();
    s.status = d.Item<QLabel>(IDC_STATUS)->text();
    s.bar = d.Item<QProgressBar>(IDC_PROGRESS)->value();
    return s;
  }
};

// A simulated mouse click goes through the button's own handling, so a disabled button ignores it.
void Click(D& d, int id) { QTest::mouseClick(d.Item<QPushButton>(id), Qt::LeftButton); }

// setCurrentIndex does not emit activated, which Qt keeps for user choices, so it is emitted by
// hand. The index is set first so that the handler sees the new entry.
void Pick(D& d, int index) {
  d.m_cmbDevices->setCurrentIndex(index);
  emit d.m_cmbDevices->activated(index);
}

// Clicks 4 pixels from the left at half height, on the tick box itself; the middle of a wide check
// box can lie beyond its caption, where a click toggles nothing.
void ClickUsb(D& d) {
  auto* box = d.Item<QCheckBox>(D::IDC_USB);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
}

// Selecting all makes the first key replace the old text. The keys arrive one at a time, so the
// dialog also sees partial addresses such as "10.0." on the way.
void TypeAddress(D& d, const QString& text) {
  auto* e = d.Item<QLineEdit>(D::IDC_EDIT_ADDRESS);
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, text);
}

// The dialog is not opened here, so these values come from construction alone. The test without a
// report relies on the same address and port being shown.
TEST(SwitcherLoading, ConstructionDefaults) {
  D d;
  EXPECT_EQ(d.windowTitle(), "Switcher Configuration File Loading");
  EXPECT_TRUE(d.m_strName.isEmpty());
  EXPECT_TRUE(d.m_strMac.isEmpty());
  EXPECT_EQ(d.m_strAddress, "192.168.0.239");
  EXPECT_EQ(d.m_nPort, 23);
  EXPECT_EQ(d.m_bUsb, 0);
  EXPECT_EQ(d.m_nResult, 0);
  EXPECT_EQ(d.m_nReportCount, 0);
  EXPECT_EQ(d.m_nNextDevice, 0);
  EXPECT_EQ(d.m_pOwner, nullptr);
  EXPECT_TRUE(d.m_arrDevices.empty());
}

// Leading digits count and the rest is dropped, so "8023x" gives 8023. Empty, zero, negative and
// non-numeric text falls back to 23.
TEST(SwitcherLoading, PortOfADevice) {
  const std::pair<const char*, int> cases[] = {{"", 23}, {"0", 23}, {"abc", 23}, {"-5", 23},
                                               {"8023x", 8023}, {"4001", 4001}, {"1", 1}};
  for (const auto& [text, port] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(D::DevicePort(*Unit(KIND_NV540ENC, "u", "1.2.3.4", "m", text)), port);
  }
}

// List mode offers "All Devices" and the switcher's NV540 units only; a pick takes the unit's
// device copies; Start Load with "All Devices" hands over an empty address.
TEST(SwitcherLoading, ListModeOffersTheUnitsAndAllDevices) {
  auto enc = Unit(KIND_NV540ENC, "Enc1", "10.0.0.21", "00:11:22:33:44:55", "5000");
  auto dec = Unit(KIND_NV540DEC, "Dec1", "10.0.0.22", "00:11:22:33:44:66", "");
  auto controller = Unit(KIND_HC4100, "HC", "10.0.0.2", "00:11:22:33:44:77");
  FakeSwitcherDialogOwner owner;
  // The report is filled on purpose: m_nReportCount staying 0 shows that a filled m_arrDevices
  // keeps the dialog from using it.
  owner.report = {{"never asked", controller.get()}};
  D d;
  d.m_pOwner = &owner;
  d.m_arrDevices = {enc.get(), controller.get(), dec.get()};
  Shown opened;
  QString addressAtStart;
  // Captured at the moment the owner is called, since the picks before it leave the last unit's
  // address in place.
  owner.onStartDownload = [&] { addressAtStart = d.m_strAddress; };
  struct Picked {
    QString name, mac, address;
    int port;
  } unit{}, all{};
  Shown loading;
  RunModal(d, [&] {
    opened = Shown::Of(d);
    // Entry 2 is Dec1: "All Devices" takes 0, Enc1 takes 1 and the controller is left out.
    Pick(d, 2);
    unit = {d.m_strName, d.m_strMac, d.m_strAddress, d.m_nPort};
    Pick(d, 0);
    all = {d.m_strName, d.m_strMac, d.m_strAddress, d.m_nPort};
    Click(d, D::IDC_START_LOAD);
    loading = Shown::Of(d);
    // Called directly because the cancel button is disabled during a load, and the fake owner does
    // not finish this one.
    d.OnCancel();
  });
  EXPECT_EQ(opened.entries, (QStringList{"All Devices", "Enc1 (010.000.000.021, 00:11:22:33:44:55)",
                                         "Dec1 (010.000.000.022, 00:11:22:33:44:66)"}));
  EXPECT_EQ(opened.selected, 0);
  EXPECT_EQ(d.m_nReportCount, 0);
  EXPECT_EQ(unit.name, "Dec1 (device)");
  EXPECT_EQ(unit.mac, "00:11:22:33:44:66-dev");
  EXPECT_EQ(unit.address, "010.000.000.022");
  // Dec1 has an empty port text, hence the default.
  EXPECT_EQ(unit.port, 23);
  EXPECT_EQ(all.name, "All Devices");
  EXPECT_EQ(all.address, "010.000.000.022");  // kept until the load starts
  EXPECT_EQ(owner.startDownload, 1);
  EXPECT_TRUE(addressAtStart.isEmpty());
  EXPECT_FALSE(loading.start);
  EXPECT_FALSE(loading.cancel);
  EXPECT_TRUE(loading.wait);
}

// m_arrDevices stays empty here, so the entries come from the owner's report.
TEST(SwitcherLoading, ReportModeFindsTheStoredAddress) {
  auto a = Unit(KIND_HC4100, "HC-A", "010.000.000.004", "aa", "4000");
  auto b = Unit(KIND_HC4100, "HC-B", "010.000.000.005", "bb", "5005");
  struct Case {
    QString stored;
    int usb;
    int selected;
    QString address;
    int port;
  };
  const Case cases[] = {
      {"10.0.0.5", 0, 1, "10.0.0.5", 5005},
      {"1.2.3.4", 0, -1, "1.2.3.4", 1234},    // no match: nothing chosen, nothing changed
      {"", 0, 0, "010.000.000.004", 4000},    // short: the first entry
      {"10.0.5", 0, 0, "010.000.000.004", 4000},
      {"10.0.0.5", 1, 0, "", 1234},           // USB: the first entry, no address
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    FakeSwitcherDialogOwner owner;
    owner.report = {{"HC-A (010.000.000.004, aa)", a.get()}, {"HC-B (010.000.000.005, bb)", b.get()}};
    D d;
    d.m_pOwner = &owner;
    d.m_strAddress = c.stored;
    // Neither unit uses 1234, so seeing it afterwards proves the port was left alone.
    d.m_nPort = 1234;
    d.m_bUsb = c.usb;
    Shown s;
    RunModal(d, [&] {
      s = Shown::Of(d);
      d.OnCancel();
    });
    EXPECT_EQ(d.m_nReportCount, 2);
    EXPECT_EQ(s.entries.size(), 2);
    EXPECT_EQ(s.selected, c.selected);
    EXPECT_EQ(s.address, c.address);
    EXPECT_EQ(s.port, QString::number(c.port));
    EXPECT_EQ(d.m_nPort, c.port);
  }
}

TEST(SwitcherLoading, ReportModeWithoutOwnerOrReportOffersNothing) {
  FakeSwitcherDialogOwner owner;
  // Covers a missing owner and an owner with an empty report; the casts give the list one element
  // type.
  for (ISwitcherDialogOwner* o : {static_cast<ISwitcherDialogOwner*>(nullptr),
                                  static_cast<ISwitcherDialogOwner*>(&owner)}) {
    D d;
    d.m_pOwner = o;
    Shown s;
    RunModal(d, [&] {
      s = Shown::Of(d);
      Click(d, D::IDC_START_LOAD);  // without an owner: nothing
      // A started load disables the button, so finding it enabled shows that no load began.
      if (!o) {
        EXPECT_TRUE(d.GetDlgItem(D::IDC_START_LOAD)->isEnabled());
      }
      d.OnCancel();
    });
    EXPECT_TRUE(s.entries.isEmpty());
    EXPECT_EQ(s.address, "192.168.0.239");
    EXPECT_EQ(s.port, "23");
    EXPECT_FALSE(s.usbEnabled);
    EXPECT_FALSE(s.usbTicked);
    EXPECT_TRUE(s.addressEnabled);
    EXPECT_TRUE(s.start);
    EXPECT_TRUE(s.cancel);
    EXPECT_FALSE(s.ok);
    EXPECT_FALSE(s.saveStatusVisible);
  }
}

// A typed address is looked up in the report as it changes. A match selects the entry and takes
// its port, 5005; an address without a match clears the selection but keeps the last port.
TEST(SwitcherLoading, TypingAnAddressFollowsTheReport) {
  auto a = Unit(KIND_RL300, "RL", "10.0.0.4", "aa", "4000");
  auto b = Unit(KIND_HC4100, "HC", "10.0.0.5", "bb", "5005");
  FakeSwitcherDialogOwner owner;
  owner.report = {{"RL", a.get()}, {"HC", b.get()}};
  D d;
  d.m_pOwner = &owner;
  Shown matched, unmatched;
  RunModal(d, [&] {
    TypeAddress(d, "10.0.0.5");
    matched = Shown::Of(d);
    TypeAddress(d, "10.0.0.9");
    unmatched = Shown::Of(d);
    d.OnCancel();
  });
  EXPECT_EQ(matched.selected, 1);
  EXPECT_EQ(matched.port, "5005");
  EXPECT_EQ(unmatched.selected, -1);
  EXPECT_EQ(unmatched.port, "5005");
  EXPECT_EQ(d.m_strAddress, "10.0.0.9");
}

TEST(SwitcherLoading, UsbEmptiesTheAddressAndClearingRefillsIt) {
  auto a = Unit(KIND_RL300, "RL", "10.0.0.4", "aa", "4000");
  FakeSwitcherDialogOwner owner;
  owner.report = {{"RL", a.get()}};
  D d;
  d.m_pOwner = &owner;
  d.m_bUsb = 1;
  d.m_strAddress = "10.0.0.99";
  Shown opened, cleared, ticked;
  RunModal(d, [&] {
    opened = Shown::Of(d);
    ClickUsb(d);
    cleared = Shown::Of(d);
    EXPECT_EQ(d.m_bUsb, 0);
    ClickUsb(d);
    ticked = Shown::Of(d);
    d.OnCancel();
  });
  EXPECT_TRUE(opened.usbEnabled);
  EXPECT_TRUE(opened.usbTicked);
  EXPECT_EQ(opened.address, "");
  EXPECT_FALSE(opened.addressEnabled);
  EXPECT_FALSE(opened.portEnabled);
  EXPECT_EQ(cleared.address, "010.000.000.004");
  EXPECT_EQ(cleared.port, "4000");
  EXPECT_TRUE(cleared.addressEnabled);
  EXPECT_TRUE(cleared.portEnabled);
  EXPECT_EQ(ticked.address, "");
  EXPECT_FALSE(ticked.addressEnabled);
  EXPECT_FALSE(ticked.portEnabled);
  EXPECT_EQ(d.m_bUsb, 1);
}

// The owner's download runs from a timer inside the modal loop and ends with the finish
// message; a second load in the same dialog fails and shows the failure mark.
TEST(SwitcherLoading, OwnerDrivesTheLoadAndEachEndShowsItsOwnMark) {
  auto a = Unit(KIND_HC4100, "HC", "127.0.0.2", "aa", "2323");
  FakeSwitcherDialogOwner owner;
  owner.report = {{"HC", a.get()}};
  D d;
  d.m_pOwner = &owner;
  d.m_strAddress = "127.0.0.2";
  QTimer download;
  int step = 0;
  bool succeed = true;
  std::vector<Shown> ends;
  Shown loading;
  QString editedPortAtStart;
  // Runs inside the click on Start Load, so the snapshot shows that the buttons, wait mark and
  // empty status are set before the owner is called.
  owner.onStartDownload = [&] {
    editedPortAtStart = QString::number(d.m_nPort);
    loading = Shown::Of(d);
    // The same timer serves both loads, so the count starts again; otherwise the second load would
    // begin at 150 and never hit 100.
    step = 0;
    download.start(1);
  };
  // Two ticks make a load: 50, then 100, which ends it.
  QObject::connect(&download, &QTimer::timeout, &d, [&] {
    step += 50;
    d.SetProgress(step);
    d.SetStatusText(QString("step %1").arg(step));
    if (step == 100) {
      download.stop();
      // The second load leaves m_nResult untouched yet must show the failure mark, so the dialog
      // itself has to drop the 1 left by the first.
      if (succeed)
        d.m_nResult = 1;
      qxms::QtMessagePoster(&d).PostMessage(qxms::WM_PROGRESS_FINISH);
      // The message is posted, not handled at once, so the snapshot waits for a zero timer started
      // after it. Reading here directly would show the dialog still loading.
      QTimer::singleShot(0, &d, [&] {
        ends.push_back(Shown::Of(d));
        // The first end starts the failing load from within the same modal loop; the second
        // presses OK, which ends the loop with IDOK.
        if (succeed) {
          succeed = false;
          Click(d, D::IDC_START_LOAD);
        } else {
          Click(d, IDC_OK);
        }
      });
    }
  });
  const int result = RunModal(d, [&] {
    auto* port = d.Item<QLineEdit>(D::IDC_EDIT_PORT);
    port->selectAll();
    QTest::keyClicks(port, "2424");  // an edited port counts
    Click(d, D::IDC_START_LOAD);
  });
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_EQ(owner.startDownload, 2);
  EXPECT_EQ(editedPortAtStart, "2424");
  EXPECT_FALSE(loading.start);
  EXPECT_FALSE(loading.cancel);
  EXPECT_TRUE(loading.wait);
  EXPECT_EQ(loading.status, "");
  // Fatal on purpose, because ends[0] and ends[1] are indexed below.
  ASSERT_EQ(ends.size(), 2u);
  for (const Shown& end : ends) {
    EXPECT_EQ(end.bar, 100);
    EXPECT_EQ(end.status, "step 100");
    EXPECT_FALSE(end.wait);
    EXPECT_TRUE(end.start);
    EXPECT_TRUE(end.ok);
    EXPECT_FALSE(end.cancel);
  }
  EXPECT_TRUE(ends[0].success);
  EXPECT_FALSE(ends[0].failure);
  EXPECT_FALSE(ends[1].success);
  EXPECT_TRUE(ends[1].failure);
}

// Works on a dialog that was never opened; the button is hidden in an open one, but its click
// still reaches the owner.
TEST(SwitcherLoading, SaveStatusReachesTheOwner) {
  FakeSwitcherDialogOwner owner;
  D d;
  d.OnSaveStatus();  // no owner: nothing
  d.m_pOwner = &owner;
  Click(d, IDC_SAVE_STATUS);
  EXPECT_EQ(owner.saveStatusLog, 1);
}

// AddDeviceEntry returns the index of the new entry. EntryDevice gives null for an entry without a
// device, an index past the end and -1, so a combo's current index can be passed unchecked.
TEST(SwitcherLoading, ComboEntriesCarryTheirDevice) {
  auto a = Unit(KIND_HC4100, "HC", "127.0.0.2", "aa");
  QComboBox combo;
  EXPECT_EQ(AddDeviceEntry(combo, "plain", nullptr), 0);
  EXPECT_EQ(AddDeviceEntry(combo, "HC", a.get()), 1);
  EXPECT_EQ(EntryDevice(combo, 0), nullptr);
  EXPECT_EQ(EntryDevice(combo, 1), a.get());
  EXPECT_EQ(EntryDevice(combo, 2), nullptr);
  EXPECT_EQ(EntryDevice(combo, -1), nullptr);
}

}  // namespace
