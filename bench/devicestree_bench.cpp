// The Devices pane's rebuild (kept position and selection included), then painted, at 10, 100,
// 1000 and 5000 devices: half of them units of the network's device list (in its Controllers,
// Switchers and Processors groups), a quarter transmitters and a quarter receivers, all in a
// scrambled order so that the sorted groups are sorted. Side by side with a plain QTreeWidget
// that is cleared, given the same texts in the same groups and painted. The sides take turns;
// the bench prints the time of one rebuild at each size, ours/reference speed (above 1 = we
// are faster) as min/median/max over the runs, and how our time grows with the device count.
//
//   devicestree_bench [runs]        (default 7, at least 5)
#include "app/paneframe.h"
#include "app/paneframestubs.h"
#include "app/sprojectview.h"
#include "benchstats.h"
#include "device/csdevice.h"
#include "network/networktrees.h"

#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// Measures the pane's tree against a hand-filled one, size by size. For each size main builds one
// Frame, which owns the device records and answers the pane's calls as its host. Ours and
// Reference then each rebuild and repaint a tree, and TakeTurns swaps which of them goes first.
// The Frame's records stay unchanged while both sides run, and the medians gathered per size feed
// the growth figures printed last.
constexpr int kSizes[] = {10, 100, 1000, 5000};
constexpr int kKinds[] = {34, 1, 3};  // one kind of each group

// A scrambled order of 0..n-1 (the same every run).
std::vector<int> Scrambled(int n) {
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    order[static_cast<size_t>(i)] = i;
  // The fixed seed makes each call with the same n return the same order, so runs stay comparable.
  unsigned seed = 7u;
  for (int i = n - 1; i > 0; --i) {
    seed = seed * 1103515245u + 12345u;
    // A shuffle from the end: entry i swaps with one at 0 to i, itself included. The shift drops
    // the generator's low bits, which repeat with short periods when the arithmetic wraps at a
    // power of two.
    std::swap(order[static_cast<size_t>(i)], order[(seed >> 8) % static_cast<unsigned>(i + 1)]);
  }
  return order;
}

class Frame : public PaneFrameStubs {
public:
  explicit Frame(int devices) {
    // Integer division rounds down: 5000 devices give 2500 units and 1250 records for each list,
    // 10 give 5 and 2.
    const int units = devices / 2, records = devices / 4;
    for (int i : Scrambled(units)) {
      auto d = std::make_unique<CSDevice>();
      d->m_nKind = kKinds[i % 3];
      // The last part stays within 1 to 250 and the third counts the blocks of 250: unit 2499
      // becomes 10.2.9.250.
      d->m_Dev.m_strIP = QStringLiteral("10.2.%1.%2").arg(i / 250).arg(i % 250 + 1);
      d->m_Dev.m_strName = QStringLiteral("Unit %1").arg(i);
      d->m_strModel = QStringLiteral("Model%1").arg(i % 7);
      // The raw pointer must be taken before the move on the next line, which leaves d null.
      alive.insert(d.get());
      found.push_back(std::move(d));
    }
    tx.resize(static_cast<size_t>(records));
    rx.resize(static_cast<size_t>(records));
    // One order serves both lists, so tx[k] and rx[k] carry the same number i.
    const std::vector<int> order = Scrambled(records);
    for (int k = 0; k < records; ++k) {
      const int i = order[static_cast<size_t>(k)];
      tx[size_t(k)].IPAddress = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
      tx[size_t(k)].Name = QStringLiteral("TX%1").arg(i);
      rx[size_t(k)].IPAddress = QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
      rx[size_t(k)].Name = QStringLiteral("RX%1").arg(i);
    }
    source.connectionMode = 1;
    source.subnetPrefix = QStringLiteral("10.0.0.");
    // The source points at this Frame's own members, so the Frame has to stay where it was
    // constructed.
    source.controllers = &found;
    source.transmitters = &tx;
    source.transmitterCount = records;
    source.receivers = &rx;
    source.receiverCount = records;
  }
  int SwitcherCount() const override { return 0; }
  CSDevice* SwitcherAt(int) const override { return nullptr; }
  TreeItemHandle DeviceGroupItem(int slot) const override { return groups[static_cast<size_t>(slot)]; }
  // Answers from addresses alone, without reading through data: it is alive when it lies inside
  // the tx or rx storage or is one of the found devices. Resizing either vector later would move
  // its records and make pointers already held in a tree count as dead.
  bool IsTreeObjectAlive(int, const void* data) const override {
    const auto* t = static_cast<const IPTransmitterInfo*>(data);
    const auto* r = static_cast<const IPReceiverInfo*>(data);
    return (t >= tx.data() && t < tx.data() + tx.size()) || (r >= rx.data() && r < rx.data() + rx.size()) ||
           alive.count(static_cast<const CSDevice*>(data));
  }
  int DevicesViewMode() const override { return 0; }
  int ConnectionMode() const override { return 1; }
  CSDevice* GetCanvasObject() const override { return nullptr; }
  CSDevice* GetSelectedDevice() const override { return nullptr; }
  // The first device in scrambled order stands as the selected one, while the other selection
  // getters return null.
  CSDevice* CanvasSelectedDevice() const override { return found.empty() ? nullptr : found.front().get(); }
  IPTransmitterInfo* SelectedTransmitter() const override { return nullptr; }
  IPReceiverInfo* SelectedReceiver() const override { return nullptr; }
  TreeItemHandle BuildNetworkTree(IDeviceTree* tree, TreeItemHandle parent) override {
    // The leading :: is needed because this member hides the free function of the same name. The
    // returned root becomes the parent of both lists, so it has to be built first.
    TreeItemHandle root = ::BuildNetworkTree(*tree, source, parent, groups);
    BuildTransmitterList(*tree, source, root);
    BuildReceiverList(*tree, source, root);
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

  DeviceList found;
  std::unordered_set<const CSDevice*> alive;
  std::vector<IPTransmitterInfo> tx;
  std::vector<IPReceiverInfo> rx;
  NetworkTreeSource source;
  std::array<TreeItemHandle, nettree::kGroups> groups{};
};

void Ours(CSProjectView& view) {
  view.RefreshTree(true);
  // repaint() paints at once, where update() would only queue the paint and leave it outside the
  // timed stretch.
  view.Tree()->viewport()->repaint();
}

void Reference(QTreeWidget& tree, const Frame& frame) {
  tree.clear();
  auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("10.0.0.***")});
  static const char* const kGroups[] = {"Controllers", "Switchers", "Processors"};
  for (int g = 0; g < 3; ++g) {
    auto* group = new QTreeWidgetItem(root, {QString::fromLatin1(kGroups[g])});
    // Each group takes its own pass over all found devices and keeps their scrambled order;
    // nothing is sorted here.
    for (const auto& d : frame.found)
      if (d->m_nKind == kKinds[g])
        new QTreeWidgetItem(group, {nettree::DeviceItemText(*d)});
    group->setExpanded(true);
  }
  for (const char* title : {"Video Over IP TX", "Video Over IP RX"}) {
    const bool transmitters = title[15] == 'T';
    auto* list = new QTreeWidgetItem(root, {QString::fromLatin1(title)});
    // tx and rx were resized to the same length, so one bound fits both.
    for (size_t r = 0; r < frame.tx.size(); ++r) {
      const QString text = transmitters ? frame.tx[r].IPAddress + " (" + frame.tx[r].Name + ')'
                                        : frame.rx[r].IPAddress + " (" + frame.rx[r].Name + ')';
      new QTreeWidgetItem(list, {text});
    }
    list->setExpanded(true);
  }
  // Items start collapsed; without expanding them the paint would have hardly any rows to draw.
  root->setExpanded(true);
  tree.viewport()->repaint();
}

}  // namespace

int main(int argc, char** argv) {
  // Has to run before QApplication is constructed, which picks its platform then. A platform
  // already set in the environment is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // Text that is not a number reads as 0 and so ends up as 5 runs.
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
  std::printf("Devices tree rebuild + paint vs a plain QTreeWidget fill, %d alternating runs\n", runs);
  std::vector<double> sizes, medians;
  for (const int n : kSizes) {
    // Declared before the view, so it is destroyed after it; the view is given its address below.
    Frame frame(n);
    CSProjectView view;
    view.resize(300, 600);
    view.EnsureCreated();
    view.SetMainFrame(&frame);
    view.show();
    QTreeWidget reference;
    reference.resize(300, 600);
    reference.setSortingEnabled(false);
    reference.show();
    // Delivers the pending show events now, so that the first round is not charged for them.
    QCoreApplication::processEvents();
    // Enough rebuilds a run that the small sizes are measurable.
    const int rebuilds = std::max(1, 20000 / n);
    std::vector<double> ours, theirs, ratios;
    for (int r = 0; r < runs; ++r) {
      double a = 0, b = 0;
      TakeTurns(
          r,
          [&] {
            // The total is divided back to one rebuild: 2000 rebuilds are timed together at 10
            // devices, 4 at 5000. Returning true keeps Seconds from giving its -1 for failure.
            a = Seconds([&] {
                  for (int i = 0; i < rebuilds; ++i)
                    Ours(view);
                  return true;
                }) / rebuilds;
          },
          [&] {
            b = Seconds([&] {
                  for (int i = 0; i < rebuilds; ++i)
                    Reference(reference, frame);
                  return true;
                }) / rebuilds;
          });
      ours.push_back(a);
      theirs.push_back(b);
      // Reference time over ours, within one round: 3 ms against 2 ms gives 1.5. The median of
      // these need not equal the ratio of the two medians.
      ratios.push_back(b / a);
    }
    const Summary o = Summarise(ours), t = Summarise(theirs), q = Summarise(ratios);
    std::printf("  %5d devices: ours median %8.3f ms, plain tree %8.3f ms; ratio ours/reference speed (above 1 = we "
                "are faster): min %.2f  median %.2f  max %.2f\n",
                n, o.median * 1e3, t.median * 1e3, q.min, q.median, q.max);
    sizes.push_back(n);
    medians.push_back(o.median);
  }
  // The second figure reads entries 2 and 3, so kSizes must keep at least four sizes. If the time
  // grew fivefold from 1000 to 5000 devices, it would be log 5 / log 5 = 1.
  std::printf("  growth exponent of ours: %.2f over all sizes, %.2f from %d to %d devices\n",
              GrowthExponent(sizes, medians), GrowthExponent(sizes[2], medians[2], sizes[3], medians[3]),
              kSizes[2], kSizes[3]);
  return 0;
}
