// What the switcher panel logic uses of the layers above it: the panel projects the canvas
// owns (addressed by page and element names) and the main window's services. The program
// implements both in its main window; tests pass recording doubles.
#pragma once

#include <QString>

class CDeviceProject;
class CElement;
class CSDevice;
struct IODeviceInfo;

// The panel project operations the logic calls; each does nothing for a null project.
class ISwitcherPanelProject {
public:
  virtual ~ISwitcherPanelProject() = default;
  // CDeviceProject::SetElementProperty: a missing page or element changes nothing.
  virtual void SetElementProperty(CDeviceProject* project, int flag, const QString& page, const QString& subPage,
                                  const QString& group, const QString& element, const QString& property,
                                  const QString& value) = 0;
  // CDeviceProject::ShowPage on the active screen.
  virtual void ShowPage(CDeviceProject* project, const QString& page, const QString& subPage,
                        const QString& popup) = 0;
  // CDeviceProject::FindElement on the landscape screen; null when there is none.
  virtual CElement* FindElement(CDeviceProject* project, const QString& element, const QString& page,
                                const QString& subPage, const QString& group) = 0;
  // CDeviceProject::ElementToSet: the element SetElementProperty with these names writes, on
  // the active screen; null when it writes none.
  virtual CElement* ElementToSet(CDeviceProject* project, const QString& page, const QString& subPage,
                                 const QString& group, const QString& element) = 0;
  // CElement::SetProperty (flag 0) on an element ElementToSet gave for the project: for writes
  // repeated too often to look the element up by name each time.
  virtual void SetFoundElementProperty(CDeviceProject* project, CElement* element, const QString& property,
                                       const QString& value) = 0;
};

// The main window's services.
class ISwitcherPanelHost {
public:
  virtual ~ISwitcherPanelHost() = default;
  // Repaints the canvas.
  virtual void InvalidateCanvas() = 0;
  // Shows the device on the device page of Properties.
  virtual void ShowObjectProperties(CSDevice* device) = 0;
  // Appends a time-stamped line to the status log.
  virtual void AddStatusLineTimed(const QString& text) = 0;

  // --- the found receivers (the IP switcher's routing step)
  virtual int IPReceiverCount() const = 0;
  // The receiver's address text and the group it is to have: the unit's, or the one a group
  // change already on its way gives it. False outside the table, or when the receiver at `index`
  // does not carry `mac` (compared as six numbers; a blank MAC names none): an output's index
  // taken before the table changed names another unit.
  virtual bool GetIPReceiver(int index, const QString& mac, QString& address, int& groupId) const = 0;
  // Sets the group the user chose for the receiver: its Properties panel shows it, unsent, until
  // the unit's own Done makes it the unit's.
  virtual void SetIPReceiverGroup(int index, int groupId) = 0;
  virtual int SelectedIPReceiver() const = 0;
  // SelectIPReceiver (receiver, force true, flag 0): Properties again and its queries queued anew.
  virtual void SelectIPReceiver(int index) = 0;
  virtual IODeviceInfo* SelectedSwitcherOutput() const = 0;
  virtual void SelectSwitcherOutput(IODeviceInfo* output, bool force) = 0;
  // Appends one request to the IPTV_CMD ring; false, with nothing queued, when refused.
  virtual bool QueueIPCommand(const QString& address, int command, const QString& value1, const QString& value2,
                              const QString& target) = 0;

  // --- the NV540 IP switcher's panel
  // The found NV540 decoders, in the order an NV540 switcher output's index counts them; null
  // outside the list.
  virtual CSDevice* NV540DecoderAt(int /*index*/) const { return nullptr; }
  // The live feeds: the preview pictures of the inputs, fetched in turn while running.
  virtual bool IsPreviewRunning() const { return false; }
  virtual void StartPreview() {}
  virtual void StopPreview() {}
  // The wait cursor while a wall is placed; false puts the arrow back.
  virtual void ShowWaitCursor(bool /*wait*/) {}
};
