#include "project/picturedecodes.h"

#include "core/filecipher.h"
#include "core/imagepack.h"
#include "core/picturecheck.h"
#include "platform/filereader.h"
#include "platform/turnbudget.h"

#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <deque>
#include <vector>

#ifdef __linux__
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

constexpr char kPictureTag[] = "PICL";
constexpr int kWorkerNice = 3;
// The ended decodes taken in by the window in one turn, about: each may repaint its area, and a
// page of thousands of small pictures ends thousands of decodes in a few turns.
constexpr int kTakeInTurnMs = 4;
// The least time between two take-ins asked by the workers (a backlog is taken turn after turn).
constexpr qint64 kTakeInGapMs = 4;

std::mutex g_guardLock;
std::function<bool()> g_guard;  // a test's, in place of the clock

// A decode worker yields to the window's thread without starving beside busy processes: it is
// a batch thread (on Linux each thread has its own policy and nice value), which never takes the
// core from a thread that wakes, so the window's thread, waking for input or a timer, runs at
// once; and it is only a few nice steps below the program, so that beside busy loops it still
// gets a share of the core that shows a picture within a few times its own CPU time (ten steps
// gave it a tenth of a busy loop's share). Once per thread.
void YieldToTheWindow() {
#ifdef __linux__
  thread_local bool done = false;
  if (done)
    return;
  done = true;
  sched_param none{};
  ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &none);
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, tid);
  if (errno == 0)
    ::setpriority(PRIO_PROCESS, tid, std::min(nice + kWorkerNice, 19));
#endif
}

// The CPU time the calling thread has taken.
qint64 ThreadCpuNs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// A clock without a system call (the C library reads it in the process).
qint64 SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool ReadWhole(const QString& path, QByteArray& out, PictureRead& read) {
  ++read.reads;
  const qxms::WholeFileRead got = qxms::ReadWholeFile(path, kMaxPictureFileBytes, out, &read.stamp);
  if (got == qxms::WholeFileRead::NotRegular)
    read.notRegular.append(path);
  return got == qxms::WholeFileRead::Read;
}

}  // namespace

bool ReadPictureBytes(const PictureFiles& files, bool decipher, QByteArray& out, QString* from, int* reads) {
  PictureRead read;
  const bool got = ReadPictureBytes(files, decipher, out, read);
  if (from)
    *from = read.from;
  if (reads)
    *reads += read.reads;
  return got;
}

bool ReadPictureBytes(const PictureFiles& files, bool decipher, QByteArray& out, PictureRead& read) {
  out.clear();
  QString path = files.first + files.name;
  if (!ReadWhole(path, out, read) || out.isEmpty()) {
    // The shipped pictures: an installed program's folder has no res/ of its own.
    path = files.fallback + files.name;
    const QString shipped = files.shipped + files.name;
    if (!ReadWhole(path, out, read) && (shipped == path || !ReadWhole(path = shipped, out, read))) {
      read.stamp = {};
      return false;
    }
  }
  read.from = path;
  if (out.isEmpty())
    return false;
  if (!decipher || !out.startsWith(kPictureTag))
    return true;
  // The container's own reader checks that the body is the exact size its stored plain
  // length gives.
  CFileCipher cipher;
  uint64_t length = static_cast<uint64_t>(out.size());
  if (cipher.DecryptMemory(out, length) != 1 || length == 0) {
    out.clear();
    return false;
  }
  out.truncate(static_cast<qsizetype>(length));
  return true;
}

DecodedPicture ReadAndDecodePicture(const PictureFiles& files, const std::function<bool()>& dropped,
                                    const std::function<bool()>& guard, QSize keep,
                                    const std::function<void(qint64)>& read) {
  DecodedPicture out;
  if (dropped()) {
    out.end = PictureEnd::Dropped;
    return out;
  }
  QByteArray bytes;
  PictureRead got;
  const bool readWhole = ReadPictureBytes(files, true, bytes, got);
  out.from = got.from;
  out.stamp = got.stamp;
  out.reads = got.reads;
  out.notRegular = std::move(got.notRegular);
  if (read)
    read(bytes.capacity());
  if (!readWhole || bytes.isEmpty())
    return out;
  PictureBytes picture;
  picture.head = bytes.constData();
  picture.headSize = bytes.size();
  bool guarded = false;
  const std::function<bool()> stop = [&] {
    if (dropped())
      return true;
    guarded = guard();
    return guarded;
  };
  QImage image;
  // Held to the bounds an image pack's check holds its pictures to: each picture it passes shows.
  const PictureJudgement judgement = DecodePicture(picture, kPackPictureBounds, stop, &image, keep);
  const PictureVerdict verdict = judgement.verdict;
  if (verdict == PictureVerdict::Whole && !image.isNull()) {
    out.end = PictureEnd::Shown;
    out.image = std::move(image);
    out.whole = judgement.size;
  } else if (verdict == PictureVerdict::Stopped) {
    out.end = guarded ? PictureEnd::Stopped : PictureEnd::Dropped;
  } else {
    out.end = PictureEnd::Refused;
  }
  return out;
}

struct PictureDecodes::Job {
  PictureFiles files;
  QSize keep;
  qint64 cost = 0;
  bool sizeUnknown = false;  // its cost counts the largest file until the read
  Done done;
  std::shared_ptr<PictureTicket> ticket;
  std::function<bool()> guard;  // a test's; empty: the clock
};

struct PictureDecodes::Shared {
  mutable std::mutex lock;
  // Cleared when the queue goes: nothing is handed back after.
  QObject* receiver = nullptr;
  PictureDecodes* owner = nullptr;
  std::deque<std::shared_ptr<Job>> queue;
  // Ended, for the window to take in: one posted call takes them a turn's share at a time.
  std::deque<std::pair<std::shared_ptr<Job>, std::shared_ptr<DecodedPicture>>> ended;
  bool takeInAsked = false;
  int running = 0;
  qint64 bytes = 0;  // what the decodes under way may hold
  qint64 reads = 0;  // the files the decodes read
};

PictureDecodes::PictureDecodes() : m_pReceiver(std::make_unique<QObject>()), m_pShared(std::make_shared<Shared>()) {
  m_pShared->receiver = m_pReceiver.get();
  m_pShared->owner = this;
}

PictureDecodes::~PictureDecodes() {
  {
    const std::lock_guard<std::mutex> hold(m_pShared->lock);
    m_pShared->receiver = nullptr;
    m_pShared->owner = nullptr;
    for (const auto& job : m_pShared->queue)
      job->ticket->dead = true;
    m_pShared->queue.clear();
    m_pShared->ended.clear();
  }
  m_Taking.clear();
  // Results already posted go with their receiver.
  m_pReceiver.reset();
}

int PictureDecodes::EndedNotTakenIn() const {
  const std::lock_guard<std::mutex> hold(m_pShared->lock);
  return static_cast<int>(m_pShared->ended.size() + m_Taking.size());
}

int PictureDecodes::Running() const {
  const std::lock_guard<std::mutex> hold(m_pShared->lock);
  return m_pShared->running;
}

qint64 PictureDecodes::FileReads() const {
  const std::lock_guard<std::mutex> hold(m_pShared->lock);
  return m_pShared->reads;
}

qint64 PictureDecodes::BytesInFlight() const {
  const std::lock_guard<std::mutex> hold(m_pShared->lock);
  return m_pShared->bytes;
}

QThreadPool& PictureDecodes::Pool() {
  // Of its own: the decodes never take the threads other work queues on, and they leave a core
  // to the window.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
    return p;
  }();
  return *pool;
}

int PictureDecodes::Workers() {
  // Read once: the pool's own count takes its lock, and it is asked with the queue's held.
  static const int workers = Pool().maxThreadCount();
  return workers;
}

qint64 PictureDecodes::DecodeCost(qint64 fileBytes) {
  return std::max<qint64>(fileBytes, 0) + kPackPictureBounds.bytes + kPictureWorkingBytes;
}

void PictureDecodes::SetGuard(std::function<bool()> guard) {
  const std::lock_guard<std::mutex> hold(g_guardLock);
  g_guard = std::move(guard);
}

std::function<bool()> PictureDecodes::Guard() {
  {
    const std::lock_guard<std::mutex> hold(g_guardLock);
    if (g_guard)
      return g_guard;
  }
  return CpuGuard(kDecodeGuard);
}

std::function<bool()> PictureDecodes::CpuGuard(std::chrono::nanoseconds most) {
  // A thread takes no more CPU time than the time that passes: until the time since the CPU
  // clock was last read could hold what is left, the verdict is no. The steady clock is read
  // first, so that it never counts time the CPU reading already holds.
  const qint64 steady = SteadyNs();
  const qint64 cpu = ThreadCpuNs();
  return [until = cpu + most.count(), cpuAt = cpu, steadyAt = steady]() mutable {
    const qint64 now = SteadyNs();
    if (now - steadyAt < until - cpuAt)
      return false;
    steadyAt = now;
    cpuAt = ThreadCpuNs();
    return cpuAt > until;
  };
}

std::shared_ptr<PictureTicket> PictureDecodes::Start(const PictureFiles& files, qint64 fileBytes, QSize keep,
                                                    Done done) {
  auto job = std::make_shared<Job>();
  job->files = files;
  job->keep = keep;
  job->sizeUnknown = fileBytes < 0;
  job->cost = DecodeCost(job->sizeUnknown ? kMaxPictureFileBytes : fileBytes);
  job->done = std::move(done);
  job->ticket = std::make_shared<PictureTicket>();
  job->ticket->wanted = 1;
  {
    const std::lock_guard<std::mutex> hold(g_guardLock);
    job->guard = g_guard;  // the clock's starts with the decode
  }
  ++m_nPending;
  std::vector<std::shared_ptr<Job>> starting;
  {
    const std::lock_guard<std::mutex> hold(m_pShared->lock);
    m_pShared->queue.push_back(job);
    starting = TakeStartable(*m_pShared);
  }
  Begin(m_pShared, starting);
  return job->ticket;
}

std::vector<std::shared_ptr<PictureDecodes::Job>> PictureDecodes::TakeStartable(Shared& shared) {
  std::vector<std::shared_ptr<Job>> starting;
  while (!shared.queue.empty()) {
    const std::shared_ptr<Job> job = shared.queue.front();
    // Its page went (or its texture) before it started: handed back as dropped.
    if (job->ticket->dead || job->ticket->wanted == 0) {
      shared.queue.pop_front();
      auto dropped = std::make_shared<DecodedPicture>();
      dropped->end = PictureEnd::Dropped;
      Ended(shared, job, std::move(dropped));
      continue;
    }
    // One decode always runs, whatever it may hold; more only within the bound.
    if (shared.running > 0 && (shared.bytes + job->cost > kBytesInFlight || shared.running >= Workers()))
      break;
    shared.queue.pop_front();
    ++shared.running;
    shared.bytes += job->cost;
    starting.push_back(job);
  }
  return starting;
}

void PictureDecodes::Begin(const std::shared_ptr<Shared>& shared, const std::vector<std::shared_ptr<Job>>& starting) {
  for (const auto& job : starting)
    Pool().start([shared, job] { Run(shared, job); });
}

void PictureDecodes::Run(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Job>& job) {
  YieldToTheWindow();
  const std::shared_ptr<PictureTicket> ticket = job->ticket;
  // Begun, it ends whoever still waits: a page shown again soon (a user going back and forth)
  // finds its picture kept, not begun again. What runs for nobody is bounded by the workers and
  // the work each picture's bytes allow; one queued that nobody wants is never begun.
  const auto dropped = [&ticket] { return ticket->dead.load(); };
  // A job queued before its file's size was known was counted as the largest file; once read,
  // it counts what its bytes hold, and what that leaves room for begins.
  const auto read = [&shared, &job](qint64 held) {
    if (!job->sizeUnknown)
      return;
    std::vector<std::shared_ptr<Job>> starting;
    {
      const std::lock_guard<std::mutex> hold(shared->lock);
      job->sizeUnknown = false;
      const qint64 cost = DecodeCost(held);
      shared->bytes -= job->cost - cost;
      job->cost = cost;
      starting = TakeStartable(*shared);
    }
    Begin(shared, starting);
  };
  auto result = std::make_shared<DecodedPicture>(
      ReadAndDecodePicture(job->files, dropped, job->guard ? job->guard : Guard(), job->keep, read));
  // Ended and the next begun under one hold of the lock the window's thread takes too.
  std::vector<std::shared_ptr<Job>> starting;
  {
    const std::lock_guard<std::mutex> hold(shared->lock);
    --shared->running;
    shared->bytes -= job->cost;
    shared->reads += result->reads;
    Ended(*shared, job, std::move(result));
    starting = TakeStartable(*shared);
  }
  Begin(shared, starting);
}

void PictureDecodes::Ended(Shared& shared, const std::shared_ptr<Job>& job, std::shared_ptr<DecodedPicture> result) {
  if (!shared.receiver)
    return;
  shared.ended.emplace_back(job, std::move(result));
  if (!std::exchange(shared.takeInAsked, true))
    QMetaObject::invokeMethod(shared.receiver, [owner = shared.owner] { owner->TakeInSoon(); }, Qt::QueuedConnection);
}

void PictureDecodes::AskTakeIn(Shared& shared) {
  QMetaObject::invokeMethod(shared.receiver, [owner = shared.owner] { owner->TakeIn(); }, Qt::QueuedConnection);
}

void PictureDecodes::TakeInSoon() {
  // Small pictures end faster than the window takes one in: taken in as each ended, every one
  // cost the window a turn of its loop. Those that end within a gap after a take-in wait for the
  // gap's end, together (the canvas shows them a frame at a time anyway).
  const qint64 since = m_TakenInAt.isValid() ? m_TakenInAt.elapsed() : kTakeInGapMs;
  if (since >= kTakeInGapMs) {
    TakeIn();
    return;
  }
  QTimer::singleShot(static_cast<int>(kTakeInGapMs - since), Qt::PreciseTimer, m_pReceiver.get(), [this] { TakeIn(); });
}

void PictureDecodes::TakeIn() {
  m_TakenInAt.start();
  const qxms::TurnStop turn = qxms::TurnDeadlineWithin(kTakeInTurnMs);
  // A turn whose share of split work is spent leaves the rest to the next, but takes one: where
  // every turn's share goes to other work (a page drawn in pieces, a flood of replies), the
  // pictures still come, one a turn.
  for (bool first = true; first || !turn.hasExpired(); first = false) {
    if (m_Taking.empty()) {
      // All that ended so far at one hold of the lock: the workers end small pictures by the
      // thousand, and a hold a picture had the window's thread wait on them. Past the first, a
      // lock a worker holds leaves the rest to the next turn.
      std::unique_lock<std::mutex> hold(m_pShared->lock, std::defer_lock);
      if (first)
        hold.lock();
      else if (!hold.try_lock())
        break;
      if (m_pShared->ended.empty()) {
        m_pShared->takeInAsked = false;
        return;
      }
      m_Taking.swap(m_pShared->ended);
    }
    const std::pair<std::shared_ptr<Job>, std::shared_ptr<DecodedPicture>> next = std::move(m_Taking.front());
    m_Taking.pop_front();
    Finish(next.first, *next.second);
  }
  const std::lock_guard<std::mutex> hold(m_pShared->lock);
  if (m_Taking.empty() && m_pShared->ended.empty())
    m_pShared->takeInAsked = false;
  else if (m_pShared->receiver)
    AskTakeIn(*m_pShared);
}

void PictureDecodes::Finish(const std::shared_ptr<Job>& job, const DecodedPicture& result) {
  --m_nPending;
  if (!job->ticket->dead)
    job->done(result);
}
