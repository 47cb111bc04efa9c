// The image store: named pictures decoded once and shared by reference count among the render
// objects that show them, read from the texture's folder or the default image folder ("res/"
// beside the program), "PICL" containers deciphered first; live preview frames; and the ways
// pictures leave the store (image packs, plain copies, raw-to-PNG).
#pragma once

#include "core/imagepack.h"
#include "pagemodel/panelgeometry.h"
#include "pagemodel/projectseam.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QPainter;

// The default image folder: "res/" in the program folder.
QString DefaultImageFolder();
// A picture name from a file is a bare file name: no separator, no "..", not absolute.
bool IsBareImageName(const QString& name);

// Index of the first image writer of that MIME type, -1 when none.
int GetEncoderClsid(const QString& mimeType);

class ESTexture {
public:
  static constexpr qint64 kMaxPlainLength = 128000000;
  // How long the window waits for one picture's decode; then it stops and the picture is not
  // shown. The bounds keep every picture far below it.
  static constexpr std::chrono::milliseconds kDecodeTime{2000};

  ESTexture(const QString& name, const QString& folder);
  virtual ~ESTexture() = default;
  ESTexture(const ESTexture&) = delete;
  ESTexture& operator=(const ESTexture&) = delete;

  virtual bool CopyTo(const QString& destinationFolder);
  // The picture, read and decoded once per version of its file, by the reader, bounds and stop
  // that judge an image pack's pictures (core/picturecheck.h): a texture whose image came from
  // the file as it is now (same path, size and change times, one stat) answers at once, so every
  // render object that shows it shares that one decode; a file changed on disk is read again.
  virtual bool Load();
  // Reads and decodes the file again, whatever it held.
  bool Reload();
  // Asked in place of kDecodeTime at every read and step of a decode; an empty one gives the
  // time back.
  static void SetDecodeStop(std::function<bool()> stop);
  virtual void AddRef() { ++m_nRefCount; }
  // True when no reference is left (the image is then freed).
  virtual bool Release();

  QSize GetSize() const;
  void Draw(QPainter& dc, const PanelRect& visible, const PanelRect& source, float zoom);
  bool LoadFromPreview(const QByteArray& frame, bool flag);

  bool ExportToPack(QIODevice& file);
  bool ExportRaw(QIODevice& file);
  bool ExportOnce(QIODevice& file) { return m_bExported ? true : ExportRaw(file); }
  // Plain bytes of the picture into destination folder + name; read from `resourceFolder`
  // first, then the default image folder.
  bool CopyDeciphered(const QString& destinationFolder, const QString& resourceFolder);
  // A raw 32-bit Targa image as a PNG file; false when it cannot be; a source too large to read
  // says so in *error (when given).
  static bool ConvertRawToPng(const QString& source, const QString& destination, QString* error = nullptr);

  const QString& GetName() const { return m_strName; }
  const QString& GetFolder() const { return m_strFolder; }
  int GetRefCount() const { return m_nRefCount; }
  bool IsExported() const { return m_bExported; }
  void ClearExported() { m_bExported = false; }
  bool HasImage() const { return !m_Image.isNull(); }
  const QImage& Image() const { return m_Image; }
  static bool IsPreviewName(const QString& name);

private:
  // A file as one stat sees it: which path, its size and its change times. An empty path: none.
  struct FileStamp {
    QString path;
    qint64 size = -1;
    qint64 modified = 0, changed = 0;  // ns since the epoch
    bool operator==(const FileStamp&) const = default;
  };
  // The file a read would take now: `m_strFolder` + name, else the default folder's, else the shipped one.
  FileStamp StampNow() const;
  bool ReadAndDecode(const FileStamp& stamp);

  // The file's bytes from `first` + name, else the default folder; a zero-length first file
  // falls back once. With `decipher`, a "PICL" container's plain bytes. False when none. `from`
  // (when given) gets the path read.
  bool ReadFile(const QString& first, bool decipher, QByteArray& out, QString* from = nullptr) const;

  QString m_strName;
  QImage m_Image;
  QString m_strFolder;
  int m_nRefCount = 1;
  bool m_bExported = false;
  bool m_bValid = true;
  FileStamp m_Stamp;         // of the file the image was decoded from
  FileStamp m_RefusedStamp;  // of the file whose decode last failed
};

class ESTextureCache : public ITextureCache {
public:
  ESTextureCache() = default;
  ~ESTextureCache() override = default;
  ESTextureCache(const ESTextureCache&) = delete;
  ESTextureCache& operator=(const ESTextureCache&) = delete;

  // The texture of that name with one more reference, or a new one (count 1), not loaded.
  ESTexture* Find(const QString& name);
  bool FindOrAdd(const QString& name, const QByteArray& frame, bool flag);
  void ReleaseTexture(ESTexture* texture);
  void Clear() { m_Textures.clear(); }

  // The project's resource folder (where "_prj.png" goes); empty without a project.
  void SetResourceFolder(const QString& folder) { m_strResourceFolder = folder; }
  bool ExportAll(const QString& destinationFolder, bool toPack);
  bool ExportAllRaw(QIODevice& file);
  bool CopyAllDeciphered(const QString& destinationFolder);
  bool ExportImage(QIODevice* file, const QString& name) override;
  void ClearUsed();

  int Count() const { return static_cast<int>(m_Textures.size()); }
  ESTexture* At(int i) const { return m_Textures[static_cast<size_t>(i)].get(); }

private:
  ESTexture* Lookup(const QString& name) const;
  std::vector<std::unique_ptr<ESTexture>> m_Textures;
  QString m_strResourceFolder;
};
