// The Devices pane's rebuild with 1024 found transmitters and 1024 receivers, kept position
// and selection included, then painted, side by side with a plain QTreeWidget that is cleared,
// given the same texts and painted. The sides take turns; the bench prints ours/reference speed
// (above 1 = we are faster) as min/median/max over the runs.
//
//   devicestree_bench [runs]        (default 7, at least 5)
#include "app/paneframe.h"
#include "app/paneframestubs.h"
#include "app/sprojectview.h"
#include "device/csdevice.h"
#include "network/networktrees.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kRecords = 1024;
constexpr int kRebuilds = 10;

class Frame : public PaneFrameStubs {
public:
  Frame() {
    tx.resize(kRecords);
    rx.resize(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      tx[i].IPAddress = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
      tx[i].Name = QStringLiteral("TX%1").arg(i);
      rx[i].IPAddress = QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
      rx[i].Name = QStringLiteral("RX%1").arg(i);
    }
    source.transmitters = &tx;
    source.transmitterCount = kRecords;
    source.receivers = &rx;
    source.receiverCount = kRecords;
  }
  int SwitcherCount() const override { return 0; }
  CSDevice* SwitcherAt(int) const override { return nullptr; }
  TreeItemHandle DeviceGroupItem(int) const override { return nullptr; }
  bool IsTreeObjectAlive(int, const void* data) const override {
    const auto* t = static_cast<const IPTransmitterInfo*>(data);
    return t >= tx.data() && t < tx.data() + tx.size();
  }
  int DevicesViewMode() const override { return 0; }
  int ConnectionMode() const override { return 1; }
  CSDevice* GetCanvasObject() const override { return nullptr; }
  CSDevice* GetSelectedDevice() const override { return nullptr; }
  CSDevice* CanvasSelectedDevice() const override { return nullptr; }
  IPTransmitterInfo* SelectedTransmitter() const override { return nullptr; }
  IPReceiverInfo* SelectedReceiver() const override { return nullptr; }
  TreeItemHandle BuildNetworkTree(IDeviceTree* tree, TreeItemHandle parent) override {
    TreeItemHandle root = tree->InsertItem(QStringLiteral("10.0.0.***"), 0, parent, nullptr);
    BuildTransmitterList(*tree, source, root);
    BuildReceiverList(*tree, source, root);
    tree->Expand(root, true);
    return root;
  }
  void ShowDevicesAsTree() override {}
  void ShowDevicesAsIcons() override {}
  void OnNetworkScan() override {}
  void OnAddToScan() override {}
  void OnConnectLanDevice() override {}
  void OnConnectUsbDevice() override {}
  void ShowDeviceOnCanvas(CSDevice*, bool) override {}
  void SelectIPTransmitter(IPTransmitterInfo*, bool, bool) override {}
  void SelectIPReceiver(IPReceiverInfo*, bool, bool) override {}
  bool RescanSelectedDevice(const QString&) override { return false; }
  void SelectDevice(CSDevice*, bool) override {}
  void SelectCanvasDevice(CSDevice*, bool) override {}

  std::vector<IPTransmitterInfo> tx;
  std::vector<IPReceiverInfo> rx;
  NetworkTreeSource source;
};

double Ours(CSProjectView& view) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kRebuilds; ++i) {
    view.RefreshTree(true);
    view.Tree()->viewport()->repaint();
  }
  return timer.nsecsElapsed() / 1e9;
}

double Reference(QTreeWidget& tree, const Frame& frame) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kRebuilds; ++i) {
    tree.clear();
    auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("10.0.0.***")});
    for (const char* title : {"Video Over IP TX", "Video Over IP RX"}) {
      auto* list = new QTreeWidgetItem(root, {QString::fromLatin1(title)});
      for (int r = 0; r < kRecords; ++r) {
        const QString text = title[15] == 'T' ? frame.tx[r].IPAddress + " (" + frame.tx[r].Name + ')'
                                              : frame.rx[r].IPAddress + " (" + frame.rx[r].Name + ')';
        new QTreeWidgetItem(list, {text});
      }
      list->setExpanded(true);
    }
    root->setExpanded(true);
    tree.viewport()->repaint();
  }
  return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
  Frame frame;
  CSProjectView view;
  view.resize(300, 600);
  view.EnsureCreated();
  view.SetMainFrame(&frame);
  view.show();
  QTreeWidget reference;
  reference.resize(300, 600);
  reference.setSortingEnabled(false);
  reference.show();
  QCoreApplication::processEvents();
  std::vector<double> ratios;
  for (int r = 0; r < runs; ++r) {
    const double ours = Ours(view);
    const double theirs = Reference(reference, frame);
    ratios.push_back(theirs / ours);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("Devices tree rebuild + paint, %d transmitters and %d receivers, x%d, vs a plain QTreeWidget, "
              "%d alternating runs\n",
              kRecords, kRecords, kRebuilds, runs);
  std::printf("ratio = ours/reference speed (above 1 = we are faster): min %.2f  median %.2f  max %.2f\n",
              ratios.front(), ratios[ratios.size() / 2], ratios.back());
  return 0;
}
