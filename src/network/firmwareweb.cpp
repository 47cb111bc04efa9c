/*
 * Fetches a firmware file over HTTP, checks it and keeps the accepted image in a record for later
 * calls. Download looks up the source, has Fetch run the transfer on a worker thread while a
 * nested event loop keeps the window alive, and stores the image only after its checks pass. Each
 * failure returns the record without an image and writes a status line that says why. m_busy
 * guards the nested loop: a call that comes in through it starts no second transfer.
 */
#include "network/firmwareweb.h"

#include "network/webgrab.h"
#include "platform/appglobals.h"
#include "platform/filewriter.h"

#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <thread>

const FirmwareRecord* CFirmwareWebCache::DownloadFirmware(int kind) { return Download(kind, false); }

const FirmwareRecord* CFirmwareWebCache::DownloadVideoFirmware(int kind) { return Download(kind, true); }

const FirmwareRecord* CFirmwareWebCache::Download(int kind, bool video) {
  // A source is matched by kind and video flag together, since kinds 37 and 38 have one of each.
  // The index found is also the index of the record.
  size_t index = 0;
  while (index < kSources.size() && (kSources[index].kind != kind || kSources[index].video != video))
    ++index;
  if (index == kSources.size())
    return nullptr;
  FirmwareRecord& record = m_records[index];
  // A stored image is not fetched again, while a failed download leaves the image null and so lets
  // the next call try once more.
  if (record.image || m_busy)
    return &record;
  const Source& source = kSources[index];
  const QString prefix = video ? QStringLiteral("Video Firmware ") : QStringLiteral("Firmware ");
  const QString server = m_host->FirmwareWebServer();
  std::vector<uint8_t> file;
  const QString address = server + QLatin1String(source.path);
  const size_t limit = video ? kVideoBufferBytes : kFirmwareBufferBytes;
  // With no server set nothing is requested: the default Fetched has 0 bytes received and takes
  // the failure path below.
  const Fetched fetched = server.isEmpty() ? Fetched{} : Fetch(address, file, limit);
  const size_t received = fetched.received;
  const int status = fetched.status;
  if (received == 0) {
    m_host->AddStatusLineTimed(prefix + QStringLiteral("Download Unsuccessful") +
                               FailureCause(server, address, fetched, limit) + QStringLiteral("\r\n"));
    // Without the setting nothing was asked: the line says which setting is missing.
    if (server.isEmpty())
      m_host->AddStatusLineTimed(QString::fromLatin1(kNoServerLine).arg(QDir::toNativeSeparators(g_strAppFolder)));
    return &record;
  }
  const QString notFound = prefix + QStringLiteral("file was not found");
  // An error page is no firmware, whatever its length.
  if (status != kHttpOk) {
    m_host->AddStatusLineTimed(notFound + QStringLiteral(": the server answered HTTP %1 for %2\r\n").arg(status).arg(address));
    return &record;
  }
  if (video) {
    // The image has no header to check: a page or a stub is refused before it can reach a unit.
    const QString foreign = VideoImageProblem(file, fetched.contentType);
    if (!foreign.isEmpty()) {
      m_host->AddStatusLineTimed(notFound + QStringLiteral(": %1 %2\r\n").arg(address, foreign));
      return &record;
    }
    // A raw image brings no header, so an empty one is filled with just the length. No copy goes
    // to disk for this kind.
    record.header = FirmwareHeader();
    record.header.m_nLength = static_cast<int32_t>(received);
    record.image = std::make_shared<const std::vector<uint8_t>>(std::move(file));
    m_host->AddStatusLineTimed(QStringLiteral("Video Firmware Download Successful\r\n"));
    return &record;
  }
  FirmwareHeader header;
  // The order of the tests matters. The size test comes first so that the later subtraction cannot
  // wrap, and a length below 1 is refused before the cast would turn a negative one into a huge
  // number. With 1000 bytes after the header, a length of 1000 passes and 1001 is refused.
  if (received <= static_cast<size_t>(FirmwareHeader::kSize) || !header.Read(file.data(), received) ||
      header.m_nLength < 1 || static_cast<size_t>(header.m_nLength) > received - FirmwareHeader::kSize ||
      header.Model() != QLatin1String(source.model)) {
    m_host->AddStatusLineTimed(notFound + QStringLiteral(": %1 holds no %2 firmware\r\n").arg(address, QLatin1String(source.model)));
    return &record;
  }
  // Bytes past the stated length are dropped. The image in the record starts after the header,
  // while the copy on disk keeps the header.
  const size_t end = FirmwareHeader::kSize + static_cast<size_t>(header.m_nLength);
  record.header = header;
  record.image = std::make_shared<const std::vector<uint8_t>>(file.begin() + FirmwareHeader::kSize,
                                                              file.begin() + static_cast<std::ptrdiff_t>(end));
  WriteCopy(file, end);
  m_host->AddStatusLineTimed(QStringLiteral("Firmware Download Successful\r\n"));
  return &record;
}

QString CFirmwareWebCache::FailureCause(const QString& server, const QString& address, const Fetched& fetched,
                                        size_t limit) const {
  const int status = fetched.status;
  const QString& error = fetched.error;
  if (server.isEmpty())
    return QString();
  // The transfer's own result is looked at before the HTTP status, as it says more. Only without
  // one of these results does the status decide: 404 with no body gives the HTTP line, 0 means no
  // connection, and 200 with no bytes ends at "is empty".
  switch (fetched.result) {
  case CWebGrab::kCancelled: return QStringLiteral(": cancelled while %1 was read").arg(address);
  case CWebGrab::kTooSlow: return QStringLiteral(": %1 came too slowly (%2)").arg(address, error);
  case CWebGrab::kNoAnswer:
    return QStringLiteral(": %1 did not answer within %2 s").arg(server).arg(m_connectSeconds);
  case CWebGrab::kCut: return QStringLiteral(": %1 was cut short (%2)").arg(address, error);
  case CWebGrab::kRefused: return QStringLiteral(": %1 was refused: %2").arg(address, error);
  case CWebGrab::kTooLarge:
    return QStringLiteral(": %1 is larger than the %2 bytes a download takes").arg(address).arg(limit);
  default: break;
  }
  if (status >= 300)
    return QStringLiteral(": the server answered HTTP %1 for %2").arg(status).arg(address);
  if (status == 0)
    return QStringLiteral(": no connection to %1%2").arg(server, error.isEmpty() ? QString() : " (" + error + ")");
  return QStringLiteral(": %1 is empty").arg(address);
}

// Looks at no more than the first 64 bytes, trimmed and in lower case, so a page that opens with
// blank lines or capitals is still recognised. For size, 65535 bytes are refused and 65536 are
// taken.
QString CFirmwareWebCache::VideoImageProblem(const std::vector<uint8_t>& file, const QByteArray& contentType) {
  // A page starts with its markup, whatever type the server gave it.
  const QByteArray start = QByteArray(reinterpret_cast<const char*>(file.data()),
                                      static_cast<qsizetype>(std::min<size_t>(file.size(), 64))).trimmed().toLower();
  const bool page = start.startsWith("<!doctype") || start.startsWith("<html");
  const bool text = qxms::IsTextType(contentType);
  if (text || page)
    return QStringLiteral("is a page (%1), not a video image")
        .arg(text ? QString::fromLatin1(contentType) : QStringLiteral("HTML markup"));
  if (file.size() < kMinVideoImageBytes)
    return QStringLiteral("holds %1 bytes, fewer than any video image (%2)").arg(file.size()).arg(kMinVideoImageBytes);
  return {};
}

CFirmwareWebCache::Fetched CFirmwareWebCache::Fetch(const QString& address, std::vector<uint8_t>& buffer,
                                                     size_t limit) {
  // Set before the event loop starts, because the window's events can call Download again while
  // the loop runs.
  m_busy = true;
  // A program without a GUI application object has no cursor to override.
  const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (cursor)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  Fetched fetched;
  {
    // These locals are used by the worker through references, so they must outlive it: the join
    // comes before the end of this block.
    QEventLoop loop;
    CWebGrab grab;
    std::atomic<bool> cancel{false};
    grab.SetProxy(m_proxyHost, m_proxyPort, m_useProxy);
    grab.SetLowSpeedLimit(m_stallBytes, m_stallSeconds);
    grab.SetConnectTimeOut(m_connectSeconds);
    grab.SetCancelFlag(&cancel);
    // The callback refers to the local cancel flag, so the host must not call it once this block
    // has ended.
    m_host->ShowDownloadWait(QString::fromLatin1(kWaitText), [&cancel] { cancel = true; });
    std::thread worker([&] {
      fetched.received = grab.GetFile(address, buffer, limit, m_agent);
      fetched.status = grab.GetStatusCode();
      fetched.error = grab.GetErrorText();
      fetched.result = grab.GetResult();
      fetched.contentType = grab.GetAnswerHead().contentType;
      // The quit is queued to the thread that owns the loop. A transfer that ends before exec
      // starts is therefore not missed: the event waits until the loop runs.
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The window goes on; the wait dialog keeps the input from it and offers the Cancel.
    loop.exec();
    // After the join this thread alone uses the buffer and the fetched values, so they can be read
    // without a lock.
    worker.join();
    m_host->HideDownloadWait();
  }
  if (cursor)
    QGuiApplication::restoreOverrideCursor();
  m_busy = false;
  return fetched;
}

// A failed write costs just a status line: the record already holds the image, and the download
// still counts as successful.
void CFirmwareWebCache::WriteCopy(const std::vector<uint8_t>& file, size_t size) {
  // Written whole under a temporary name, so that a failed write leaves the old copy.
  const QString path = m_host->FirmwareDataFolder() + QStringLiteral("test.qxf");
  if (!qxms::WriteFileWhole(path, reinterpret_cast<const char*>(file.data()), static_cast<qint64>(size)))
    m_host->AddStatusLineTimed(QStringLiteral("Firmware copy not saved: cannot write \"%1\"\r\n").arg(path));
}
