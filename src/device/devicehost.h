// What the device layer needs of the main window, which lies above it. The main window
// implements it; tests pass a recording fake.
#pragma once

#include "core/linesource.h"
#include "device/firmware.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class CSDevice;
class IIPSwitcherService;
class ISwitcherPanelLogic;
class IDeviceTimers;
class IControllerTcpLink;
namespace qxms {
class IMessagePoster;
}

class IDeviceHost {
public:
  virtual ~IDeviceHost() = default;

  // "%H:%M:%S" padded with blanks to 12 characters: the prefix of every timed log line.
  virtual QString FormatTimeStamp() = 0;
  // Appends the text unchanged to the status log (callers add the stamp and "\r\n").
  virtual void AddStatusLine(const QString& text) = 0;
  // AddStatusLine of the time stamp followed by the text.
  virtual void AddStatusLineTimed(const QString& text) = 0;
  // Shows the device's property panel again when it is the selected, canvas or connected device.
  virtual void ShowDevicePropertiesIfSelected(CSDevice* device) = 0;
  // The device is being deleted: nothing may keep showing it.
  virtual void OnDeviceDeleted(CSDevice* /*device*/) {}
  // Above 0 the device layer logs its serial traffic ("TX USB <<", "RX USB >>").
  virtual int TrafficLogLevel() const = 0;
  // One line of text a device sent, within the log's budget (see
  // IIPCommandHost::WriteSourceLine).
  virtual void WriteSourceLine(LineSource /*kind*/, uint32_t /*source*/, const std::function<QString()>& /*label*/,
                               const char* /*noun*/, const std::function<QString()>& line) {
    AddStatusLine(line());
  }

  // --- used by the controller driver and the reply setters
  // Makes the device the canvas device; with null, the canvas and selected devices are closed
  // and forgotten.
  virtual void SelectCanvasDevice(CSDevice* device, bool showAgain) = 0;
  // Rebuilds the device tree of the project pane.
  virtual void RefreshProjectView() = 0;
  // Refreshes the IP switcher views.
  virtual void RefreshIPSwitcher() = 0;
  // Repaints the canvas.
  virtual void InvalidateCanvas() = 0;
  // The IP switcher system, which builds a switcher's inputs and outputs; null while the
  // program has none, and the device then builds its own basic records.
  virtual IIPSwitcherService* IPSwitcherService() { return nullptr; }

  // --- used by the controller reply parser
  // The switcher panel logic; null while the program has none (panel refreshes do nothing).
  virtual ISwitcherPanelLogic* SwitcherPanelLogic() { return nullptr; }
  // A preview request failed: log it and free the preview channels waiting with this key.
  virtual void OnPreviewFailed(uint32_t /*previewKey*/) {}
  // A unit answered a preview request with the address of its picture (unit kind 37 encoder,
  // 38 decoder). Returns -2 when no preview request is waiting, else 0.
  virtual int OnPreviewResponse(const QString& /*address*/, uint32_t /*previewKey*/, int /*unitKind*/) {
    return -2;
  }
  // --- device links: selection, the timer service, the TCP link, the serial messages
  // Makes the device the selected one (closing the canvas and previous devices' links) and
  // opens its link; showAgain re-shows an already selected device.
  virtual void SelectDevice(CSDevice* device, bool showAgain) = 0;
  // The canvas view's timer service; null when there is none.
  virtual IDeviceTimers* DeviceTimers() = 0;
  // The single TCP link to a controller or unit; null when there is none.
  virtual IControllerTcpLink* ControllerTcpLink() = 0;
  // The unit whose send holds that link, one unit at a time (null: none, the selection's
  // device uses it): another network unit neither ticks nor sends meanwhile.
  virtual CSDevice* NetworkLinkHolder() { return nullptr; }
  // Where serial watch threads post WM_SERIAL_DATA; thread-safe; null posts nothing.
  virtual qxms::IMessagePoster* MessagePoster() = 0;

  // --- used by the firmware download and the network restart
  // A new loading dialog showing the device line and the status text; null when the program
  // shows none. The device keeps it and posts 6309, whose handler runs it.
  virtual std::unique_ptr<ILoadingDialog> CreateLoadingDialog(const QString& /*device*/,
                                                              const QString& /*status*/) {
    return nullptr;
  }
  // The wait countdown dialog of `seconds`; it shows after the caller has returned and never
  // holds the caller up (the caller counts its own wait in ticks).
  virtual void ShowWaitDialog(int /*unused*/, int /*seconds*/) {}
  // The web copy of a model's firmware (".qxf") or video image (".bin"): null for a kind
  // without one; a record without an image when the download failed (the reason is logged).
  virtual const FirmwareRecord* DownloadFirmware(int /*kind*/) { return nullptr; }
  virtual const FirmwareRecord* DownloadVideoFirmware(int /*kind*/) { return nullptr; }
  // Starts the TFTP upload of an image to the device: 0 started, -1 refused.
  virtual int StartFirmwareTransfer(const QString& /*ip*/, const QString& /*remoteName*/,
                                    const FirmwareBytes& /*image*/, int /*length*/) {
    return -1;
  }
  // The maker's web server that the web copies come from; empty when none is set.
  virtual QString FirmwareWebServer() { return {}; }

  // --- used by the switcher panel: its preview view opens and closes
  virtual int StartPreview() { return 0; }
  virtual void StopPreview() {}
};
