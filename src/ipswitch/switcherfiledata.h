// What a configuration file holds for the switcher that takes it in: each member the reader
// uses, when it is there with its type (a member of another type counts as absent), its texts
// already turned back into the program's own. JsonCpp reads the file; the file is read, parsed
// and judged whole without the model (ParseSwitcherFile), so that a worker of a pool of our own
// can do it while the window goes on.
#pragma once

#include "platform/filereader.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace Json {
class Value;
}

struct SwitcherFileData {
  struct Entry {  // an input or an output; an element that is no object has none of them
    std::optional<QString> name, mac, host;
    std::optional<int> id, sysid;
    bool operator==(const Entry&) const = default;
  };
  struct Wall {
    std::optional<QString> name;
    std::optional<int> first, columns, rows;  // "first", "nh", "nv"
    bool operator==(const Wall&) const = default;
  };
  struct Preset {
    std::optional<QString> name, outputs;
    std::optional<int> number;
    bool operator==(const Preset&) const = default;
  };

  // The "switcher" object's members.
  std::optional<QString> name;
  std::optional<int> inputCount, outputCount, start;  // "n_in", "n_out", "start"
  std::optional<std::vector<Entry>> inputs, outputs;
  std::optional<std::vector<Wall>> walls;               // "videowalls"
  // An "inputs" or "outputs" array longer than a switcher may be: its elements are not read.
  bool tooManyEntries = false;
  // The root's "presets".
  std::optional<std::vector<Preset>> presets;
  // A "videowalls" or "presets" array longer than a switcher holds: what ("video walls",
  // "presets") and how many; no element of it is read.
  QString tooMany;
  int tooManyCount = 0;

  bool operator==(const SwitcherFileData&) const = default;
};

// The members packed into bytes, to be kept until a choice takes them: at most about twice the
// bytes of the file they came from (texts as UTF-16, a member's presence as a bit), where the
// members themselves take up to fifty times the bytes of a file of small elements.
QByteArray PackSwitcherData(const SwitcherFileData& data);
// False (and `out` empty) when `packed` is not what PackSwitcherData made.
bool UnpackSwitcherData(const QByteArray& packed, SwitcherFileData& out);

// From JsonCpp's tree of a text: `root`'s "switcher" object and "presets" array. False when
// there is no "switcher" object.
bool SwitcherDataFromJson(const Json::Value& root, SwitcherFileData& out);

// A configuration file read, parsed and judged, and the file as it was read.
struct SwitcherFileParse {
  enum class Verdict {
    Read,        // `data` holds it
    CannotRead,  // no box: the file is not there or not readable
    TooLarge,    // larger than a configuration may be
    NotRegular,  // a named pipe, a device or a socket: not opened for reading
    Refused,     // `why` says what (its cost, or a list longer than a switcher holds)
    Unknown,     // malformed, no configuration, or outside what the dialogs allow
  };
  Verdict verdict = Verdict::CannotRead;
  QString why;
  SwitcherFileData data;
  // The file as a stat saw it before it was read: its device and inode (the file a link names
  // now: another file of the same size and times, as an archive unpacks them, is not this one),
  // its size and times of change. Size -1: no regular file there.
  qxms::FileStamp stamp;
  // What was read (Read only): what a save of the configuration may write over.
  qxms::FileIdentity read;
};

// Reads and judges the file at `path` whole. Touches nothing else: any thread.
SwitcherFileParse ParseSwitcherFile(const QString& path);
// The file at `path` still is the one `parse` read: the same file, size and times of change.
bool SwitcherFileUnchanged(const QString& path, const SwitcherFileParse& parse);
