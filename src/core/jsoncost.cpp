#include "core/jsoncost.h"

#include "platform/filereader.h"

#include <QLocale>
#include <algorithm>
#include <vector>

namespace {

// What one value costs once read (64-bit, glibc): JsonCpp keeps every member and array item in a
// map node of 96 bytes, and an object or an array adds its own map; an object may become an
// element of the page model (a bare element is 352 bytes, a body up to 424 more, with its names
// and its place in its parent's list): the costliest input, a list's rows of {} each, builds
// about 1 KB per row.
constexpr uint64_t kValueBytes = 96;
constexpr uint64_t kContainerBytes = 1024;
// Every string, a value or a key, even an empty one, gets a buffer of its own from malloc: its
// bytes and a NUL, and for a value 4 bytes of length before them.
constexpr uint64_t kStringValueExtra = 5;
constexpr uint64_t kKeyExtra = 1;
// What malloc takes for a block of n bytes: a chunk of n and 8 bytes rounded up to 16, 32 at
// least; a block from 128 KiB up is mapped whole pages of its own, with 16 bytes of header.
constexpr uint64_t kMmapBytes = uint64_t{128} << 10;
uint64_t MallocBytes(uint64_t n) {
  if (n >= kMmapBytes)
    return (n + 16 + 4095) & ~uint64_t{4095};
  return std::max<uint64_t>(32, (n + 8 + 15) & ~uint64_t{15});
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where a comment that starts at p ends (JsonCpp's "/* */" and "//" comments); p when none starts.
size_t SkipComment(std::string_view t, size_t p) {
  if (p + 1 >= t.size() || t[p] != '/')
    return p;
  if (t[p + 1] == '*') {
    const size_t end = t.find("*/", p + 2);
    return end == std::string_view::npos ? t.size() : end + 2;
  }
  if (t[p + 1] == '/') {
    const size_t end = t.find_first_of("\r\n", p + 2);
    return end == std::string_view::npos ? t.size() : end + 1;
  }
  return p;
}

QString Number(uint64_t n) { return QLocale::c().toString(static_cast<qulonglong>(n)); }

}  // namespace

uint64_t JsonCost::Bytes() const { return values * kValueBytes + containers * kContainerBytes + stringBytes; }

JsonCost CountJson(std::string_view t) {
  JsonCost cost;
  // Per open container: true for an object. Members alternate key and value.
  std::vector<bool> objects;
  bool expectKey = false;
  size_t p = 0;
  const size_t n = t.size();
  while (p < n) {
    const char c = t[p];
    if (IsSpace(c)) {
      ++p;
      continue;
    }
    if (c == '/') {
      const size_t after = SkipComment(t, p);
      p = after == p ? p + 1 : after;
      continue;
    }
    switch (c) {
    case '{':
    case '[':
      ++cost.values;
      ++cost.containers;
      objects.push_back(c == '{');
      expectKey = c == '{';
      if (objects.size() > cost.depth)
        cost.depth = static_cast<unsigned>(objects.size());
      ++p;
      break;
    case '}':
    case ']':
      if (!objects.empty())
        objects.pop_back();
      expectKey = false;
      ++p;
      break;
    case ',':
      expectKey = !objects.empty() && objects.back();
      ++p;
      break;
    case ':':
      expectKey = false;
      ++p;
      break;
    case '"': {
      const bool key = expectKey;
      if (key)
        ++cost.keys;
      else
        ++cost.values;
      expectKey = false;
      // To the closing quote; a backslash takes the next byte with it. The text's length holds
      // the read string's: an escape never reads longer than it is written.
      const size_t start = ++p;
      while (p < n && t[p] != '"')
        p += t[p] == '\\' ? 2 : 1;
      cost.stringBytes += MallocBytes(std::min(p, n) - start + (key ? kKeyExtra : kStringValueExtra));
      ++p;
      break;
    }
    default:
      // A number or a literal (true, false, null): one value up to the next delimiter.
      ++cost.values;
      expectKey = false;
      while (p < n && !IsSpace(t[p]) && t[p] != ',' && t[p] != ']' && t[p] != '}' && t[p] != ':' && t[p] != '"' &&
             t[p] != '/' && t[p] != '[' && t[p] != '{')
        ++p;
      break;
    }
    if (cost.depth > kMaxJsonDepth || cost.Bytes() > kMaxJsonCostBytes) {
      cost.cut = true;
      break;
    }
  }
  return cost;
}

QString JsonRefusal(std::string_view text, qint64 byteLimit) {
  if (byteLimit >= 0 && static_cast<qint64>(text.size()) > byteLimit)
    return QStringLiteral("is larger than ") + qxms::ByteSizeText(byteLimit);
  const JsonCost cost = CountJson(text);
  if (cost.depth > kMaxJsonDepth)
    return QStringLiteral("nests deeper than %1 levels").arg(kMaxJsonDepth);
  if (cost.Bytes() > kMaxJsonCostBytes)
    return QStringLiteral("holds at least %1 values in %2 objects and arrays, more than can be read within %3")
        .arg(Number(cost.values), Number(cost.containers), qxms::ByteSizeText(static_cast<qint64>(kMaxJsonCostBytes)));
  return {};
}
