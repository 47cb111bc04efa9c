// Panel file pieces the page and panel benches generate their inputs from, and the file
// reads and writes around them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <json/json.h>
#include <string>

namespace benchpanel {

// Builds the JSON of single panel elements and moves whole files between disk and memory. Element
// wraps a body, such as the one Text makes, in common fields of which only the name, type and
// rectangle vary.
inline Json::Value Element(const std::string& name, const char* type, int x, int y, int w, int h, Json::Value body) {
  Json::Value e(Json::objectValue);
  e["fixtype"] = 0;
  e["name"] = name;
  e["type"] = type;
  e["x"] = x;
  e["y"] = y;
  e["width"] = w;
  e["height"] = h;
  e["depth"] = 2;
  e["visible"] = 1.0;
  e["expand"] = 0;
  e["pos"] = 0;
  e["lock"] = 0;
  e["body"] = std::move(body);
  return e;
}

inline Json::Value Text(const std::string& value) {
  Json::Value b(Json::objectValue);
  b["value"] = value;
  b["type"] = "string";
  b["align"] = "center";
  b["al_vert"] = "center";
  b["font"] = "HelveticaNeue";
  b["size"] = 12;
  b["r"] = b["g"] = b["b"] = 0.0;
  b["a"] = 1.0;
  b["flags"] = 0;
  return b;
}

// A file that cannot be opened and an empty one both give an empty array.
inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly alone truncates, so the earlier content is lost even when the write falls
// short.
inline bool WriteAll(const QString& path, const std::string& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) &&
         f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

}  // namespace benchpanel
