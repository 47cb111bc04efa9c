// What a JSON document would build, counted before it is built: hostile shapes are refused from
// their count, and what the count accepts is what the parse reads.
#include "core/jsoncost.h"
#include "core/jsonfile.h"
#include "common/testutil.h"

#include <QFile>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Items(const char* open, const std::string& item, const char* close, size_t n) {
  std::string text = open;
  text.reserve(n * (item.size() + 1) + 2);
  for (size_t i = 0; i < n; ++i) {
    if (i)
      text += ',';
    text += item;
  }
  return text + close;
}

std::string ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

std::string Nested(unsigned depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonCost, CountsValuesAsTheReaderTokenisesThem) {
  struct Case {
    const char* text;
    uint64_t values, containers, keys;
    unsigned depth;
  } cases[] = {
      {"", 0, 0, 0, 0},
      {"7", 1, 0, 0, 0},
      {R"({"a": 1, "b": [true, null, -2.5e3], "c": {}})", 7, 3, 3, 2},
      {R"(["x\"]{[", "\\", ":,"])", 4, 1, 0, 1},                        // brackets and quotes in strings
      {"[1, /* \" [[[ */ 2 // ]]] \"\n, 3]", 4, 1, 0, 1},             // and in comments
      {R"({"k":{"k":{"k":[]}}})", 4, 4, 3, 4},
      {"/* a comment never closed [[[", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const JsonCost cost = CountJson(c.text);
    EXPECT_EQ(cost.values, c.values);
    EXPECT_EQ(cost.containers, c.containers);
    EXPECT_EQ(cost.keys, c.keys);
    EXPECT_EQ(cost.depth, c.depth);
    EXPECT_FALSE(cost.cut);
  }
  // A comment that hides nothing from the reader hides nothing from the count either.
  const std::string hidden = "/* \" */" + Items("[", "{}", "]", 1000) + "/* \" */";
  EXPECT_EQ(CountJson(hidden).containers, 1001u);
}

// Tiny values cost far more than their bytes: such documents are refused from their count, which
// stops as soon as the limit is passed, and the parse never starts. The reason names the counts.
TEST(JsonCost, HostileShapesAreRefusedBeforeTheyAreBuilt) {
  const uint64_t containers = kMaxJsonCostBytes / 1000;  // more than the budget holds
  const std::string shapes[] = {
      Items("[", "{}", "]", containers),
      Items("[", "[]", "]", containers),
      Nested(kMaxJsonDepth + 1),
      Nested(100000),
      Items("[", Nested(kMaxJsonDepth), "]", 3),
  };
  for (const std::string& text : shapes) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_TRUE(CountJson(text).cut);
    Json::Value root(7);
    QString why;
    EXPECT_EQ(ReadJsonText(text, root, &why), JsonRead::Refused);
    EXPECT_EQ(root, Json::Value(7)) << "nothing is built";
    EXPECT_TRUE(why.startsWith("holds at least ") || why == QString("nests deeper than %1 levels").arg(kMaxJsonDepth))
        << why.toStdString();
  }
  std::string error;
  Json::Value root;
  EXPECT_FALSE(ParseJson(shapes[0], root, &error));
  EXPECT_EQ(QString::fromStdString(error), JsonRefusal(shapes[0]));
  // Right at the limits the document reads.
  EXPECT_EQ(ReadJsonText(Nested(kMaxJsonDepth), root), JsonRead::Read);
  EXPECT_EQ(ReadJsonText(Items("{\"a\":", Nested(kMaxJsonDepth - 1), "}", 1), root), JsonRead::Read);
  EXPECT_EQ(ReadJsonText(Items("[", "{}", "]", 20000), root), JsonRead::Read);
  EXPECT_EQ(root.size(), 20000u);
}

TEST(JsonCost, RefusalTexts) {
  EXPECT_EQ(JsonRefusal("[1]"), "");
  EXPECT_EQ(JsonRefusal("[1, 2]", 5), "is larger than 5 bytes");
  EXPECT_EQ(JsonRefusal("[1, 2]", 6), "");
  EXPECT_EQ(JsonRefusal(Nested(kMaxJsonDepth + 1)), "nests deeper than 200 levels");
  const QString many = JsonRefusal(Items("[", "{}", "]", 500000));
  EXPECT_TRUE(many.startsWith("holds at least ")) << many.toStdString();
  EXPECT_TRUE(many.endsWith(" objects and arrays, more than can be read within 512 MB")) << many.toStdString();
  EXPECT_EQ(JsonFileRefusedText("a.json", "nests deeper than 200 levels"),
            "The file 'a.json' nests deeper than 200 levels: it is not read.");
}

// A save checks its text with the rule its load reads with: what would not read back is not
// written, and the old file stays.
TEST(JsonCost, ASaveThatWouldNotReadBackKeepsTheOldFile) {
  TempHome home;
  const QString path = home.Path() + "doc.json";
  ASSERT_TRUE(SaveJsonText(path, "[1]\n", 100));
  QString error;
  EXPECT_FALSE(SaveJsonText(path, Nested(kMaxJsonDepth + 1), 100000, &error));
  EXPECT_EQ(error, "The file 'doc.json' is not saved: its text nests deeper than 200 levels, so it could not be read "
                   "back. The old file is kept.");
  EXPECT_FALSE(SaveJsonText(path, std::string(101, ' '), 100, &error));
  EXPECT_TRUE(error.contains("its text is larger than 100 bytes")) << error.toStdString();
  EXPECT_EQ(ReadFile(path), "[1]\n");
  Json::Value deep(Json::arrayValue), *at = &deep;
  for (unsigned d = 1; d <= kMaxJsonDepth; ++d)
    at = &at->append(Json::Value(Json::arrayValue));
  EXPECT_FALSE(SaveJsonFile(path, deep, &error));
  EXPECT_EQ(ReadFile(path), "[1]\n");
}

}  // namespace
