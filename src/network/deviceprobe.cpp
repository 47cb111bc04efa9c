/*
 * Walks a cursor through the probe table and hands entries to worker threads, which connect, send
 * commands and store the answer in the table under its lock. Step and WorkerLoop meet in a Slot:
 * its mutex guards the hand-over, and its busy flag tells the stepping thread when the slot can be
 * used again. Reset has to come before the first Step, because the cursor starts out at its end
 * value. Stop raises the flag that Pause and ConnectWithin test, so the workers leave their waits
 * early and can be joined.
 */
#include "network/deviceprobe.h"

#include <QTime>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

using qxms::net::ConnectState;
using qxms::net::Endpoint;
using qxms::net::Socket;

ProbeTimings ProbeTimings::Scaled(double factor) const {
  ProbeTimings t = *this;
  // The port is not scaled. A factor of 0.01 turns 50 ms into 0.5, which is cut to 0 and raised to
  // 1.
  for (int* v : {&t.reachMs, &t.afterReachMs, &t.firstReadMs, &t.readMs, &t.identityReadMs, &t.startSpacingMs})
    *v = std::max(1, static_cast<int>(*v * factor));
  return t;
}

namespace {

QString TimeStamp() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).leftJustified(12, QLatin1Char(' ')); }

// One non-blocking read; empty when nothing is waiting (or the peer closed).
QString ReadSome(const Socket& socket) {
  char buffer[probe::kReadBuffer];
  const ssize_t n = ::recv(socket.Fd(), buffer, sizeof buffer, MSG_DONTWAIT);
  // Latin-1 gives one character per byte, so the length limits on replies count bytes.
  return n > 0 ? QString::fromLatin1(buffer, static_cast<qsizetype>(n)) : QString();
}

bool Send(const Socket& socket, const char* text) { return qxms::net::SendAll(socket, text, std::strlen(text)); }

}  // namespace

CDeviceProbe::CDeviceProbe(ProbeTable& table)
    : m_table(table), m_routine([](CDeviceProbe& p, int entry) { p.ProbeAddress(entry); }) {}

CDeviceProbe::~CDeviceProbe() { Stop(); }

void CDeviceProbe::JoinAll() {
  // An entry already handed over is still probed (a stop has made its pauses end at once).
  for (Slot& s : m_slots) {
    {
      // Set under the lock, so a worker between its test and its sleep cannot miss the wake. All
      // slots are told before the first join, so the workers end side by side.
      std::lock_guard lock(s.lock);
      s.quit = true;
    }
    s.wake.notify_one();
  }
  for (Slot& s : m_slots) {
    if (s.thread.joinable())
      s.thread.join();
    // The joined thread no longer touches the slot, so no lock is needed. A quit left set would
    // end the slot's next worker as soon as it had no work.
    s.quit = false;
    s.work = false;
    s.entry = -1;
    s.busy = false;
  }
}

void CDeviceProbe::WorkerLoop(int slot) {
  Slot& s = m_slots[slot];
  for (;;) {
    int entry, delayMs;
    {
      std::unique_lock lock(s.lock);
      s.wake.wait(lock, [&s] { return s.work || s.quit; });
      if (!s.work)
        return;
      s.work = false;
      entry = s.entry;
      delayMs = s.delayMs;
    }
    // During a stop Pause returns false and the entry is dropped; busy is cleared either way.
    if (Pause(delayMs) && entry >= 0 && entry < kProbeEntries)
      m_routine(*this, entry);
    // Step writes the slot's entry without the lock. This release, paired with the acquire in
    // FindFreeSlot, puts the worker's read of it before that write.
    s.busy.store(false, std::memory_order_release);
  }
}

void CDeviceProbe::Reset() {
  // A worker still in an entry of the last probe ends first; idle ones wait for this one's.
  if (BusySlots() > 0)
    JoinAll();
  m_stopping = false;
  // Stop leaves the waker woken; without this the next probe's pauses would end at once.
  m_waker.Reset();
  m_cursor = 1;
  m_captureRunning = false;
  m_captureDone = false;
  std::lock_guard lock(m_table.lock);
  m_ownAddress = m_table.entries[0].address;
}

void CDeviceProbe::Stop() {
  m_cursor = probe::kCursorEnd;
  // Raised before the wake: a worker woken first could still find the flag down and carry on.
  m_stopping = true;
  m_waker.Wake();
  JoinAll();
  m_captureRunning = false;
  m_captureDone = false;
}

int CDeviceProbe::FindFreeSlot() const {
  for (int i = 0; i < probe::kWorkers; ++i)
    if (!m_slots[i].busy.load(std::memory_order_acquire))
      return i;
  return -1;
}

int CDeviceProbe::BusySlots() const {
  int n = 0;
  for (const Slot& s : m_slots)
    n += s.busy.load(std::memory_order_acquire) ? 1 : 0;
  return n;
}

int CDeviceProbe::StandWorkers(int count) {
  // The walk covers all slots even when count is used up, to count those without a thread: a count
  // of 4 with none standing returns 20 if each start succeeds.
  int without = 0;
  for (int slot = 0; slot < probe::kWorkers; ++slot) {
    Slot& s = m_slots[slot];
    if (s.thread.joinable())
      continue;
    if (count > 0) {
      try {
        s.thread = std::thread([this, slot] { WorkerLoop(slot); });
        --count;
        continue;
      } catch (const std::system_error&) {
        // The step tries again at the slot's first entry.
      }
    }
    ++without;
  }
  return without;
}

int CDeviceProbe::StandingWorkers() const {
  return static_cast<int>(
      std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.thread.joinable(); }));
}

bool CDeviceProbe::StartThread(int slot, int delayMs) {
  if (slot < 0 || slot >= probe::kWorkers)
    return false;
  Slot& s = m_slots[slot];
  if (!s.thread.joinable()) {
    try {
      s.thread = std::thread([this, slot] { WorkerLoop(slot); });
    } catch (const std::system_error&) {
      // The slot stays free and Step does not advance its cursor, so the same entry is offered
      // again.
      s.entry = -1;
      return false;
    }
  }
  // Busy before the hand-over, so that a worker that ends at once leaves it free.
  s.busy.store(true, std::memory_order_release);
  {
    std::lock_guard lock(s.lock);
    s.work = true;
    s.delayMs = delayMs;
  }
  s.wake.notify_one();
  return true;
}

int CDeviceProbe::Step() {
  if (m_cursor < probe::kCursorEnd) {
    // Entries with nothing to probe are passed in one step, as many as leave the reported
    // progress where it was: the scan paces itself by that progress (it holds the probe at 40
    // until discovery has filled entries 256 to 511), and no tick goes to one entry alone.
    const auto progress = [this] { return m_cursor * 99 / probe::kProgressSpan + 1; };
    // Integer division lets several entries share a value: cursors 1 to 5 show 1, 6 shows 2 (594 /
    // 536 + 1) and 512 shows 95.
    const int shown = progress();
    for (;;) {
      {
        std::lock_guard lock(m_table.lock);
        const ProbeEntry& entry = m_table.entries[m_cursor];
        if (!(entry.address == m_ownAddress || entry.alive || entry.address.isEmpty()))
          break;
      }
      ++m_cursor;
      if (m_cursor >= probe::kCursorEnd || progress() != shown)
        return progress();
    }
    // Counts this step's hand-overs; with the default spacing they wait 0, 30, 60 ms and so on.
    // The cursor can pass 512 here: from 511 with 24 free slots it reaches 535, which shows 99.
    int started = 0;
    for (int attempt = 0; attempt < probe::kWorkers; ++attempt) {
      const int slot = FindFreeSlot();
      if (slot < 0)
        continue;
      m_slots[slot].entry = m_cursor;
      // The starts stay spaced, but the spacing is the worker's wait, not the UI thread's.
      if (StartThread(slot, started * m_timings.startSpacingMs)) {
        ++m_cursor;
        ++started;
      }
    }
    return progress();
  }
  const int busy = BusySlots();
  if (busy == 0)
    return 0;
  // Rises as the last workers finish: 24 busy show 95, one busy shows 99.
  return (probe::kProgressSpan - busy) * 99 / probe::kProgressSpan + 1;
}

bool CDeviceProbe::Pause(int ms) {
  if (ms <= 0)
    return !Stopping();
  pollfd p{m_waker.Fd(), POLLIN, 0};
  int r;
  do {
    // Waits on the waker, so a stop ends the pause early. A signal restarts it with the full time.
    r = ::poll(&p, 1, ms);
  } while (r < 0 && errno == EINTR);
  return !Stopping();
}

namespace {

// A connect that a stop interrupts within one slice.
Socket ConnectWithin(CDeviceProbe& probe, const Endpoint& to, int timeoutMs) {
  bool connected = false;
  Socket s = qxms::net::TcpConnectBegin(to, connected);
  if (!s.IsValid() || connected)
    return s;
  for (int waited = 0; waited < timeoutMs && !probe.Stopping();) {
    // A timeout of 120 ms is waited as 50, 50 and 20, with the stop flag tested before each.
    const int slice = std::min(50, timeoutMs - waited);
    switch (qxms::net::TcpConnectFinish(s, slice)) {
    case ConnectState::Connected:
      return s;
    case ConnectState::Failed:
      return Socket();
    case ConnectState::Pending:
      waited += slice;
      break;
    }
  }
  return Socket();
}

}  // namespace

void CDeviceProbe::ProbeAddress(int e) {
  if (e < 0 || e >= kProbeEntries)
    return;
  QString addressText, own;
  {
    std::lock_guard lock(m_table.lock);
    m_table.entries[e].alive = 0;
    addressText = m_table.entries[e].address;
    own = m_table.entries[0].address;
  }
  // An empty or unparsable address, or the own one, is never connected (a connect to
  // 0.0.0.0 reaches this machine).
  uint32_t address = 0;
  if (!ParseDottedAddress(addressText, address) || address == 0 || addressText == own || SameAddress(addressText, own))
    return;
  const Endpoint to{address, m_timings.port};
  auto setAlive = [&] {
    std::lock_guard lock(m_table.lock);
    m_table.entries[e].alive = 1;
  };

  // These entries are connected twice: the first connection only shows that the address answers,
  // and the entry stays alive even if the second fails. Outside entries are marked by their single
  // connection.
  if (e < kFirstOutsideEntry) {
    Socket reach = ConnectWithin(*this, to, m_timings.reachMs);
    if (!reach.IsValid())
      return;
    reach.Close();
    setAlive();
    if (!Pause(m_timings.afterReachMs))
      return;
  }
  Socket s = ConnectWithin(*this, to, m_timings.reachMs);
  if (!s.IsValid())
    return;
  if (e >= kFirstOutsideEntry)
    setAlive();
  const int flags = ::fcntl(s.Fd(), F_GETFL);
  if (flags < 0 || ::fcntl(s.Fd(), F_SETFL, flags | O_NONBLOCK) < 0)
    return;

  QString reply, capture, log;
  // The answer is gathered without the lock and stored in one go, so a reader holding the lock
  // sees no half-written reply. An earlier capture stays unless this probe tried one.
  auto commit = [&] {
    std::lock_guard lock(m_table.lock);
    ProbeEntry& entry = m_table.entries[e];
    entry.reply = reply;
    if (!capture.isEmpty() || !log.isEmpty()) {
      entry.capture = capture;
      entry.captureLog = log;
    }
  };

  Send(s, "\r");
  if (!Pause(m_timings.firstReadMs))
    return;
  // The answer to the bare "\r" is dropped, so it does not count towards the size of the STA
  // reply.
  ReadSome(s);
  Send(s, "STA\r");
  // All 20 reads are made even if the unit is silent, 4 seconds by default; the further reads
  // below stop at the first empty one.
  for (int i = 0; i < probe::kStaReads; ++i) {
    if (!Pause(m_timings.readMs))
      return commit();
    reply += ReadSome(s);
  }
  if (!reply.isEmpty()) {
    for (int i = 0; i < probe::kMoreReads; ++i) {
      if (!Pause(m_timings.readMs))
        return commit();
      const QString more = ReadSome(s);
      if (more.isEmpty())
        break;
      reply += more;
    }
  }
  // Fewer than 80 characters do not count as a status: they are discarded and the identity answers
  // take their place.
  if (reply.size() < probe::kShortReply) {
    reply.clear();
    Send(s, probe::kIdentityCommands);
    for (int i = 0; i < probe::kIdentityReads; ++i) {
      if (!Pause(m_timings.identityReadMs))
        break;
      reply += ReadSome(s);
    }
    return commit();
  }
  bool expected = false;
  if (reply.indexOf(QLatin1String(probe::kCaptureModel)) > 0 && !m_captureDone.load() &&
      m_captureRunning.compare_exchange_strong(expected, true)) {
    // Tested again because another worker may have finished its capture between the first test and
    // the exchange.
    if (!m_captureDone.load()) {
      Send(s, "STAA\r");
      int idle = 0, pass = 0;
      // A pass with text also ends in ++idle, so after text 24 silent passes end the capture, and
      // 25 when nothing has come at all.
      while (pass < probe::kCaptureMaxPasses && idle < probe::kCaptureIdlePasses) {
        if (!Pause(m_timings.readMs))
          break;
        const QString text = ReadSome(s);
        if (!text.isEmpty()) {
          capture += text;
          log += TimeStamp() + QString::asprintf("STAA(%d-%d): ", pass, idle) + text + QStringLiteral("\r\n");
          idle = 0;
          // A prompt within the first 160 characters does not end the capture by itself; more text
          // has to follow.
          if (capture.contains(QLatin1String(probe::kCapturePrompt)) && capture.size() > probe::kCaptureMinLength) {
            m_captureDone = true;
            break;
          }
        }
        ++idle;
        ++pass;
      }
      log += TimeStamp() + QString::asprintf("STAA STOP(%d): ", idle) + QStringLiteral("\r\n");
      // An incomplete capture is cleared but its log is stored, and with m_captureDone still false
      // another worker may try.
      if (!m_captureDone.load())
        capture.clear();
    }
    m_captureRunning = false;
  }
  commit();
}
