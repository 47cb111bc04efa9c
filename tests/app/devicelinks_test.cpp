// The device links without the window: a fake host holds the selection slots and records what
// the links ask of it when devices go and links close.
#include "app/devices/devicelinks.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/iorecords.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

class FakeLinksHost : public IDeviceLinksHost {
public:
  QString FormatTimeStamp() override { return {}; }
  void AddStatusLine(const QString&) override {}
  void AddStatusLineTimed(const QString&) override {}
  void AddLastingStatusLine(const QString&) override {}
  void WriteSourceLine(LineSource, uint32_t, const std::function<QString()>&, const char*,
                       const std::function<QString()>&) override {}
  int DetailLogLevel() override { return 0; }
  CTimerService* CanvasTimers() override { return nullptr; }
  void AddTimer(int, double) override {}
  void KillTimerByKind(int) override {}
  qxms::IMessagePoster* MessagePoster() override { return nullptr; }
  CSDevice* CanvasDevice() override { return canvas; }
  CSDevice* SelectedDevice() override { return selected; }
  void SelectDevice(CSDevice* device, bool) override { selected = device; }
  void SelectCanvasDevice(CSDevice* device, bool) override { canvas = device; }
  void ShowDevicePropertiesIfSelected(CSDevice*) override {}
  void ShowDeviceOnCanvas(CSDevice*, bool) override {}
  void CloseSelectedLinks() override { calls << QStringLiteral("close selected"); }
  // As the window's selection does: a slot that holds the going device is emptied.
  void ForgetDevice(CSDevice* device) override {
    calls << QStringLiteral("forget ") + device->m_strModel;
    if (selected == device)
      selected = nullptr;
    if (canvas == device)
      canvas = nullptr;
  }
  void ForgetPageObject(const void* object) override {
    for (const auto& [name, port] : ports)
      if (port == object)
        calls << QStringLiteral("page ") + name;
  }
  void RefreshProjectView() override {}
  void InvalidateCanvas() override {}
  ISwitcherPanelLogic* SwitcherPanelLogic() override { return nullptr; }
  IIPSwitcherService* IPSwitcherService() override { return nullptr; }
  void RefreshIPSwitcher() override {}
  void RefreshAllSwitchers() override {}
  void BuildNV540Switcher() override {}
  bool IsDownloadCaptureActive() override { return false; }
  std::unique_ptr<ILoadingDialog> CreateLoadingDialog(const QString&, const QString&) override { return nullptr; }
  void ShowWaitDialog(int, int) override {}
  const FirmwareRecord* DownloadFirmware(int) override { return nullptr; }
  const FirmwareRecord* DownloadVideoFirmware(int) override { return nullptr; }
  QString FirmwareWebServer() override { return {}; }
  int StartFirmwareTransfer(const QString&, const QString&, const FirmwareBytes&, int) override { return -1; }
  int StartPreview() override { return 0; }
  void StopPreview() override {}
  int OnPreviewResponse(const QString&, uint32_t, int) override { return -2; }
  void OnPreviewFailed(uint32_t) override {}

  CSDevice* canvas = nullptr;
  CSDevice* selected = nullptr;
  QStringList calls;
  std::vector<std::pair<QString, const void*>> ports;
};

std::unique_ptr<CSDevice> Unit(CDeviceLinks& links, const char* name) {
  auto d = std::make_unique<CSDevice>(&links);
  d->m_strModel = QString::fromLatin1(name);
  return d;
}

}  // namespace

// Each place that holds a device keeps it alive, and only those; the device that takes the
// link's bytes is the direct one before the canvas one before the selected one.
TEST(DeviceLinksAlone, AliveAndLinkedFollowTheSlotsAndLists) {
  FakeLinksHost host;
  CDeviceLinks links(host);
  const struct {
    const char* place;
    std::function<void(std::unique_ptr<CSDevice>)> put;
  } cases[] = {
      {"found", [&](auto d) { links.m_FoundDevices.push_back(std::move(d)); }},
      {"discovered", [&](auto d) { links.m_DiscoveredDevices.Add(std::move(d)); }},
      {"switchers", [&](auto d) { links.m_SwitcherDevices.push_back(std::move(d)); }},
      {"transmitters", [&](auto d) { links.m_TransmitterDevices.push_back(std::move(d)); }},
      {"receivers", [&](auto d) { links.m_ReceiverDevices.push_back(std::move(d)); }},
  };
  for (const auto& c : cases) {
    auto d = Unit(links, c.place);
    CSDevice* raw = d.get();
    EXPECT_FALSE(links.IsDeviceAlive(raw)) << c.place;
    c.put(std::move(d));
    EXPECT_TRUE(links.IsDeviceAlive(raw)) << c.place;
  }
  EXPECT_FALSE(links.IsDeviceAlive(nullptr));

  auto direct = Unit(links, "direct");
  auto canvas = Unit(links, "canvas");
  auto selected = Unit(links, "selected");
  const struct {
    bool direct, canvas, selected;
    CSDevice* linked;
  } holders[] = {
      {false, false, false, nullptr},       {false, false, true, selected.get()},
      {false, true, true, canvas.get()},    {true, true, true, direct.get()},
      {true, false, false, direct.get()},
  };
  for (const auto& s : holders) {
    links.m_pDirectDevice = s.direct ? direct.get() : nullptr;
    host.canvas = s.canvas ? canvas.get() : nullptr;
    host.selected = s.selected ? selected.get() : nullptr;
    EXPECT_EQ(links.LinkedDevice(), s.linked) << s.direct << s.canvas << s.selected;
    EXPECT_EQ(links.IsDeviceAlive(direct.get()), s.direct);
    EXPECT_EQ(links.IsDeviceAlive(canvas.get()), s.canvas);
    EXPECT_EQ(links.IsDeviceAlive(selected.get()), s.selected);
  }
  links.m_pDirectDevice = nullptr;
  host.canvas = host.selected = nullptr;
}

// A deleted device is let go of everywhere: the window forgets it first, then the pages of its
// inputs and outputs; the configuration and direct slots are emptied, so nothing reads it after.
TEST(DeviceLinksAlone, ADeletedDeviceLeavesEverySlotAndItsPortsPages) {
  FakeLinksHost host;
  CDeviceLinks links(host);
  links.m_FoundDevices.push_back(Unit(links, "encoder"));
  CSDevice* encoder = links.m_FoundDevices.back().get();
  for (const char* name : {"in1", "in2"}) {
    encoder->m_Inputs.push_back(std::make_unique<IODeviceInfo>());
    host.ports.emplace_back(QString::fromLatin1(name), encoder->m_Inputs.back().get());
  }
  encoder->m_Outputs.push_back(std::make_unique<IODeviceInfo>());
  host.ports.emplace_back(QStringLiteral("out1"), encoder->m_Outputs.back().get());
  links.m_pConfigDevice = encoder;
  host.selected = encoder;

  links.DeleteDevices();
  EXPECT_EQ(host.calls.join(" | ").toStdString(), "forget encoder | page in1 | page in2 | page out1");
  EXPECT_EQ(links.m_pConfigDevice, nullptr);
  EXPECT_EQ(host.selected, nullptr);

  // The direct device goes the same way, and the configuration is kept or not as asked.
  for (const bool keep : {true, false}) {
    host.calls.clear();
    links.m_DirectDevice = Unit(links, "direct");
    links.m_pDirectDevice = links.m_DirectDevice.get();
    auto configuration = Unit(links, "configuration");
    links.m_pConfigDevice = configuration.get();
    links.CloseScanLinks(keep);
    EXPECT_EQ(host.calls.join(" | ").toStdString(), "forget direct | close selected") << keep;
    EXPECT_EQ(links.m_pDirectDevice, nullptr);
    EXPECT_EQ(links.m_DirectDevice, nullptr);
    EXPECT_EQ(links.m_pConfigDevice, keep ? configuration.get() : nullptr) << keep;
    links.m_pConfigDevice = nullptr;
  }
}

// The links go with their devices in them: each device is let go of while the links it calls
// as it goes still stand (a sanitizer report here is the fault).
TEST(DeviceLinksAlone, DevicesGoBeforeTheirLinks) {
  FakeLinksHost host;
  {
    CDeviceLinks links(host);
    links.AddBuiltInSwitchers();
    links.m_ReceiverDevices.push_back(Unit(links, "decoder"));
    links.m_DirectDevice = Unit(links, "direct");
    links.m_pDirectDevice = links.m_DirectDevice.get();
  }
  const QString switchers =
      "forget " + DeviceModelText(KIND_NV540_SWITCHER) + " | forget " + DeviceModelText(KIND_IP_SWITCHER);
  EXPECT_EQ(host.calls.join(" | ").toStdString(), ("forget direct | forget decoder | " + switchers).toStdString());
}
