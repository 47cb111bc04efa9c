// The identity and network block of a device's status dump: its keys and field widths.
#pragma once

#include <QStringView>

namespace netreport {

// Network block (controller, relay interface, NV540 units, the switchers with an address).
constexpr QStringView kDeviceName = u"Device Name = ";
constexpr int kDeviceNameWidth = 16;
constexpr QStringView kSystemGroupId = u"System Group ID = ";
constexpr QStringView kSystemId = u"System ID = ";
constexpr int kSystemIdWidth = 4;
constexpr QStringView kExpansion = u"Expansion Matrix Switcher : Input = ";
constexpr int kExpansionWidth = 2;
constexpr int kExpansionInputsAt = 0, kExpansionOutputsAt = 13, kExpansionModeAt = 31;
constexpr QStringView kMac = u"MAC Address =";
constexpr QStringView kHostIp = u"Host IP Address =";
constexpr QStringView kNetMask = u"Net Mask = ";
constexpr QStringView kRouterIp = u"Router IP Address =";
constexpr QStringView kTcpPort = u"TCP Port =";
constexpr int kTcpPortWidth = 5;
constexpr QStringView kDhcp = u"DHCP = ";
constexpr int kDhcpWidth = 7;
constexpr QStringView kDhcpOn = u"Enable";
constexpr QStringView kAuxSection = u"Video over IP Network Setting Status";
constexpr QStringView kAuxMode = u"IP Mode = ";
constexpr QStringView kAuxStatic = u"Static";
constexpr QStringView kFixedTcpPort = u"23";  // the audio matrix always listens here

// Unit block (the matrices with control); the Vel8x8R spells its keys with one more blank.
constexpr QStringView kUnitName = u"Unit Name :";
constexpr QStringView kUnitFirmware = u"F/W Version :";
constexpr QStringView kUnitNameVel8x8R = u"Unit Name : ";
constexpr QStringView kUnitFirmwareVel8x8R = u"F/W Version : ";

enum class Block { None, Network, Unit };
Block BlockOfKind(int kind);

}  // namespace netreport
