// A macro that a file tests (#if, #ifdef, #ifndef, #elif) is tested where it is defined: after the
// header that defines it. The test build's precompiled headers define the C library's and Qt's
// macros in every file; the build users run has none (scripts/release_build.sh), and there a test
// before the header takes the other branch without a word. Each file is preprocessed as this
// build compiles it, by its own command with the precompiled header left out.
#include "common/testutil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

QString SourceRoot() { return QDir::cleanPath(FixturePath("/..")); }
QString BuildFolder() { return QDir::cleanPath(SimPath("/../..")); }

struct Compile {
  QString directory;
  QStringList arguments;  // the compiler and its options, without the source, the output and the precompiled header
};

// A compile command without its source, its output and the precompiled header CMake adds
// (clang: -Xclang -include-pch -Xclang X -Xclang -include -Xclang Y; gcc: -include Y).
QStringList WithoutPch(const QStringList& args, const QString& source) {
  QStringList out;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "-Xclang" && i + 3 < args.size() && (args[i + 1] == "-include-pch" || args[i + 1] == "-include") &&
        args[i + 3].contains("cmake_pch")) {
      i += 3;
    } else if ((a == "-include" && i + 1 < args.size() && args[i + 1].contains("cmake_pch")) ||
               (a == "-o" && i + 1 < args.size())) {
      ++i;
    } else if (a != "-c" && a != "-Winvalid-pch" && a != source) {
      out << a;
    }
  }
  return out;
}

// Every source's compile command in this build (compile_commands.json), by absolute path.
std::map<QString, Compile> CompileCommands() {
  QFile file(BuildFolder() + "/compile_commands.json");
  if (!file.open(QIODevice::ReadOnly))
    return {};
  std::map<QString, Compile> commands;
  for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array()) {
    const QJsonObject entry = v.toObject();
    const QString directory = entry["directory"].toString();
    const QString source = QDir::cleanPath(QDir(directory).absoluteFilePath(entry["file"].toString()));
    QStringList args;
    if (entry["arguments"].isArray())
      for (const QJsonValue& a : entry["arguments"].toArray())
        args << a.toString();
    else
      args = QProcess::splitCommand(entry["command"].toString());
    commands[source] = {directory, WithoutPch(args, entry["file"].toString())};
  }
  return commands;
}

// A line that tests macros, and the names it tests.
struct MacroTest {
  int line = 0;  // 1-based; an #elif is looked at where its #if is
  QStringList names;
};

// The macro tests of a source text, and the names it defines itself (its own switches, and
// fallbacks for what a platform lacks: neither comes from a header).
void ReadMacroTests(const QString& text, std::vector<MacroTest>& tests, QSet<QString>& defined) {
  static const QRegularExpression kTest(R"(^\s*#\s*(if|ifdef|ifndef|elif)\b(.*)$)");
  static const QRegularExpression kEnd(R"(^\s*#\s*endif\b)");
  static const QRegularExpression kDefine(R"(^\s*#\s*define\s+([A-Za-z_]\w*))");
  static const QRegularExpression kNotNames(R"(//.*$|/\*.*?\*/|__has_include(?:_next)?\s*\([^)]*\)|"[^"]*"|'[^']*')");
  static const QRegularExpression kName(R"([A-Za-z_]\w*)");
  static const QSet<QString> kOperators = {"defined", "__has_attribute", "__has_cpp_attribute", "__has_builtin",
                                           "true", "false"};
  const QStringList lines = text.split('\n');
  std::vector<int> open;  // the lines of the #if groups open here
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    const int first = static_cast<int>(i) + 1;
    while (line.endsWith('\\') && i + 1 < lines.size())
      line = line.chopped(1) + ' ' + lines[++i];
    if (const auto d = kDefine.match(line); d.hasMatch())
      defined << d.captured(1);
    if (kEnd.match(line).hasMatch() && !open.empty())
      open.pop_back();
    const auto t = kTest.match(line);
    if (!t.hasMatch())
      continue;
    const bool elif = t.captured(1) == "elif";
    if (!elif)
      open.push_back(first);
    MacroTest test{elif && !open.empty() ? open.back() : first, {}};
    QString condition = t.captured(2);
    condition.remove(kNotNames);
    for (auto it = kName.globalMatch(condition); it.hasNext();) {
      const QString name = it.next().captured();
      if (!kOperators.contains(name) && !test.names.contains(name))
        test.names << name;
    }
    if (!test.names.isEmpty())
      tests.push_back(test);
  }
  std::stable_sort(tests.begin(), tests.end(), [](const MacroTest& a, const MacroTest& b) { return a.line < b.line; });
}

// The text with a marker before each macro test, saying whether it was reached and which of its
// names were defined there; then the headers that define the platform's macros (the C library's,
// POSIX's, Qt's) and a marker for each name they define.
QString Marked(const QString& text, const std::vector<MacroTest>& tests) {
  const QStringList lines = text.split('\n');
  QString out;
  size_t next = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    for (; next < tests.size() && tests[next].line == i + 1; ++next) {
      out += QString("qxms_reached_%1\n").arg(i + 1);
      for (const QString& name : tests[next].names)
        out += QString("#if defined(%1)\nqxms_defined_%2_%1\n#endif\n").arg(name).arg(i + 1);
    }
    out += lines[i] + '\n';
  }
  out += "#include <cstdlib>\n"
         "#if __has_include(<unistd.h>)\n#include <unistd.h>\n#endif\n"
         "#if __has_include(<QtCore/qglobal.h>)\n#include <QtCore/qglobal.h>\n#endif\n";
  QSet<QString> names;
  for (const MacroTest& t : tests)
    for (const QString& name : t.names)
      names << name;
  for (const QString& name : names)
    out += QString("#if defined(%1)\nqxms_platform_%1\n#endif\n").arg(name);
  return out;
}

// One source to look at: its text, tests and the preprocessor run over its marked text.
struct Looked {
  QString path;  // relative to the source root
  std::vector<MacroTest> tests;
  QSet<QString> defined;
  std::unique_ptr<QProcess> preprocessor;
};

// What the marked text's preprocessed output says: each test of a name the platform defines, at
// a place where it is not defined yet.
QStringList TestsBeforeTheirHeader(const Looked& file, const QString& output) {
  QSet<QString> tokens;
  static const QRegularExpression kMarker(R"(\bqxms_\w+)");
  for (auto it = kMarker.globalMatch(output); it.hasNext();)
    tokens << it.next().captured();
  QStringList faults;
  QSet<QString> said;
  for (const MacroTest& t : file.tests) {
    if (!tokens.contains(QString("qxms_reached_%1").arg(t.line)))
      continue;  // inside a branch this build leaves out
    for (const QString& name : t.names)
      if (!file.defined.contains(name) && tokens.contains("qxms_platform_" + name) &&
          !tokens.contains(QString("qxms_defined_%1_%2").arg(t.line).arg(name)) && !said.contains(name)) {
        faults << QString("%1:%2 tests %3 before including a header that defines it")
                      .arg(file.path)
                      .arg(t.line)
                      .arg(name);
        said << name;
      }
  }
  return faults;
}

}  // namespace

// The marking finds a test above its header, and not one below it or in a branch left out.
TEST(FeatureMacros, TheMarkersTellATestAboveItsHeader) {
  const QString text = "#if defined(__GLIBC__)\n#endif\n#include <cstdlib>\n#ifdef __GLIBC__ // glibc\n#endif\n"
                       "#if 0\n#if __has_include(<unistd.h>) && defined(_POSIX_VERSION)\n#endif\n#endif\n"
                       "#ifndef OWN_SWITCH\n#define OWN_SWITCH 1\n#elif defined(__GLIBC_MINOR__)\n#endif\n";
  Looked file;
  file.path = "x.cpp";
  ReadMacroTests(text, file.tests, file.defined);
  ASSERT_EQ(file.tests.size(), 5u);
  EXPECT_EQ(file.tests[2].line, 7);
  EXPECT_EQ(file.tests[2].names, QStringList{"_POSIX_VERSION"});
  EXPECT_EQ(file.tests[4].line, 10) << "the #elif at its #if";
  EXPECT_TRUE(file.defined.contains("OWN_SWITCH"));
  const std::map<QString, Compile> commands = CompileCommands();
  ASSERT_FALSE(commands.empty());
  QProcess cpp;
  cpp.start(commands.begin()->second.arguments.first(), {"-std=c++20", "-E", "-P", "-x", "c++", "-"});
  ASSERT_TRUE(cpp.waitForStarted());
  cpp.write(Marked(text, file.tests).toUtf8());
  cpp.closeWriteChannel();
  ASSERT_TRUE(cpp.waitForFinished(60000));
  ASSERT_EQ(cpp.exitCode(), 0) << cpp.readAllStandardError().toStdString();
#ifdef __GLIBC__
  EXPECT_EQ(TestsBeforeTheirHeader(file, QString::fromUtf8(cpp.readAllStandardOutput())),
            QStringList{"x.cpp:1 tests __GLIBC__ before including a header that defines it"});
#endif
}

// Every source of the program and the simulators, as this build compiles it without the
// precompiled header: no macro is tested above the header that defines it. (A few seconds: the
// preprocessor runs over each of about 300 sources; a sample would miss the one file at fault.)
TEST(FeatureMacros, NoFileTestsAMacroAboveTheHeaderThatDefinesIt) {
  const std::map<QString, Compile> commands = CompileCommands();
  ASSERT_FALSE(commands.empty()) << "no compile_commands.json in " << BuildFolder().toStdString();
  const QString root = SourceRoot();
  // A header is read with the command of a source beside it.
  std::map<QString, const Compile*> byFolder;
  for (const auto& [source, command] : commands)
    byFolder.try_emplace(QFileInfo(source).path(), &command);
  std::vector<Looked> files;
  for (const char* folder : {"/src", "/tests/sim"})
    for (QDirIterator it(root + folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QString path = QDir::cleanPath(it.next());
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
      const QString text = QString::fromUtf8(file.readAll());
      Looked looked;
      looked.path = QDir(root).relativeFilePath(path);
      ReadMacroTests(text, looked.tests, looked.defined);
      if (looked.tests.empty())
        continue;
      auto command = commands.find(path);
      const Compile* compile = command != commands.end() ? &command->second : nullptr;
      if (!compile && byFolder.count(QFileInfo(path).path()) > 0)
        compile = byFolder[QFileInfo(path).path()];
      ASSERT_NE(compile, nullptr) << looked.path.toStdString() << " is compiled by no command of this build";
      looked.preprocessor = std::make_unique<QProcess>();
      looked.preprocessor->setWorkingDirectory(compile->directory);
      QStringList args = compile->arguments.mid(1);
      args << "-w" << "-E" << "-P" << "-iquote" << QFileInfo(path).path() << "-x" << "c++" << "-";
      looked.preprocessor->start(compile->arguments.first(), args);
      looked.preprocessor->write(Marked(text, looked.tests).toUtf8());
      looked.preprocessor->closeWriteChannel();
      files.push_back(std::move(looked));
    }
  ASSERT_FALSE(files.empty());
  QStringList faults;
  for (Looked& file : files) {
    QProcess& p = *file.preprocessor;
    ASSERT_TRUE(p.waitForFinished(60000)) << file.path.toStdString();
    const QString output = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << file.path.toStdString() << ": " << p.readAllStandardError().toStdString();
    faults << TestsBeforeTheirHeader(file, output);
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

// The heap tuning compiled as the build users run compiles it (no precompiled header, optimised)
// calls mallopt: the start-up's KeepFreedHeap is not an empty function there.
TEST(FeatureMacros, TheHeapTuningCallsMalloptWithoutThePrecompiledHeader) {
#ifndef __GLIBC__
  GTEST_SKIP() << "mallopt is glibc's";
#endif
  const QString source = SourceRoot() + "/src/platform/heaptuning.cpp";
  const std::map<QString, Compile> commands = CompileCommands();
  const auto command = commands.find(source);
  ASSERT_NE(command, commands.end()) << "no compile command for " << source.toStdString();
  QProcess cc;
  cc.setWorkingDirectory(command->second.directory);
  QStringList args = command->second.arguments.mid(1);
  args << "-O2" << "-S" << "-o" << "-" << source;
  cc.start(command->second.arguments.first(), args);
  ASSERT_TRUE(cc.waitForFinished(60000));
  ASSERT_EQ(cc.exitCode(), 0) << cc.readAllStandardError().toStdString();
  const QString assembly = QString::fromUtf8(cc.readAllStandardOutput());
  EXPECT_TRUE(assembly.contains(QRegularExpression(R"(\bmallopt\b)"))) << "KeepFreedHeap is empty";
}
