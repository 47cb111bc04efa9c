// Collecting a reply byte by byte: a status dump in prompt mode (the prompt test runs after
// every byte) at 1 KB, 16 KB and 64 KB, and a never-ending text of a link kind without a
// prompt, which runs into the reply-text limit again and again. The time per byte must stay
// flat as the reply grows.
//
//   replyparser_bench                      run, then print the time per byte of each case
//   replyparser_bench --write-replies DIR  write the replies for the comparison script
#include "perbytereporter.h"
#include "device/csdevice.h"
#include "device/hc_controller.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr int kSizes[] = {1 << 10, 16 << 10, 64 << 10};
constexpr int kPromptlessBytes = 1 << 20;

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

void Feed(CControllerLink& link, const std::string& bytes) {
  for (char c : bytes)
    link.OnReceiveChar(static_cast<uint8_t>(c));
}

void BM_PromptReply(benchmark::State& state) {
  const std::string reply = MakeReply(static_cast<int>(state.range(0)), "QX-HC4100>");
  CSDevice d;
  d.m_nKind = 34;
  CControllerLink link(&d, 34);
  for (auto _ : state) {
    link.m_nCurrentCommand = 95;
    Feed(link, reply);
    benchmark::DoNotOptimize(d.m_Dev.m_strIP);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
  state.counters["s/byte"] = benchmark::Counter(static_cast<double>(reply.size()),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_PromptReply)->Name("prompt reply")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);

void BM_PromptlessText(benchmark::State& state) {
  const std::string text = MakeReply(kPromptlessBytes, "");
  CSDevice d;
  d.m_nKind = 1;
  CControllerLink link(&d, 1);  // the Vel6x6NT: no prompt, the text never completes
  link.m_nCurrentCommand = 95;
  for (auto _ : state)
    Feed(link, text);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["s/byte"] = benchmark::Counter(static_cast<double>(text.size()),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_PromptlessText)->Name("promptless text")->Arg(kPromptlessBytes);


int WriteReplies(const char* dir) {
  for (int size : kSizes) {
    QFile f(QString::asprintf("%s/reply_%d.txt", dir, size));
    if (!f.open(QIODevice::WriteOnly))
      return 1;
    const std::string reply = MakeReply(size, "QX-HC4100>");
    f.write(reply.data(), static_cast<qint64>(reply.size()));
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
