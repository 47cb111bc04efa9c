// What a configuration file holds for the switcher that takes it in: each member the reader
// uses, when it is there with its type (a member of another type counts as absent), its texts
// already turned back into the program's own.
//
// Two readers fill it with the same result. A parse of our own reads plain JSON as the program
// writes it (a site's file of thousands of entries is read in a fraction of what a JSON tree
// costs); it leaves anything else (comments, "\u" escapes, fractions, a repeated member, deep
// nesting, a file outside the limits) to JsonCpp's tree, which then decides as it always did.
#pragma once

#include <QString>
#include <optional>
#include <string_view>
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

  bool operator==(const SwitcherFileData&) const = default;
};

// Our own parse of `text`: false when it leaves the text to JsonCpp (anything but plain JSON
// whose root is an object holding a "switcher" object, or entries past the limit), `out` then
// unspecified. Checks no cost: the caller refuses a costly text before either reader.
bool ReadPlainSwitcherText(std::string_view text, SwitcherFileData& out);
// The same from JsonCpp's tree of a text: `root`'s "switcher" object and "presets" array.
// False when there is no "switcher" object.
bool SwitcherDataFromJson(const Json::Value& root, SwitcherFileData& out);
