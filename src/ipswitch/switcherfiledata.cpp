#include "ipswitch/switcherfiledata.h"

#include "core/jsonescape.h"
#include "core/jsonfile.h"
#include "ipswitch/ipswitcher.h"

#include <cstring>
#include <string>

namespace {

using Entries = std::vector<SwitcherFileData::Entry>;

// Deeper members are not ours (the file's own are three levels down): JsonCpp reads them.
constexpr int kMaxPlainDepth = 32;
// More digits may not fit 64 bits: JsonCpp reads them.
constexpr int kMaxPlainDigits = 18;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Plain JSON only: strings whose escapes are the short ones, integers, true, false, null,
// objects and arrays. What JsonCpp reads otherwise, or may read differently, is given up
// (false), never guessed at: a string's control byte or "\u", a fraction or an exponent, a
// leading zero, a trailing comma, a comment, a repeated member the reader uses.
class PlainReader {
public:
  explicit PlainReader(std::string_view text) : m_p(text.data()), m_end(text.data() + text.size()) {}

  bool Read(SwitcherFileData& out) {
    bool switcher = false;
    unsigned seen = 0;
    const bool read = Next('{') && Object([&](std::string_view key) {
      if (key == "switcher")
        return Once(seen, 1) && Next('{') && (switcher = true) && Switcher(out);
      if (key == "presets")
        return Once(seen, 2) && ArrayOf(out.presets, 0, [&](SwitcherFileData::Preset& p) { return Preset(p); });
      return SkipValue();
    });
    SkipSpace();
    return read && switcher && m_p == m_end;
  }

private:
  // --- the file's objects

  bool Switcher(SwitcherFileData& out) {
    unsigned seen = 0;
    return Object([&](std::string_view key) {
      if (key == "name")
        return Once(seen, 1) && Text(out.name);
      if (key == "n_in")
        return Once(seen, 2) && Int(out.inputCount);
      if (key == "n_out")
        return Once(seen, 4) && Int(out.outputCount);
      if (key == "start")
        return Once(seen, 8) && Int(out.start);
      if (key == "inputs")
        return Once(seen, 16) && EntryArray(out.inputs);
      if (key == "outputs")
        return Once(seen, 32) && EntryArray(out.outputs);
      if (key == "videowalls")
        return Once(seen, 64) && ArrayOf(out.walls, 0, [&](SwitcherFileData::Wall& w) { return Wall(w); });
      return SkipValue();
    });
  }

  // A switcher may have so many entries; a longer array is refused, and JsonCpp's reading says so.
  bool EntryArray(std::optional<Entries>& out) {
    return ArrayOf(out, ipswitch::kMaxEntries, [&](SwitcherFileData::Entry& e) { return Entry(e); });
  }

  bool Entry(SwitcherFileData::Entry& e) {
    if (!Next('{'))
      return SkipValue();  // an element of another type: an entry of defaults
    unsigned seen = 0;
    return Object([&](std::string_view key) {
      if (key == "name")
        return Once(seen, 1) && Text(e.name);
      if (key == "mac")
        return Once(seen, 2) && Text(e.mac);
      if (key == "host")
        return Once(seen, 4) && Text(e.host);
      if (key == "id")
        return Once(seen, 8) && Int(e.id);
      if (key == "sysid")
        return Once(seen, 16) && Int(e.sysid);
      return SkipValue();
    });
  }

  bool Wall(SwitcherFileData::Wall& w) {
    if (!Next('{'))
      return SkipValue();
    unsigned seen = 0;
    return Object([&](std::string_view key) {
      if (key == "name")
        return Once(seen, 1) && Text(w.name);
      if (key == "first")
        return Once(seen, 2) && Int(w.first);
      if (key == "nh")
        return Once(seen, 4) && Int(w.columns);
      if (key == "nv")
        return Once(seen, 8) && Int(w.rows);
      return SkipValue();
    });
  }

  bool Preset(SwitcherFileData::Preset& p) {
    if (!Next('{'))
      return SkipValue();
    unsigned seen = 0;
    return Object([&](std::string_view key) {
      if (key == "name")
        return Once(seen, 1) && Text(p.name);
      if (key == "number")
        return Once(seen, 2) && Int(p.number);
      if (key == "outputs")
        return Once(seen, 4) && Text(p.outputs);
      return SkipValue();
    });
  }

  // --- members the reader uses: of another type they count as absent

  bool Text(std::optional<QString>& out) {
    if (!Next('"'))
      return SkipValue();
    if (!String(m_text))
      return false;
    out = UnescapeJsonString(m_text);
    return true;
  }

  bool Int(std::optional<int>& out) {
    SkipSpace();
    if (m_p == m_end || !(*m_p == '-' || (*m_p >= '0' && *m_p <= '9')))
      return SkipValue();
    int64_t value = 0;
    if (!Number(value))
      return false;
    if (value >= INT32_MIN && value <= INT32_MAX)  // a larger integer is no int to the reader
      out = static_cast<int>(value);
    return true;
  }

  // An array of `T` (another value leaves `out` absent); more than `limit` elements (0: no
  // limit) is given up.
  template <class T, class Element>
  bool ArrayOf(std::optional<std::vector<T>>& out, int limit, Element element) {
    if (!Next('['))
      return SkipValue();
    std::vector<T>& list = out.emplace();
    return Array([&] {
      if (limit > 0 && static_cast<int>(list.size()) >= limit)
        return false;
      return element(list.emplace_back());
    });
  }

  static bool Once(unsigned& seen, unsigned bit) {
    const bool first = (seen & bit) == 0;
    seen |= bit;
    return first;
  }

  // --- plain JSON

  void SkipSpace() {
    while (m_p < m_end && IsSpace(*m_p))
      ++m_p;
  }

  // The next value starts with `c` (not taken).
  bool Next(char c) {
    SkipSpace();
    return m_p < m_end && *m_p == c;
  }

  bool Take(char c) {
    if (!Next(c))
      return false;
    ++m_p;
    return true;
  }

  // After a number or a word: where JsonCpp's own token would end too.
  bool AtDelimiter() const {
    return m_p < m_end && (IsSpace(*m_p) || *m_p == ',' || *m_p == '}' || *m_p == ']');
  }

  // At '{': `member(key)` reads each member's value.
  template <class Member>
  bool Object(Member member) {
    if (!Take('{') || ++m_depth > kMaxPlainDepth)
      return false;
    if (Take('}'))
      return --m_depth, true;
    for (;;) {
      if (!Next('"') || !String(m_key) || !Take(':'))
        return false;
      const std::string key = m_key;  // the member's value may read keys of its own
      if (!member(std::string_view(key)))
        return false;
      if (Take('}'))
        return --m_depth, true;
      if (!Take(','))
        return false;
    }
  }

  // At '[': `element()` reads each element.
  template <class Element>
  bool Array(Element element) {
    if (!Take('[') || ++m_depth > kMaxPlainDepth)
      return false;
    if (Take(']'))
      return --m_depth, true;
    for (;;) {
      if (!element())
        return false;
      if (Take(']'))
        return --m_depth, true;
      if (!Take(','))
        return false;
    }
  }

  bool SkipValue() {
    SkipSpace();
    if (m_p == m_end)
      return false;
    switch (*m_p) {
    case '{': return Object([&](std::string_view) { return SkipValue(); });
    case '[': return Array([&] { return SkipValue(); });
    case '"': return String(m_text);
    case 't': return Word("true");
    case 'f': return Word("false");
    case 'n': return Word("null");
    default: {
      int64_t value = 0;
      return Number(value);
    }
    }
  }

  bool Word(std::string_view word) {
    if (static_cast<size_t>(m_end - m_p) < word.size() || std::memcmp(m_p, word.data(), word.size()) != 0)
      return false;
    m_p += word.size();
    return AtDelimiter();
  }

  // An integer: '-'? digits, no leading zero, no "-0".
  bool Number(int64_t& value) {
    const bool negative = m_p < m_end && *m_p == '-';
    if (negative)
      ++m_p;
    const char* first = m_p;
    for (; m_p < m_end && *m_p >= '0' && *m_p <= '9'; ++m_p) {
      if (m_p - first == kMaxPlainDigits)
        return false;
      value = value * 10 + (*m_p - '0');
    }
    const ptrdiff_t digits = m_p - first;
    if (digits == 0 || (*first == '0' && (digits > 1 || negative)))
      return false;
    if (negative)
      value = -value;
    return AtDelimiter();
  }

  // At '"': the string's bytes, its short escapes undone, into `out`.
  bool String(std::string& out) {
    ++m_p;
    out.clear();
    for (;;) {
      const char* run = m_p;
      while (m_p < m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20)
        ++m_p;
      out.append(run, static_cast<size_t>(m_p - run));
      if (m_p == m_end || static_cast<unsigned char>(*m_p) < 0x20)
        return false;
      if (*m_p++ == '"')
        return true;
      if (m_p == m_end)
        return false;
      switch (*m_p++) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: return false;  // "\u" and the rest
      }
    }
  }

  const char* m_p;
  const char* m_end;
  int m_depth = 0;
  std::string m_key;
  std::string m_text;
};

// --- from JsonCpp's tree, as the reader always took it

void TextOf(const Json::Value& obj, const char* key, std::optional<QString>& out) {
  std::string s;
  if (JsonGetString(obj, key, s))
    out = UnescapeJsonString(s);
}

void IntOf(const Json::Value& obj, const char* key, std::optional<int>& out) {
  int n = 0;
  if (JsonGetInt(obj, key, n))
    out = n;
}

void EntriesOf(const Json::Value& sw, const char* key, std::optional<Entries>& out, bool& tooMany) {
  const Json::Value* array = JsonGet(sw, key, Json::arrayValue);
  if (!array)
    return;
  if (array->size() > static_cast<Json::ArrayIndex>(ipswitch::kMaxEntries)) {
    tooMany = true;
    return;
  }
  Entries& list = out.emplace();
  list.reserve(array->size());
  for (const Json::Value& element : *array) {
    SwitcherFileData::Entry& e = list.emplace_back();
    if (!element.isObject())
      continue;
    TextOf(element, "name", e.name);
    TextOf(element, "mac", e.mac);
    TextOf(element, "host", e.host);
    IntOf(element, "id", e.id);
    IntOf(element, "sysid", e.sysid);
  }
}

}  // namespace

bool ReadPlainSwitcherText(std::string_view text, SwitcherFileData& out) {
  out = {};
  return PlainReader(text).Read(out);
}

bool SwitcherDataFromJson(const Json::Value& root, SwitcherFileData& out) {
  out = {};
  const Json::Value* s = JsonGet(root, "switcher", Json::objectValue);
  if (!s)
    return false;
  TextOf(*s, "name", out.name);
  IntOf(*s, "n_in", out.inputCount);
  IntOf(*s, "n_out", out.outputCount);
  IntOf(*s, "start", out.start);
  EntriesOf(*s, "inputs", out.inputs, out.tooManyEntries);
  EntriesOf(*s, "outputs", out.outputs, out.tooManyEntries);
  if (const Json::Value* walls = JsonGet(*s, "videowalls", Json::arrayValue)) {
    auto& list = out.walls.emplace();
    for (const Json::Value& element : *walls) {
      SwitcherFileData::Wall& w = list.emplace_back();
      TextOf(element, "name", w.name);
      IntOf(element, "first", w.first);
      IntOf(element, "nh", w.columns);
      IntOf(element, "nv", w.rows);
    }
  }
  if (const Json::Value* presets = JsonGet(root, "presets", Json::arrayValue)) {
    auto& list = out.presets.emplace();
    for (const Json::Value& element : *presets) {
      SwitcherFileData::Preset& p = list.emplace_back();
      TextOf(element, "name", p.name);
      IntOf(element, "number", p.number);
      TextOf(element, "outputs", p.outputs);
    }
  }
  return true;
}
