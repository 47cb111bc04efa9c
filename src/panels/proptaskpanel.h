// The task panel of every model panel. Its controls are its children, so their notifications
// arrive here; each one of the routing table reaches the operation of the panel that built the
// task panel (the owner). An owner class reacts to the rows it overrides; the rest do nothing.
#pragma once

#include "panels/taskpanel.h"

// One operation per row of the routing table. Rows that differ only by port pass the port
// index 0, 1 or 2. A KillFocus row also runs when Enter is pressed in its field: the text
// typed there is whole.
class IPropTaskOwner {
public:
  virtual ~IPropTaskOwner() = default;

  virtual void OnDeviceNameChange() {}         // 1520
  virtual void OnDeviceNameKillFocus() {}
  virtual void OnMacAddressChange() {}         // 1528
  virtual void OnMacAddressKillFocus() {}
  virtual void OnIpAddressChange() {}          // 1522
  virtual void OnIpAddressKillFocus() {}
  virtual void OnIpMaskChange() {}             // 1523
  virtual void OnIpMaskKillFocus() {}
  virtual void OnGatewayChange() {}            // 1524
  virtual void OnGatewayKillFocus() {}
  virtual void OnPortChange() {}               // 1525
  virtual void OnPortKillFocus() {}
  virtual void OnDhcpClicked() {}              // 1521
  virtual void OnStaticVideoIpClicked() {}     // 1558
  virtual void OnVideoIpAddressChange() {}     // 1559
  virtual void OnVideoIpAddressKillFocus() {}
  virtual void OnVideoIpMaskChange() {}        // 1560
  virtual void OnVideoIpMaskKillFocus() {}
  virtual void OnVideoGatewayChange() {}       // 1561
  virtual void OnVideoGatewayKillFocus() {}
  virtual void OnDeviceIdChange() {}           // 1519
  virtual void OnDeviceIdKillFocus() {}
  virtual void OnGroupIdChange() {}            // 1547
  virtual void OnGroupIdKillFocus() {}
  virtual void OnControlTcpPortChange() {}     // 1563
  virtual void OnControlTcpPortKillFocus() {}
  virtual void OnInputCountChange() {}         // 1548
  virtual void OnOutputCountChange() {}        // 1549
  virtual void OnExpansionNumberChange() {}    // 1550
  virtual void OnSystemAddressChange() {}      // 1551
  virtual void OnExpansionKillFocus(int /*edit*/) {}  // 1548..1551 as 0..3
  virtual void OnChangeIONames() {}            // 1562
  virtual void OnControlModeSelEndOk() {}      // 1538
  virtual void OnPort3ConfigurationSelEndOk() {}  // 1539
  virtual void OnPortModeSelEndOk(int /*port*/) {}           // 1540..1542
  virtual void OnPortConfigurationSelEndOk(int /*port*/) {}  // 1552..1554
  virtual void OnIrInputTypeSelEndOk(int /*port*/) {}        // 1555..1557
  virtual void OnPortTcpPortChange(int /*port*/) {}          // 1535..1537
  virtual void OnPortTcpPortKillFocus(int /*port*/) {}
  virtual void OnTxGroupIdChange(int /*port*/) {}            // 1532..1534
  virtual void OnTxGroupIdKillFocus(int /*port*/) {}
  virtual void OnRxGroupIdChange(int /*port*/) {}            // 1529..1531
  virtual void OnRxGroupIdKillFocus(int /*port*/) {}
};

class CPropTaskPanel : public CTaskPanel {
  Q_OBJECT
public:
  explicit CPropTaskPanel(QWidget* parent = nullptr) : CTaskPanel(parent) {}

  // Forgets the owner, then creates the panel: an owner set before is lost.
  bool Create(const QRect& rect, QWidget* parent) override;
  void SetOwner(IPropTaskOwner* owner) { m_pOwner = owner; }
  IPropTaskOwner* Owner() const { return m_pOwner; }

  void OnNotify(int id, TaskNotify code) override;

private:
  IPropTaskOwner* m_pOwner = nullptr;
};
