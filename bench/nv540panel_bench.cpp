// A read-all's worth of NV540 decoder panel fills (one per reply of the session, twelve), the
// control ports flipping between IR Input and RS232 on every fill so that their items come and
// go, side by side with a plain QFormLayout of the same fields built once, whose rows for the
// IR source and the RS-232 lists are shown and hidden the same way and given the same texts.
// The sides take turns; the bench prints ours/reference speed (above 1 = we are faster) as
// min/median/max over the runs.
//
//   nv540panel_bench [runs] [rounds]   (default 7 runs, at least 5; 50 read-alls per run)
#include "benchstats.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "panels/dialogproperties.h"
#include "panels/propertiesframe.h"
#include "panels/propertypanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFillsPerRead = 12;  // ReadUN ... ReadDG and STA each show the unit again

class Frame : public IPropertiesFrame {
public:
  void SetPropertiesToggle(int, int state) override { last = state; }
  int GetTaskPanelTheme() override { return 6; }
  void ShowDevicePropertiesIfSelected(CSDevice*) override {}
  int last = 0;
};

void Prepare(CSDevice& d) {
  d.m_nKind = KIND_NV540DEC;
  d.m_Dev.m_strName = "Hall";
  d.m_Dev.m_strMAC = "00:1A:2B:3C:4D:5E";
  d.m_Dev.m_strIP = "192.168.001.100";
  d.m_Dev.m_strMask = "255.255.255.000";
  d.m_Dev.m_strGateway = "192.168.001.001";
  for (size_t p = 1; p <= 3; ++p) {
    d.m_Dev.m_aPortControlMode[p] = 4;
    d.m_Dev.m_aPortRSTX[p] = 5;
    d.m_Dev.m_aPortTcpPort[p] = 5000 + static_cast<int>(p);
    d.m_Dev.m_aPortBaud[p] = 9600;
    d.m_Dev.m_aPortDataBits[p] = 8;
  }
  d.m_Edit = d.m_Dev;
  d.m_strFirmwareVersion = "1.0.0";
  d.m_strMVVersion = "2.1";
  d.m_strReleaseDate = "2026-05-01";
}

// The port configuration of fill `i`: ports 2 and 3 flip between IR Input and RS232.
int Configuration(int i, size_t port) { return (i + static_cast<int>(port)) % 2 == 0 ? 1 : 3; }

bool Ours(CDialogProperties& host, CSDevice& d, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < kFillsPerRead; ++i) {
      for (size_t p = 2; p <= 3; ++p)
        d.m_Edit.m_aPortIOType[p] = d.m_Dev.m_aPortIOType[p] = Configuration(i, p);
      d.m_Edit.m_strName = d.m_Dev.m_strName + QString::number(i % 7);
      host.ShowProperties(CDialogProperties::PAGE_DEVICE, &d);
    }
  }
  QCoreApplication::processEvents();
  return true;
}

struct Form {
  QWidget widget;
  QFormLayout* layout = nullptr;
  std::vector<QLineEdit*> edits;
  std::vector<QComboBox*> lists;
  // Per port: the IR source row and the four RS-232 rows.
  std::vector<std::vector<QWidget*>> irRows, rsRows;
};

void BuildForm(Form& f, QWidget& parent) {
  f.widget.setParent(&parent);
  f.layout = new QFormLayout(&f.widget);
  auto edit = [&f](const char* label) {
    auto* e = new QLineEdit;
    f.layout->addRow(QString::fromLatin1(label), e);
    f.edits.push_back(e);
  };
  auto list = [&f](const char* label, const QStringList& entries) {
    auto* l = new QComboBox;
    l->addItems(entries);
    f.layout->addRow(QString::fromLatin1(label), l);
    f.lists.push_back(l);
    return l;
  };
  for (const char* label : {"Device Name:", "Device ID:", "F/W Version:", "Video F/W Version:", "F/W Release Date:",
                            "MAC Address:", "IP Address:", "IP Mask:", "Gateway:", "Port:", "Video IP Address:",
                            "Video IP Mask:", "Video Gateway:", "Main Extension TCP Port:"})
    edit(label);
  f.layout->addRow(new QCheckBox("  DHCP"));
  f.layout->addRow(new QCheckBox("  Static Video IP"));
  for (int p = 0; p < 3; ++p) {
    list("Control Mode:", {"NV540 Control", "Varnak Control", "Open API", "Control Extension"});
    edit("TCP Port:");
    edit("Output Signal Level:");
    edit("Control RxD Group ID:");
    edit("Control TxD Group ID:");
    list("Configuration:", {"None", "IR Input", "IR Output", "RS232", "Trigger Input", "Trigger Output"});
    QComboBox* ir = list("IR Source:", {"IR Sensor", "Serial IR"});
    f.irRows.push_back({ir});
    std::vector<QWidget*> rs;
    rs.push_back(list("Baudrate:", {"115200", "57600", "38400", "19200", "9600", "4800"}));
    rs.push_back(list("Data Length:", {"8 bits", "7 bits"}));
    rs.push_back(list("Parity:", {"NONE", "ODD", "EVEN"}));
    rs.push_back(list("Stop:", {"1", "1.5", "2"}));
    f.rsRows.push_back(rs);
  }
  f.widget.resize(400, 900);
  f.widget.show();
}

bool Reference(Form& f, CSDevice& d, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < kFillsPerRead; ++i) {
      const QString n = QString::number(i % 7);
      const QStringList texts{d.m_Dev.m_strName + n, "7", d.m_strFirmwareVersion, d.m_strMVVersion,
                              d.m_strReleaseDate, d.m_Edit.m_strMAC, d.m_Edit.m_strIP, d.m_Edit.m_strMask,
                              d.m_Edit.m_strGateway, d.m_Edit.m_strTcpPort, d.m_strAuxIP, d.m_strAuxMask,
                              d.m_strAuxGateway, "5000"};
      for (int e = 0; e < texts.size(); ++e)
        f.edits[static_cast<size_t>(e)]->setText(texts[e]);
      for (size_t p = 0; p < 3; ++p) {
        const size_t base = 14 + p * 4;
        for (size_t e = 0; e < 4; ++e)
          f.edits[base + e]->setText(QString::number(5000 + static_cast<int>(e) + i % 7));
        const int configuration = p == 0 ? 1 : Configuration(i, p + 1);
        for (QWidget* row : f.irRows[p])
          f.layout->setRowVisible(row, configuration == 1);
        for (QWidget* row : f.rsRows[p])
          f.layout->setRowVisible(row, configuration == 3);
        f.lists[p * 7]->setCurrentIndex(3);
        f.lists[p * 7 + 1]->setCurrentIndex(configuration);
        f.lists[p * 7 + 3]->setCurrentIndex(4);
      }
    }
  }
  QCoreApplication::processEvents();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 50);
  QWidget window;
  window.resize(400, 900);
  window.show();
  CSDevice device;
  Prepare(device);
  Frame frame;
  CDialogProperties host;
  host.m_pMainFrame = &frame;
  if (!host.Create(&window))
    return 1;
  host.resize(400, 900);
  Form form;
  BuildForm(form, window);
  std::vector<double> ratios;
  for (int r = 0; r < runs; ++r) {
    const double ours = Seconds([&] { return Ours(host, device, rounds); });
    const double reference = Seconds([&] { return Reference(form, device, rounds); });
    if (ours <= 0 || reference <= 0) {
      std::fprintf(stderr, "run %d failed\n", r + 1);
      return 1;
    }
    ratios.push_back(reference / ours);
  }
  const Summary s = Summarise(ratios);
  std::printf("%d read-alls of %d NV540 decoder fills (ports flipping IR Input / RS232) vs a QFormLayout of the "
              "same fields, %d alternating runs\n",
              rounds, kFillsPerRead, runs);
  std::printf("ratio = ours/reference speed (above 1 = we are faster): min %.2f  median %.2f  max %.2f\n", s.min,
              s.median, s.max);
  return 0;
}
