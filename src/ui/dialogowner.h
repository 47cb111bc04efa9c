// What the dialogs ask of the main window, which lies above them. The main window implements
// it; tests pass a recording fake.
#pragma once

class IDialogOwner {
public:
  virtual ~IDialogOwner() = default;

  // Writes the status log to "status.txt" in the program folder and empties it.
  virtual void SaveStatusLog() = 0;
  // Starts the network scan: the request scheduler, the scan progress timer and the probe table.
  virtual void StartScanTimers() = 0;
  // Stops the scan timer and the probe and registers the devices found so far.
  virtual void OnScanFinished() = 0;
};
