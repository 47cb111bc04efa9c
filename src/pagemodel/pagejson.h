// How the page model reads and writes its JSON members: every read checks the JSON kind and
// leaves the value alone otherwise, so no file can throw out of a loader.
#pragma once

#include <QString>
#include <json/json.h>

namespace pagejson {

// An integer of JsonCpp's signed-integer kind within 32 bits; 3.0, 3e0 or "3" are not.
bool ReadInt(const Json::Value& obj, const char* key, int& out);
// A real or an integer.
bool ReadReal(const Json::Value& obj, const char* key, double& out);
// A boolean as itself, an integer as (value == 1).
bool ReadFlag(const Json::Value& obj, const char* key, int& out);
// Texts users type: stored with the program's "\u" escapes.
bool ReadEscaped(const Json::Value& obj, const char* key, QString& out);
Json::Value Escaped(const QString& text);
// Keywords and plain values: carried as UTF-8 so that any character survives.
bool ReadPlain(const Json::Value& obj, const char* key, QString& out);
Json::Value Plain(const QString& text);
// The member, or null when absent (one lookup).
const Json::Value* Member(const Json::Value& obj, const char* key);
// The member when it is an array; any other kind counts as absent.
const Json::Value* ArrayMember(const Json::Value& obj, const char* key);
// `target` itself for a negative index, else its array element [index] (the target becomes an
// array when it is null). Null when the target cannot hold an element.
Json::Value* WriteTarget(Json::Value& target, int index);

}  // namespace pagejson
