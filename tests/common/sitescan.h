// A whole site against the whole main window: sim_iptv plays N units (half transmitters, half
// receivers, each with its own address, MAC and group), the site's configuration binds every
// unit, and a New Network Scan runs with the window's real timers and its real scan dialog,
// which is closed once the scan has ended. A 10 ms timer on the UI thread records how late it
// comes during the scan and for a while after it. Shared by the site test and the site bench;
// call it inside a network namespace of its own (loopback only).
#pragma once

#include "app/controllerview.h"
#include "app/mainfrm.h"
#include "common/loopbacknetwork.h"
#include "common/testutil.h"
#include "ui/dialognetscan.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <sys/resource.h>

struct SiteFigures {
  int units = 0;
  int registered = 0;      // transmitter and receiver records after the scan
  int clashLines = 0;      // every unit is unique: each clash line is false
  long ringDrops = 0;      // replies the full receive ring dropped, as the log tells them
  double uiCpuMs = 0;      // UI thread CPU from the scan command to the end of the watch
  double worstLateMs = 0;  // worst lateness of a 10 ms UI timer, scan and watch
  double refreshAllMs = 0; // RefreshAllSwitchers with the site's configuration chosen
  double peakRssMb = 0;    // of the process so far
};

namespace sitescan {

// Unit k (0-based) of a site: transmitters first, then receivers.
inline QString Address(int k) { return QString::asprintf("127.1.%d.%d", k / 250, k % 250 + 1); }
inline QString Mac(int k) { return QString::asprintf("001C91%06X", k + 1); }
inline QString MacText(int k) {
  return QString::asprintf("00:1C:91:%02X:%02X:%02X", ((k + 1) >> 16) & 255, ((k + 1) >> 8) & 255, (k + 1) & 255);
}

inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// The configuration "Site": every transmitter on an input, every receiver on an output.
inline bool WriteSiteConfiguration(const QString& home, int units) {
  const int half = units / 2;
  auto entries = [&](int first, int count, bool input) {
    QStringList list;
    for (int i = 0; i < count; ++i)
      list << QString::asprintf("{\"host\" : \"%s\", \"id\" : %d, \"mac\" : \"%s\", \"name\" : \"%s %d\"}",
                                qPrintable(Address(first + i)), input ? i + 1 : 1, qPrintable(MacText(first + i)),
                                input ? "Tx" : "Rx", i + 1);
    return list.join(",\n");
  };
  const QString json = QString::asprintf("{\"switcher\" : {\"name\" : \"Site\", \"start\" : 1, \"n_in\" : %d, "
                                         "\"n_out\" : %d,\n\"inputs\" : [",
                                         half, units - half) +
                       entries(0, half, true) + "],\n\"outputs\" : [" + entries(half, units - half, false) + "]}}";
  if (!QDir().mkpath(home + "Switchers"))
    return false;
  QFile file(home + "Switchers/Site.swt");
  const QByteArray bytes = json.toUtf8();
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// sim_iptv playing the site; false when it did not start.
inline bool StartSite(QProcess& sim, const QString& program, int units) {
  QStringList args;
  for (int k = 0; k < units; ++k)
    args << "--unit"
         << QString::asprintf("%s:%s:%s %d:mac=%s:group=%d", k < units / 2 ? "tx" : "rx", qPrintable(Address(k)),
                              k < units / 2 ? "Tx" : "Rx", k + 1, qPrintable(Mac(k)), k + 1);
  sim.start(program, args);
  return sim.waitForReadyRead(60000) && sim.readLine().startsWith("READY");
}

// The main window whose scan dialog is the real one, closed by a timer once the scan is over
// (as the user presses OK).
class SiteFrame : public CMainFrame {
public:
  SiteFrame() : CMainFrame(std::make_unique<LoopbackNetwork>()) {}
  void RunScanDialog(const QString& network) override {
    CDialogNetScan dialog(this);
    dialog.m_pOwner = DialogOwner();
    dialog.m_strNetwork = network;
    NetworkScan().SetScanDialog(&dialog);
    QTimer over;
    QObject::connect(&over, &QTimer::timeout, [&] {
      if (NetworkScan().m_nScanProgress == 0 && NetworkScan().m_nScanTicks > 0)
        dialog.EndDialog(1);
    });
    over.start(50);
    dialog.DoModal();
    NetworkScan().SetScanDialog(nullptr);
    m_bScanDone = true;
  }
  bool m_bScanDone = false;
};

// One scan of a running site with the panes shown or closed; `watchMs` after the scan's end
// the timer keeps watching.
inline SiteFigures ScanSite(int units, bool panesShown, int watchMs = 2000) {
  SiteFigures f;
  f.units = units;
  SiteFrame frame;
  if (!frame.Create())
    return f;
  if (panesShown)
    for (int id : {CDockingPaneManager::ID_PANE_IP_SYSTEM, CDockingPaneManager::ID_PANE_IP_RECEIVERS,
                   CDockingPaneManager::ID_PANE_IP_TRANSMITTERS, CDockingPaneManager::ID_PANE_STATUS})
      frame.m_Panes.ShowPane(id, false);

  QEventLoop loop;
  QTimer watch;
  watch.setTimerType(Qt::PreciseTimer);
  QElapsedTimer since, afterScan;
  bool ending = false;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    f.worstLateMs = std::max(f.worstLateMs, since.nsecsElapsed() / 1e6 - 10.0);
    since.restart();
    if (frame.m_bScanDone && !ending) {
      ending = true;
      afterScan.start();
    }
    if (ending && afterScan.elapsed() >= watchMs)
      loop.quit();
  });
  const double cpu0 = ThreadCpuMs();
  since.start();
  watch.start(10);
  frame.OnNetworkScan();  // its waits and the dialog run as the loop turns
  loop.exec();
  watch.stop();
  f.uiCpuMs = ThreadCpuMs() - cpu0;

  CIPCommandEngine& engine = frame.IPEngine();
  f.registered = engine.TransmitterCount + engine.ReceiverCount;
  const QString log = frame.m_StatusLog.Text();
  f.clashLines = static_cast<int>(log.count(QStringLiteral("NV6200/NV070: Same ")));
  static const QRegularExpression lost(QStringLiteral("R << (\\d+) replies lost"));
  for (auto m = lost.globalMatch(log); m.hasNext();)
    f.ringDrops += m.next().captured(1).toLong();

  // The site's configuration chosen in the IP System pane, then every switcher refreshed.
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, false);
  CControllerView& ip = *frame.ControllerView();
  const int site = ip.Combo()->findText(QStringLiteral("Site"));
  if (site >= 0) {
    ip.Combo()->setCurrentIndex(site);
    ip.OnToolbarCommand(CControllerView::ID_CHOOSE_CONFIGURATION);
    QElapsedTimer t;
    t.start();
    frame.RefreshAllSwitchers();
    f.refreshAllMs = t.nsecsElapsed() / 1e6;
  } else {
    f.refreshAllMs = -1;
  }
  f.peakRssMb = PeakRssMb();
  return f;
}

}  // namespace sitescan
