// The panels of one input or output of the IP switcher being edited: its name, group id, MAC
// address and IP address. An accepted edit goes straight into the record (there is no read or
// pending value), binds the switcher again after a MAC change, and shows in the IP System tree.
#pragma once

#include "panels/propertypanel.h"
#include "panels/proptaskpanel.h"

class CColorEdit;
class QLabel;
struct IODeviceInfo;

class CTaskVirtualEndpointProperties : public CPropertyPanel, public IPropTaskOwner {
  Q_OBJECT
public:
  static constexpr int kNameLimit = 16;

  void UpdateFromDevice(void* object) override;
  void ForgetObject(const void* object) override;

  IODeviceInfo* Record() const { return m_pRecord; }
  bool IsInput() const { return m_bInput; }
  CColorEdit* NameEdit() const { return m_pName; }
  CColorEdit* GroupIdEdit() const { return m_pGroupId; }
  CColorEdit* MacEdit() const { return m_pMAC; }
  CColorEdit* IpEdit() const { return m_pIP; }
  // Where the entry's unit stands: on the network, not on it, or none named.
  QLabel* UnitNote() const { return m_pUnitNote; }

  // --- the task panel's routing
  void OnDeviceNameKillFocus() override;
  void OnMacAddressKillFocus() override;
  void OnIpAddressKillFocus() override;
  void OnGroupIdChange() override { TakeGroupId(false); }
  void OnGroupIdKillFocus() override { TakeGroupId(true); }

protected:
  explicit CTaskVirtualEndpointProperties(bool input) : m_bInput(input) {}
  bool OnInitDialog() override;

private:
  // The record, while the window's switcher still holds it; without a window, the record.
  IODeviceInfo* LiveRecord();
  // The group id field's rule: a number is taken as it is typed; once `whole`, a text that is
  // none is put back.
  void TakeGroupId(bool whole);
  // Sets the switcher's modified flag and shows the change in the IP System tree.
  void MarkSystemChanged();

  bool m_bInput;
  IODeviceInfo* m_pRecord = nullptr;  // the switcher's; not owned
  CPropTaskPanel* m_pPropTaskPanel = nullptr;
  CColorEdit* m_pName = nullptr;
  CColorEdit* m_pGroupId = nullptr;
  CColorEdit* m_pMAC = nullptr;
  CColorEdit* m_pIP = nullptr;
  QLabel* m_pUnitNote = nullptr;
};

// Item kind 16: an input, a transmitter of the IP system.
class CTaskVirtualTXProperties : public CTaskVirtualEndpointProperties {
  Q_OBJECT
public:
  CTaskVirtualTXProperties() : CTaskVirtualEndpointProperties(true) {}
};

// Item kind 17: an output, a receiver of the IP system.
class CTaskVirtualRXProperties : public CTaskVirtualEndpointProperties {
  Q_OBJECT
public:
  CTaskVirtualRXProperties() : CTaskVirtualEndpointProperties(false) {}
};
