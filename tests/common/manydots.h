// A panel template's text with `count` image elements of 8 x 8 ("dot.png", depth 2) after its first
// landscape page's own elements, laid in rows of 125: the page of many elements that the canvas
// tests and benches show. Made as text, as a JSON value of that many elements is slow to write.
#pragma once

#include <QString>
#include <json/value.h>
#include <json/writer.h>
#include <string>

inline std::string TemplateWithManyDots(Json::Value root, int count) {
  root["landscapeView"]["mainPages"][0]["elements"].append("@dots@");
  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  std::string text = Json::writeString(compact, root);
  std::string dots;
  for (int i = 0; i < count; ++i)
    dots += (i ? "," : "") + QStringLiteral(R"({"body":{"value":"dot.png"},"depth":2,"height":8,"name":"Dot%1",)"
                                            R"("type":"image","visible":1.0,"width":8,"x":%2,"y":%3})")
                                 .arg(i)
                                 .arg(10 + (i % 125) * 8)
                                 .arg(10 + (i / 125 % 90) * 8)
                                 .toStdString();
  text.replace(text.find("\"@dots@\""), 8, dots);
  return text;
}
