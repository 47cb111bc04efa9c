/*
 * Turns a control's id and notification code into one call on the owner's interface. A constant
 * table pairs the two with a small function, and OnNotify runs the row where both match. Controls
 * that differ by port or field share one operation and pass a fixed index, so 1540 to 1542 arrive
 * as OnPortModeSelEndOk with 0 to 2. The owner has to be set after Create, because Create clears
 * it, and until then notifications are dropped.
 */
#include "panels/proptaskpanel.h"

#include <array>

namespace {

// A plain aggregate, so that the table can be built at compile time. The array size of 64 equals
// the number of rows and has to change with them: too small does not compile, while too large
// leaves rows with id 0 and a null call at the end.
struct Route {
  int id;
  TaskNotify code;
  // A lambda converts to this plain function pointer as long as it captures nothing, so a row must
  // take what it needs from the owner passed in or from a literal.
  void (*call)(IPropTaskOwner&);
};

using N = TaskNotify;
using O = IPropTaskOwner;

// Control id and notification to the owner's operation.
constexpr std::array<Route, 64> kRoutes{{
    {1520, N::Change, [](O& o) { o.OnDeviceNameChange(); }},
    {1520, N::KillFocus, [](O& o) { o.OnDeviceNameKillFocus(); }},
    {1528, N::Change, [](O& o) { o.OnMacAddressChange(); }},
    {1528, N::KillFocus, [](O& o) { o.OnMacAddressKillFocus(); }},
    {1522, N::Change, [](O& o) { o.OnIpAddressChange(); }},
    {1522, N::KillFocus, [](O& o) { o.OnIpAddressKillFocus(); }},
    {1523, N::Change, [](O& o) { o.OnIpMaskChange(); }},
    {1523, N::KillFocus, [](O& o) { o.OnIpMaskKillFocus(); }},
    {1524, N::Change, [](O& o) { o.OnGatewayChange(); }},
    {1524, N::KillFocus, [](O& o) { o.OnGatewayKillFocus(); }},
    {1525, N::Change, [](O& o) { o.OnPortChange(); }},
    {1525, N::KillFocus, [](O& o) { o.OnPortKillFocus(); }},
    {1521, N::Clicked, [](O& o) { o.OnDhcpClicked(); }},
    {1558, N::Clicked, [](O& o) { o.OnStaticVideoIpClicked(); }},
    {1559, N::Change, [](O& o) { o.OnVideoIpAddressChange(); }},
    {1559, N::KillFocus, [](O& o) { o.OnVideoIpAddressKillFocus(); }},
    {1560, N::Change, [](O& o) { o.OnVideoIpMaskChange(); }},
    {1560, N::KillFocus, [](O& o) { o.OnVideoIpMaskKillFocus(); }},
    {1561, N::Change, [](O& o) { o.OnVideoGatewayChange(); }},
    {1561, N::KillFocus, [](O& o) { o.OnVideoGatewayKillFocus(); }},
    {1519, N::Change, [](O& o) { o.OnDeviceIdChange(); }},
    {1519, N::KillFocus, [](O& o) { o.OnDeviceIdKillFocus(); }},
    {1547, N::Change, [](O& o) { o.OnGroupIdChange(); }},
    {1547, N::KillFocus, [](O& o) { o.OnGroupIdKillFocus(); }},
    {1563, N::Change, [](O& o) { o.OnControlTcpPortChange(); }},
    {1563, N::KillFocus, [](O& o) { o.OnControlTcpPortKillFocus(); }},
    {1548, N::Change, [](O& o) { o.OnInputCountChange(); }},
    {1549, N::Change, [](O& o) { o.OnOutputCountChange(); }},
    {1550, N::Change, [](O& o) { o.OnExpansionNumberChange(); }},
    {1551, N::Change, [](O& o) { o.OnSystemAddressChange(); }},
    {1548, N::KillFocus, [](O& o) { o.OnExpansionKillFocus(0); }},
    {1549, N::KillFocus, [](O& o) { o.OnExpansionKillFocus(1); }},
    {1550, N::KillFocus, [](O& o) { o.OnExpansionKillFocus(2); }},
    {1551, N::KillFocus, [](O& o) { o.OnExpansionKillFocus(3); }},
    {1562, N::Clicked, [](O& o) { o.OnChangeIONames(); }},
    {1538, N::SelEndOk, [](O& o) { o.OnControlModeSelEndOk(); }},
    {1539, N::SelEndOk, [](O& o) { o.OnPort3ConfigurationSelEndOk(); }},
    {1540, N::SelEndOk, [](O& o) { o.OnPortModeSelEndOk(0); }},
    {1541, N::SelEndOk, [](O& o) { o.OnPortModeSelEndOk(1); }},
    {1542, N::SelEndOk, [](O& o) { o.OnPortModeSelEndOk(2); }},
    {1552, N::SelEndOk, [](O& o) { o.OnPortConfigurationSelEndOk(0); }},
    {1553, N::SelEndOk, [](O& o) { o.OnPortConfigurationSelEndOk(1); }},
    {1554, N::SelEndOk, [](O& o) { o.OnPortConfigurationSelEndOk(2); }},
    {1555, N::SelEndOk, [](O& o) { o.OnIrInputTypeSelEndOk(0); }},
    {1556, N::SelEndOk, [](O& o) { o.OnIrInputTypeSelEndOk(1); }},
    {1557, N::SelEndOk, [](O& o) { o.OnIrInputTypeSelEndOk(2); }},
    {1535, N::Change, [](O& o) { o.OnPortTcpPortChange(0); }},
    {1536, N::Change, [](O& o) { o.OnPortTcpPortChange(1); }},
    {1537, N::Change, [](O& o) { o.OnPortTcpPortChange(2); }},
    {1535, N::KillFocus, [](O& o) { o.OnPortTcpPortKillFocus(0); }},
    {1536, N::KillFocus, [](O& o) { o.OnPortTcpPortKillFocus(1); }},
    {1537, N::KillFocus, [](O& o) { o.OnPortTcpPortKillFocus(2); }},
    {1532, N::Change, [](O& o) { o.OnTxGroupIdChange(0); }},
    {1533, N::Change, [](O& o) { o.OnTxGroupIdChange(1); }},
    {1534, N::Change, [](O& o) { o.OnTxGroupIdChange(2); }},
    {1529, N::Change, [](O& o) { o.OnRxGroupIdChange(0); }},
    {1530, N::Change, [](O& o) { o.OnRxGroupIdChange(1); }},
    {1531, N::Change, [](O& o) { o.OnRxGroupIdChange(2); }},
    {1532, N::KillFocus, [](O& o) { o.OnTxGroupIdKillFocus(0); }},
    {1533, N::KillFocus, [](O& o) { o.OnTxGroupIdKillFocus(1); }},
    {1534, N::KillFocus, [](O& o) { o.OnTxGroupIdKillFocus(2); }},
    {1529, N::KillFocus, [](O& o) { o.OnRxGroupIdKillFocus(0); }},
    {1530, N::KillFocus, [](O& o) { o.OnRxGroupIdKillFocus(1); }},
    {1531, N::KillFocus, [](O& o) { o.OnRxGroupIdKillFocus(2); }},
}};

}  // namespace

// The owner goes before the base class creates the panel, so a notification raised during creation
// finds none and is ignored. It stays cleared if the base class reports failure.
bool CPropTaskPanel::Create(const QRect& rect, QWidget* parent) {
  m_pOwner = nullptr;
  return CTaskPanel::Create(rect, parent);
}

// A pair without a row falls through the loop and is ignored, for example Clicked on 1548.
void CPropTaskPanel::OnNotify(int id, TaskNotify code) {
  if (!m_pOwner)
    return;
  // The scan compares both parts because one id can have two rows: 1535 with Change and 1535 with
  // KillFocus reach different operations. No pair occurs twice, so the order of the rows does not
  // matter.
  for (const Route& route : kRoutes) {
    if (route.id == id && route.code == code) {
      // Nothing of the panel is read after this call, so the operation may set another owner while
      // it runs.
      route.call(*m_pOwner);
      return;
    }
  }
}
