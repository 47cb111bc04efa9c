// What reading a JSON document would build, counted from its text before anything is built: a
// document's cost lies in its values, not its bytes (ten bytes of "{}," build more than a
// kilobyte of text in one string). Loading and saving check with the same rule, so that every
// file the program writes, it reads back.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

struct JsonCost {
  uint64_t values = 0;       // every value: scalars, strings, objects and arrays
  uint64_t containers = 0;   // objects and arrays among them
  uint64_t keys = 0;         // object members
  uint64_t stringBytes = 0;  // what the buffers of the strings, values and keys, take
  unsigned depth = 0;        // deepest nesting of objects and arrays
  bool cut = false;          // counting stopped at a limit: the counts are at least these

  // Bytes the parse and what the program builds from it take at most, estimated from the counts.
  uint64_t Bytes() const;
};

// Deepest nesting read: beyond it the loaders' recursion (an element in a group in a list...)
// would go deeper than is safe, and no panel comes near it.
constexpr unsigned kMaxJsonDepth = 200;
// What a document may cost to read (JsonCost::Bytes): a panel project of 16 MB as the shipped
// templates are made (in the program's own written form) counts about 310 MB.
constexpr uint64_t kMaxJsonCostBytes = uint64_t{512} << 20;

// Counts the document's values in one pass over the text, as JsonCpp's reader tokenises it
// (strings with their escapes, comments). Stops early once the depth or the cost passes its limit.
JsonCost CountJson(std::string_view text);

// Why a document of this text is not read, as the end of a sentence ("it holds ... : it is
// not read" follows from the callers); empty when it may be read. `byteLimit` < 0: bytes unchecked.
QString JsonRefusal(std::string_view text, qint64 byteLimit = -1);
