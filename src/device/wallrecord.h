// The 36-byte video-wall placement record an NV540 decoder takes: "SVW", the system id, the
// output's eighteen placement values (wall number to rotation), a check value and 0x0D. Two-byte
// values go low byte first; every value is cut to its field.
#pragma once

#include "device/iorecords.h"

#include <string>

constexpr int kWallRecordBytes = 36;

std::string BuildVideoWallRecord(int sysid, const IODeviceInfo& output);
