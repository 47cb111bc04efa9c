#include "library/drivervocabulary.h"

#include <string>
#include <unordered_map>

namespace {

// Letter case is ASCII only, as the table's names are; any other character must match exactly,
// and the table has none, so a name holding one matches nothing.
bool FoldAscii(const QString& name, std::string& out) {
  out.clear();
  out.reserve(static_cast<size_t>(name.size()));
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    if (u >= 128)
      return false;
    out += static_cast<char>(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
  }
  return true;
}

// Every driver load asks this for each of its commands: one folded map, built once, where
// the lowest index keeps a name that several rows share ("BACK" stays 81, not 91).
const std::unordered_map<std::string, int>& StandardIndexMap() {
  static const std::unordered_map<std::string, int> map = [] {
    std::unordered_map<std::string, int> m;
    std::string folded;
    for (int index = 1; index <= kStandardCommandCount; ++index)
      for (int variant = 0; variant < 4; ++variant)
        if (FoldAscii(QLatin1String(IRCommandNames[index][variant]), folded))
          m.emplace(folded, index);
    return m;
  }();
  return map;
}

template <size_t N>
int FindExact(const char* const (&names)[N], const QString& name) {
  for (size_t i = 0; i < N; ++i)
    if (name == QLatin1String(names[i]))
      return static_cast<int>(i);
  return -1;
}

}  // namespace

int FindStandardIndex(const QString& name) {
  std::string folded;
  if (!FoldAscii(name, folded))
    return 0;
  const auto& map = StandardIndexMap();
  const auto it = map.find(folded);
  return it == map.end() ? 0 : it->second;
}

QString StandardCommandName(int index) {
  if (index < 0 || index > kStandardCommandCount)
    index = 0;
  return QLatin1String(IRCommandNames[index][0]);
}

int FindPortType(const QString& name) { return FindExact(PortTypeNames, name); }
int FindLibraryFormat(const QString& name) { return FindExact(LibraryFormatNames, name); }

int FindCableBoxType(const QString& name) {
  for (int i = 0; i < kCableBoxTypeCount; ++i)
    if (name == QLatin1String(CableBoxTypes[i].name))
      return i;
  return -1;
}

int PortTypeFromName(const QString& name, int held) {
  const int index = FindPortType(name);
  return index < 0 ? held : index;
}

int LibraryFormatFromName(const QString& name, int held) {
  const int index = FindLibraryFormat(name);
  return index < 0 ? held : index;
}

int CableBoxTypeCode(const QString& name) {
  const int index = FindCableBoxType(name);
  return index < 0 ? 0 : CableBoxTypes[index].code;
}

QString PortTypeName(int index) {
  return index >= 0 && index < kPortTypeCount ? QString(QLatin1String(PortTypeNames[index])) : QString();
}

QString LibraryFormatName(int index) {
  return index >= 0 && index < kLibraryFormatCount ? QString(QLatin1String(LibraryFormatNames[index]))
                                                    : QString();
}
