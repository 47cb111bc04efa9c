/*
 * Decides whether an outgoing address is allowed. Outside the test policy the answer is yes at
 * once; under it, loopback passes, then the registered networks are searched, and what is left is
 * reported and refused. The network list and the handler are shared between threads under one
 * mutex.
 */
#include "platform/netpolicy.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace qxms {
namespace {

struct Network {
  uint32_t network;
  uint32_t mask;
};

std::mutex g_mutex;
std::vector<Network> g_testNetworks;
EgressViolationHandler g_handler;

uint32_t MaskOf(int prefixLength) {
  if (prefixLength <= 0)
    return 0;
  // Prefixes 0 and 32 or more are handled apart because shifting a 32-bit value by 32 is
  // undefined. A prefix of 24 gives 0xFFFFFF00.
  if (prefixLength >= 32)
    return 0xFFFFFFFFu;
  return 0xFFFFFFFFu << (32 - prefixLength);
}

std::string DottedText(uint32_t a) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
  return text;
}

}  // namespace

bool IsTestNetworkPolicy() {
  const char* value = std::getenv("QXMS_TEST_NET");
  return value && value[0] == '1' && value[1] == '\0';
}

void AllowTestNetwork(uint32_t network, int prefixLength) {
  std::lock_guard lock(g_mutex);
  const uint32_t mask = MaskOf(prefixLength);
  g_testNetworks.push_back({network & mask, mask});
}

void RemoveTestNetwork(uint32_t network, int prefixLength) {
  std::lock_guard lock(g_mutex);
  const uint32_t mask = MaskOf(prefixLength);
  std::erase_if(g_testNetworks, [&](const Network& n) { return n.network == (network & mask) && n.mask == mask; });
}

void ClearTestNetworks() {
  std::lock_guard lock(g_mutex);
  g_testNetworks.clear();
}

bool CheckEgress(uint32_t address, uint16_t port, const char* operation) {
  if (!IsTestNetworkPolicy())
    return true;
  if ((address >> 24) == 127)
    return true;
  EgressViolationHandler handler;
  {
    std::lock_guard lock(g_mutex);
    for (const Network& n : g_testNetworks)
      if ((address & n.mask) == n.network)
        return true;
    // The handler is copied and called after the lock is released, so it may itself call functions
    // here that take this non-recursive mutex.
    handler = g_handler;
  }
  const std::string report = std::string("EGRESS POLICY VIOLATION: ") + (operation ? operation : "send") +
                             " to " + DottedText(address) + ":" + std::to_string(port) +
                             " (QXMS_TEST_NET=1 allows only 127.0.0.0/8 and the test's own networks)";
  if (handler) {
    handler(report);
  } else {
    std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(stderr);
    std::abort();
  }
  return false;
}

EgressViolationHandler SetEgressViolationHandler(EgressViolationHandler handler) {
  std::lock_guard lock(g_mutex);
  EgressViolationHandler old = std::move(g_handler);
  g_handler = std::move(handler);
  return old;
}

}  // namespace qxms
