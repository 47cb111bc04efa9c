// The image store's decodes beside the window: each picture a page asks for is read and decoded
// on a worker of a pool of its own, and the finished picture is handed back to the window's
// thread, which only takes it in. What the decodes under way hold together is bounded: a
// decode starts only when its file and the most a decode may hold fit beside the others.
#pragma once

#include "platform/filereader.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QThreadPool;

// Where a picture is read from, in the order tried: its texture's folder, the default image
// folder, the shipped one; "PICL" containers are deciphered.
struct PictureFiles {
  QString name;
  QString first, fallback, shipped;
};

// How a read and decode ended.
enum class PictureEnd {
  Shown,    // decoded whole: the image
  Refused,  // the decoder's verdict, final for this version of the file
  Unread,   // no file, or one that could not be read or deciphered
  Dropped,  // no holder wanted it when its turn to begin came, or its texture or store went
  Stopped,  // the last guard (the worker's own CPU time) stopped it: tried again at the next build
};

struct DecodedPicture {
  PictureEnd end = PictureEnd::Unread;
  QImage image;  // Shown: as kept (see ReadAndDecodePicture)
  QSize whole;   // Shown: the picture's own size, which the whole decode gives
  QString from;  // the path read
  qxms::FileStamp stamp;  // of the file read, as its open saw it before the read
  int reads = 0;  // the files read for it (a missing or empty first file, then the next)
  QStringList notRegular;  // the places looked at that held no regular file (never opened)
};

// What a read of the picture found: the path read and its stamp, the files tried, the places
// that held no regular file.
struct PictureRead {
  QString from;
  qxms::FileStamp stamp;
  int reads = 0;
  QStringList notRegular;
};

// The plain bytes of the picture: `first` + name, else the default folder (also when the first
// file is empty), else the shipped one; with `decipher`, a "PICL" container's plain bytes.
bool ReadPictureBytes(const PictureFiles& files, bool decipher, QByteArray& out, QString* from = nullptr,
                      int* reads = nullptr);
bool ReadPictureBytes(const PictureFiles& files, bool decipher, QByteArray& out, PictureRead& read);

// Reads and decodes on the calling thread. `dropped` is asked as the decode goes: where it
// answers true, the decode ends Dropped; `guard` likewise, ending Stopped. `keep`: the most of
// each side kept (DecodePicture), invalid keeps the whole picture. `read` (when given) is told,
// between the read and the decode, what the bytes read hold in memory.
DecodedPicture ReadAndDecodePicture(const PictureFiles& files, const std::function<bool()>& dropped,
                                    const std::function<bool()>& guard, QSize keep = QSize(),
                                    const std::function<void(qint64)>& read = {});

// One decode asked of the queue. The window's thread sets `wanted` as holders come and go: one
// nobody wants when its turn comes is not begun; `dead` (its texture went) stops one under way.
struct PictureTicket {
  std::atomic<int> wanted{0};
  std::atomic<bool> dead{false};
};

class PictureDecodes {
public:
  // What the decodes under way may hold together (files, pixels, the decoders' own memory).
  static constexpr qint64 kBytesInFlight = qint64{1} << 30;
  // The last guard on one decode: the CPU time of the thread that decodes it, so a busy machine,
  // which only makes the decode wait, never reaches it; the cost bounds keep every picture far
  // below it (4 x 10^9 units, a few seconds). One it stops is tried again at its next build,
  // and the log says so once.
  static constexpr std::chrono::milliseconds kDecodeGuard{30000};

  using Done = std::function<void(const DecodedPicture&)>;

  PictureDecodes();
  ~PictureDecodes();
  PictureDecodes(const PictureDecodes&) = delete;
  PictureDecodes& operator=(const PictureDecodes&) = delete;

  // Queues a decode of `files` (whose file holds about `fileBytes`; below 0 when not known: then
  // counted as the largest file a read takes until its read tells), kept at most at `keep`
  // (ReadAndDecodePicture); `done` runs on the window's thread with its end, unless the ticket
  // is dead by then.
  std::shared_ptr<PictureTicket> Start(const PictureFiles& files, qint64 fileBytes, QSize keep, Done done);
  // Decodes queued, under way, or ended and not taken in yet.
  int Pending() const { return m_nPending; }
  bool Idle() const { return m_nPending == 0; }
  // Decodes ended on the workers and not yet taken in by the window.
  int EndedNotTakenIn() const;
  // Decodes under way on the workers, and what they may hold together.
  int Running() const;
  qint64 BytesInFlight() const;
  // What one decode of a file of `fileBytes` may hold at most.
  static qint64 DecodeCost(qint64 fileBytes);
  // The files its decodes read, all told (a count that does not depend on the machine: a page's
  // picture file is read once for all the objects that show it).
  qint64 FileReads() const;

  // Where a stopped decode is said (the status log); none: not said.
  void SetLog(std::function<void(const QString&)> log) { m_Log = std::move(log); }
  void Log(const QString& line) const {
    if (m_Log)
      m_Log(line);
  }
  // A test's guard in place of the CPU clock's, asked on the workers (it must be safe there);
  // empty gives the clock back. Taken by each decode as it is queued.
  static void SetGuard(std::function<bool()> guard);
  // The guard of a decode that starts now on the calling thread: the test's, else kDecodeGuard
  // of this thread's CPU time from now (it is asked on this thread only).
  static std::function<bool()> Guard();
  // True once the calling thread has taken `most` of CPU time from now: asked on that thread
  // only, at every step of a decode, it reads the thread's CPU clock (a system call) only when
  // the time since the last read could hold what is left.
  static std::function<bool()> CpuGuard(std::chrono::nanoseconds most);

  // The pool the decodes run on, one for the process.
  static QThreadPool& Pool();
  // Its threads, as it was made with.
  static int Workers();

private:
  struct Job;
  // The queue, shared with the workers: a worker that ends starts the next decodes that fit, so
  // a page's pictures do not wait for turns of the window's loop between them.
  struct Shared;
  // The queued decodes that may begin now, counted as under way (the lock held), and their
  // start on the pool.
  static std::vector<std::shared_ptr<Job>> TakeStartable(Shared& shared);
  static void Begin(const std::shared_ptr<Shared>& shared, const std::vector<std::shared_ptr<Job>>& starting);
  static void Run(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Job>& job);
  // A decode ended (its lock held): handed back to the window's thread.
  static void Ended(Shared& shared, const std::shared_ptr<Job>& job, std::shared_ptr<DecodedPicture> result);
  static void AskTakeIn(Shared& shared);
  // On the window's thread: the ended decodes, as many as the turn has room for.
  void TakeIn();
  // Asked by a worker once the last take-in left none: at once, or at the end of the gap after
  // the last.
  void TakeInSoon();
  void Finish(const std::shared_ptr<Job>& job, const DecodedPicture& result);

  std::unique_ptr<QObject> m_pReceiver;  // where the workers hand their results back
  std::shared_ptr<Shared> m_pShared;
  // Ended decodes moved out of the shared queue, taken in a turn's share at a time (the window's
  // thread only).
  std::deque<std::pair<std::shared_ptr<Job>, std::shared_ptr<DecodedPicture>>> m_Taking;
  QElapsedTimer m_TakenInAt;  // the last take-in's start
  int m_nPending = 0;
  std::function<void(const QString&)> m_Log;
};
