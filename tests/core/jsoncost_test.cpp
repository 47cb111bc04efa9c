// What a JSON document would build, counted before it is built: hostile shapes are refused from
// their count, and what the count accepts is what the parse reads.
#include "core/jsoncost.h"
#include "core/jsonfile.h"
#include "common/heapcount.h"
#include "common/testutil.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QXMS_COUNT_BY_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QXMS_COUNT_BY_HOOKS 1
#endif
#ifdef QXMS_COUNT_BY_HOOKS
#include <sanitizer/allocator_interface.h>
extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);
#endif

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

// What a piece of work allocates as glibc's malloc takes it, headers and rounding included: the
// bytes it leaves allocated, and the most it held at once.
struct Allocated {
  int64_t kept = 0;
  int64_t peak = 0;
};

#ifdef QXMS_COUNT_BY_HOOKS
// Under the address sanitizer its allocator serves every block: each block the work asks for is
// counted at the size of the chunk glibc's own malloc gives for it (read from the chunk's header).
thread_local bool tCounting = false;
thread_local Allocated tAllocated;

int64_t GlibcChunk(size_t n) {
  void* block = __libc_malloc(n);
  const auto chunk = static_cast<int64_t>(static_cast<const size_t*>(block)[-1] & ~size_t{7});
  __libc_free(block);
  return chunk;
}

void OnMalloc(const volatile void*, size_t n) {
  if (!tCounting)
    return;
  tCounting = false;  // glibc's malloc is asked without counting itself
  tAllocated.kept += GlibcChunk(n);
  tAllocated.peak = std::max(tAllocated.peak, tAllocated.kept);
  tCounting = true;
}

void OnFree(const volatile void* block) {
  if (!tCounting || !block)
    return;
  tCounting = false;
  tAllocated.kept -= GlibcChunk(__sanitizer_get_allocated_size(const_cast<const void*>(block)));
  tCounting = true;
}

template <typename Work>
Allocated Measure(Work work) {
  static const int installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  EXPECT_NE(installed, 0);
  tAllocated = {};
  tCounting = true;
  work();
  tCounting = false;
  return tAllocated;
}
#else
// Without the sanitizer glibc's malloc serves the blocks: each is counted at its chunk on its way
// (common/heapcount.h). What malloc's own caches keep after the work (its per-thread lists of
// freed blocks, which its summary counts as in use) is not the work's.
template <typename Work>
Allocated Measure(Work work) {
  const std::optional<HeapUse> use = ThreadHeapUse(work);
  EXPECT_TRUE(use.has_value());
  return use ? Allocated{use->kept, use->peak} : Allocated{};
}
#endif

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

// The count charges what the parse really builds, shape by shape (measured with glibc's chunk
// sizes): a string, a value or a key, gets a buffer of its own, even an empty one, so a document
// of small strings builds a third more than its values alone.
TEST(JsonCost, TheCountHoldsWhatTheParseAllocates) {
  constexpr size_t kReaderBytes = 64 << 10;
  const std::string longString = "\"" + std::string(40, 's') + "\"";
  std::string keyed = "{", longKeyed = "{", escaped = "[";
  for (int i = 0; i < 5000; ++i) {
    const std::string n = std::to_string(i);
    keyed += (i ? ",\"k" : "\"k") + n + "\":\"\"";
    longKeyed += (i ? ",\"" : "\"") + std::string(40, 'k') + n + "\":0";
    escaped += i ? ",\"\\u00e9\\n\"" : "\"\\u00e9\\n\"";
  }
  const struct {
    const char* shape;
    std::string text;
  } shapes[] = {
      {"empty strings", Items("[", "\"\"", "]", 5000)},
      {"strings of 40 bytes", Items("[", longString, "]", 5000)},
      {"escaped strings", escaped + "]"},
      {"one string of 1 MB", "[\"" + std::string(1 << 20, 'x') + "\"]"},
      {"keyed empty strings", keyed + "}"},
      {"keys of 45 bytes", longKeyed + "}"},
      {"numbers", Items("[", "-1.5e3", "]", 5000)},
      {"literals", Items("[", "true", "]", 5000)},
      {"empty arrays", Items("[", "[]", "]", 5000)},
      {"empty objects", Items("[", "{}", "]", 5000)},
      {"objects of two members", Items("[", R"({"a":1,"b":"x"})", "]", 5000)},
      {"nested to the limit", Items("[", Nested(kMaxJsonDepth - 1), "]", 100)},
  };
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.shape);
    const JsonCost cost = CountJson(s.text);
    ASSERT_FALSE(cost.cut);
    Json::Value root;
    const Allocated parsed = Measure([&] { ASSERT_TRUE(ParseJson(s.text, root)); });
    EXPECT_GT(parsed.kept, 0) << "the measure saw nothing";
    EXPECT_LE(parsed.kept, static_cast<int64_t>(cost.Bytes()));
    // While it reads, the parser holds one string twice at most (decoded, then its buffer), and
    // its own few structures.
    EXPECT_LE(parsed.peak, static_cast<int64_t>(cost.Bytes() + s.text.size() + kReaderBytes));
  }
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

// Empty strings, three bytes each, built 128 bytes each with their buffers: 16.8 MB of them were
// counted at 511.8 MB and built 682.5 MB. A suite of its own: 13 MB of text is counted twice under
// the sanitizers, a few seconds on a busy machine.
TEST(JsonCostOfStrings, EmptyStringsAreRefusedForTheirBuffers) {
  const size_t n = kMaxJsonCostBytes / 120;
  std::string text(3 * n + 1, ',');
  text.front() = '[';
  for (size_t i = 0; i < n; ++i)
    text[3 * i + 1] = text[3 * i + 2] = '"';
  text.back() = ']';
  const JsonCost cost = CountJson(text);
  EXPECT_TRUE(cost.cut);
  EXPECT_LT(cost.values * 96, kMaxJsonCostBytes) << "the values alone would have been read";
  Json::Value root(7);
  EXPECT_EQ(ReadJsonText(text, root), JsonRead::Refused);
  EXPECT_EQ(root, Json::Value(7));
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
