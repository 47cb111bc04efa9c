#include "project/estexture.h"

#include "project/esobject.h"

#include "core/filecipher.h"
#include "core/imagepack.h"
#include "core/picturecheck.h"
#include "platform/filereader.h"
#include "platform/folders.h"
#include "platform/turnbudget.h"

#include <QDir>
#include <QFile>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTimer>
#include <QTransform>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// The pictures of a page asked in one of the turns after its show, about.
constexpr int kAskTurnMs = 4;

constexpr char kPreviewInput[] = "ImagePreviewInput_";
constexpr char kPreviewOutput[] = "ImagePreviewOutput_";
// Preview frames: a bitmap-file layout with the size at 18 and 22 and pixels from 64.
constexpr int kPreviewPixels = 64;
constexpr int kMaxPreviewSide = 4096;

quint16 Le16(const QByteArray& b, int at) {
  return static_cast<quint16>(static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8);
}

// The source pixel under the centre of each device pixel from `from` to `to` of a picture
// drawn over device pixels from `edge` on, `scale` source pixels a device pixel, `start` the
// source's first; within the source rect and the image.
void SourceIndexes(int from, int to, int edge, double start, double scale, int first, int last, std::vector<int>& out) {
  out.resize(static_cast<size_t>(to - from));
  for (int d = from; d < to; ++d) {
    const double at = start + (d - edge + 0.5) * scale;  // never below the source's first (d >= edge)
    out[static_cast<size_t>(d - from)] = std::clamp(at < 0.0 ? first : static_cast<int>(at), first, last);
  }
}

// A picture scaled onto device pixels `edges` under a painter that only moves: each device
// pixel takes the source pixel under its centre, the same whatever part of the picture the clip
// lets through. The raster engine's own scaled draw steps from the clip's edge in fixed point,
// so a page drawn in pieces differed from the whole draw by a source row or column where a
// piece's edge crossed a picture. False where the image's pixels are not whole bytes.
bool DrawSampled(QPainter& dc, const QTransform& m, const QRect& edges, const QImage& image, const QRectF& source) {
  const int bytes = image.depth() / 8;
  if (bytes < 1 || image.depth() % 8 != 0)
    return false;
  QRect shown = edges;
  if (const QPaintDevice* device = dc.device())
    shown &= QRect(0, 0, device->width(), device->height());
  if (dc.hasClipping())
    shown &= m.mapRect(dc.clipBoundingRect()).toAlignedRect();
  if (shown.isEmpty())
    return true;
  thread_local std::vector<int> columns, rows;
  SourceIndexes(shown.left(), shown.right() + 1, edges.left(), source.left(), source.width() / edges.width(),
                std::max(0, static_cast<int>(std::floor(source.left()))),
                std::min(image.width(), static_cast<int>(std::ceil(source.right()))) - 1, columns);
  SourceIndexes(shown.top(), shown.bottom() + 1, edges.top(), source.top(), source.height() / edges.height(),
                std::max(0, static_cast<int>(std::floor(source.top()))),
                std::min(image.height(), static_cast<int>(std::ceil(source.bottom()))) - 1, rows);
  if (columns.front() > columns.back() || rows.front() > rows.back())
    return true;  // no source pixel within the image
  // Drawn from a picture kept for the next of its format (a page draws thousands of them), as
  // large as the largest part drawn, which the device bounds.
  thread_local std::array<QImage, 4> kept;
  auto slot = std::find_if(kept.begin(), kept.end(), [&](const QImage& k) { return k.format() == image.format(); });
  if (slot == kept.end())
    slot = std::find_if(kept.begin(), kept.end(), [](const QImage& k) { return k.isNull(); });
  if (slot == kept.end())
    slot = kept.begin();
  QImage& part = *slot;
  if (part.format() != image.format() || part.width() < shown.width() || part.height() < shown.height())
    part = QImage(std::max(shown.width(), part.format() == image.format() ? part.width() : 0),
                  std::max(shown.height(), part.format() == image.format() ? part.height() : 0), image.format());
  if (part.isNull())
    return false;
  if (image.colorCount() > 0)
    part.setColorTable(image.colorTable());
  const qsizetype line = part.bytesPerLine();
  uchar* bits = part.bits();
  for (int y = 0; y < shown.height(); ++y) {
    uchar* to = bits + line * y;
    if (y > 0 && rows[static_cast<size_t>(y)] == rows[static_cast<size_t>(y - 1)]) {
      std::memcpy(to, to - line, static_cast<size_t>(shown.width() * bytes));
      continue;
    }
    const uchar* from = image.constScanLine(rows[static_cast<size_t>(y)]);
    if (bytes == 4) {
      const auto* in = reinterpret_cast<const quint32*>(from);
      auto* out = reinterpret_cast<quint32*>(to);
      for (int x = 0; x < shown.width(); ++x)
        out[x] = in[columns[static_cast<size_t>(x)]];
    } else {
      for (int x = 0; x < shown.width(); ++x)
        std::memcpy(to + x * bytes, from + columns[static_cast<size_t>(x)] * bytes, static_cast<size_t>(bytes));
    }
  }
  // One to one at a whole device pixel: nothing left for the engine to sample.
  dc.drawImage(QPointF(shown.left() - m.dx(), shown.top() - m.dy()), part, QRectF(0, 0, shown.width(), shown.height()));
  return true;
}

}  // namespace

QString DefaultImageFolder() { return qxms::ProgramFolder() + QStringLiteral("res/"); }

bool IsBareImageName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(u'/') && !name.contains(u'\\') && !QDir::isAbsolutePath(name) &&
         !name.contains(QChar(0));
}

ESTexture::ESTexture(const QString& name, const QString& folder)
    : m_strName(name), m_strFolder(folder), m_bPreview(IsPreviewName(name)) {}

bool ESTexture::IsPreviewName(const QString& name) {
  return name.startsWith(QLatin1String(kPreviewInput)) || name.startsWith(QLatin1String(kPreviewOutput));
}

PictureFiles ESTexture::Files(const QString& first) const {
  if (m_pCache)
    return {m_strName, first, m_pCache->DefaultFolderNow(), m_pCache->ShippedFolderNow()};
  return {m_strName, first, DefaultImageFolder(), qxms::ResourceFolder()};
}

bool ESTexture::ReadFile(const QString& first, bool decipher, QByteArray& out, QString* from) const {
  out.clear();
  return IsBareImageName(m_strName) && ReadPictureBytes(Files(first), decipher, out, from);
}

ESTexture::FileStamp ESTexture::StampNow() const {
  if (!IsBareImageName(m_strName))
    return {};
  // One stat, its times taken as they stand: QFileInfo's times go through the local time zone,
  // which reads the zone file again on every call, and a panel asks for dozens of pictures.
  const auto stamp = [this](const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
      return FileStamp{path};
    if (!S_ISREG(st.st_mode)) {
      // Never opened (a pipe would wait for a writer): looked past as a missing file is, and said
      // once.
      SayNotRegular(path);
      return FileStamp{path};
    }
    return FileStamp{path, static_cast<qint64>(st.st_size),
                     static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     static_cast<qint64>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
  };
  // As ReadFile chooses: the texture's folder unless its file is missing or empty there (the
  // other places named only then: a page asks for thousands of pictures).
  const QString first = m_strFolder + m_strName;
  FileStamp now = stamp(first);
  if (now.size > 0)
    return now;
  const QString fallback = (m_pCache ? m_pCache->DefaultFolderNow() : DefaultImageFolder()) + m_strName;
  if (first != fallback)
    now = stamp(fallback);
  if (now.size < 0) {  // no such file: the shipped res/, as ReadFile (looked up only then)
    const QString shipped = (m_pCache ? m_pCache->ShippedFolderNow() : qxms::ResourceFolder()) + m_strName;
    if (shipped != fallback)
      now = stamp(shipped);
  }
  return now;
}

void ESTexture::SayNotRegular(const QString& path) const {
  if (m_pDecodes && !m_SaidNotRegular.contains(path)) {
    m_pDecodes->Log(QStringLiteral("Picture \"%1\": %2").arg(m_strName, qxms::FileNotRegularText(path)));
    m_SaidNotRegular.append(path);  // one of the three places a picture is looked for
  }
}

ESTexture::~ESTexture() {
  if (m_pDecode)
    m_pDecode->dead = true;
  EndReservation();
  if (m_pCache)
    m_pCache->UnqueueWake(this);
  SetLeftOut(false);
  m_Image = QImage();
  NoteLists();
  if (m_pCache && m_nAsideBytes > 0)
    m_pCache->NoteKept(-m_nAsideBytes);
}

void ESTexture::NoteLists() {
  if (!m_pCache)
    return;
  ESTextureCache& c = *m_pCache;
  const bool idle = !m_Image.isNull() && m_Shown.empty() && !m_bPreview && m_nKeeps == 0;
  if (m_bIdle) {
    c.m_nIdleBytes -= m_nIdleBytes;
    if (idle) {
      m_nIdleBytes = KeptBytes();
      c.m_nIdleBytes += m_nIdleBytes;
    } else {
      c.m_Idle.erase(m_itIdle);
      m_nIdleBytes = 0;
    }
  } else if (idle) {
    m_itIdle = c.m_Idle.insert(c.m_Idle.end(), this);
    m_nIdleBytes = KeptBytes();
    c.m_nIdleBytes += m_nIdleBytes;
  }
  m_bIdle = idle;
  // One larger than the whole store finds room never: it waits for none, nor holds those after it.
  const bool waited = m_bLeftOut && !m_bNeverFits && !m_Shown.empty();
  if (waited == m_bLeftOutShown)
    return;
  if (waited)
    m_itLeftOutShown = c.m_LeftOutShown.insert(c.m_LeftOutShown.end(), this);
  else
    c.m_LeftOutShown.erase(m_itLeftOutShown);
  m_bLeftOutShown = waited;
}

void ESTexture::SetLeftOut(bool leftOut) {
  if (!leftOut)
    m_bNeverFits = false;
  if (m_bLeftOut == leftOut)
    return;
  m_bLeftOut = leftOut;
  if (m_pCache) {
    m_pCache->m_nLeftOut += leftOut ? 1 : -1;
    if (m_pCache->m_nLeftOut == 0)
      m_pCache->m_nLeftOutNamed = 0;  // every one shown: the next are named again
  }
  NoteLists();
}

bool ESTexture::Load() {
  if (IsPreviewName(m_strName))
    return true;
  m_bWholeAsked = true;
  const FileStamp now = StampNow();
  if (HasImage() && now.size > 0 && now == m_Stamp && Covers())
    return true;
  // A version of the file whose decode failed fails at once until the file changes, not again
  // at every build.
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
  if (!IsBareImageName(m_strName)) {
    SetImage(QImage(), QSize());
    m_Stamp = {};
    return false;
  }
  // No room for what a decode of it gave: left out without a decode.
  if (const qint64 room = std::max<qint64>(0, DecodeRoom() - KeptBytes());
      m_pCache && room > 0 && !m_pCache->MakeRoom(this, room)) {
    LeaveOut(room + KeptBytes());
    return false;
  }
  const std::function<bool()> never = [] { return false; };
  const DecodedPicture result =
      ReadAndDecodePicture(Files(m_strFolder), never, PictureDecodes::Guard(), m_bWholeAsked ? QSize() : m_Asked);
  // The store's bound holds here as at a decode's end on its workers.
  if (result.end == PictureEnd::Shown && m_pCache &&
      !m_pCache->MakeRoom(this, result.image.sizeInBytes() - m_Image.sizeInBytes())) {
    m_KnownWhole = result.whole;
    LeaveOut(result.image.sizeInBytes());
    return false;
  }
  return TakeDecode(stamp, result);
}

void ESTexture::SetImage(QImage image, QSize whole) {
  qint64 change = image.sizeInBytes() - m_Image.sizeInBytes();
  // One kept elsewhere to be drawn stays counted: its pixels live on.
  if (m_nKeeps > 0 && !m_Image.isNull() && !m_Image.isDetached() && m_Image.cacheKey() != image.cacheKey()) {
    m_nAsideBytes += m_Image.sizeInBytes();
    change += m_Image.sizeInBytes();
  }
  m_Image = std::move(image);
  m_Whole = m_Image.isNull() ? QSize() : whole;
  NoteLists();
  if (m_pCache && change != 0)
    m_pCache->NoteKept(change);
}

void ESTexture::Ask(QSize drawn) {
  if (!drawn.isValid())
    m_bWholeAsked = true;
  else
    m_Asked = m_Asked.expandedTo(drawn.expandedTo({1, 1}));
}

bool ESTexture::Covers() const {
  if (m_Image.isNull())
    return false;
  const QSize need = m_bWholeAsked ? m_Whole : KeptSize(m_Whole, m_Asked);
  return m_Image.width() >= need.width() && m_Image.height() >= need.height();
}

bool ESTexture::TakeDecode(const FileStamp& asked, const DecodedPicture& result) {
  // A decode begun without a look at the file takes the stamp of the file its read opened.
  const FileStamp stamp = asked.path.isEmpty() && !result.from.isEmpty()
                              ? FileStamp{result.from, result.stamp.size, result.stamp.modified, result.stamp.changed}
                              : asked;
  switch (result.end) {
  case PictureEnd::Shown:
    m_bValid = true;
    m_RefusedStamp = {};
    SetLeftOut(false);
    m_bLeftOutSaid = m_bStopSaid = false;
    SetImage(result.image, result.whole);
    m_KnownWhole = result.whole;
    // Taken before the read: a change while reading shows as a new stamp at the next load. A
    // file read from elsewhere than the stamp says (the first was unreadable) is never taken as
    // current.
    m_Stamp = result.from == stamp.path ? stamp : FileStamp{};
    return true;
  case PictureEnd::Refused:
    m_RefusedStamp = result.from == stamp.path ? stamp : FileStamp{};
    m_KnownWhole = QSize();
    break;
  case PictureEnd::Stopped:
    // Not a verdict: tried again at the next build, said once.
    if (m_pDecodes && !std::exchange(m_bStopSaid, true))
      m_pDecodes->Log(QStringLiteral("Picture \"%1\": its decode was stopped after %2 s of processor time; it is tried "
                                     "again when it is shown next.")
                          .arg(m_strName)
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(PictureDecodes::kDecodeGuard).count()));
    break;
  case PictureEnd::Unread:
  case PictureEnd::Dropped:
    break;
  }
  SetImage(QImage(), QSize());
  m_Stamp = {};
  return false;
}

ESTexture::Picture ESTexture::Request(ESObject* holder, QSize drawn) {
  if (IsPreviewName(m_strName))
    return Picture::Ready;
  Ask(drawn);
  if (!m_pDecode && !HasImage() && m_RefusedStamp == FileStamp{} && m_pDecodes && IsBareImageName(m_strName)) {
    // Nothing of the file is held to compare it with: the worker that reads it stamps the file it
    // opens (a look at the file here cost the window's thread a system call a picture).
    if (!StartDecode(FileStamp{}))
      return Picture::LeftOut;
  } else if (!m_pDecode) {
    const FileStamp now = StampNow();
    if (HasImage() && now.size > 0 && now == m_Stamp) {
      // Drawn larger than kept: shown as it is until the larger image comes (if there is room).
      if (!Covers() && m_pDecodes && StartDecode(now))
        Wait(holder);
      return Picture::Ready;
    }
    if (!HasImage() && now.size > 0 && now == m_RefusedStamp)
      return Picture::Failed;
    if (!m_pDecodes || !IsBareImageName(m_strName))
      return ReadAndDecode(now) ? Picture::Ready : m_bLeftOut ? Picture::LeftOut : Picture::Failed;
    if (!StartDecode(now))
      return Picture::LeftOut;
  } else if (HasImage() && m_Stamp.size > 0 && StampNow() == m_Stamp) {
    // A larger image of the same file is on its way: shown as it is meanwhile.
    Wait(holder);
    return Picture::Ready;
  }
  Wait(holder);
  return Picture::Pending;
}

void ESTexture::Fit(ESObject* holder, QSize drawn) {
  if (IsPreviewName(m_strName) || !HasImage() || !m_pDecodes)
    return;
  Ask(drawn);
  if (Covers())
    return;
  if (!m_pDecode && !StartDecode(StampNow()))
    return;  // shown as it is; drawn larger when there is room
  Wait(holder);
}

void ESTexture::Wait(ESObject* holder) {
  m_Waiters.Add(holder);
  UpdateWanted();
}

void ESTexture::UpdateWanted() {
  if (m_pDecode)
    m_pDecode->wanted = static_cast<int>(m_Waiters.size() + m_Holds.size());
}

qint64 ESTexture::DecodeRoom() const {
  QSize kept;
  if (m_KnownWhole.isValid())
    kept = m_bWholeAsked ? m_KnownWhole : KeptSize(m_KnownWhole, m_Asked);
  else if (!m_bWholeAsked && m_Asked.isValid())
    kept = m_Asked;  // at most what its holders draw
  const qint64 bytes = kept.isValid() ? qint64{4} * kept.width() * kept.height() : 0;
  // Drawn larger than the store holds, a picture never decoded may still be small: its end decides.
  return !m_KnownWhole.isValid() && m_pCache && bytes > m_pCache->KeptBound() ? 0 : bytes;
}

bool ESTexture::StartDecode(const FileStamp& stamp) {
  // Asked before the decode, not at its end: a page past the bound decoded every picture it
  // then turned away.
  EndReservation();
  const qint64 room = std::max<qint64>(0, DecodeRoom() - KeptBytes());
  if (m_pCache && room > 0 && !m_pCache->MakeRoom(this, room)) {
    LeaveOut(room + KeptBytes());
    return false;
  }
  m_nReserved = m_pCache ? room : 0;
  if (m_pCache) {
    m_pCache->m_nReserved += m_nReserved;
    ++m_pCache->m_nDecodesBegun;
  }
  m_pDecode = m_pDecodes->Start(Files(m_strFolder), stamp.size, m_bWholeAsked ? QSize() : m_Asked,
                                [this, stamp](const DecodedPicture& result) { Finished(stamp, result); });
  UpdateWanted();
  return true;
}

void ESTexture::EndReservation() {
  if (m_pCache && m_nReserved > 0) {
    m_pCache->m_nReserved -= m_nReserved;
    m_pCache->AskTryAgain();  // what its image holds may be less than was held for it
  }
  m_nReserved = 0;
}

void ESTexture::LeaveOut(qint64 bytes) {
  m_nLeftOutBytes = bytes;
  // Its holders' next ask tries it again (its file or its size may have changed by then).
  m_bNeverFits = m_pCache && bytes > m_pCache->KeptBound();
  SetLeftOut(true);
  NoteLists();
  if (m_pDecodes && m_pCache && !std::exchange(m_bLeftOutSaid, true))
    m_pCache->SayLeftOut(m_strName);
}

void ESTexture::Forget(ESObject* holder) {
  m_Waiters.Remove(holder);
  m_Waking.Remove(holder);
  UpdateWanted();
}

void ESTexture::NoteShown(ESObject* holder, bool shown) {
  if (shown) {
    m_Shown.Add(holder);
    NoteLists();
    return;
  }
  m_Shown.Remove(holder);
  NoteLists();
  if (m_Shown.empty() && m_pCache)
    m_pCache->AskTryAgain();  // its image may now give room
}

void ESTexture::Hold(const void* by, std::function<void()> ended) {
  m_Holds.emplace_back(by, std::move(ended));
  UpdateWanted();
}

void ESTexture::Unhold(const void* by) {
  std::erase_if(m_Holds, [by](const auto& h) { return h.first == by; });
  UpdateWanted();
}

void ESTexture::EndHolds() {
  for (auto& [by, ended] : std::exchange(m_Holds, {}))
    if (ended)
      ended();
}

void ESTexture::LetGo() {
  SetImage(QImage(), QSize());
  m_Stamp = {};
}

void ESTexture::TryAgain() {
  SetLeftOut(false);
  const std::vector<ESObject*> shown = m_Shown.List();
  for (ESObject* holder : shown)
    holder->TryPictureAgain();
}

void ESTexture::Invalidate() {
  m_Stamp = {};
  m_RefusedStamp = {};
  // A decode under way may have read the file before it changed: its holders wait for a new one.
  m_KnownWhole = QSize();
  if (m_pDecode) {
    m_pDecode->dead = true;
    m_pDecode.reset();
    EndReservation();
    if ((!m_Waiters.empty() || !m_Holds.empty()) && m_pDecodes && !StartDecode(StampNow())) {
      Wake(false, false);
      EndHolds();
    }
  }
}

void ESTexture::Finished(const FileStamp& stamp, const DecodedPicture& result) {
  m_pDecode.reset();
  EndReservation();
  for (const QString& path : result.notRegular)
    SayNotRegular(path);
  if (result.end == PictureEnd::Dropped) {
    // Its holders went, and some came back before it ended.
    if ((!m_Waiters.empty() || !m_Holds.empty()) && !StartDecode(StampNow())) {
      Wake(false, false);
      EndHolds();
    }
    return;
  }
  // Room for it among the pictures kept (it was held for what its holders draw; a picture
  // never decoded may keep more), else it is left out until there is.
  if (result.end == PictureEnd::Shown && m_pCache &&
      !m_pCache->MakeRoom(this, result.image.sizeInBytes() - m_Image.sizeInBytes())) {
    m_KnownWhole = result.whole;
    // Ended for a page that went: not kept, and nothing to say (its next show decodes it).
    if (m_Waiters.empty() && m_Holds.empty() && !IsShown())
      return;
    LeaveOut(result.image.sizeInBytes());
    Wake(false, false);
    EndHolds();
    return;
  }
  const bool replaced = HasImage();
  const bool shown = TakeDecode(stamp, result);
  Wake(shown, replaced);
  EndHolds();
}

void ESTexture::Wake(bool shown, bool replaced) {
  // Those still to wake from an earlier end are told of this one with the rest.
  if (m_Waking.empty()) {
    std::swap(m_Waking, m_Waiters);
    m_bWakeReplaced = false;
  } else {
    for (ESObject* holder : m_Waiters.Take())
      m_Waking.Add(holder);
  }
  m_bWakeShown = shown;
  m_bWakeReplaced = m_bWakeReplaced || replaced;
  // Counted, not timed: the holders of a picture shown on few elements are all told at once.
  int woken = 0;
  if (WakeSome([this, &woken] { return m_pCache && ++woken >= ESTextureCache::kWakesAtOnce; }))
    m_pCache->QueueWake(this);
}

bool ESTexture::WakeSome(const std::function<bool()>& stop) {
  while (!m_Waking.empty()) {
    ESObject* holder = m_Waking.List().back();
    m_Waking.Remove(holder);
    holder->OnPicture(m_bWakeShown, m_bWakeReplaced);
    if (stop())
      break;
  }
  return !m_Waking.empty();
}

bool ESTexture::Release() {
  if (m_nRefCount == 0)
    return true;
  if (--m_nRefCount > 0)
    return false;
  SetImage(QImage(), QSize());
  return true;
}

QSize ESTexture::GetSize() const { return m_bValid && !m_Image.isNull() ? m_Whole : QSize(0, 0); }

void ESTexture::Keep() {
  if (m_nKeeps++ == 0)
    NoteLists();
}

void ESTexture::Unkeep() {
  if (m_nKeeps == 0 || --m_nKeeps > 0)
    return;
  NoteLists();
  if (m_pCache) {
    // Its image may now give room, and what was replaced goes.
    if (const qint64 aside = std::exchange(m_nAsideBytes, 0); aside > 0)
      m_pCache->NoteKept(-aside);
    else if (m_bIdle)
      m_pCache->AskTryAgain();
  }
}

void ESTexture::Draw(QPainter& dc, const PanelRect& v, const PanelRect& s, float z) {
  if (m_bValid)
    DrawImage(dc, m_Image, m_Whole, v, s, z);
}

void ESTexture::DrawImage(QPainter& dc, const QImage& image, QSize whole, const PanelRect& v, const PanelRect& s,
                          float z) {
  if (image.isNull())
    return;
  // The source is in the picture's own pixels; the image may keep fewer.
  const double kx = whole.width() > 0 ? static_cast<double>(image.width()) / whole.width() : 1.0;
  const double ky = whole.height() > 0 ? static_cast<double>(image.height()) / whole.height() : 1.0;
  QRectF target(v.left * z, v.top * z, v.Width() * z, v.Height() * z);
  const QRectF source(s.left * kx, s.top * ky, s.Width() * kx, s.Height() * ky);
  // Each edge on the device pixel its own page unit lands nearest. The raster engine rounds the
  // corner and the size apart (and a sum of the two lands a rounding either side of the same
  // edge of another picture), so a picture within another's rect could reach a pixel past it,
  // where a page drawn in pieces, taking it for covered, left the picture beneath showing.
  const QTransform m = dc.combinedTransform();
  if (m.type() <= QTransform::TxScale) {
    const double zx = static_cast<double>(z) * m.m11(), zy = static_cast<double>(z) * m.m22();
    const auto at = [](int unit, double scale, double offset) {
      return static_cast<int>(std::floor(unit * scale + offset + 0.5));
    };
    const int x0 = at(v.left, zx, m.dx()), x1 = at(v.right, zx, m.dx());
    const int y0 = at(v.top, zy, m.dy()), y1 = at(v.bottom, zy, m.dy());
    const QRect edges(QPoint(std::min(x0, x1), std::min(y0, y1)), QPoint(std::max(x0, x1) - 1, std::max(y0, y1) - 1));
    if (edges.isEmpty())
      return;
    const bool scaled = QSizeF(edges.size()) != source.size() || source.left() != std::floor(source.left()) ||
                        source.top() != std::floor(source.top());
    if (scaled && m.type() <= QTransform::TxTranslate && !dc.testRenderHint(QPainter::SmoothPixmapTransform) &&
        DrawSampled(dc, m, edges, image, source))
      return;
    target = m.inverted().mapRect(QRectF(edges));
  }
  dc.drawImage(target, image, source);
}

bool ESTexture::LoadFromPreview(const QByteArray& frame, bool flag) {
  SetImage(QImage(), QSize());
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
  SetImage(std::move(image), QSize(w, h));
  return true;
}

// --- the store

ESTexture* ESTextureCache::Lookup(const QString& name) const {
  const auto found = m_ByName.constFind(name);
  return found == m_ByName.cend() ? nullptr : found.value()->get();
}

ESTexture* ESTextureCache::Add(const QString& name) {
  m_Textures.push_back(std::make_unique<ESTexture>(name, DefaultFolderNow()));
  ESTexture* added = m_Textures.back().get();
  added->SetDecodes(&m_Decodes);
  added->m_pCache = this;
  m_ByName.insert(name, std::prev(m_Textures.end()));
  return added;
}

void ESTextureCache::Clear() {
  m_ByName.clear();
  m_Textures.clear();
}

void ESTextureCache::NoteKept(qint64 change) {
  m_nKept += change;
  if (change < 0)
    AskTryAgain();
}

bool ESTextureCache::MakeRoom(const ESTexture* asking, qint64 more) {
  const qint64 held = m_nKept + m_nReserved;
  if (more <= 0 || held + more <= m_nKeptBound)
    return true;
  // What letting go every idle image would give, without a walk: none is let go in vain.
  const qint64 given = m_nIdleBytes - (asking && asking->m_bIdle ? asking->m_nIdleBytes : 0);
  ++m_nRoomLooks;
  if (held - given + more > m_nKeptBound)
    return false;
  auto next = m_Idle.begin();
  while (m_nKept + m_nReserved + more > m_nKeptBound && next != m_Idle.end()) {
    ESTexture* t = *next++;  // letting it go takes it off the list
    ++m_nRoomLooks;
    if (t != asking)
      t->LetGo();
  }
  return m_nKept + m_nReserved + more <= m_nKeptBound;
}

void ESTextureCache::SayLeftOut(const QString& name) {
  if (m_nLeftOutNamed < kLeftOutNamed) {
    ++m_nLeftOutNamed;
    m_Decodes.Log(QStringLiteral("Picture \"%1\" is not shown for now: the pictures shown hold %2 of the %3 kept for "
                                 "pictures; it is shown when there is room.")
                      .arg(name, qxms::ByteSizeText(m_nKept), qxms::ByteSizeText(m_nKeptBound)));
    return;
  }
  // The rest counted, and said in one line a turn.
  if (m_nLeftOutUnsaid++ > 0)
    return;
  QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_pAlive)] {
    if (!alive.lock())
      return;
    m_Decodes.Log(QStringLiteral("%1 more pictures are not shown for now: the pictures shown hold %2 of the %3 kept for "
                                 "pictures; they are shown when there is room.")
                      .arg(std::exchange(m_nLeftOutUnsaid, 0))
                      .arg(qxms::ByteSizeText(m_nKept), qxms::ByteSizeText(m_nKeptBound)));
  });
}

void ESTextureCache::AskTryAgain() {
  if (m_bTryAgainAsked || m_LeftOutShown.empty())
    return;
  m_bTryAgainAsked = true;
  QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_pAlive)] {
    if (alive.lock())
      TryAgainLeftOut();
  });
}

void ESTextureCache::TryAgainLeftOut() {
  m_bTryAgainAsked = false;
  // In the order they were left out, as many as the room holds together (their holders may ask
  // in later turns: each counts the room of those before it); the first that does not fit
  // waits. A turn's share: a closed page's holders, not yet taken apart, are passed over one by one.
  const qxms::TurnStop turn = qxms::TurnDeadline(kAskTurnMs);
  qint64 promised = 0;
  for (size_t tries = m_LeftOutShown.size(); tries > 0 && !m_LeftOutShown.empty(); --tries) {
    ESTexture* t = m_LeftOutShown.front();
    const qint64 need = std::max<qint64>(0, t->LeftOutBytes() - t->KeptBytes());
    if (!MakeRoom(t, promised + need))
      return;
    promised += need;
    t->TryAgain();  // off the list (at its end again when its holder's ask finds no room)
    if (turn.hasExpired()) {
      AskTryAgain();
      return;
    }
  }
}

const std::pair<QString, QString>& ESTextureCache::KnowFolders() {
  if (!std::exchange(m_bFoldersKnown, true)) {
    m_Folders = {DefaultImageFolder(), qxms::ResourceFolder()};
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_pAlive)] {
      if (alive.lock())
        m_bFoldersKnown = false;
    });
  }
  return m_Folders;
}

bool ESTextureCache::AsksNow() {
  if (m_nAsksQueued > 0 || m_nAskedInTurn >= kAsksInTurn)
    return false;
  // Counted, not timed: a panel shows the same whatever the machine is doing.
  if (m_nAskedInTurn++ == 0)
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_pAlive)] {
      if (alive.lock())
        m_nAskedInTurn = 0;
    });
  return true;
}

void ESTextureCache::QueueAsk(ESObject* holder) {
  if (holder->m_bAskQueued)
    return;
  holder->m_bAskQueued = true;
  holder->m_nAskSlot = m_nAskBase + m_Asks.size();
  m_Asks.push_back(holder);
  ++m_nAsksQueued;
  if (std::exchange(m_bAskTurnPosted, true))
    return;
  QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_pAlive)] {
    if (alive.lock())
      AskTurn();
  });
}

void ESTextureCache::Unqueue(ESObject* holder) {
  if (!holder->m_bAskQueued)
    return;
  holder->m_bAskQueued = false;
  m_Asks[holder->m_nAskSlot - m_nAskBase] = nullptr;
  if (--m_nAsksQueued == 0)
    DropPassedAsks(m_Asks.size());
}

void ESTextureCache::DropPassedAsks(size_t count) {
  m_Asks.erase(m_Asks.begin(), m_Asks.begin() + static_cast<std::ptrdiff_t>(count));
  m_nAskBase += count;  // the slots after them keep their numbers
  m_nAskHead = 0;
}

void ESTextureCache::AskTurn() {
  m_bAskTurnPosted = false;
  const qxms::TurnStop turn = qxms::TurnDeadline(kAskTurnMs);
  while (m_nAskHead < m_Asks.size() && !turn.hasExpired()) {
    ESObject* holder = m_Asks[m_nAskHead++];
    if (!holder)
      continue;
    holder->m_bAskQueued = false;
    --m_nAsksQueued;
    holder->AskPicture();
  }
  // Asks that keep coming as fast as they go never empty the queue: the slots passed go too.
  if (m_nAsksQueued == 0)
    DropPassedAsks(m_Asks.size());
  else if (m_nAskHead > kAsksInTurn && m_nAskHead * 2 > m_Asks.size())
    DropPassedAsks(m_nAskHead);
  if (m_nAsksQueued > 0 && !std::exchange(m_bAskTurnPosted, true)) {
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_pAlive)] {
      if (alive.lock())
        AskTurn();
    });
  }
}

void ESTextureCache::QueueWake(ESTexture* texture) {
  if (std::find(m_Wakes.begin(), m_Wakes.end(), texture) == m_Wakes.end())
    m_Wakes.push_back(texture);
  if (std::exchange(m_bWakeTurnPosted, true))
    return;
  QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_pAlive)] {
    if (alive.lock())
      WakeTurn();
  });
}

void ESTextureCache::UnqueueWake(ESTexture* texture) {
  std::erase(m_Wakes, texture);
}

void ESTextureCache::WakeTurn() {
  m_bWakeTurnPosted = false;
  const qxms::TurnStop turn = qxms::TurnDeadline(kAskTurnMs);
  while (!m_Wakes.empty() && !turn.hasExpired()) {
    ESTexture* texture = m_Wakes.front();
    if (texture->m_Waking.empty() || !texture->WakeSome([&turn] { return turn.hasExpired(); }))
      m_Wakes.pop_front();
  }
  if (!m_Wakes.empty() && !std::exchange(m_bWakeTurnPosted, true)) {
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_pAlive)] {
      if (alive.lock())
        WakeTurn();
    });
  }
}

ESTexture* ESTextureCache::Find(const QString& name) {
  if (ESTexture* t = Lookup(name)) {
    t->AddRef();
    return t;
  }
  return Add(name);
}

bool ESTextureCache::FindOrAdd(const QString& name, const QByteArray& frame, bool flag) {
  ESTexture* t = Lookup(name);
  if (!t)
    t = Add(name);
  return t->LoadFromPreview(frame, flag);
}

void ESTextureCache::ReleaseTexture(ESTexture* texture) {
  if (!texture || !texture->Release())
    return;
  const auto found = m_ByName.find(texture->GetName());
  if (found == m_ByName.end() || found.value()->get() != texture)
    return;  // not one of this store's
  const TextureList::iterator place = found.value();
  m_ByName.erase(found);
  m_Textures.erase(place);
}
