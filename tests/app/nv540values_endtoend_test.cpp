// What the user sets on an NV540 decoder's or encoder's panel is the user's value in the device
// model: every control set at once, while the panel's read on being shown is on its way, then
// each read path that reaches the unit (the panel shown again, the link opened again, the status
// poll, a firmware step's bootloader fill and the read after it, Add to Scan with the unit
// listed): each value still shows, the unit counts as unsent, and Yes at Exit puts every value on
// the simulated unit (its state says what it holds); the unit moves to the address and port it
// was given at its network restart, and the program follows it there.
// The encoder's ports 2 and 3 take group ids only as control extensions: a third case (encoder
// ports) keeps port 2 one (the unit's mode) and makes port 3 one, and sets their group ids; it
// also makes port 1 a trigger input (the other cases keep its IR Input, where its IR source
// counts) and gives port 3 RS-232 with its serial lists, and port 3's level at its Maximum.
// Not in the table: HPD and HDCP (shown only); on the encoder the output box and the audio type
// (shown only) and the group ids of a port that is not a control extension (disabled). A scan's
// refresh is Add to Scan's scan here (a New Network Scan drops the unit, after asking).
// (The window runs under the sanitizers and reads the unit six times over its link, with the
// network restart stepped in ticks: 10-15 s a case on a loaded machine.)
#include "app/docking/dockingpanes.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/scan/scanconnections.h"
#include "app/selection/selectionrouting.h"
#include "app/panes/propertiesview.h"
#include "common/probetimings.h"
#include "common/questionanswers.h"
#include "common/scanframe.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "common/typekeys.h"
#include "controller/simnv540.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/ipcommandengine.h"
#include "panels/dialogproperties.h"
#include "panels/nv540settingsdlg.h"
#include "panels/taskpaneldlg.h"
#include "panels/tasknv540properties.h"
#include "ui/coloredit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace {

constexpr int kWaitMs = 30000;  // a hang guard: a wait ends when it holds; a loaded machine is slow

using H = CDialogProperties;
using P = CTaskNV540Properties;
using F = CTaskDevicePanel::Field;
using V = CNV540VASTaskPanelDlg;
using W = CNV540VWallTaskPanelDlg;

// kEncoderPorts: the encoder's case whose ports 2 and 3 are control extensions, the only mode
// in which it takes their group ids (port 2 is one as the unit starts).
enum Models { kDecoder = 1, kEncoder = 2, kBoth = 3, kEncoderPorts = 4 };
enum class How { Type, Click, Choose, Press, Slide };

// One control the user can set, what is set, and where the unit's state holds it afterwards.
struct Control {
  const char* key;  // in the unit's settings ("ports.1.tcp"); "system_id" the unit's own id
  int models;
  How how;
  QWidget* (*find)(P&);
  const char* value;  // typed; a list's entry; a box's state after the click ("1" ticked)
  const char* held;   // what the unit then holds
  bool (*same)(const QString&, const QString&);
  QWidget* (*shows)(P&) = nullptr;  // where the value shows, when not in the control itself
};

template <F field>
QWidget* FieldOf(P& p) {
  return p.FieldEdit(field);
}
template <P::VideoField field>
QWidget* VideoOf(P& p) {
  return p.VideoEdit(field);
}
template <int port>
QWidget* ModeOf(P& p) {
  return p.PortControls(port).mode;
}
template <int port>
QWidget* TcpOf(P& p) {
  return p.PortControls(port).tcpPort;
}
template <int port>
QWidget* LevelOf(P& p) {
  return p.PortControls(port).level->LevelEdit();
}
template <int port>
QWidget* SliderOf(P& p) {
  return p.PortControls(port).level->Slider();
}
template <int port>
QWidget* MinimumOf(P& p) {
  return p.PortControls(port).level->GetDlgItem(2903);
}
template <int port>
QWidget* MaximumOf(P& p) {
  return p.PortControls(port).level->GetDlgItem(2904);
}
template <int port>
QWidget* RxGroupOf(P& p) {
  return p.PortControls(port).rxGroup;
}
template <int port>
QWidget* TxGroupOf(P& p) {
  return p.PortControls(port).txGroup;
}
template <int port>
QWidget* ConfigurationOf(P& p) {
  return p.PortControls(port).configuration;
}
template <int port, int list>
QWidget* SerialOf(P& p) {
  return p.PortControls(port).rs232->List(list);
}
template <int id>
QWidget* AudioEdit(P& p) {
  return p.VideoAudio()->Edit(id);
}
template <int id>
QWidget* AudioCheck(P& p) {
  return p.VideoAudio()->Check(id);
}
template <int id>
QWidget* WallEdit(P& p) {
  return p.VideoWall()->Edit(id);
}

bool SameText(const QString& a, const QString& b) { return a == b; }

// Every control of the two panels the user can set. Port 1 keeps its IR input (its IR source
// counts only then); port 2 becomes RS-232 for its serial lists; port 1 becomes a control
// extension, the only mode in which the encoder takes group ids.
const Control kControls[] = {
    {"name", kBoth, How::Type, FieldOf<F::FIELD_NAME>, "Stage", "Stage", SameText},
    {"system_id", kBoth, How::Type, [](P& p) -> QWidget* { return p.DeviceIdEdit(); }, "9", "9", IsSameNumber},
    {"mac", kBoth, How::Type, FieldOf<F::FIELD_MAC>, "00:1A:2B:00:10:66", "00:1A:2B:00:10:66", IsSameMACAddress},
    {"dhcp", kBoth, How::Click, [](P& p) -> QWidget* { return p.DhcpCheck(); }, "1", "1", IsSameNumber},
    {"ip", kBoth, How::Type, FieldOf<F::FIELD_IP>, "127.0.0.16", "127.0.0.16", IsSameIPAddress},
    {"tcp_port", kBoth, How::Type, FieldOf<F::FIELD_PORT>, "2323", "2323", IsSameNumber},
    {"mask", kBoth, How::Type, FieldOf<F::FIELD_MASK>, "255.255.0.0", "255.255.0.0", IsSameIPAddress},
    {"gateway", kBoth, How::Type, FieldOf<F::FIELD_GATEWAY>, "127.0.0.254", "127.0.0.254", IsSameIPAddress},
    {"aux.mode", kBoth, How::Click, [](P& p) -> QWidget* { return p.StaticVideoIpCheck(); }, "0", "0", IsSameNumber},
    {"aux.ip", kBoth, How::Type, VideoOf<P::VIDEO_IP>, "10.0.0.15", "10.0.0.15", IsSameIPAddress},
    {"aux.mask", kBoth, How::Type, VideoOf<P::VIDEO_MASK>, "255.255.255.0", "255.255.255.0", IsSameIPAddress},
    {"aux.gateway", kBoth, How::Type, VideoOf<P::VIDEO_GATEWAY>, "10.0.0.254", "10.0.0.254", IsSameIPAddress},
    {"main_tcp", kBoth, How::Type, [](P& p) -> QWidget* { return p.MainTcpPortEdit(); }, "6000", "6000", IsSameNumber},
    // Control modes by entry: NV540, Varnak, Open API, Control Extension (the unit's 1 to 4).
    {"ports.0.cm", kBoth, How::Choose, ModeOf<0>, "3", "4", IsSameNumber},
    {"ports.1.cm", kBoth, How::Choose, ModeOf<1>, "1", "2", IsSameNumber},
    {"ports.2.cm", kBoth, How::Choose, ModeOf<2>, "0", "1", IsSameNumber},
    {"ports.2.cm", kEncoderPorts, How::Choose, ModeOf<2>, "3", "4", IsSameNumber},
    {"ports.0.tcp", kBoth, How::Type, TcpOf<0>, "6001", "6001", IsSameNumber},
    {"ports.1.tcp", kBoth, How::Type, TcpOf<1>, "6002", "6002", IsSameNumber},
    {"ports.2.tcp", kBoth, How::Type, TcpOf<2>, "6003", "6003", IsSameNumber},
    {"ports.0.osl", kBoth, How::Type, LevelOf<0>, "3", "3", IsSameNumber},
    // Port 2's level one step down its slider, port 3's at its Minimum button.
    {"ports.1.osl", kBoth, How::Slide, SliderOf<1>, "6", "6", IsSameNumber, LevelOf<1>},
    {"ports.2.osl", kBoth, How::Press, MinimumOf<2>, "1", "1", IsSameNumber, LevelOf<2>},
    {"ports.0.igd", kBoth, How::Type, RxGroupOf<0>, "41", "41", IsSameNumber},
    {"ports.0.ogd", kBoth, How::Type, TxGroupOf<0>, "42", "42", IsSameNumber},
    {"ports.1.igd", kDecoder | kEncoderPorts, How::Type, RxGroupOf<1>, "43", "43", IsSameNumber},
    {"ports.1.ogd", kDecoder | kEncoderPorts, How::Type, TxGroupOf<1>, "44", "44", IsSameNumber},
    {"ports.2.igd", kDecoder | kEncoderPorts, How::Type, RxGroupOf<2>, "45", "45", IsSameNumber},
    {"ports.2.ogd", kDecoder | kEncoderPorts, How::Type, TxGroupOf<2>, "46", "46", IsSameNumber},
    // Configurations by entry: None, IR Input, IR Output, RS232, Trigger Input, Trigger Output.
    {"ports.1.cfg", kBoth, How::Choose, ConfigurationOf<1>, "3", "3", IsSameNumber},
    {"ports.2.cfg", kBoth, How::Choose, ConfigurationOf<2>, "5", "5", IsSameNumber},
    // IR sources by entry: IR Sensor, Serial IR (the unit's 1 and 2).
    {"ports.0.irs", kBoth, How::Choose, [](P& p) -> QWidget* { return p.PortControls(0).irSource; }, "1", "2",
     IsSameNumber},
    {"ports.1.baud", kBoth, How::Choose, SerialOf<1, 1543>, "3", "19200", IsSameNumber},
    {"ports.1.bits", kBoth, How::Choose, SerialOf<1, 1544>, "1", "7", IsSameNumber},
    {"ports.1.parity", kBoth, How::Choose, SerialOf<1, 1545>, "2", "2", IsSameNumber},
    {"ports.1.stop", kBoth, How::Choose, SerialOf<1, 1546>, "2", "2", IsSameNumber},
    // The encoder ports' case: port 1 a trigger input, port 3 in RS-232 with its own lists, its
    // level at its Maximum.
    {"ports.0.cfg", kEncoderPorts, How::Choose, ConfigurationOf<0>, "4", "4", IsSameNumber},
    {"ports.2.cfg", kEncoderPorts, How::Choose, ConfigurationOf<2>, "3", "3", IsSameNumber},
    {"ports.2.baud", kEncoderPorts, How::Choose, SerialOf<2, 1543>, "4", "9600", IsSameNumber},
    {"ports.2.bits", kEncoderPorts, How::Choose, SerialOf<2, 1544>, "1", "7", IsSameNumber},
    {"ports.2.parity", kEncoderPorts, How::Choose, SerialOf<2, 1545>, "1", "1", IsSameNumber},
    {"ports.2.stop", kEncoderPorts, How::Choose, SerialOf<2, 1546>, "1", "1", IsSameNumber},
    {"ports.2.osl", kEncoderPorts, How::Press, MaximumOf<2>, "7", "7", IsSameNumber, LevelOf<2>},
    {"own.out", kDecoder, How::Click, AudioCheck<V::IDC_OUTPUT_ON>, "0", "0", IsSameNumber},
    {"own.mute", kBoth, How::Click, AudioCheck<V::IDC_MUTE>, "1", "1", IsSameNumber},
    // The decoder's debugging switch (Off, On); the encoder's audio source (HDMI, External: 1, 2).
    {"own.dg", kDecoder, How::Choose, [](P& p) -> QWidget* { return p.VideoAudio()->List(V::IDC_CHOICE); }, "1",
     "1", IsSameNumber},
    {"own.as", kEncoder, How::Choose, [](P& p) -> QWidget* { return p.VideoAudio()->List(V::IDC_CHOICE); }, "1",
     "2", IsSameNumber},
    {"own.input", kDecoder, How::Type, AudioEdit<V::IDC_INPUT_ID>, "2", "2", IsSameNumber},
    {"own.av", kBoth, How::Type, AudioEdit<V::IDC_VOLUME>, "30", "30", IsSameNumber},
    {"own.ab", kBoth, How::Type, AudioEdit<V::IDC_BALANCE>, "10", "10", IsSameNumber},
    {"own.al", kBoth, How::Type, AudioEdit<V::IDC_BASS>, "5", "5", IsSameNumber},
    {"own.am", kBoth, How::Type, AudioEdit<V::IDC_MIDDLE>, "6", "6", IsSameNumber},
    {"own.ah", kBoth, How::Type, AudioEdit<V::IDC_TREBLE>, "7", "7", IsSameNumber},
    {"own.ad", kBoth, How::Type, AudioEdit<V::IDC_DELAY>, "9", "9", IsSameNumber},
    {"own.vw", kDecoder, How::Click, [](P& p) -> QWidget* { return p.VideoWall()->Check(W::IDC_WALL_ON); }, "1", "1",
     IsSameNumber},
    // Rotation by entry: 0, 180, 270 degrees.
    {"own.srr", kDecoder, How::Choose, [](P& p) -> QWidget* { return p.VideoWall()->List(W::IDC_ROTATION); }, "2",
     "2", IsSameNumber},
    {"own.vid", kDecoder, How::Type, WallEdit<W::IDC_WALL_ID>, "3", "3", IsSameNumber},
    // The counts within the bounds the main wall gives the positions and the sub wall.
    {"own.mwh", kDecoder, How::Type, WallEdit<W::IDC_MAIN_H>, "3", "3", IsSameNumber},
    {"own.mwv", kDecoder, How::Type, WallEdit<W::IDC_MAIN_V>, "2", "2", IsSameNumber},
    {"own.mwp", kDecoder, How::Type, WallEdit<W::IDC_MAIN_POS>, "4", "4", IsSameNumber},
    {"own.swh", kDecoder, How::Type, WallEdit<W::IDC_SUB_H>, "2", "2", IsSameNumber},
    {"own.swv", kDecoder, How::Type, WallEdit<W::IDC_SUB_V>, "2", "2", IsSameNumber},
    {"own.swp", kDecoder, How::Type, WallEdit<W::IDC_SUB_POS>, "3", "3", IsSameNumber},
    {"own.bwl", kDecoder, How::Type, WallEdit<W::IDC_BEZEL_H>, "11", "11", IsSameNumber},
    {"own.bhl", kDecoder, How::Type, WallEdit<W::IDC_BEZEL_V>, "13", "13", IsSameNumber},
    {"own.swl", kDecoder, How::Type, WallEdit<W::IDC_SCREEN_H>, "1280", "1280", IsSameNumber},
    {"own.shl", kDecoder, How::Type, WallEdit<W::IDC_SCREEN_V>, "720", "720", IsSameNumber},
    {"own.suh", kDecoder, How::Type, WallEdit<W::IDC_SCALE_H>, "2", "2", IsSameNumber},
    {"own.suv", kDecoder, How::Type, WallEdit<W::IDC_SCALE_V>, "3", "3", IsSameNumber},
    {"own.msl", kDecoder, How::Type, WallEdit<W::IDC_MOVE_L>, "10", "10", IsSameNumber},
    {"own.msr", kDecoder, How::Type, WallEdit<W::IDC_MOVE_R>, "11", "11", IsSameNumber},
    {"own.msu", kDecoder, How::Type, WallEdit<W::IDC_MOVE_U>, "12", "12", IsSameNumber},
    {"own.msd", kDecoder, How::Type, WallEdit<W::IDC_MOVE_D>, "13", "13", IsSameNumber},
};

// The value at a dotted path; a number segment indexes an array.
Json::Value HeldAt(const Json::Value& root, const char* key) {
  Json::Value v = root;
  for (const QString& part : QString::fromLatin1(key).split(QLatin1Char('.'))) {
    bool number = false;
    const int index = part.toInt(&number);
    v = number ? (v.isArray() ? v[static_cast<Json::ArrayIndex>(index)] : Json::Value()) : v[part.toStdString()];
  }
  return v;
}

// What the control shows, as the table's value reads.
QString Shown(QWidget* control) {
  if (auto* edit = qobject_cast<QLineEdit*>(control))
    return edit->text();
  if (auto* box = qobject_cast<QCheckBox*>(control))
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  if (auto* list = qobject_cast<QComboBox*>(control))
    return QString::number(list->currentIndex());
  return QStringLiteral("?");
}

uint32_t Ip(const char* text) {
  uint32_t a = 0;
  EXPECT_TRUE(ParseDottedAddress(QString::fromLatin1(text), a));
  return a;
}

struct Unit {
  const char* name;
  bool decoder;
  int models;  // the table's rows of this case
};

class NV540Values : public ::testing::TestWithParam<Unit>, protected QuestionAnswers {
protected:
  void SetUp() override {
    ASSERT_TRUE(EnterPrivateNetNamespace());
    ASSERT_TRUE(CopyPanelTemplates(home));
    // The wait the window shows for a network restart (a modal countdown of seconds) is
    // stepped here.
    countdown.setInterval(20);
    QObject::connect(&countdown, &QTimer::timeout, [this] {
      if (frame && frame->IPEngine().WaitDialog)
        frame->IPEngine().OnWaitTimer();
    });
    countdown.start();
    const bool decoder = GetParam().decoder;
    SimNV540Options o;
    o.decoder = decoder;
    o.id = "6";
    o.name = name0 = decoder ? "Wall Dec" : "Wall Enc";
    o.systemId = 6;
    ASSERT_TRUE(sim.Start(Ip("127.0.0.6"), 23, o, ""));

    frame = std::make_unique<ScanFrame>();
    ASSERT_TRUE(frame->Create());
    auto unit = std::make_unique<CSDevice>();
    unit->SetOwner(&frame->DeviceLinks());
    unit->m_nKind = decoder ? KIND_NV540DEC : KIND_NV540ENC;
    unit->m_strModel = decoder ? "QX-NV540DEC" : "QX-NV540ENC";
    unit->m_Dev.m_strName = QString::fromStdString(o.name);
    unit->m_Dev.m_strIP = "127.0.0.6";
    unit->m_Dev.m_strTcpPort = "23";
    unit->m_Dev.m_strMAC = "00:1A:2B:00:10:06";
    unit->m_Edit = unit->m_Dev;
    d = unit.get();
    CDeviceLinks& links = frame->DeviceLinks();
    (decoder ? links.m_ReceiverDevices : links.m_TransmitterDevices).push_back(std::move(unit));
    frame->m_Panes.ShowPane(CDockingPaneManager::ID_PANE_PROPERTIES, true);
    frame->Window().show();
    frame->Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame->Window()));
    panel = static_cast<P*>(Host().Panel(decoder ? H::SLOT_NV540_RX : H::SLOT_NV540_TX));
  }
  void TearDown() override {
    countdown.stop();
    StopAnswering();
    frame.reset();
    sim.Stop();
  }

  H& Host() const { return frame->Panes().m_pPropertiesView->Host(); }
  QString Log() const { return frame->Log().m_StatusLog.Text().right(3000); }
  // The link's own steps (the waits of a network restart) run in ticks here, not in seconds.
  bool WaitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(
        [&] {
          for (int i = 0; i < 50 && d && !d->m_LinkSteps.empty(); ++i)
            d->RunPendingSteps();
          return done();
        },
        kWaitMs);
  }
  bool Idle() const {
    const CControllerLink* link = d->m_pController.get();
    return link && link->IsQueueEmpty() && link->m_bReady && !link->IsReadFollowed() && !link->IsWriteFollowed() &&
           d->m_LinkSteps.empty();
  }
  bool Unsent() const { return Host().IsUnsent(H::PAGE_DEVICE, d); }
  bool Mine(const Control& c) const { return (c.models & GetParam().models) != 0; }
  bool Sets(const char* key) const {
    return std::any_of(std::begin(kControls), std::end(kControls),
                       [&](const Control& c) { return Mine(c) && std::string(c.key) == key; });
  }
  Json::Value Held() const {
    const SimNV540State state = sim.State();
    Json::Value held = state.settings;
    held["system_id"] = state.systemId;
    return held;
  }
  void Set(const Control& c) {
    QWidget* control = c.find(*panel);
    ASSERT_NE(control, nullptr) << c.key;
    ASSERT_TRUE(control->isEnabled()) << c.key;
    if (c.how == How::Type) {
      auto* edit = static_cast<QLineEdit*>(control);
      edit->setFocus(Qt::MouseFocusReason);
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      TypeKeys(edit, QString::fromLatin1(c.value));
      QTest::keyClick(edit, Qt::Key_Tab);
    } else if (c.how == How::Click) {
      auto* box = static_cast<QCheckBox*>(control);
      ASSERT_NE(Shown(box), QString::fromLatin1(c.value)) << c.key << ": a click that changes nothing";
      box->click();
    } else if (c.how == How::Press) {
      static_cast<QAbstractButton*>(control)->click();
    } else if (c.how == How::Slide) {
      // One step down, as the arrow key moves it; the panel takes the move on a later turn.
      auto* slider = static_cast<QSlider*>(control);
      ASSERT_EQ(slider->value() - 1, QString::fromLatin1(c.value).toInt()) << c.key;
      slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
      QCoreApplication::processEvents();
    } else {
      auto* list = static_cast<QComboBox*>(control);
      const int entry = QString::fromLatin1(c.value).toInt();
      ASSERT_NE(list->currentIndex(), entry) << c.key << ": a choice that changes nothing";
      list->setCurrentIndex(entry);
      emit list->activated(entry);
    }
  }
  void Check(const char* path) {
    ASSERT_EQ(Host().ShownPanel(), panel) << path;
    for (const Control& c : kControls)
      if (Mine(c)) {
        const QString shown = Shown((c.shows ? c.shows : c.find)(*panel));
        EXPECT_TRUE(c.how == How::Click || c.how == How::Choose ? shown == c.value
                                                                : c.same(shown, QString::fromLatin1(c.value)))
            << path << ": " << c.key << " shows " << shown.toStdString();
      }
    EXPECT_TRUE(Unsent()) << path;
  }

  TempHome home;
  std::string name0;  // the unit's name before the case
  QTimer countdown;
  SimNV540Server sim;
  std::unique_ptr<ScanFrame> frame;
  CSDevice* d = nullptr;
  P* panel = nullptr;
};

TEST_P(NV540Values, EveryReadKeepsWhatWasSetAndYesPutsItOnTheUnit) {
  // Chosen as its entry chooses it: the panel reads the unit. Shown again after another panel,
  // it reads the unit again, and the user sets every control while that read runs (each box
  // and list showing what the unit has).
  frame->Selection().SelectDevice(d, true);
  ASSERT_EQ(Host().ShownPanel(), panel);
  ASSERT_TRUE(WaitUntil([&] { return Idle() && panel->VersionEdit()->text() == "1.0.0"; })) << Log().toStdString();
  frame->Selection().SelectDevice(nullptr, false);
  Host().ShowProperties(H::PAGE_NONE, nullptr);
  frame->Selection().SelectDevice(d, true);
  ASSERT_EQ(Host().ShownPanel(), panel);
  ASSERT_FALSE(Idle());
  for (const Control& c : kControls)
    if (Mine(c)) {
      Set(c);
      if (HasFatalFailure())
        return;
    }
  ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Log().toStdString();
  Check("the panel's read when shown");

  struct ReadPath {
    const char* what;
    std::function<void()> run;
  };
  const ReadPath paths[] = {
      {"another panel shown, then this one again",
       [&] {
         const qsizetype reads = frame->Log().m_StatusLog.Text().count("Read of ");
         frame->Selection().SelectDevice(nullptr, false);
         Host().ShowProperties(H::PAGE_NONE, nullptr);
         frame->Selection().SelectDevice(d, true);
         ASSERT_TRUE(WaitUntil([&] { return Idle() && frame->Log().m_StatusLog.Text().count("Read of ") > reads; }))
             << Log().toStdString();
       }},
      {"the link opened again",
       [&] {
         d->OnLinkOpened(true);
         ASSERT_FALSE(Idle());
         ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Log().toStdString();
       }},
      {"the status poll",
       [&] {
         d->m_pController->QueueStatusPoll();
         ASSERT_FALSE(d->m_pController->IsQueueEmpty());
         ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Log().toStdString();
       }},
      {"a firmware step: the bootloader's fill, then the read after it",
       [&] {
         d->SetMode(1);
         CColorEdit* name = panel->FieldEdit(F::FIELD_NAME);
         ASSERT_TRUE(WaitUntil([&] { return name->isReadOnly(); }));
         EXPECT_EQ(name->text(), (Sets("name") ? QStringLiteral("Stage") : QString::fromStdString(name0)) +
                                     QStringLiteral(" (Bootloader)"));
         d->SetMode(2);
         d->m_pController->StartSession(kPurposeReadAll);
         ASSERT_FALSE(Idle());
         ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Log().toStdString();
       }},
      {"Add to Scan with the unit listed, then the unit chosen again",
       [&] {
         frame->Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
         frame->Panes().OnAddToScan();
         frame->Scan().NetworkScan().OnCommandStep();
         frame->Scan().NetworkScan().OnCommandStep();
         EXPECT_EQ(asked, 0) << "it keeps the unit";
         // The unit stays listed once: the scan does not probe where a listed unit answers.
         CDeviceLinks& links = frame->DeviceLinks();
         const auto& listed = GetParam().decoder ? links.m_ReceiverDevices : links.m_TransmitterDevices;
         ASSERT_EQ(listed.size(), 1u) << Log().toStdString();
         ASSERT_EQ(listed.front().get(), d);
         const qsizetype reads = frame->Log().m_StatusLog.Text().count("Read of ");
         frame->Selection().SelectDevice(d, true);
         ASSERT_TRUE(WaitUntil([&] { return Idle() && frame->Log().m_StatusLog.Text().count("Read of ") > reads; }))
             << Log().toStdString();
       }},
  };
  for (const ReadPath& path : paths) {
    SCOPED_TRACE(path.what);
    path.run();
    if (HasFatalFailure())
      return;
    Check(path.what);
  }

  answers = {"Yes"};
  EXPECT_FALSE(frame->Window().close());
  ASSERT_TRUE(WaitUntil([&] { return !frame->Window().isVisible(); })) << Log().toStdString();
  const Json::Value held = Held();
  for (const Control& c : kControls) {
    if (!Mine(c))
      continue;
    const Json::Value v = HeldAt(held, c.key);
    const QString text = v.isString() ? QString::fromStdString(v.asString()) : QString::number(v.asInt());
    EXPECT_TRUE(c.same(text, QString::fromLatin1(c.held))) << c.key << ": the unit holds " << text.toStdString();
  }
  EXPECT_FALSE(Log().contains("nothing to write")) << Log().toStdString();
  if (!Sets("ip"))
    return;
  // The unit moved at its network restart, and the program followed it.
  EXPECT_EQ(sim.State().listenAddress, "127.0.0.16");
  EXPECT_EQ(sim.State().listenPort, 2323);
  EXPECT_TRUE(IsSameIPAddress(d->m_Dev.m_strIP, "127.0.0.16")) << d->m_Dev.m_strIP.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Units, NV540Values,
                         ::testing::Values(Unit{"Decoder", true, kDecoder}, Unit{"Encoder", false, kEncoder},
                                           Unit{"EncoderPorts", false, kEncoderPorts}),
                         [](const ::testing::TestParamInfo<Unit>& info) { return std::string(info.param.name); });

}  // namespace
