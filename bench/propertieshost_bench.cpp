// Creating the Properties host (the fallback panel, and the HC4100 panel at its first showing)
// and showing an HC4100 in it 40 times, side by side with a plain QFormLayout of the same fields
// that is built once and given the same texts 40 times. The sides take turns; the bench prints
// ours/reference speed (above 1 = we are faster) as min/median/max over the runs.
//
//   propertieshost_bench [runs]        (default 7, at least 5)
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "panels/dialogproperties.h"
#include "panels/propertiesframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Both timed loops use this count, so the sides do the same number of fills. A higher value
// spreads the one-off creation cost over more fills and so shifts the ratio.
constexpr int kFills = 40;

// Minimal main frame for the host to call: it stores the toggle state, returns a fixed theme and
// ignores selection, so next to no frame work enters the timing.
class Frame : public IPropertiesFrame {
public:
  void SetPropertiesToggle(int, int state) override { last = state; }
  int GetTaskPanelTheme() override { return 6; }
  void ShowDevicePropertiesIfSelected(CSDevice*) override {}
  int last = 0;
};

void Prepare(CSDevice& d) {
  d.m_nKind = KIND_HC4100;
  d.m_Dev.m_strName = "Main";
  d.m_Dev.m_strMAC = "00:1A:2B:3C:4D:5E";
  d.m_Dev.m_strIP = "192.168.001.100";
  d.m_Dev.m_strMask = "255.255.255.000";
  d.m_Dev.m_strGateway = "192.168.001.001";
  d.m_Dev.m_strTcpPort = "23";
  d.m_Dev.m_strClock = "[7.12-13-26][13:45:00]";
  d.m_Dev.m_nRC = 0;
  // Copy only after m_Dev is complete, because the fills start from both. m_Dev then keeps the
  // base texts while Ours rewrites the name and IP in m_Edit.
  d.m_Edit = d.m_Dev;
  d.m_strFirmwareVersion = "1.05";
  d.m_strReleaseDate = "2026-03-01";
  d.m_strBootVersion = "1.02";
}

// The texts a fill shows, changed a little each time so that every field is written.
QStringList Texts(const CSDevice& d, int round) {
  // Runs through 0 to 6, so two rounds in a row never get the same digit; round 8 gives "1".
  const QString n = QString::number(round % 7);
  return {d.m_Edit.m_strName + n, d.m_strFirmwareVersion, d.m_strReleaseDate, d.m_Dev.m_strClock + n,
          d.m_Edit.m_strMAC,      d.m_Edit.m_strIP + n,   d.m_Edit.m_strMask,  d.m_Edit.m_strGateway,
          d.m_Edit.m_strTcpPort,  d.m_strBootVersion,     d.m_strFwFilePath,   d.m_strFwFileVersion,
          d.m_strFwFileDate,      d.m_strFwFileModel};
}

double g_createSeconds = 0;  // ours: the host's creation alone, last run

double Ours(QWidget& parent, CSDevice& d) {
  QElapsedTimer timer;
  timer.start();
  // Declared before host and so destroyed after it, which keeps m_pMainFrame valid for the host's
  // whole life.
  Frame frame;
  CDialogProperties host;
  host.m_pMainFrame = &frame;
  if (!host.Create(&parent))
    return -1;
  host.resize(400, 700);
  // Handles the events queued by creation and resizing now, so they count as creation and not as
  // part of the fills.
  QCoreApplication::processEvents();
  g_createSeconds = timer.nsecsElapsed() / 1e9;
  for (int i = 0; i < kFills; ++i) {
    // Built from m_Dev, so the digit is replaced each time instead of piling up: i = 8 gives
    // "Main1".
    d.m_Edit.m_strName = d.m_Dev.m_strName + QString::number(i % 7);
    d.m_Edit.m_strIP = d.m_Dev.m_strIP.left(14) + QString::number(i % 7);
    host.ShowProperties(CDialogProperties::PAGE_DEVICE, &d);
  }
  QCoreApplication::processEvents();
  // The time is taken before the locals are destroyed, so teardown is not counted; Reference does
  // the same.
  return timer.nsecsElapsed() / 1e9;
}

double Reference(QWidget& parent, const CSDevice& d) {
  QElapsedTimer timer;
  timer.start();
  QWidget form(&parent);
  auto* layout = new QFormLayout(&form);
  // Must keep the order and number of the entries in Texts, since the fill loop uses one index for
  // both.
  const char* labels[] = {"Device Name:", "F/W Version:", "F/W Release Date:", "Unit Time/Date:",
                          "MAC Address:", "IP Address:",  "IP Mask:",          "Gateway:",
                          "Port:",        "Bootloader Version:", "Firmware File:", "File F/W Version:",
                          "File F/W Release Date:", "File F/W Device:"};
  std::vector<QLineEdit*> edits;
  for (const char* label : labels) {
    auto* edit = new QLineEdit;
    // The layout is already set on form, so addRow makes form the parent of the edit; the pointers
    // in edits own nothing.
    layout->addRow(QString::fromLatin1(label), edit);
    edits.push_back(edit);
  }
  auto* buttons = new QWidget;
  for (const char* text : {"Read", "Update", "Set Time"})
    new QPushButton(QString::fromLatin1(text), buttons);
  layout->addRow(buttons);
  layout->addRow(new QCheckBox("  DHCP"));
  auto* mode = new QComboBox;
  mode->addItems({"RS232 Port Mode", "Zigbee Control Mode", "AV over IP Control Mode"});
  layout->addRow("Main RS232 Mode:", mode);
  form.resize(400, 700);
  form.show();
  for (int i = 0; i < kFills; ++i) {
    const QStringList texts = Texts(d, i);
    for (size_t e = 0; e < edits.size(); ++e)
      edits[e]->setText(texts[static_cast<int>(e)]);
    mode->setCurrentIndex(d.m_Edit.m_nRC == 0 ? 0 : 1);
  }
  QCoreApplication::processEvents();
  return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. An unset or
  // empty variable becomes "offscreen", so no display is needed; any other value is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // atoi gives 0 for text that is not a number, so "abc" and "3" both end up as 5 runs.
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
  QWidget window;
  window.resize(400, 700);
  window.show();
  CSDevice device;
  Prepare(device);
  std::vector<double> ratios, creation;
  for (int r = 0; r < runs; ++r) {
    const double ours = Ours(window, device);
    creation.push_back(g_createSeconds / ours);
    const double reference = Reference(window, device);
    // Ours returns -1 when the host cannot be created. Leaving here also keeps the share just
    // pushed from being printed.
    if (ours <= 0 || reference <= 0) {
      std::fprintf(stderr, "run %d failed\n", r + 1);
      return 1;
    }
    // These are times, so the speed ratio is inverted: 0.2 s for the reference against 0.1 s for
    // ours gives 2.0.
    ratios.push_back(reference / ours);
  }
  // Sorting puts min and max at the ends and the median at size / 2: index 3 for 7 runs, and the
  // upper of the two middle values for an even count.
  std::sort(ratios.begin(), ratios.end());
  std::printf("host creation + %d HC4100 fills vs a QFormLayout of the same fields, %d alternating runs\n", kFills,
              runs);
  std::printf("ratio = ours/reference speed (above 1 = we are faster): min %.2f  median %.2f  max %.2f\n",
              ratios.front(), ratios[ratios.size() / 2], ratios.back());
  std::sort(creation.begin(), creation.end());
  std::printf("share of our time spent creating the host (median): %.2f\n", creation[creation.size() / 2]);
  return 0;
}
