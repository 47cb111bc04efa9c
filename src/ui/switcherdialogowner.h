// What the switcher naming and loading dialogs ask of the main window: the switcher names in
// use, the controllers to offer, the start of a switcher download and the status log. The main
// window implements it; tests pass a fake.
#pragma once

#include <QString>

class CSDevice;
class QComboBox;

// A 4K switcher's listed name is its name after this mark.
inline constexpr char kMark4KSwitcher[] = "(4K) ";

class ISwitcherDialogOwner {
public:
  virtual ~ISwitcherDialogOwner() = default;

  // True when a configuration of this listed name (letter case counts) is there: asked of
  // where it is kept at the call, never of a list that shows it.
  virtual bool IsSwitcherNameUsed(const QString& name) = 0;
  // Adds the controllers a switcher can be loaded to (AddDeviceEntry); the number added.
  virtual int FillControllerCombo(QComboBox& combo) = 0;
  // Starts the switcher download from the loading dialog's choice.
  virtual void StartSwitcherDownload() = 0;
  // Writes the status log to its file.
  virtual void SaveStatusLog() = 0;
};

// Combo box entries that carry a device; the combo does not own it.
// The index of the new entry.
int AddDeviceEntry(QComboBox& combo, const QString& text, CSDevice* device);
// The entry's device; null for an entry without one or an index out of range.
CSDevice* EntryDevice(const QComboBox& combo, int index);
