// A console reporter that also keeps each run's "s/byte" counter, for the per-byte summaries
// the benchmark programs print and their scripts read.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

class PerByteReporter : public benchmark::ConsoleReporter {
public:
  PerByteReporter() : ConsoleReporter(OO_Tabular) {}  // plain text: the scripts read it
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.counters.count("s/byte"))
        perByte[r.benchmark_name()] = r.counters.at("s/byte").value;
  }
  std::map<std::string, double> perByte;
};
