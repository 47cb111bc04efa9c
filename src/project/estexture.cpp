#include "project/estexture.h"

#include "core/filecipher.h"
#include "core/imagepack.h"
#include "core/picturecheck.h"
#include "platform/filereader.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <chrono>

#include <sys/stat.h>

namespace {

constexpr char kPreviewInput[] = "ImagePreviewInput_";
constexpr char kPreviewOutput[] = "ImagePreviewOutput_";
constexpr char kPictureTag[] = "PICL";
// Preview frames: a bitmap-file layout with the size at 18 and 22 and pixels from 64.
constexpr int kPreviewPixels = 64;
constexpr int kMaxPreviewSide = 4096;

quint16 Le16(const QByteArray& b, int at) {
  return static_cast<quint16>(static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8);
}

std::function<bool()> g_decodeStop;  // a test's, in place of the time limit

// A file's bytes; false when it cannot be read or is larger than any picture we take.
bool ReadWhole(const QString& path, QByteArray& out) {
  return qxms::ReadWholeFile(path, kMaxPictureFileBytes, out) == qxms::WholeFileRead::Read;
}

}  // namespace

QString DefaultImageFolder() { return qxms::ProgramFolder() + QStringLiteral("res/"); }

bool IsBareImageName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(u'/') && !name.contains(u'\\') && !QDir::isAbsolutePath(name) &&
         !name.contains(QChar(0));
}

ESTexture::ESTexture(const QString& name, const QString& folder) : m_strName(name), m_strFolder(folder) {}

bool ESTexture::IsPreviewName(const QString& name) {
  return name.startsWith(QLatin1String(kPreviewInput)) || name.startsWith(QLatin1String(kPreviewOutput));
}

bool ESTexture::ReadFile(const QString& first, bool decipher, QByteArray& out, QString* from) const {
  out.clear();
  if (!IsBareImageName(m_strName))
    return false;
  const QString fallback = DefaultImageFolder() + m_strName;
  QString path = first + m_strName;
  if (!ReadWhole(path, out) || out.isEmpty()) {
    // The shipped pictures: an installed program's folder has no res/ of its own.
    const QString shipped = qxms::ResourceFolder() + m_strName;
    path = fallback;
    if (!ReadWhole(fallback, out) && (shipped == fallback || !ReadWhole(path = shipped, out)))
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

ESTexture::FileStamp ESTexture::StampNow() const {
  if (!IsBareImageName(m_strName))
    return {};
  // One stat, its times taken as they stand: QFileInfo's times go through the local time zone,
  // which reads the zone file again on every call, and a panel asks for dozens of pictures.
  const auto stamp = [](const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
      return FileStamp{path};
    return FileStamp{path, static_cast<qint64>(st.st_size),
                     static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     static_cast<qint64>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
  };
  // As ReadFile chooses: the texture's folder unless its file is missing or empty there.
  const QString first = m_strFolder + m_strName;
  const QString fallback = DefaultImageFolder() + m_strName;
  FileStamp now = stamp(first);
  if (now.size <= 0 && first != fallback)
    now = stamp(fallback);
  if (now.size < 0) {  // no such file: the shipped res/, as ReadFile (looked up only then)
    const QString shipped = qxms::ResourceFolder() + m_strName;
    if (shipped != fallback)
      now = stamp(shipped);
  }
  return now;
}

bool ESTexture::Load() {
  if (IsPreviewName(m_strName))
    return true;
  const FileStamp now = StampNow();
  if (HasImage() && now.size > 0 && now == m_Stamp)
    return true;
  // A version of the file whose decode failed (or was stopped, after the whole wait) fails at
  // once until the file changes, not again at every build.
  if (!HasImage() && now.size > 0 && now == m_RefusedStamp)
    return false;
  return ReadAndDecode(now);
}

bool ESTexture::Reload() {
  if (IsPreviewName(m_strName))
    return true;
  return ReadAndDecode(StampNow());
}

bool ESTexture::ReadAndDecode(const FileStamp& stamp) {
  m_Image = QImage();
  m_Stamp = {};
  QByteArray bytes;
  QString from;
  if (!ReadFile(m_strFolder, true, bytes, &from) || bytes.isEmpty())
    return false;
  m_bValid = true;
  QImage image;
  PictureBytes picture;
  picture.head = bytes.constData();
  picture.headSize = bytes.size();
  // Held to the bounds an image pack's check holds its pictures to: each picture it passes shows.
  const auto until = std::chrono::steady_clock::now() + kDecodeTime;
  const std::function<bool()> stop =
      g_decodeStop ? g_decodeStop : [until] { return std::chrono::steady_clock::now() > until; };
  if (DecodePicture(picture, kPackPictureBounds, stop, &image).verdict != PictureVerdict::Whole || image.isNull()) {
    m_RefusedStamp = from == stamp.path ? stamp : FileStamp{};
    return false;
  }
  m_RefusedStamp = {};
  m_Image = std::move(image);
  // Taken before the read: a change while reading shows as a new stamp at the next load. A file
  // read from elsewhere than the stamp says (the first was unreadable) is never taken as current.
  m_Stamp = from == stamp.path ? stamp : FileStamp{};
  return true;
}

void ESTexture::SetDecodeStop(std::function<bool()> stop) { g_decodeStop = std::move(stop); }

bool ESTexture::Release() {
  if (m_nRefCount == 0)
    return true;
  if (--m_nRefCount > 0)
    return false;
  m_Image = QImage();
  return true;
}

QSize ESTexture::GetSize() const { return m_bValid && !m_Image.isNull() ? m_Image.size() : QSize(0, 0); }

void ESTexture::Draw(QPainter& dc, const PanelRect& v, const PanelRect& s, float z) {
  if (m_Image.isNull() || !m_bValid)
    return;
  dc.drawImage(QRectF(v.left * z, v.top * z, v.Width() * z, v.Height() * z), m_Image,
               QRectF(s.left, s.top, s.Width(), s.Height()));
}

bool ESTexture::LoadFromPreview(const QByteArray& frame, bool flag) {
  m_Image = QImage();
  if (!flag || frame.size() < kPreviewPixels)
    return false;
  const int w = Le16(frame, 18), h = Le16(frame, 22);
  if (w < 1 || h < 1 || w > kMaxPreviewSide || h > kMaxPreviewSide)
    return false;
  if (static_cast<qint64>(frame.size()) < kPreviewPixels + 4LL * w * h)
    return false;
  QImage image(w, h, QImage::Format_ARGB32);
  if (image.isNull())
    return false;
  const auto* px = reinterpret_cast<const quint8*>(frame.constData()) + kPreviewPixels;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const quint8* row = px + 4LL * w * (h - 1 - y);  // rows from the bottom up
    for (int x = 0; x < w; ++x)
      line[x] = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], 255);
  }
  m_Image = std::move(image);
  return true;
}

// --- the store

ESTexture* ESTextureCache::Lookup(const QString& name) const {
  for (const auto& t : m_Textures)
    if (t->GetName() == name)
      return t.get();
  return nullptr;
}

ESTexture* ESTextureCache::Find(const QString& name) {
  if (ESTexture* t = Lookup(name)) {
    t->AddRef();
    return t;
  }
  m_Textures.push_back(std::make_unique<ESTexture>(name, DefaultImageFolder()));
  return m_Textures.back().get();
}

bool ESTextureCache::FindOrAdd(const QString& name, const QByteArray& frame, bool flag) {
  ESTexture* t = Lookup(name);
  if (!t) {
    m_Textures.push_back(std::make_unique<ESTexture>(name, DefaultImageFolder()));
    t = m_Textures.back().get();
  }
  return t->LoadFromPreview(frame, flag);
}

void ESTextureCache::ReleaseTexture(ESTexture* texture) {
  if (!texture || !texture->Release())
    return;
  std::erase_if(m_Textures, [&](const auto& t) { return t.get() == texture; });
}
