// A file-size limit for this process while the object lives: a write past `bytes` falls short
// (EFBIG) as it would on a full disk, instead of raising SIGXFSZ. The limit is set in this
// process, not a forked child, so that a test can look at the writer's state in memory after
// the failed save; it is lifted again (and the signal's handling restored) on destruction.
#pragma once

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    m_bSet = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (m_bSet) {
      rlimit limit = m_old;
      limit.rlim_cur = bytes;
      m_bSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
  }
  ~FileSizeLimit() {
    if (m_bSet)
      setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool Active() const { return m_bSet; }

private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = SIG_DFL;
  bool m_bSet = false;
};
