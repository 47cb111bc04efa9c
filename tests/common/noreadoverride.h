// A file without read permission, unreadable for the code under test even when the tests run as
// root: root reads any file through its capabilities (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH),
// which this object takes out of the calling thread's effective set for its life, as an ordinary
// user has none. Capabilities belong to each thread: only code this thread runs loses them
// (the window's reads and the close run on it); the permitted set keeps them, so they come back.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class NoReadOverride {
public:
  NoReadOverride() {
    m_header.version = _LINUX_CAPABILITY_VERSION_3;
    m_header.pid = 0;
    if (::syscall(SYS_capget, &m_header, m_saved) != 0)
      return;
    __user_cap_data_struct data[2] = {m_saved[0], m_saved[1]};
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    m_dropped = ::syscall(SYS_capset, &m_header, data) == 0;
  }
  ~NoReadOverride() {
    if (m_dropped)
      ::syscall(SYS_capset, &m_header, m_saved);
  }
  NoReadOverride(const NoReadOverride&) = delete;
  NoReadOverride& operator=(const NoReadOverride&) = delete;

private:
  __user_cap_header_struct m_header{};
  __user_cap_data_struct m_saved[2]{};
  bool m_dropped = false;
};
