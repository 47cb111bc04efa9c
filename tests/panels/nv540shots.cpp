// Pictures of the NV540 panels to look at (not a test): the decoder with port 1 in IR Input,
// port 2 in RS232 and port 1's TCP port edited; its video/audio and video wall groups open; the
// encoder; and the outdated-firmware warning.
// Run under a display: nv540shots DIR writes nv540dec.png, nv540dec_settings.png, nv540enc.png
// and nv540_warning.png.
#include "common/fakehost.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/tasknv540properties.h"
#include "ui/coloredit.h"
#include "panels/taskpaneldlg.h"
#include "ui/questiondialogs.h"

#include <QApplication>
#include <QTest>
#include <cstdio>

namespace {

// Fills devices with made-up values, shows them in a Properties host on a plain window and saves
// what is painted as PNG files. No link or simulator takes part: Prepare writes the device fields
// directly and ShowProperties displays them. Between pictures main opens and closes task groups,
// and Save then runs events and waits 200 ms so that the layout can settle before the grab. A file
// that cannot be written is reported on stderr, and the run goes on and still returns 0.
void Save(QWidget& w, const QString& file) {
  QCoreApplication::processEvents();
  QTest::qWait(200);
  if (!w.grab().save(file))
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

void Prepare(CSDevice& d, int kind) {
  d.m_nKind = kind;
  ControllerSettings& r = d.m_Dev;
  r.m_strName = kind == KIND_NV540DEC ? "Hall Display" : "Lobby Player";
  r.m_strMAC = "00:1A:2B:00:10:07";
  r.m_strIP = "192.168.001.107";
  r.m_strMask = "255.255.255.000";
  r.m_strGateway = "192.168.001.001";
  r.m_strTcpPort = "0023";
  r.m_nGlobalTcpPort = 5000;
  // Entry 0 is a filler: the loop starts at 1, so that p is the port number. Port 1 gets mode 1
  // with configuration 1, port 2 mode 4 with configuration 3.
  const int modes[] = {0, 1, 4, 3};
  const int configurations[] = {0, 1, 3, 2};
  for (size_t p = 1; p <= 3; ++p) {
    r.m_aPortControlMode[p] = modes[p];
    r.m_aPortIOType[p] = configurations[p];
    r.m_aPortRSTX[p] = 5;
    // Each port gets numbers of its own: port 2 has TCP port 5002, group A 22 and group B 21.
    r.m_aPortTcpPort[p] = 5000 + static_cast<int>(p);
    r.m_aPortGroupA[p] = 10 * static_cast<int>(p) + 2;
    r.m_aPortGroupB[p] = 10 * static_cast<int>(p) + 1;
    r.m_aPortBaud[p] = 9600;
    r.m_aPortDataBits[p] = 8;
    r.m_aPortIRS[p] = 1;
  }
  // Copied after the loop, so that the port values are in both copies and no field looks edited.
  d.m_Edit = r;
  d.m_nSystemId = d.m_nSystemIdDev = 7;
  d.m_nAuxNetMode = d.m_nAuxNetModeDev = 1;
  d.m_strAuxIP = d.m_strAuxIPDev = "010.000.000.007";
  d.m_strAuxMask = d.m_strAuxMaskDev;
  d.m_strAuxGateway = d.m_strAuxGatewayDev;
  d.m_strFirmwareVersion = "1.0.0";
  d.m_strMVVersion = "2.1";
  d.m_strReleaseDate = "2026-05-01";
  d.m_strBootVersion = "1.0";
  IODeviceInfo& own = d.m_OwnEntry;
  own.m_nSystemId = 7;
  own.m_nId = 2;
  own.m_aStream[SV_AV] = 40;
  own.m_aStream[SV_OUT] = 1;
  own.m_aStream[SV_HPD] = 1;
  own.m_aStream[SV_AUD] = 1;
  own.m_aStream[SV_AS] = 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Without an argument the pictures go to the current directory.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

  QWidget top;
  top.setWindowTitle(QStringLiteral("Properties"));
  top.resize(360, 1150);
  FakePropertiesFrame frame;
  FakeDeviceHost owner;
  CDialogProperties host;
  frame.host = &host;
  host.m_pMainFrame = &frame;
  if (!host.Create(&top))
    return 1;
  host.setGeometry(top.rect());
  top.show();

  CSDevice decoder;
  Prepare(decoder, KIND_NV540DEC);
  decoder.SetOwner(&owner);
  host.ShowProperties(CDialogProperties::PAGE_DEVICE, &decoder);
  auto* panel = static_cast<CTaskNV540Properties*>(host.Panel(CDialogProperties::SLOT_NV540_RX));
  CTaskPanel* tasks = panel->TaskPanel();
  for (int g = 0; g < tasks->GroupCount(); ++g)
    tasks->Group(g)->SetExpanded(g == 3 || g == 4);  // ports 1 and 2
  // Prepare gave this port 5001, so typing 6001 makes it the one field that differs from the
  // device.
  panel->PortControls(0).tcpPort->setFocus();
  panel->PortControls(0).tcpPort->setText(QStringLiteral("6001"));
  Save(top, out + "/nv540dec.png");

  top.resize(360, 1050);
  // No layout ties the host to the window, so its size must be set again after each resize.
  host.setGeometry(top.rect());
  // Opens the first group and the last two; with eight groups those would be 0, 6 and 7.
  for (int g = 0; g < tasks->GroupCount(); ++g)
    tasks->Group(g)->SetExpanded(g == 0 || g >= tasks->GroupCount() - 2);
  Save(top, out + "/nv540dec_settings.png");

  CSDevice encoder;
  Prepare(encoder, KIND_NV540ENC);
  encoder.SetOwner(&owner);
  host.ShowProperties(CDialogProperties::PAGE_DEVICE, &encoder);
  // The same host shows the encoder in another slot, so its groups have to be opened separately
  // from the decoder's.
  auto* encoderPanel = static_cast<CTaskNV540Properties*>(host.Panel(CDialogProperties::SLOT_NV540_TX));
  CTaskPanel* encoderTasks = encoderPanel->TaskPanel();
  for (int g = 0; g < encoderTasks->GroupCount(); ++g)
    encoderTasks->Group(g)->SetExpanded(g == 0 || g == 4 || g == encoderTasks->GroupCount() - 1);
  Save(top, out + "/nv540enc.png");

  CDialogInitWarning warning;
  warning.m_strMessage = NV540FirmwareWarning("QX-NV540DEC", 0, 9, 2);
  // Created without a parent, the warning is a window of its own, so Save grabs it instead of
  // `top`.
  warning.Create(nullptr);
  warning.show();
  Save(warning, out + "/nv540_warning.png");
  return 0;
}
