// Pictures of the NV6200 receiver panel and its upgrade dialog to look at (not a test).
// Run under a display: nv6200shots DIR writes nv6200rx.png, nv6200_upload.png and
// nv6200_done.png.
#include "panels/dialogproperties.h"
#include "panels/nv6200fakes.h"
#include "panels/tasknv6200properties.h"
#include "panels/upgradedialog.h"
#include "ui/coloredit.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Pending events and a further 200 ms of event loop let layout and painting settle before the
// grab. A failed write is only reported on stderr, so the remaining pictures are still attempted
// and the exit code is unaffected.
void Save(QWidget& w, const QString& file) {
  QCoreApplication::processEvents();
  QTest::qWait(200);
  if (!w.grab().save(file))
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

// Answers each record and state request the engine sent.
void Answer(FakeNV6200Frame& frame, size_t& seen) {
  // The caller keeps seen between calls, so a packet is answered once. The size is read again on
  // every pass, so anything the engine sends while handling a reply is picked up in the same call.
  for (; seen < frame.sockets.sent.size(); ++seen) {
    const int code = frame.sockets.sent[seen].code();
    if (code != 37 && code != 39)
      continue;
    // The reply code is the request code plus one: 37 is answered by 38 with a payload byte of 0,
    // and 39 by 40 with a payload byte of 2.
    const auto p = ReplyPacket(Address(192, 168, 1, 20), code + 1, {static_cast<uint8_t>(code == 39 ? 2 : 0)});
    // The reply has to be in the ring before the engine is told that data has arrived.
    frame.sockets.ring.Store(p.data(), p.size(), Address(192, 168, 1, 20), 9001, Via::Connection);
    frame.engine.OnIPCommandData();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

  QWidget top;
  top.setWindowTitle(QStringLiteral("Properties"));
  top.resize(360, 900);
  FakeNV6200Frame frame;
  CDialogProperties host;
  frame.host = &host;
  host.m_pMainFrame = &frame;
  if (!host.Create(&top))
    return 1;
  host.setGeometry(top.rect());
  top.show();

  IPReceiverInfo& r = frame.engine.Receivers[0];
  frame.engine.ReceiverCount = 1;
  r.Name = r.PendingName = "Lobby Screen";
  r.IPAddress = r.ReportedAddress = "192.168.1.20";
  r.PendingIPAddress = "192.168.001.020";
  r.Netmask = r.PendingNetmask = "255.255.255.000";
  r.Gateway = r.PendingGateway = "192.168.001.001";
  r.MACAddress = r.PendingMACAddress = "00:1C:91:00:00:14";
  r.GroupID = r.PendingGroupID = 4;
  r.FirmwareVersion = "2.1.7";
  r.LANStatus = 1;
  r.VideoLock = 1;
  r.TxDeviceAddress = "192.168.1.30";
  host.ShowProperties(CDialogProperties::PAGE_RX_RECORD, &r);
  auto* panel = static_cast<CTaskNV6200RXProperties*>(host.Panel(CDialogProperties::SLOT_NV6200_RX));
  CTaskPanel* tasks = panel->TaskPanel();
  for (int g = 0; g < tasks->GroupCount(); ++g)
    tasks->Group(g)->SetExpanded(true);
  // Edited after the record is shown, so the field differs from the stored "Lobby Screen".
  panel->FieldEdit(CTaskNV6200Properties::FIELD_NAME)->setText(QStringLiteral("Lobby Left"));
  Save(top, out + "/nv6200rx.png");

  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("RX_2.1.8.pkg")));
  if (!file.open(QIODevice::WriteOnly))
    return 1;
  file.write(QByteArray(200000, 'x'));
  file.close();
  CRxUpgradeDialog dialog;
  dialog.m_pMainFrame = &frame;
  dialog.m_strAddress = QStringLiteral("192.168.1.20");
  dialog.m_strDevice = QStringLiteral("Lobby Screen (192.168.1.20)");
  dialog.m_strFirmwarePath = file.fileName();
  // With its own timer off, the dialog advances only through the OnTick calls below, so the number
  // of steps before each picture is fixed.
  dialog.SetTimerEnabled(false);
  dialog.Create(nullptr);
  size_t seen = 0;
  for (int i = 0; i < 11; ++i) {
    dialog.OnTick();
    frame.engine.OnCommandTimer();
    Answer(frame, seen);
  }
  Save(dialog, out + "/nv6200_upload.png");
  // Carries on with the same dialog and the same seen count. The limit of 2000 rounds stops a
  // stalled upload from hanging the program; the last picture is then taken in whatever state was
  // reached.
  for (int i = 0; i < 2000 && dialog.IsRunning(); ++i) {
    dialog.OnTick();
    frame.engine.OnCommandTimer();
    Answer(frame, seen);
  }
  Save(dialog, out + "/nv6200_done.png");
  return 0;
}
