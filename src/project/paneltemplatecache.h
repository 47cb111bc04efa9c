// Panel templates as parsed at their last read. A panel shown again takes its template from
// here while its file is the same one (one stat: the same file, size and change times), instead
// of reading and parsing it anew on the window's thread at every show. What is kept is bounded:
// the few files used last, small ones only; a larger file is read at each use, as before.
#pragma once

#include "core/jsonfile.h"
#include "platform/filereader.h"

#include <QString>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CPanelTemplateCache {
public:
  static constexpr size_t kKeptFiles = 4;
  // What the kept templates' parses take in all, as counted from their text (CountJson): the
  // largest shipped template counts about 7 MB.
  static constexpr uint64_t kKeptCostBytes = uint64_t{16} << 20;

  // The elements a panel may hold (every entry of an "elements" or "groups" list, at any depth:
  // what the load makes an element of), so that what a shown panel keeps is bounded. An element
  // costs the window about 2.5 KB (an image element of a name of its own: 1.7 KB loaded, element
  // and render object; 0.8 KB more shown whole, its picture's entry in the store, its node in the
  // drawing order and the cells' lists; picture_bench p), so a panel at the bound keeps about
  // 330 MB, beside the decoded pictures, which the store bounds (ESTextureCache::kKeptBytes). A
  // template past it is refused whole, and the status log says so (a part of it shown and then
  // saved would lose the rest). The shipped templates hold at most a few hundred.
  static constexpr int kMaxPanelElements = 131072;
  // The elements of a panel's document, counting stopped past `limit`.
  static int CountElements(const Json::Value& root, int limit);

  struct Template {
    std::shared_ptr<const Json::Value> root;  // the parsed object; null unless read and parsed
    qxms::WholeFileRead read = qxms::WholeFileRead::CannotRead;
    JsonRead parsed = JsonRead::Malformed;
    QString why;  // what was wrong when `parsed` is not Read
  };

  // The template at `path` (at most kMaxDocumentFileBytes), read and parsed only when it is not
  // kept as the file now is. A file that is refused or malformed is not kept.
  Template Read(const QString& path);

  // The same in three steps, for a read beside the window's thread: Find on the window's thread
  // (one stat), ReadFile anywhere (it touches nothing of the cache), Take on the window's thread.
  struct FileRead {
    QString path;
    qxms::FileStamp stamp;  // as the file stood before it was read
    Template result;
    uint64_t cost = 0;   // of its parse, counted from its text
    bool keep = false;   // read whole as stamped, and an object
  };
  // True, and `found` set, when the template is kept as its file now is; else `read` is made
  // ready for ReadFile, and what was kept of a changed file is let go.
  bool Find(const QString& path, Template& found, FileRead& read);
  static void ReadFile(FileRead& read);
  // What ReadFile gave, kept where it may be (in place of what is kept for its path).
  const Template& Take(FileRead& read);
  // The files read so far (a use of a kept template reads none).
  int FilesRead() const { return m_nFilesRead; }

private:
  struct Kept {
    QString path;
    qxms::FileStamp stamp;
    uint64_t cost = 0;
    std::shared_ptr<const Json::Value> root;
  };
  void Keep(Kept kept);

  std::vector<Kept> m_Kept;  // the one used last first
  int m_nFilesRead = 0;
};
