// JSON load (the parser behind every loader, the typed member access, both writers) and the
// escaping of the program's texts.
#include "fuzztargets.h"

#include "core/jsonescape.h"
#include "core/jsonfile.h"

#include <QString>
#include <string>

namespace {

void Walk(const Json::Value& v) {
  if (v.isString()) {
    UnescapeJsonString(v.asString());
  } else if (v.isArray()) {
    for (const Json::Value& child : v)
      Walk(child);
  } else if (v.isObject()) {
    for (const std::string& key : v.getMemberNames()) {
      int i = 0;
      unsigned u = 0;
      double f = 0;
      bool b = false;
      std::string s;
      JsonGetInt(v, key.c_str(), i);
      JsonGetUInt(v, key.c_str(), u);
      JsonGetDouble(v, key.c_str(), f);
      JsonGetBool(v, key.c_str(), b);
      JsonGetString(v, key.c_str(), s);
      UnescapeJsonString(key);
      Walk(v[key]);
    }
  }
}

}  // namespace

int FuzzJson(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
  case 0: {
    Json::Value root;
    if (!ParseJson(text, root))
      return 0;
    Walk(root);
    // What the writers make must load again.
    Json::Value again;
    // ...and give back every member and value the reader kept.
    FUZZ_CHECK(ParseJson(WriteStyledJson(root), again));
    FUZZ_CHECK(again == root);
    FUZZ_CHECK(ParseJson(WriteFastJson(root), again));
    FUZZ_CHECK(again == root);
    return 0;
  }
  case 1:
    UnescapeJsonString(text);
    return 0;
  default: {
    // A text without backslashes and NULs comes back from its escaped form unchanged.
    QString q(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size() / 2));
    q.remove(QChar(u'\\')).remove(QChar(u'\0'));
    FUZZ_CHECK(UnescapeJsonString(EscapeJsonString(q)) == q);
    return 0;
  }
  }
}
