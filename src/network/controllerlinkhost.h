// What the master-controller TCP link needs of the main window, which lies above it. The
// main window implements it; tests pass a recording fake.
#pragma once

#include "core/linesource.h"

#include <QString>
#include <cstdint>
#include <functional>

class CSDevice;

class IControllerLinkHost {
public:
  virtual ~IControllerLinkHost() = default;

  // "%H:%M:%S" padded to 12 characters.
  virtual QString FormatTimeStamp() = 0;
  // Appends the text unchanged to the status log.
  virtual void AddStatusLine(const QString& text) = 0;
  // The verbose switch: controller traffic is logged only while it is above 0.
  virtual int VerboseLevel() const = 0;
  // One line of what the controller sent, within the log's budget (see
  // IIPCommandHost::WriteSourceLine).
  virtual void WriteSourceLine(LineSource /*kind*/, uint32_t /*source*/, const std::function<QString()>& /*label*/,
                               const char* /*noun*/, const std::function<QString()>& line) {
    AddStatusLine(line());
  }

  // The main window's device slots (null when empty).
  virtual CSDevice* CanvasDevice() = 0;
  virtual CSDevice* SelectedDevice() = 0;
  virtual CSDevice* DirectConnectionDevice() = 0;
  // The unit whose send holds the link (null: none): its connection's bytes are its, whatever
  // the slots hold.
  virtual CSDevice* NetworkLinkHolder() { return nullptr; }

  // True while the switcher download's loading dialog exists without a download link device.
  virtual bool IsDownloadCaptureActive() = 0;
  // True while a rescan of a selected device collects whole replies.
  virtual bool IsRescanActive() = 0;

  // CSDevice::OnDataReceived of the device with the controller bytes.
  virtual void DeliverControllerData(CSDevice* device, const char* bytes, int count) = 0;
  // CSDevice::OnCommRead of the device with the parameters of message 6308.
  virtual void DeliverCommData(CSDevice* device, uintptr_t wParam, intptr_t lParam) = 0;
  // Runs the device's loading dialog modally (its progress set to 0 first) and deletes it
  // when it ends; the link marks the device and clears the pointer around the call.
  virtual void RunLoadingDialog(CSDevice* device) = 0;

  // The link's own tick (CMasterControllerLink::OnTick) while it has steps to run: started
  // with its period, stopped when none is left.
  virtual void StartLinkTimer(double seconds) = 0;
  virtual void StopLinkTimer() = 0;
};
