#include "core/jsoncost.h"

#include "platform/filereader.h"

#include <QLocale>
#include <vector>

namespace {

// What one value costs once read (64-bit, glibc): JsonCpp keeps every member and array item in a
// map node of 96 bytes, and copies a key into an allocation of its own; an object or an array
// adds its own map, and an object may become an element of the page model (a bare element is
// 352 bytes, a body up to 424 more, with its names and its place in its parent's list): the
// costliest input, a list's rows of {} each, builds about 1 KB per row.
constexpr uint64_t kValueBytes = 96;
constexpr uint64_t kContainerBytes = 1024;
constexpr uint64_t kKeyBytes = 32;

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

uint64_t JsonCost::Bytes() const { return values * kValueBytes + containers * kContainerBytes + keys * kKeyBytes; }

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
      if (expectKey)
        ++cost.keys;
      else
        ++cost.values;
      expectKey = false;
      // To the closing quote; a backslash takes the next byte with it.
      ++p;
      while (p < n && t[p] != '"')
        p += t[p] == '\\' ? 2 : 1;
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
