// Loading and saving one element of a drawn kind, for the kind bodies' tests.
#pragma once

#include "core/jsonfile.h"
#include "pagemodel/element.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace bodytest {

inline Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, v)) << text;
  return v;
}

// An element named "E" of `type` loaded with `body`, at 0,0 100 x 40.
inline std::unique_ptr<CElement> Load(IPanelProject* project, const char* type, const std::string& body,
                                      bool skipGeometry = false, CPage* page = nullptr) {
  auto e = std::make_unique<CElement>(page, project, nullptr);
  Json::Value v = Parse(R"({"name":"E","x":0,"y":0,"width":100,"height":40})");
  v["type"] = type;
  v["body"] = Parse(body);
  EXPECT_TRUE(e->LoadJson(v, 0, skipGeometry));
  return e;
}

inline Json::Value SavedBody(CElement& e) {
  Json::Value out(Json::objectValue);
  e.SaveJson(out, -1, false);
  return out["body"];
}

// The body's keys (in JSON's member order), each with its value as written: "a=1 b=\"x\" ".
inline std::string Keys(const Json::Value& body) {
  std::string out;
  for (auto it = body.begin(); it != body.end(); ++it) {
    std::string value = Json::FastWriter().write(*it);
    value.pop_back();  // its newline
    out += it.name() + "=" + value + " ";
  }
  return out;
}

}  // namespace bodytest
