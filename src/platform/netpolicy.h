// The one egress policy: every connect and send of the socket layer asks it first.
//
// In the program it allows everything (the run command fences it with a namespace instead, where
// an outside address fails as on a machine without that network). With QXMS_TEST_NET=1 (set by
// the test command only) it allows only 127.0.0.0/8 and the networks a test made itself (a
// namespace's veth subnet, or one address a test proved unroutable), and a violation is
// reported loudly: by default it prints and aborts the process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qxms {

// True when QXMS_TEST_NET=1 is set in the environment.
bool IsTestNetworkPolicy();

// A network (host byte order) that a test created and may therefore reach.
void AllowTestNetwork(uint32_t network, int prefixLength);
void RemoveTestNetwork(uint32_t network, int prefixLength);
void ClearTestNetworks();

// True when traffic to the address (host byte order) may leave. A refused address calls the
// violation handler with a report naming the operation, the address and the port.
bool CheckEgress(uint32_t address, uint16_t port, const char* operation);

// What a violation does. The default under the test policy prints the report to stderr and
// aborts; a test that provokes a violation on purpose installs its own. Returns the old one.
using EgressViolationHandler = std::function<void(const std::string& report)>;
EgressViolationHandler SetEgressViolationHandler(EgressViolationHandler handler);

}  // namespace qxms
