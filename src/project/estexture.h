// The image store: named pictures decoded once and shared by reference count among the render
// objects that show them, read from the texture's folder or the default image folder ("res/"
// beside the program), "PICL" containers deciphered first, on the store's workers
// (project/picturedecodes.h); live preview frames; and the ways pictures leave the store (image
// packs, plain copies, raw-to-PNG).
#pragma once

#include "core/imagepack.h"
#include "pagemodel/panelgeometry.h"
#include "pagemodel/projectseam.h"
#include "project/picturedecodes.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class ESObject;
class ESTextureCache;
class QIODevice;
class QPainter;

// The default image folder: "res/" in the program folder.
QString DefaultImageFolder();
// A picture name from a file is a bare file name: no separator, no "..", not absolute.
bool IsBareImageName(const QString& name);

// Index of the first image writer of that MIME type, -1 when none.
int GetEncoderClsid(const QString& mimeType);

// The render objects holding a picture in one state (waiting, shown): a page may show one name
// thousands of times, so each comes and goes at once. A page of many names holds most of them
// once: up to kFew holders are looked for in the list, and only more are placed in a map.
class HolderSet {
public:
  static constexpr size_t kFew = 8;
  // False when it was there already.
  bool Add(ESObject* holder) {
    if (m_Place.empty()) {
      if (std::find(m_Holders.begin(), m_Holders.end(), holder) != m_Holders.end())
        return false;
      if (m_Holders.size() < kFew) {
        m_Holders.push_back(holder);
        return true;
      }
      for (size_t i = 0; i < m_Holders.size(); ++i)
        m_Place.emplace(m_Holders[i], i);
    }
    if (!m_Place.try_emplace(holder, m_Holders.size()).second)
      return false;
    m_Holders.push_back(holder);
    return true;
  }
  void Remove(ESObject* holder) {
    size_t at = 0;
    if (m_Place.empty()) {
      const auto found = std::find(m_Holders.begin(), m_Holders.end(), holder);
      if (found == m_Holders.end())
        return;
      at = static_cast<size_t>(found - m_Holders.begin());
    } else {
      const auto found = m_Place.find(holder);
      if (found == m_Place.end())
        return;
      at = found->second;
      m_Place.erase(found);
    }
    if (at + 1 != m_Holders.size()) {
      m_Holders[at] = m_Holders.back();
      if (!m_Place.empty())
        m_Place[m_Holders[at]] = at;
    }
    m_Holders.pop_back();
  }
  bool empty() const { return m_Holders.empty(); }
  size_t size() const { return m_Holders.size(); }
  const std::vector<ESObject*>& List() const { return m_Holders; }
  // Empties it, giving what it held.
  std::vector<ESObject*> Take() {
    m_Place.clear();
    return std::exchange(m_Holders, {});
  }

private:
  std::vector<ESObject*> m_Holders;
  std::unordered_map<ESObject*, size_t> m_Place;  // empty while the holders are few
};

class ESTexture {
public:
  static constexpr qint64 kMaxPlainLength = 128000000;

  ESTexture(const QString& name, const QString& folder);
  virtual ~ESTexture();
  ESTexture(const ESTexture&) = delete;
  ESTexture& operator=(const ESTexture&) = delete;

  virtual bool CopyTo(const QString& destinationFolder);
  // The picture, read and decoded here, once per version of its file, by the reader and bounds
  // that judge an image pack's pictures (core/picturecheck.h): a texture whose image came from
  // the file as it is now (same path, size and change times, one stat) answers at once, so every
  // render object that shows it shares that one decode; a file changed on disk is read again. A
  // page's render objects ask with Request instead, which decodes on the store's workers. In a
  // store, the image is kept only where the store has room for it, as every decode's is: else it
  // is left out (false) and tried again when room comes.
  virtual bool Load();
  // Reads and decodes the file again, whatever it held.
  bool Reload();
  // Asked in place of the clock's guard (PictureDecodes::kDecodeGuard) at every read and step of
  // a decode, on the thread that decodes; an empty one gives the clock back. A picture it stops
  // is not refused: the next load or build tries it again.
  static void SetDecodeStop(std::function<bool()> stop) { PictureDecodes::SetGuard(std::move(stop)); }

  // --- for the render objects that show it, on the window's thread
  enum class Picture { Ready, Pending, Failed, LeftOut };
  // As Load, without decoding here: Ready when the image of the file as it is now is held (or
  // the texture is a preview's), Failed when this version of the file was refused, LeftOut when
  // the store has no room for what its decode would keep (nothing is decoded; it is tried again
  // for its shown holders when room comes), else Pending: the file is read and decoded on a
  // worker of its store (one decode for every holder), and each holder's OnPicture runs when it
  // ends. A texture outside a store decodes here.
  // `drawn`: the holder's size at the largest scale the canvas draws it (its element's size in
  // page units): of a larger picture the store keeps only as much as its holders draw, and a
  // holder drawing more than is kept gets the image held now while a larger one is decoded.
  Picture Request(ESObject* holder, QSize drawn);
  // A built holder now draws it at `drawn`: a larger image is decoded where the one kept is
  // smaller; the holder's OnPicture runs when it comes.
  void Fit(ESObject* holder, QSize drawn);
  // The holder no longer waits (its page went): a decode nobody waits for is not begun, and one
  // under way ends and is kept for the next show (PictureDecodes::Run).
  void Forget(ESObject* holder);
  // A holder is shown or hidden: the image of a picture no shown holder draws may be let go when
  // the store needs room, and a picture left out for room is tried again for its shown holders.
  void NoteShown(ESObject* holder, bool shown);
  bool IsShown() const { return !m_Shown.empty(); }
  // Keeps the decode under way wanted (and one begun again if it is dropped) until it ends, and
  // then runs `ended` once, whatever the end; `by` names the holding for Unhold.
  void Hold(const void* by, std::function<void()> ended);
  void Unhold(const void* by);
  // The image is let go for room: the next request decodes it again.
  void LetGo();
  // Left out for room at its last decode or ask for one (it is tried again when there is room),
  // and the room that image would take.
  bool IsLeftOut() const { return m_bLeftOut; }
  qint64 LeftOutBytes() const { return m_nLeftOutBytes; }
  // Tries again a picture left out for room, for the holders that show it.
  void TryAgain();

  // The next request reads the file again; the image held stays until the new one comes.
  void Invalidate();
  bool DecodePending() const { return m_pDecode != nullptr; }
  // The store whose workers decode it (null: it decodes where it is asked).
  void SetDecodes(PictureDecodes* decodes) { m_pDecodes = decodes; }
  virtual void AddRef() { ++m_nRefCount; }
  // True when no reference is left (the image is then freed).
  virtual bool Release();

  // The picture's own size (what the whole decode gives), however much of it is kept.
  QSize GetSize() const;
  // What its image holds in memory.
  qint64 KeptBytes() const { return m_Image.sizeInBytes(); }
  void Draw(QPainter& dc, const PanelRect& visible, const PanelRect& source, float zoom);
  // Draw of `image`, a picture of `whole` pixels (GetSize) kept as it was (Image).
  static void DrawImage(QPainter& dc, const QImage& image, QSize whole, const PanelRect& visible,
                        const PanelRect& source, float zoom);
  // Its image is kept by reference to be drawn later as it is now (a snapshot's object that
  // changed): while kept it is not let go for room, and an image replaced meanwhile by a new
  // decode stays counted among the store's until the last keep ends.
  void Keep();
  void Unkeep();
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
  // Draw covers every pixel of its place with the picture's own, nothing of what lies beneath
  // showing: a picture without alpha, in the format Qt draws scaled by one path whatever the clip.
  bool DrawsOpaque() const { return m_bValid && m_Image.format() == QImage::Format_RGB32; }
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
  // A place the picture is looked for holds no regular file: said once.
  void SayNotRegular(const QString& path) const;
  PictureFiles Files(const QString& first) const;
  bool ReadAndDecode(const FileStamp& stamp);
  // Takes in how a read and decode of the file as `stamp` saw it ended (no path: as the read's
  // open saw the file it read); true when shown.
  bool TakeDecode(const FileStamp& stamp, const DecodedPicture& result);
  // Every change of the image goes through here: the store counts what its images hold.
  void SetImage(QImage image, QSize whole);
  // The size asked of it grows to `drawn` (invalid: the whole picture).
  void Ask(QSize drawn);
  // The image held keeps what its holders draw.
  bool Covers() const;
  void Wait(ESObject* holder);
  void UpdateWanted();
  // Runs and forgets what holds it (Hold).
  void EndHolds();
  // The store counts the pictures left out, so that room coming costs nothing while there are none.
  void SetLeftOut(bool leftOut);
  // Begins a decode once the store has room for what it would keep (the room is held for it
  // until it ends); false when there is none: the picture is left out and said, nothing begun.
  bool StartDecode(const FileStamp& stamp);
  // What the decode asked now would keep, at most, at 4 bytes a pixel: of the picture's size
  // where a decode of it gave it, else of the size its holders draw; 0 where neither bounds it
  // (the whole picture asked of a file never decoded): the decode's end then decides.
  qint64 DecodeRoom() const;
  // The room held for the decode under way goes back to the store.
  void EndReservation();
  // No room for `bytes`: left out until there is, said once.
  void LeaveOut(qint64 bytes);
  void Finished(const FileStamp& stamp, const DecodedPicture& result);

  // The file's bytes from `first` + name, else the default folder; a zero-length first file
  // falls back once. With `decipher`, a "PICL" container's plain bytes. False when none. `from`
  // (when given) gets the path read.
  bool ReadFile(const QString& first, bool decipher, QByteArray& out, QString* from = nullptr) const;

  QString m_strName;
  QImage m_Image;
  QSize m_Whole;  // of the picture m_Image keeps
  QSize m_KnownWhole;  // the picture's own size at its last decode, kept when its image goes
  qint64 m_nReserved = 0;  // the room its store holds for the decode under way
  QString m_strFolder;
  int m_nRefCount = 1;
  bool m_bExported = false;
  bool m_bValid = true;
  FileStamp m_Stamp;         // of the file the image was decoded from
  FileStamp m_RefusedStamp;  // of the file whose decode last failed
  mutable QStringList m_SaidNotRegular;  // the paths said to be no regular file
  PictureDecodes* m_pDecodes = nullptr;
  ESTextureCache* m_pCache = nullptr;        // the store that counts its image
  std::shared_ptr<PictureTicket> m_pDecode;  // the decode under way
  HolderSet m_Waiters;                       // the holders waiting for it
  HolderSet m_Waking;                        // the holders its last end still wakes
  bool m_bWakeShown = false, m_bWakeReplaced = false;  // what they are told
  HolderSet m_Shown;                         // the holders shown
  std::vector<std::pair<const void*, std::function<void()>>> m_Holds;
  QSize m_Asked;             // the most its holders draw of it
  bool m_bWholeAsked = false;  // a load asked for the whole picture
  bool m_bLeftOut = false;
  bool m_bNeverFits = false;  // left out, larger than the store's whole bound
  qint64 m_nLeftOutBytes = 0;
  bool m_bLeftOutSaid = false, m_bStopSaid = false;  // each said once until it shows
  // Its place in its store's lists: the images no shown holder draws, oldest first (let go first
  // for room), and the pictures left out for room that shown holders wait for, in the order they
  // were left out. Kept as it changes, so that room is made and tried without a walk of the store.
  void NoteLists();
  bool m_bPreview = false;
  int m_nKeeps = 0;
  qint64 m_nAsideBytes = 0;  // images replaced while kept, still counted
  bool m_bIdle = false, m_bLeftOutShown = false;
  qint64 m_nIdleBytes = 0;  // what it holds as counted among the idle images
  std::list<ESTexture*>::iterator m_itIdle, m_itLeftOutShown;
  // Its waiting holders told of the decode's end: ESTextureCache::kWakesAtOnce now, the rest in
  // the store's later turns (all now outside a store).
  void Wake(bool shown, bool replaced);
  // Wakes until `stop` (asked after each); true while some are left.
  bool WakeSome(const std::function<bool()>& stop);
  friend class ESTextureCache;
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
  void Clear();
  // Up to `count` names may come next (a page's elements, as its load begins them): the table
  // grows for them at once, while it is small, rather than doubling under a load's later turn.
  void ExpectNames(size_t count) { m_ByName.reserve(static_cast<qsizetype>(m_ByName.size() + count)); }
  // Pictures still to be asked, decodes queued or under way on the workers, and holders of an
  // ended one still to be woken.
  bool DecodesPending() const { return !m_Decodes.Idle() || m_nAsksQueued > 0 || !m_Wakes.empty(); }
  PictureDecodes& Decodes() { return m_Decodes; }
  // --- a page's pictures asked a turn's share at a time: asking costs a look at the file and a
  // decode queued per name, and a page may show thousands of names.
  // The pictures a turn asks for as its render objects are built (a panel's own, whatever
  // the turn holds besides); the page's further ones wait for later turns.
  static constexpr int kAsksInTurn = 256;
  // Whether a render object's picture is asked now (counted as asked): not past kAsksInTurn in
  // this turn, nor while others wait for their turn (they keep their order).
  bool AsksNow();
  // The holder's picture is asked (ESObject::AskPicture) in a later turn; until then it counts
  // as a decode pending.
  void QueueAsk(ESObject* holder);
  void Unqueue(ESObject* holder);
  int AsksQueued() const { return static_cast<int>(m_nAsksQueued); }
  // The holders a decode's end wakes (their OnPicture) at once, counted: a picture shown by
  // thousands of elements wakes the rest a share of each later turn, and they wait until then.
  static constexpr int kWakesAtOnce = 256;

  // The default image folder and the shipped one, for its textures: looked up once a turn (the
  // shipped folder's look-up reads the disk, and a page asks for thousands of names).
  const QString& DefaultFolderNow() { return KnowFolders().first; }
  const QString& ShippedFolderNow() { return KnowFolders().second; }

  // Where a picture the guard stopped, or one left out for room, is said.
  void SetLog(std::function<void(const QString&)> log) { m_Decodes.SetLog(std::move(log)); }

  // What the decoded pictures it keeps may hold together. A decode that would pass it first lets
  // go the images no shown object draws; a picture that still finds no room is left out, said,
  // and decoded again when room comes (a picture let go, or its store's others hidden).
  static constexpr qint64 kKeptBytes = qint64{256} << 20;
  qint64 KeptBytes() const { return m_nKept; }
  // Alive while the store is: for what holds its textures beyond its own turns.
  std::weak_ptr<bool> Alive() const { return m_pAlive; }
  qint64 KeptBound() const { return m_nKeptBound; }
  // A test's smaller bound.
  void SetKeptBound(qint64 bytes) { m_nKeptBound = bytes; }
  // Room held for the decodes under way: a decode begins only once the store has room for what
  // it will keep (ESTexture::DecodeRoom), so a page past the bound decodes no picture that would
  // be turned away at its end.
  qint64 ReservedBytes() const { return m_nReserved; }
  // The decodes it began, all told.
  qint64 DecodesBegun() const { return m_nDecodesBegun; }
  // Room for `more` bytes beside what is kept and held, letting go the images no shown object draws
  // (`asking`'s own apart), those hidden longest first; true when there is. Nothing is let go
  // when all of them would not give the room. Its cost is the images let go, whatever the store
  // holds.
  bool MakeRoom(const ESTexture* asking, qint64 more);
  // Pictures left out for room are named in the log up to this many (until every one is shown
  // again); the rest are counted in one line a turn: a page of 100,000 pictures past the bound
  // named 83,000.
  static constexpr int kLeftOutNamed = 16;
  // The images no shown object draws, and what they hold.
  int IdleCount() const { return static_cast<int>(m_Idle.size()); }
  qint64 IdleBytes() const { return m_nIdleBytes; }
  // The textures room-making and its tries looked at, all told: each one looked at is let go or
  // tried, or ends the look.
  qint64 RoomLooks() const { return m_nRoomLooks; }

  // The project's resource folder (where "_prj.png" goes); empty without a project.
  void SetResourceFolder(const QString& folder) { m_strResourceFolder = folder; }
  bool ExportAll(const QString& destinationFolder, bool toPack);
  bool ExportAllRaw(QIODevice& file);
  bool CopyAllDeciphered(const QString& destinationFolder);
  bool ExportImage(QIODevice* file, const QString& name) override;
  void ClearUsed();

  int Count() const { return static_cast<int>(m_Textures.size()); }
  // The i-th in the order of creation (a walk: for tests and exports).
  ESTexture* At(int i) const { return std::next(m_Textures.begin(), i)->get(); }

private:
  using TextureList = std::list<std::unique_ptr<ESTexture>>;
  friend class ESTexture;
  ESTexture* Lookup(const QString& name) const;
  ESTexture* Add(const QString& name);
  // A texture's image changed by `change` bytes.
  void NoteKept(qint64 change);
  // Room may have come: the pictures left out that now fit are tried again, in a later turn.
  void AskTryAgain();
  void TryAgainLeftOut();
  void AskTurn();
  // A texture has holders to wake in later turns; one that goes leaves the queue.
  void QueueWake(ESTexture* texture);
  void UnqueueWake(ESTexture* texture);
  void WakeTurn();
  const std::pair<QString, QString>& KnowFolders();
  PictureDecodes m_Decodes;  // before the textures: they go first
  qint64 m_nKept = 0;
  qint64 m_nReserved = 0;
  qint64 m_nDecodesBegun = 0;
  qint64 m_nKeptBound = kKeptBytes;
  bool m_bTryAgainAsked = false;
  // Holders whose pictures wait for a turn to be asked, in order. Each knows its slot
  // (ESObject::m_nAskSlot, counted from m_nAskBase); one taken out leaves its slot null, passed
  // over. No table of them: grown by a page of 100,000 names, it rehashed every holder at each
  // doubling, in one turn.
  void DropPassedAsks(size_t count);
  std::vector<ESObject*> m_Asks;
  size_t m_nAskBase = 0;
  size_t m_nAskHead = 0;
  size_t m_nAsksQueued = 0;
  bool m_bAskTurnPosted = false;
  int m_nAskedInTurn = 0;  // set back at the next pass of the loop
  std::deque<ESTexture*> m_Wakes;  // before the textures: they leave it as they go
  bool m_bWakeTurnPosted = false;
  std::pair<QString, QString> m_Folders;  // default, shipped: known until the next pass
  bool m_bFoldersKnown = false;
  int m_nLeftOut = 0;  // textures left out for room
  int m_nLeftOutNamed = 0, m_nLeftOutUnsaid = 0;
  void SayLeftOut(const QString& name);
  // Before the textures: they leave the lists as they go.
  std::list<ESTexture*> m_Idle;           // images no shown holder draws, oldest first
  qint64 m_nIdleBytes = 0;
  std::list<ESTexture*> m_LeftOutShown;   // left out for room while shown, in that order
  qint64 m_nRoomLooks = 0;
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);  // for the turn that tries again
  // In the order of their creation, found by name at once: a page of thousands of names asks
  // for each of them.
  TextureList m_Textures;
  QHash<QString, TextureList::iterator> m_ByName;
  QString m_strResourceFolder;
};
