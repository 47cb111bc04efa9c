#include "project/picturedecodes.h"

#include "core/filecipher.h"
#include "core/imagepack.h"
#include "core/picturecheck.h"
#include "platform/filereader.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace {

constexpr char kPictureTag[] = "PICL";

std::mutex g_guardLock;
std::function<bool()> g_guard;  // a test's, in place of the clock

bool ReadWhole(const QString& path, QByteArray& out) {
  return qxms::ReadWholeFile(path, qxms::kMaxBinaryFileBytes, out) == qxms::WholeFileRead::Read;
}

}  // namespace

bool ReadPictureBytes(const PictureFiles& files, bool decipher, QByteArray& out, QString* from) {
  out.clear();
  QString path = files.first + files.name;
  if (!ReadWhole(path, out) || out.isEmpty()) {
    // The shipped pictures: an installed program's folder has no res/ of its own.
    path = files.fallback + files.name;
    const QString shipped = files.shipped + files.name;
    if (!ReadWhole(path, out) && (shipped == path || !ReadWhole(path = shipped, out)))
      return false;
  }
  if (from)
    *from = path;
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
                                    const std::function<bool()>& guard) {
  DecodedPicture out;
  if (dropped()) {
    out.end = PictureEnd::Dropped;
    return out;
  }
  QByteArray bytes;
  if (!ReadPictureBytes(files, true, bytes, &out.from) || bytes.isEmpty())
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
  const PictureVerdict verdict = DecodePicture(picture, kPackPictureBounds, stop, &image).verdict;
  if (verdict == PictureVerdict::Whole && !image.isNull()) {
    out.end = PictureEnd::Shown;
    out.image = std::move(image);
  } else if (verdict == PictureVerdict::Stopped) {
    out.end = guarded ? PictureEnd::Stopped : PictureEnd::Dropped;
  } else {
    out.end = PictureEnd::Refused;
  }
  return out;
}

struct PictureDecodes::Job {
  PictureFiles files;
  qint64 cost = 0;
  Done done;
  std::shared_ptr<PictureTicket> ticket;
  std::function<bool()> guard;  // a test's; empty: the clock
};

PictureDecodes::PictureDecodes() : m_pReceiver(std::make_unique<QObject>()), m_pOutbox(std::make_shared<Outbox>()) {
  m_pOutbox->receiver = m_pReceiver.get();
}

PictureDecodes::~PictureDecodes() {
  {
    const std::lock_guard<std::mutex> hold(m_pOutbox->lock);
    m_pOutbox->receiver = nullptr;
  }
  for (const auto& job : m_Queue)
    job->ticket->dead = true;
  // Results already posted go with their receiver.
  m_pReceiver.reset();
}

QThreadPool& PictureDecodes::Pool() {
  // Of its own: the decodes never take the threads other work queues on, and they leave a core
  // to the window.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    return p;
  }();
  return *pool;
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
  const auto until = std::chrono::steady_clock::now() + kDecodeGuard;
  return [until] { return std::chrono::steady_clock::now() > until; };
}

std::shared_ptr<PictureTicket> PictureDecodes::Start(const PictureFiles& files, qint64 fileBytes, Done done) {
  auto job = std::make_shared<Job>();
  job->files = files;
  job->cost = DecodeCost(fileBytes);
  job->done = std::move(done);
  job->ticket = std::make_shared<PictureTicket>();
  job->ticket->wanted = 1;
  {
    const std::lock_guard<std::mutex> hold(g_guardLock);
    job->guard = g_guard;  // the clock's starts with the decode
  }
  m_Queue.push_back(job);
  const std::shared_ptr<PictureTicket> ticket = job->ticket;
  StartMore();
  return ticket;
}

void PictureDecodes::StartMore() {
  while (!m_Queue.empty()) {
    const std::shared_ptr<Job> job = m_Queue.front();
    if (job->ticket->dead) {
      m_Queue.pop_front();
      continue;
    }
    // Its page went before it started.
    if (job->ticket->wanted == 0) {
      m_Queue.pop_front();
      DecodedPicture dropped;
      dropped.end = PictureEnd::Dropped;
      job->done(dropped);
      continue;
    }
    // One decode always runs, whatever it may hold; more only within the bound.
    if (m_nRunning > 0 &&
        (m_nBytesInFlight + job->cost > kBytesInFlight || m_nRunning >= Pool().maxThreadCount()))
      return;
    m_Queue.pop_front();
    ++m_nRunning;
    m_nBytesInFlight += job->cost;
    Pool().start([this, job, outbox = m_pOutbox] {
      const std::shared_ptr<PictureTicket> ticket = job->ticket;
      const auto dropped = [&ticket] { return ticket->dead.load() || ticket->wanted.load() == 0; };
      auto result =
          std::make_shared<DecodedPicture>(ReadAndDecodePicture(job->files, dropped, job->guard ? job->guard : Guard()));
      const std::lock_guard<std::mutex> hold(outbox->lock);
      if (outbox->receiver)
        QMetaObject::invokeMethod(outbox->receiver, [this, job, result] { Finish(job, *result); },
                                  Qt::QueuedConnection);
    });
  }
}

void PictureDecodes::Finish(const std::shared_ptr<Job>& job, const DecodedPicture& result) {
  --m_nRunning;
  m_nBytesInFlight -= job->cost;
  if (!job->ticket->dead)
    job->done(result);
  StartMore();
}
