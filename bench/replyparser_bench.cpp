// Collecting a reply as the serial and TCP links hand it over (4 KB at a time, and byte by
// byte): a status dump in prompt mode at 1 KB, 16 KB and 64 KB (the HC4100's prompt), the same
// as a scan reply (an unidentified device: any of eight prompts), and a never-ending text of a
// link kind without a prompt. "collect" rows time the collection alone (a link without a
// device: the handler only empties the text); "reply" rows add the status parse of each reply.
// Beside them, plain suffix matchers given the same pieces and the same skip to the next '>':
// the floor the collection's goal is set against. The time per byte must stay flat as the reply
// grows. bench/replyparser_bench.sh compares with grep.
//
//   replyparser_bench                      run, then print the time per byte of each case
//   replyparser_bench --write-replies DIR  write the replies and prompts for the script
//   replyparser_bench --collect-file FILE SIZE KIND   collect and parse a file of replies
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
#include <vector>

namespace {

constexpr int kSizes[] = {1 << 10, 16 << 10, 64 << 10, 1 << 20};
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
BENCHMARK(BM_PromptCollect)->Name("prompt collect")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);
BENCHMARK(BM_ScanCollect)->Name("scan collect")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);
BENCHMARK(BM_PromptCollectBytes)->Name("prompt collect per byte")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);
BENCHMARK(BM_PromptParse)->Name("prompt reply")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);
BENCHMARK(BM_ScanParse)->Name("scan reply")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);

// The floor: the same bytes collected as the link collects them, by plain code. The 4 KB pieces
// are taken as the drain hands them over, the bytes up to the next '>' appended in one run, and
// the prompts of the link kind compared at the end of the text at each '>'; the per-byte form
// appends and compares byte by byte, as ours does when it is given one byte at a time.
struct SuffixMatcher {
  explicit SuffixMatcher(int linkKind) {
    for (const LinkPrompts& k : kLinkPrompts)
      if (k.linkKind == linkKind)
        for (const PromptRule& r : k.rules)
          if (r.prompt)
            prompts.push_back(QString::fromUtf16(r.prompt).toStdString());
  }
  bool EndsInPrompt() const {
    for (const std::string& p : prompts)
      if (text.size() >= p.size() && std::memcmp(text.data() + text.size() - p.size(), p.data(), p.size()) == 0)
        return true;
    return false;
  }
  void Piece(const char* p, size_t n) {
    const char* end = p + n;
    while (p < end) {
      const char* mark = static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(end - p)));
      const char* stop = mark ? mark + 1 : end;
      text.append(p, static_cast<size_t>(stop - p));
      p = stop;
      if (mark && EndsInPrompt()) {
        ++found;
        text.clear();
      }
    }
  }
  void Byte(char c) {
    text.push_back(c);
    if (c == '>' && EndsInPrompt()) {
      ++found;
      text.clear();
    }
  }
  std::vector<std::string> prompts;
  std::string text;
  int64_t found = 0;
};

void Matcher(benchmark::State& state, int linkKind, bool byteByByte) {
  const std::string reply = MakeReply(static_cast<int>(state.range(0)), kPrompt);
  SuffixMatcher m(linkKind);
  for (auto _ : state) {
    if (byteByByte) {
      for (char c : reply)
        m.Byte(c);
    } else {
      for (size_t pos = 0; pos < reply.size(); pos += kHandOver)
        m.Piece(reply.data() + pos, std::min(kHandOver, reply.size() - pos));
    }
    benchmark::DoNotOptimize(m.found);
  }
  if (m.found != static_cast<int64_t>(state.iterations()))
    state.SkipWithError("the reply did not complete");
  PerByte(state, reply.size());
}
void BM_SuffixMatcher(benchmark::State& state) { Matcher(state, 34, false); }
void BM_ScanSuffixMatcher(benchmark::State& state) { Matcher(state, 0, false); }
void BM_SuffixMatcherBytes(benchmark::State& state) { Matcher(state, 34, true); }
BENCHMARK(BM_SuffixMatcher)->Name("suffix matcher")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);
BENCHMARK(BM_ScanSuffixMatcher)->Name("scan suffix matcher")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);
BENCHMARK(BM_SuffixMatcherBytes)->Name("suffix matcher per byte")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);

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

// The replies as the unit sends them ("\r" line ends, for ours) and with their line ends made
// "\n" for the reference (grep reads lines), and the prompts of each link kind, one a line.
int WriteReplies(const char* dir) {
  for (int size : kSizes) {
    QFile cr(QString::asprintf("%s/reply_%d.cr", dir, size));
    QFile f(QString::asprintf("%s/reply_%d.txt", dir, size));
    if (!cr.open(QIODevice::WriteOnly) || !f.open(QIODevice::WriteOnly))
      return 1;
    std::string reply = MakeReply(size, kPrompt);
    cr.write(reply.data(), static_cast<qint64>(reply.size()));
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

// The whole-process side of the script's comparison: a file of replies of `size` bytes each, read
// in the drain's pieces into a link of `linkKind` with a device, each reply parsed; prints how
// many replies completed. Timed from outside, as grep is.
int CollectFile(const char* path, int size, int linkKind) {
  QFile f(QString::fromLocal8Bit(path));
  if (size <= 0 || !f.open(QIODevice::ReadOnly))
    return 1;
  CSDevice d;
  d.m_nKind = 34;
  CControllerLink link(&d, linkKind);
  std::string reply(static_cast<size_t>(size), '\0');
  int64_t completed = 0;
  while (f.read(reply.data(), size) == size) {
    link.m_nCurrentCommand = 95;
    link.m_bReady = 0;
    Feed(link, reply);
    completed += link.m_bReady == 1;
  }
  std::printf("%lld\n", static_cast<long long>(completed));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-replies") == 0)
    return WriteReplies(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "--collect-file") == 0)
    return CollectFile(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  benchmark::Initialize(&argc, argv);
  PerByteReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const auto& [name, seconds] : reporter.perByte) {
    const size_t slash = name.rfind('/');
    std::printf("%s bytes %s : %.4f ns/byte\n", name.substr(0, slash).c_str(), name.substr(slash + 1).c_str(),
                seconds * 1e9);
  }
  return 0;
}
