// Collecting a reply as the serial and TCP links hand it over (4 KB at a time, and byte by
// byte): a status dump in prompt mode at 1 KB, 16 KB and 64 KB (the HC4100's prompt), the same
// as a scan reply (an unidentified device: any of eight prompts), and a never-ending text of a
// link kind without a prompt. "collect" rows time the collection alone (a link without a
// device: the handler only empties the text); "reply" rows add the status parse of each reply.
// Beside them, plain suffix matchers on the same bytes (append, compare the prompt at the end)
// into a QString and into a byte string: the floor the collection's goal is set against. The
// time per byte must stay flat as the reply grows. bench/replyparser_bench.sh compares with grep.
//
//   replyparser_bench                      run, then print the time per byte of each case
//   replyparser_bench --write-replies DIR  write the replies and prompts for the script
#include "perbytereporter.h"
#include "device/csdevice.h"
#include "device/hc_controller.h"
#include "device/replyparser.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr int kSizes[] = {1 << 10, 16 << 10, 64 << 10};
constexpr int kPromptlessBytes = 1 << 20;
constexpr char kPrompt[] = "QX-HC4100>";

std::string MakeReply(int bytes, const char* prompt) {
  std::string out = "\rTessaly Technology\rQX-HC4100        F/W Version : 1.05 --\r";
  for (int i = 0; static_cast<int>(out.size()) < bytes - 16; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%04d: Device ID = Encoder %04d    , MAC = 00:1A:2B:00:10:%02X\r", i % 10000,
                  i % 10000, i % 256);
    out += line;
  }
  out.resize(static_cast<size_t>(bytes) - std::strlen(prompt));
  return out + prompt;
}

// As the link's drain hands the bytes over: what one read took from the ring at a time.
constexpr size_t kHandOver = 4096;

void Feed(CControllerLink& link, const std::string& bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t pos = 0; pos < bytes.size(); pos += kHandOver)
    link.OnReceiveBytes(p + pos, std::min(kHandOver, bytes.size() - pos));
}

void FeedByteByByte(CControllerLink& link, const std::string& bytes) {
  for (char c : bytes)
    link.OnReceiveChar(static_cast<uint8_t>(c));
}

void PerByte(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.counters["s/byte"] = benchmark::Counter(static_cast<double>(bytes),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

// A status read (code 95) on a link of `linkKind`: every reply completes at its prompt. Without
// a device only the collection runs (the handler just empties the text); with one, the status
// parse follows each reply.
void PromptReply(benchmark::State& state, int linkKind, bool parse, bool byteByByte = false) {
  const std::string reply = MakeReply(static_cast<int>(state.range(0)), kPrompt);
  CSDevice d;
  d.m_nKind = 34;
  CControllerLink link(parse ? &d : nullptr, linkKind);
  for (auto _ : state) {
    link.m_nCurrentCommand = 95;
    if (byteByByte)
      FeedByteByByte(link, reply);
    else
      Feed(link, reply);
    benchmark::DoNotOptimize(d.m_Dev.m_strIP);
  }
  if (link.m_bReady != 1)
    state.SkipWithError("the reply did not complete");
  PerByte(state, reply.size());
}
void BM_PromptCollect(benchmark::State& state) { PromptReply(state, 34, false); }
void BM_ScanCollect(benchmark::State& state) { PromptReply(state, 0, false); }
void BM_PromptCollectBytes(benchmark::State& state) { PromptReply(state, 34, false, true); }
void BM_PromptParse(benchmark::State& state) { PromptReply(state, 34, true); }
void BM_ScanParse(benchmark::State& state) { PromptReply(state, 0, true); }
BENCHMARK(BM_PromptCollect)->Name("prompt collect")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);
BENCHMARK(BM_ScanCollect)->Name("scan collect")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);
BENCHMARK(BM_PromptCollectBytes)->Name("prompt collect per byte")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);
BENCHMARK(BM_PromptParse)->Name("prompt reply")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);
BENCHMARK(BM_ScanParse)->Name("scan reply")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);

// The floor: the same bytes appended to a text and the prompt compared at its end. The first
// keeps a QString as the link does (its handlers take the text); the second a byte string.
void BM_SuffixMatcher(benchmark::State& state) {
  const std::string reply = MakeReply(static_cast<int>(state.range(0)), kPrompt);
  const QString prompt = QString::fromLatin1(kPrompt);
  const char16_t end = prompt.back().unicode();
  QString text;
  int64_t found = 0;
  for (auto _ : state) {
    for (char c : reply) {
      const char16_t u = static_cast<uint8_t>(c);
      text.append(QChar(u));
      if (u == end && text.endsWith(prompt)) {
        ++found;
        text.clear();
      }
    }
    benchmark::DoNotOptimize(found);
  }
  PerByte(state, reply.size());
}
BENCHMARK(BM_SuffixMatcher)->Name("suffix matcher")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);

void BM_ByteSuffixMatcher(benchmark::State& state) {
  const std::string reply = MakeReply(static_cast<int>(state.range(0)), kPrompt);
  const size_t length = std::strlen(kPrompt);
  std::string text;
  int64_t found = 0;
  for (auto _ : state) {
    for (char c : reply) {
      text.push_back(c);
      if (c == kPrompt[length - 1] && text.size() >= length &&
          std::memcmp(text.data() + text.size() - length, kPrompt, length) == 0) {
        ++found;
        text.clear();
      }
    }
    benchmark::DoNotOptimize(found);
  }
  PerByte(state, reply.size());
}
BENCHMARK(BM_ByteSuffixMatcher)->Name("byte suffix matcher")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);

void BM_PromptlessText(benchmark::State& state) {
  const std::string text = MakeReply(kPromptlessBytes, "");
  CSDevice d;
  d.m_nKind = 1;
  CControllerLink link(&d, 1);  // the Vel6x6NT: no prompt, the text never completes
  link.m_nCurrentCommand = 95;
  for (auto _ : state)
    Feed(link, text);
  PerByte(state, text.size());
}
BENCHMARK(BM_PromptlessText)->Name("promptless text")->Arg(kPromptlessBytes);

// The replies for the reference, with their "\r" line ends made "\n" (grep reads lines), and
// the prompts of each link kind, one a line.
int WriteReplies(const char* dir) {
  for (int size : kSizes) {
    QFile f(QString::asprintf("%s/reply_%d.txt", dir, size));
    if (!f.open(QIODevice::WriteOnly))
      return 1;
    std::string reply = MakeReply(size, kPrompt);
    for (char& c : reply)
      if (c == '\r')
        c = '\n';
    f.write(reply.data(), static_cast<qint64>(reply.size()));
  }
  for (int kind : {0, 34}) {
    QFile f(QString::asprintf("%s/prompts_%d.txt", dir, kind));
    if (!f.open(QIODevice::WriteOnly))
      return 1;
    for (const LinkPrompts& k : kLinkPrompts)
      if (k.linkKind == kind)
        for (const PromptRule& r : k.rules)
          if (r.prompt)
            f.write((QString::fromUtf16(r.prompt) + "\n").toLatin1());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-replies") == 0)
    return WriteReplies(argv[2]);
  benchmark::Initialize(&argc, argv);
  PerByteReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const auto& [name, seconds] : reporter.perByte) {
    const size_t slash = name.rfind('/');
    std::printf("%s bytes %s : %.2f ns/byte\n", name.substr(0, slash).c_str(), name.substr(slash + 1).c_str(),
                seconds * 1e9);
  }
  return 0;
}
