// The ways pictures leave the image store: pack entries, copies and raw-to-PNG.
#include "project/estexture.h"

#include "platform/filereader.h"
#include "platform/filewriter.h"
#include "platform/prompts.h"
#include "platform/text8.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <array>

namespace {

constexpr char kPackFileName[] = "_prj.png";
constexpr char kExportFailed[] = "Images export failed!";
constexpr char kImageExportFailed[] = "Image: '%1' export failed!";
constexpr int kRawHeader = 18;

bool WriteWhole(const QString& path, const QByteArray& bytes) { return qxms::WriteFileWhole(path, bytes); }

}  // namespace

int GetEncoderClsid(const QString& mimeType) {
  const auto types = QImageWriter::supportedMimeTypes();
  for (int i = 0; i < types.size(); ++i)
    if (QString::fromLatin1(types[i]) == mimeType)
      return i;
  return -1;
}

bool ESTexture::ExportToPack(QIODevice& file) {
  if (m_strName.isEmpty())
    return true;
  QByteArray bytes;
  if (!ReadFile(m_strFolder, true, bytes) || bytes.size() > kMaxPlainLength)
    return false;
  return WritePackEntry(file, m_strName, bytes);
}

bool ESTexture::ExportRaw(QIODevice& file) {
  if (m_strName.isEmpty())
    return true;
  QByteArray bytes;
  if (!ReadFile(m_strFolder, false, bytes) || !WritePackEntry(file, m_strName, bytes))
    return false;
  m_bExported = true;
  return true;
}

bool ESTexture::CopyTo(const QString& destination) {
  if (!IsBareImageName(m_strName))
    return false;
  const QString defaultFolder = DefaultImageFolder();
  // Only a regular file is a source: a pipe or a device is looked at, never opened.
  QFileInfo source(m_strFolder + m_strName);
  const auto readable = [](const QFileInfo& file) { return file.isFile() && file.isReadable(); };
  bool fromOwnFolder = true;
  if (!readable(source)) {
    if (destination == defaultFolder)
      return false;
    source.setFile(defaultFolder + m_strName);
    fromOwnFolder = false;
    if (!readable(source))
      return false;
  }
  if (source.size() == 0 && fromOwnFolder) {
    source.setFile(defaultFolder + m_strName);
    fromOwnFolder = false;
    if (!readable(source))
      return false;
  }
  if (source.size() == 0)
    return false;
  if (fromOwnFolder && destination == m_strFolder)
    return true;
  // An installed program's folder (the user's data folder) has no res/ until its first copy;
  // its pictures there are read before the shipped ones.
  if (destination == defaultFolder && !QDir().mkpath(destination))
    return false;
  QByteArray bytes;
  return qxms::ReadWholeFile(source.filePath(), qxms::kMaxBinaryFileBytes, bytes) == qxms::WholeFileRead::Read &&
         WriteWhole(destination + m_strName, bytes);
}

bool ESTexture::CopyDeciphered(const QString& destination, const QString& resourceFolder) {
  m_Image = QImage();
  QByteArray bytes;
  if (!ReadFile(resourceFolder, true, bytes) || bytes.isEmpty())
    return false;
  return WriteWhole(destination + m_strName, bytes);
}

bool ESTexture::ConvertRawToPng(const QString& source, const QString& destination, QString* error) {
  if (GetEncoderClsid(QStringLiteral("image/png")) < 0)
    return false;
  QByteArray bytes;
  const qxms::WholeFileRead read = qxms::ReadWholeFile(source, qxms::kMaxBinaryFileBytes, bytes);
  if (const QString refused = qxms::FileRefusedText(read, source, qxms::kMaxBinaryFileBytes); error && !refused.isEmpty())
    *error = refused;
  if (read != qxms::WholeFileRead::Read || bytes.size() <= kRawHeader)
    return false;
  const auto* b = reinterpret_cast<const quint8*>(bytes.constData());
  const int w = b[12] | b[13] << 8, h = b[14] | b[15] << 8;
  // Fewer pixel bytes than the header promises: refused rather than read past the data.
  if (static_cast<qint64>(bytes.size() - kRawHeader) < 4LL * w * h)
    return false;
  // Blue, green, red, alpha per pixel is this format's memory order on every host we build for.
  const QImage image(b + kRawHeader, w, h, 4 * w, QImage::Format_ARGB32);
  if (image.isNull())
    return false;
  // Encoded in memory first: a PNG writer stopped by a failed write leaks inside the image library.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  return writer.write(image) && qxms::WriteFileWhole(destination, png);
}

// --- store-wide exports

bool ESTextureCache::ExportAll(const QString& destination, bool toPack) {
  // The pack is written whole under a temporary name: a pack that cannot be finished leaves
  // the old one as it was.
  qxms::CFileWriter pack(m_strResourceFolder + QLatin1String(kPackFileName));
  if (toPack && !pack.Open()) {
    qxms::AppMessageBox(QString::fromLatin1(kExportFailed));
    return false;
  }
  bool ok = true;
  for (const auto& t : m_Textures) {
    if (toPack) {
      if (!t->ExportToPack(pack.Device())) {
        if (pack.Failed())
          break;
        qxms::AppMessageBox(QString::fromLatin1(kImageExportFailed).arg(t->GetName()));
        ok = false;
      }
    } else if (!t->CopyTo(destination)) {
      ok = false;
    }
  }
  if (toPack && !pack.Commit()) {
    qxms::AppMessageBox(QString::fromLatin1(kExportFailed));
    return false;
  }
  return ok;
}

bool ESTextureCache::ExportAllRaw(QIODevice& file) {
  bool ok = true;
  for (const auto& t : m_Textures)
    if (!t->ExportRaw(file)) {
      qxms::AppMessageBox(QString::fromLatin1(kImageExportFailed).arg(t->GetName()));
      ok = false;
    }
  return ok;
}

bool ESTextureCache::CopyAllDeciphered(const QString& destination) {
  bool ok = true;
  for (const auto& t : m_Textures)
    ok = t->CopyDeciphered(destination, m_strResourceFolder) && ok;
  return ok;
}

bool ESTextureCache::ExportImage(QIODevice* file, const QString& name) {
  ESTexture* t = Lookup(name);
  if (!t)
    return true;
  t->AddRef();
  return file && t->ExportOnce(*file);
}

void ESTextureCache::ClearUsed() {
  for (const auto& t : m_Textures)
    t->ClearExported();
}
