// Reading JSON documents: wall time and peak memory of our parse (the file read, the count of
// what it would build, JsonCpp's tree) against `jq . >/dev/null` on the same files, each side a
// process of its own (peak memory is the process's maximum resident set), the sides taking
// turns. Files: panel projects as the shipped 4x2 multiviewer template is made, of about 1, 4
// and 16 MB, and hostile shapes of tiny values that our parse refuses before it builds them
// ([{},{},...] of 2 MB, [0,0,...] of 12 MB, nesting 100000 deep). For the projects also our whole
// load: the project built with its pages and render objects. Prints per file the ratio of speeds (ours
// over jq's, above 1 = ours faster) as min/median/max, and each side's time and peak per MB.
//
//   jsondoc_bench [runs]                 (default 5, at least 5; bench/jsondoc.sh installs jq)
//   jsondoc_bench --child parse|load FILE  one side of one run
#include "benchstats.h"
#include "core/jsonfile.h"
#include "project/deviceproject.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kMB = 1024.0 * 1024.0;

// The template's landscape main pages, renamed copy by copy, until the project holds `bytes`.
std::string RealisticProject(const Json::Value& panel, size_t bytes) {
  Json::Value project = panel;
  Json::Value& pages = project["landscapeView"]["mainPages"];
  const Json::Value originals = pages;
  const size_t perCopy = WriteStyledJson(originals).size();
  for (size_t copy = 1; (copy + 1) * perCopy <= bytes; ++copy)
    for (Json::Value page : originals) {
      page["name"] = page["name"].asString() + "_" + std::to_string(copy);
      pages.append(page);
    }
  return WriteStyledJson(project);
}

std::string Repeated(const char* open, const char* item, const char* close, size_t bytes) {
  std::string text = open;
  const size_t n = bytes / (std::strlen(item) + 1);
  text.reserve(bytes + 16);
  for (size_t i = 0; i < n; ++i) {
    if (i)
      text += ',';
    text += item;
  }
  return text + close;
}

// A project whose one page holds a list of `rows` rows of {} each: every {} becomes an element of
// the page model, the costliest a byte of JSON can build.
std::string ListOfEmptyRows(const Json::Value& panel, size_t rows) {
  Json::Value project = panel;
  Json::Value page = project["landscapeView"]["mainPages"][0];
  page["pages"] = Json::Value(Json::arrayValue);
  page["elements"] = Json::Value(Json::arrayValue);
  Json::Value& pages = project["landscapeView"]["mainPages"];
  pages = Json::Value(Json::arrayValue);
  std::string text = WriteStyledJson(project);
  // The list goes in as text: a tree of 200000 rows is what the bench measures, not what it makes.
  const std::string list = R"({"name":"L","type":"list","body":{"value":1,"groups":)" + Repeated("[", "{}", "]", rows * 3) + "}}";
  page["name"] = "Rows";
  std::string pageText = WriteStyledJson(page);
  const size_t at = pageText.find("\"elements\" : [");
  pageText.insert(at + std::strlen("\"elements\" : ["), list);
  const size_t slot = text.find("\"mainPages\" : [");
  text.insert(slot + std::strlen("\"mainPages\" : ["), pageText);
  return text;
}

bool Write(const QString& path, const std::string& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) &&
         f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

// One side of one run, in this process: 0 read, 1 refused, 2 failed.
int Child(const char* mode, const char* path) {
  QByteArray bytes;
  if (qxms::ReadWholeFile(QString::fromLocal8Bit(path), qxms::kMaxDocumentFileBytes, bytes) != qxms::WholeFileRead::Read)
    return 2;
  Json::Value root;
  QString why;
  const JsonRead read = ReadJsonText(bytes.toStdString(), root, &why);
  bytes = QByteArray();
  if (read == JsonRead::Refused) {
    std::printf("refused: %s\n", why.toUtf8().constData());
    return 1;
  }
  if (read != JsonRead::Read)
    return 2;
  if (std::strcmp(mode, "load") == 0) {
    CDeviceProject project(nullptr, nullptr);
    if (!project.LoadJson(root, 0, false))
      return 2;
  }
  return 0;
}

struct Outcome {
  double seconds = -1;
  double peakMB = 0;
  int status = -1;
};

// Runs argv as a process of its own, its output to `out`: its wall time, peak resident set and exit status.
Outcome Run(const std::vector<std::string>& argv, const char* out = "/dev/null") {
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Outcome o;
  QElapsedTimer timer;
  timer.start();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
      dup2(fd, 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
    return o;
  o.seconds = timer.nsecsElapsed() / 1e9;
  o.peakMB = usage.ru_maxrss / 1024.0;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

std::string ReadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return Child(argv[2], argv[3]);
  }
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
  QTemporaryDir dir;
  Json::Value panel;
  if (!LoadJsonFile(QStringLiteral(QXMS_FIXTURES "/../res/4x2_MultiViewer.qcp"), panel)) {
    std::fprintf(stderr, "the 4x2 multiviewer template cannot be read\n");
    return 1;
  }
  struct File {
    const char* name;
    std::string text;
    bool load;  // also our whole load
  };
  const std::vector<File> files = {
      {"project 1 MB", RealisticProject(panel, 1 << 20), true},
      {"project 4 MB", RealisticProject(panel, 4 << 20), true},
      {"project 16 MB", RealisticProject(panel, 16 << 20), true},
      {"list of 190000 {} rows", ListOfEmptyRows(panel, 190000), true},
      {"[{},{},...] 2 MB", Repeated("[", "{}", "]", 2 << 20), false},
      {"[0,0,...] 12 MB", Repeated("[", "0", "]", 12 << 20), false},
      {"nesting 100000 deep", std::string(100000, '[') + std::string(100000, ']'), false},
  };
  const std::string self = argv[0];
  const QString said = dir.filePath("said.txt");
  std::printf("%-22s %8s | %-30s | %-30s | %-22s | %s\n", "file", "MB", "ours parse s/MB, peak MB/MB", "jq s/MB, peak MB/MB",
              "ratio min/median/max", "ours whole load: s/MB, peak MB/MB");
  for (size_t f = 0; f < files.size(); ++f) {
    const QString path = dir.filePath(QStringLiteral("doc%1.json").arg(f));
    if (!Write(path, files[f].text))
      return 1;
    const double mb = files[f].text.size() / kMB;
    std::vector<double> ours, jq, ratio, oursPeak, jqPeak, load, loadPeak;
    std::string outcome;
    for (int r = 0; r < runs; ++r) {
      Outcome a, b;
      TakeTurns(
          r, [&] { a = Run({self, "--child", "parse", path.toStdString()}, said.toLocal8Bit().constData()); },
          [&] { b = Run({"jq", ".", path.toStdString()}); });
      outcome = a.status == 0 ? "read" : a.status == 1 ? ReadText(said) : "failed";
      ours.push_back(a.seconds / mb);
      oursPeak.push_back(a.peakMB / mb);
      jq.push_back(b.seconds / mb);
      jqPeak.push_back(b.peakMB / mb);
      ratio.push_back(b.seconds / a.seconds);
      if (files[f].load) {
        const Outcome c = Run({self, "--child", "load", path.toStdString()});
        load.push_back(c.seconds / mb);
        loadPeak.push_back(c.peakMB / mb);
      }
    }
    const Summary o = Summarise(ours), j = Summarise(jq), q = Summarise(ratio);
    std::printf("%-22s %8.2f | %8.4f s, %8.1f MB         | %8.4f s, %8.1f MB         | %5.2f / %5.2f / %5.2f     |",
                files[f].name, mb, o.median, Summarise(oursPeak).median, j.median, Summarise(jqPeak).median, q.min,
                q.median, q.max);
    if (files[f].load)
      std::printf(" %.4f s, %.1f MB (%.2f s, %.0f MB peak)", Summarise(load).median, Summarise(loadPeak).median,
                  Summarise(load).median * mb, Summarise(loadPeak).median * mb);
    std::printf("\n    ours: %s\n", outcome.c_str());
  }
  return 0;
}
