/*
 * Typed access to JsonCpp members. The readers look a key up by JSON kind, convert the value and
 * write the output only on success, so a caller can preset a default and ignore the result. Text
 * has two pairs, ReadEscaped with Escaped and ReadPlain with Plain, and a member should be read by
 * the partner of the function that wrote it.
 */
#include "pagemodel/pagejson.h"

#include "core/jsonescape.h"
#include "core/jsonfile.h"

#include <cstring>

namespace pagejson {

bool ReadInt(const Json::Value& obj, const char* key, int& out) {
  const Json::Value* v = JsonGet(obj, key, Json::intValue);
  // The intValue kind also covers 64-bit integers; isInt() narrows it to 32 bits, outside which
  // asInt() would throw.
  if (!v || !v->isInt())
    return false;
  out = v->asInt();
  return true;
}

bool ReadReal(const Json::Value& obj, const char* key, double& out) {
  if (const Json::Value* v = JsonGet(obj, key, Json::realValue)) {
    out = v->asDouble();
    return true;
  }
  if (const Json::Value* v = JsonGet(obj, key, Json::intValue)) {
    out = static_cast<double>(v->asLargestInt());
    return true;
  }
  if (const Json::Value* v = JsonGet(obj, key, Json::uintValue)) {
    out = static_cast<double>(v->asLargestUInt());
    return true;
  }
  return false;
}

bool ReadFlag(const Json::Value& obj, const char* key, int& out) {
  if (const Json::Value* v = JsonGet(obj, key, Json::booleanValue)) {
    out = v->asBool() ? 1 : 0;
    return true;
  }
  int n = 0;
  if (ReadInt(obj, key, n)) {
    // Only 1 sets the flag: 2 or -1 reads as 0 and still counts as found.
    out = n == 1 ? 1 : 0;
    return true;
  }
  return false;
}

bool ReadEscaped(const Json::Value& obj, const char* key, QString& out) {
  const Json::Value* v = JsonGet(obj, key, Json::stringValue);
  if (!v)
    return false;
  out = UnescapeJsonString(v->asString());
  return true;
}

Json::Value Escaped(const QString& text) { return Json::Value(EscapeJsonString(text)); }

bool ReadPlain(const Json::Value& obj, const char* key, QString& out) {
  const Json::Value* v = JsonGet(obj, key, Json::stringValue);
  if (!v)
    return false;
  const std::string s = v->asString();
  // The explicit length keeps text that follows an embedded NUL.
  out = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  return true;
}

Json::Value Plain(const QString& text) { return Json::Value(text.toStdString()); }

const Json::Value* ArrayMember(const Json::Value& obj, const char* key) {
  return JsonGet(obj, key, Json::arrayValue);
}

Json::Value* WriteTarget(Json::Value& target, int index) {
  if (index < 0)
    return &target;
  if (target.isNull())
    target = Json::Value(Json::arrayValue);
  if (!target.isArray())
    return nullptr;
  // Indexing past the end grows the array: index 2 on a null target leaves an array of size 3.
  return &target[static_cast<Json::ArrayIndex>(index)];
}

const Json::Value* Member(const Json::Value& obj, const char* key) {
  return obj.find(key, key + std::strlen(key));
}

}  // namespace pagejson
