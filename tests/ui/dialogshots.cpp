// Pictures of the switcher naming and loading dialogs to look at: "Creating New Switcher" with a
// name typed, the loading dialog while choosing among two NV540 units, and the same dialog after
// a finished load. Run under a display: dialogshots DIR writes new.png, choose.png, done.png.
#include "common/fakeswitcherdialogowner.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "platform/message.h"
#include "ui/dialogswitcherloading.h"
#include "ui/namingdialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <memory>

namespace {

// Saves the screen around the dialog a moment after the step, then runs next.
void ShotLater(CDialog& d, const QString& file, std::function<void()> next) {
  QTimer::singleShot(300, &d, [&d, file, next] {
    const QRect r = d.frameGeometry().adjusted(-8, -8, 8, 8);
    QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(file);
    next();
  });
}

std::unique_ptr<CSDevice> Unit(int kind, const char* name, const char* ip, const char* mac) {
  auto u = std::make_unique<CSDevice>();
  u->m_nKind = kind;
  u->m_Edit.m_strName = u->m_Dev.m_strName = QString::fromLatin1(name);
  u->m_Edit.m_strIP = u->m_Dev.m_strIP = QString::fromLatin1(ip);
  u->m_Edit.m_strMAC = u->m_Dev.m_strMAC = QString::fromLatin1(mac);
  return u;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

  CDialogNewSwitcher create;
  create.m_nOptions = 1;
  QTimer::singleShot(0, &create, [&] {
    create.Item<QLineEdit>(IDC_EDIT_NAME)->setText(QStringLiteral("Lobby"));
    ShotLater(create, dir + QStringLiteral("/new.png"), [&] { create.OnCancel(); });
  });
  create.DoModal();

  auto enc = Unit(KIND_NV540ENC, "Encoder Stage", "192.168.1.21", "00:1B:44:11:3A:B7");
  auto dec = Unit(KIND_NV540DEC, "Decoder Hall", "192.168.1.22", "00:1B:44:11:3A:B8");
  FakeSwitcherDialogOwner owner;
  CDialogSwitcherLoading load;
  load.m_pOwner = &owner;
  load.m_arrDevices = {enc.get(), dec.get()};
  owner.onStartDownload = [&] {
    load.SetProgress(100);
    load.SetStatusText(QStringLiteral("Switcher configuration loaded."));
    load.m_nResult = 1;
    qxms::QtMessagePoster(&load).PostMessage(qxms::WM_PROGRESS_FINISH);
    ShotLater(load, dir + QStringLiteral("/done.png"), [&] { load.OnOK(); });
  };
  QTimer::singleShot(0, &load, [&] {
    ShotLater(load, dir + QStringLiteral("/choose.png"), [&] { load.OnStartLoad(); });
  });
  load.DoModal();
  return 0;
}
