// JSON files: the styled form every file of the program is written in, and loading that
// never lets an exception or a type surprise out.
#pragma once

#include "core/jsoncost.h"
#include "platform/filereader.h"
#include "platform/filewriter.h"

#include <QString>
#include <json/json.h>
#include <string>

// Both writers write every string and key whole (a NUL included) and keep each byte the reader
// took from a file that is not well-formed UTF-8, so a loaded file saves and loads back the same.
//
// The styled form: no indentation, every member on its own line, an array of plain values on
// one line ("[ a, b ]") when it fits within 160 columns. Ends with a newline.
std::string WriteStyledJson(const Json::Value& root);
// The styled form with bytes from 128 up as they stand, never as "\u" escapes: the driver
// library's files hold 8-bit text whose bytes may happen to form UTF-8.
std::string WriteStyledJson8Bit(const Json::Value& root);
// The compact one-line form; ends with a newline, as JsonCpp's fast writer does.
std::string WriteFastJson(const Json::Value& root);

enum class JsonRead { Read, Malformed, Refused };
// Parses text whose cost JsonRefusal accepts; a document it refuses is not parsed at all. *why
// says what was wrong (the refusal, or the parser's error). Never throws.
JsonRead ReadJsonText(const std::string& text, Json::Value& root, QString* why = nullptr);
// Parses text; false (and an error text) on malformed or refused input, never throws.
bool ParseJson(const std::string& text, Json::Value& root, std::string* error = nullptr);
// "The file 'name' <why>: it is not read."
QString JsonFileRefusedText(const QString& name, const QString& why);
// Reads and parses a file of at most `limit` bytes; false with the reason in *error when given
// (a larger file says so, naming the file and the limit).
bool LoadJsonFile(const QString& path, Json::Value& root, QString* error = nullptr,
                  qint64 limit = qxms::kMaxDocumentFileBytes);
// Writes the whole file under a temporary name and renames it (qxms::WriteFileWhole), so the old
// file survives a failure; false with the reason in *error when given.
bool SaveTextFileAtomic(const QString& path, const std::string& bytes, QString* error = nullptr,
                        qxms::WriteMode mode = qxms::WriteMode::Replace);
bool SaveJsonFile(const QString& path, const Json::Value& root, QString* error = nullptr);
// Writes a JSON document only when its load would read it back (JsonRefusal with the byte limit
// its loader reads with); otherwise nothing is written, the old file stays, and *error says why.
bool SaveJsonText(const QString& path, const std::string& text, qint64 byteLimit, QString* error = nullptr,
                  qxms::WriteMode mode = qxms::WriteMode::Replace);
// As SaveJsonText, in place of the file `read` names only while it is still that one
// (qxms::WriteOverFileRead).
qxms::WriteResult SaveJsonTextOver(const QString& path, const std::string& text, qint64 byteLimit,
                                   const qxms::FileIdentity& read, QString* error = nullptr,
                                   qxms::FileIdentity* written = nullptr);

// Type-checked member access: false (and `out` untouched) when absent or of another type.
bool JsonGetInt(const Json::Value& obj, const char* key, int& out);
bool JsonGetUInt(const Json::Value& obj, const char* key, unsigned& out);
bool JsonGetDouble(const Json::Value& obj, const char* key, double& out);
bool JsonGetBool(const Json::Value& obj, const char* key, bool& out);
bool JsonGetString(const Json::Value& obj, const char* key, std::string& out);
// The member when it exists with the given type, else null.
const Json::Value* JsonGet(const Json::Value& obj, const char* key, Json::ValueType type);
