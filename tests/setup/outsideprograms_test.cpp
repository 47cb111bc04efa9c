// Every outside program that the tests and the scripts run is installed by the set-up their
// path uses: scripts/deps.sh for the tests (test.sh runs it), and for a script deps.sh, its
// own apt-get line, or those of the script that calls it. A fresh Debian 12 has nothing else
// but its required packages. Read from the sources; no network.
#include "common/testutil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Program -> the Debian 12 package that installs it.
struct Program {
  const char* name;
  const char* package;
};
// PackageOf takes the first row whose name matches, and Missing reports a program without a row as
// a fault, so a program newly used by a script or a test needs a row here. A row alone installs
// nothing: unless its package is in kBasePackages, it must also be in the set that the path
// installs.
constexpr Program kPrograms[] = {
    {"apt-get", "apt"},          {"dpkg-query", "dpkg"},      {"cmake", "cmake"},
    {"ctest", "cmake"},          {"ninja", "ninja-build"},    {"ccache", "ccache"},
    {"clang", "clang"},          {"clang++", "clang"},        {"g++", "build-essential"},
    {"make", "build-essential"}, {"git", "git"},              {"python3", "python3"},
    {"openssl", "openssl"},      {"curl", "curl"},            {"socat", "socat"},
    {"in.tftpd", "tftpd-hpa"},   {"tftp", "tftp-hpa"},        {"ip", "iproute2"},
    {"xvfb-run", "xvfb"},        {"Xvfb", "xvfb"},            {"xauth", "xauth"},
    {"openbox", "openbox"},      {"xdotool", "xdotool"},      {"import", "imagemagick"},
    {"convert", "imagemagick"},  {"mogrify", "imagemagick"},  {"identify", "imagemagick"},
    {"compare", "imagemagick"},  {"jq", "jq"},                {"nmap", "nmap"},
    {"ps", "procps"},            {"pkill", "procps"},         {"pgrep", "procps"},
    {"free", "procps"},          {"nproc", "coreutils"},      {"unshare", "util-linux"},
    {"taskset", "util-linux"},   {"flock", "util-linux"},     {"mount", "mount"},
    {"umount", "mount"},         {"sh", "dash"},              {"bash", "bash"},
    {"grep", "grep"},            {"sed", "sed"},              {"awk", "mawk"},
    {"find", "findutils"},       {"xargs", "findutils"},      {"tar", "tar"},
    {"gzip", "gzip"},            {"diff", "diffutils"},       {"cmp", "diffutils"},
    {"which", "debianutils"},    {"date", "coreutils"},       {"sleep", "coreutils"},
    {"mkdir", "coreutils"},      {"mktemp", "coreutils"},     {"mkfifo", "coreutils"},
    {"rm", "coreutils"},         {"cp", "coreutils"},         {"mv", "coreutils"},
    {"ln", "coreutils"},         {"ls", "coreutils"},         {"cat", "coreutils"},
    {"head", "coreutils"},       {"tail", "coreutils"},       {"sort", "coreutils"},
    {"uniq", "coreutils"},       {"wc", "coreutils"},         {"tr", "coreutils"},
    {"cut", "coreutils"},        {"tee", "coreutils"},        {"seq", "coreutils"},
    {"realpath", "coreutils"},   {"dirname", "coreutils"},    {"basename", "coreutils"},
    {"touch", "coreutils"},      {"chmod", "coreutils"},      {"stat", "coreutils"},
    {"du", "coreutils"},         {"env", "coreutils"},        {"nice", "coreutils"},
    {"nohup", "coreutils"},      {"timeout", "coreutils"},    {"base64", "coreutils"},
    {"sha256sum", "coreutils"},  {"md5sum", "coreutils"},     {"dd", "coreutils"},
    {"od", "coreutils"},         {"printf", "coreutils"},     {"id", "coreutils"},
    {"setsid", "util-linux"},    {"xwininfo", "x11-utils"},   {"cpack", "cmake"},
    {"dpkg", "dpkg"},            {"dpkg-deb", "dpkg"},        {"file", "file"},
    {"dpkg-buildflags", "dpkg-dev"}, {"lintian", "lintian"},  {"desktop-file-validate", "desktop-file-utils"},
};

// On every Debian 12 (its essential and required packages).
const QSet<QString> kBasePackages = {"apt",  "dpkg",     "coreutils", "bash",        "dash",  "grep",
                                     "sed",  "findutils", "util-linux", "mount",      "mawk",  "tar",
                                     "gzip", "diffutils", "debianutils"};

// Words of the shell that run no program, and the wrappers whose next word is the program.
const QSet<QString> kShellWords = {
    "if",   "then", "else",  "elif",  "fi",     "do",      "done",     "while",  "until", "for",
    "in",   "case", "esac",  "!",     "{",      "}",       "[",        "[[",     "]]",    "test",
    "true", "false", "echo", "printf", "cd",    "export",  "local",    "set",    "shift", "trap",
    "exit", "return", "read", "wait", "kill",   "source",  ".",        "eval",   "break", "continue",
    "declare", "unset", "readonly", "type", "command", "exec", "time", "umask", "pushd", "popd", ":", "pwd"};
struct Wrapper {
  int positionals;           // words it takes before the program (timeout's duration, ...)
  QSet<QString> valued;      // its options that take the next word as their value
};
// For "timeout -k 5 10 curl x" Walk drops "-k" and its value "5", counts "10" as the one
// positional word and reaches "curl" as the program. An option that takes a separate value must be
// listed, or its value would be taken for a positional word or for the program.
const QMap<QString, Wrapper> kWrappers = {
    {"exec", {0, {}}},     {"nice", {0, {"-n"}}},  {"nohup", {0, {}}},        {"unshare", {0, {"--propagation"}}},
    {"env", {0, {"-u"}}},  {"setsid", {0, {}}},    {"command", {0, {}}},      {"time", {0, {}}},
    {"timeout", {1, {"-s", "-k"}}},                {"taskset", {1, {}}},      {"flock", {1, {"-w"}}},
    {"xvfb-run", {0, {"-s", "-n", "-f", "-e", "-p", "--server-args"}}}};

// An unreadable file gives the same empty text as an empty one, in which no program is found, so
// callers that depend on the content have to check for it.
QString Slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The shell text as words and operators, with the text of every "$( )" and `` apart; a
// here-document's body is dropped. Quoted text joins its word.
struct Token {
  QString text;
  // Tells a real separator from the same character inside quotes: a quoted ";" arrives as a word
  // with op false and ends no command.
  bool op = false;
  // For X="a b" this is 2, so Plain() gives "X=" and the word counts as an assignment; for "X=1"
  // wholly in quotes it is 0 and Plain() is empty, so the word does not.
  qsizetype quoteAt = -1;  // where the first quoted part starts in the text
  // The text before any quoted part: where an assignment or a redirection shows.
  QString Plain() const { return quoteAt < 0 ? text : text.left(quoteAt); }
};

// Scan splits a text with Tokenize and reads the commands with Walk, and both call Scan again:
// Tokenize for the inside of a command substitution, Walk for the script after "sh -c". A nested
// scan therefore runs while the outer one is unfinished, which works because tokens and state are
// locals and only m_out and m_functions are shared. The set behind m_out must outlive the scan.
class ShellScan {
public:
  explicit ShellScan(QSet<QString>& out) : m_out(out) {}

  void Scan(const QString& script) {
    Walk(Tokenize(script));
  }

private:
  std::vector<Token> Tokenize(const QString& s) {
    std::vector<Token> tokens;
    Token word;
    bool inWord = false;
    QString heredoc;
    // inWord is kept apart from the text because a quoted empty word has no characters but is
    // still a word, for instance the value of a wrapper's option.
    auto flush = [&] {
      if (inWord)
        tokens.push_back(word);
      word = Token();
      inWord = false;
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
      const QChar c = s[i];
      // A backslash before a newline vanishes with it, so a command continued on the next line
      // stays one command. Before another character only the backslash goes, and an escaped space
      // does not end the word.
      if (c == '\\' && i + 1 < s.size()) {
        if (s[i + 1] != '\n') {
          word.text += s[i + 1];
          inWord = true;
        }
        ++i;
      } else if (c == '#' && !inWord) {
        while (i < s.size() && s[i] != '\n')
          ++i;
        // Steps back so that the loop meets the newline itself, which has to end the command and
        // may start a here-document's body.
        --i;
      } else if (c == '\'') {
        const qsizetype end = s.indexOf('\'', i + 1);
        Quote(word);
        word.text += s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
        inWord = true;
        i = end < 0 ? s.size() : end;
      } else if (c == '"') {
        qsizetype j = i + 1;
        QString text;
        while (j < s.size() && s[j] != '"') {
          // Inside double quotes a backslash is removed only before these four characters. This
          // peels off one level of quoting: \"\$1\" in a "bash -c" string becomes "$1" with plain
          // quotes, ready to be scanned as a script of its own.
          if (s[j] == '\\' && j + 1 < s.size() && QStringLiteral("\"\\$`").contains(s[j + 1])) {
            text += s[j + 1];
            j += 2;
            continue;
          }
          if (s[j] == '$' && s.mid(j, 2) == "$(" && s.mid(j, 3) != "$((") {
            // For "$(seq 3)" with j at 0, the closing parenthesis is at 7, so mid(2, 5) hands "seq
            // 3" to Scan and reading goes on at 8. The substitution leaves nothing in the word;
            // its programs are already recorded.
            const qsizetype end = Matching(s, j + 1);
            Scan(s.mid(j + 2, end - j - 2));
            j = end + 1;
            continue;
          }
          text += s[j++];
        }
        Quote(word);
        word.text += text;
        inWord = true;
        i = j;
      } else if (c == '$' && s.mid(i, 3) == "$((") {
        // Arithmetic runs no program, so it is passed over up to its "))". The "$" put in its
        // place marks the word as one whose value is not known here.
        const qsizetype end = s.indexOf("))", i);
        i = end < 0 ? s.size() : end + 1;
        word.text += '$';
        inWord = true;
      } else if (c == '$' && s.mid(i, 2) == "$(") {
        const qsizetype end = Matching(s, i + 1);
        Scan(s.mid(i + 2, end - i - 2));
        i = end;
        // The inside has been scanned, but what it prints is unknown. The "$" keeps a word built
        // from it from being recorded as a program, since Walk passes over names that contain one.
        word.text += '$';
        inWord = true;
      } else if (c == '`') {
        const qsizetype end = s.indexOf('`', i + 1);
        Scan(s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1));
        i = end < 0 ? s.size() : end;
        word.text += '$';
        inWord = true;
      } else if (c == '<' && s.mid(i, 2) == "<<" && s.mid(i, 3) != "<<<") {
        flush();
        qsizetype j = i + 2;
        if (j < s.size() && s[j] == '-')
          ++j;
        while (j < s.size() && s[j] == ' ')
          ++j;
        QString tag;
        while (j < s.size() && !s[j].isSpace() && s[j] != ';') {
          // Quotes around the tag are dropped, so <<'EOF' and <<EOF both wait for a line holding
          // EOF.
          if (s[j] != '\'' && s[j] != '"')
            tag += s[j];
          ++j;
        }
        // Only remembered here, because the rest of this line is still code, as in "cat <<EOF |
        // tee x"; the body is skipped once the newline is reached.
        heredoc = tag;
        i = j - 1;
      } else if (c == '\n') {
        flush();
        tokens.push_back({QStringLiteral("\n"), true});
        if (!heredoc.isEmpty()) {
          // The body ends at a line holding only its tag.
          qsizetype j = i + 1;
          while (j < s.size()) {
            qsizetype end = s.indexOf('\n', j);
            if (end < 0)
              end = s.size();
            // Trimming lets an indented closing tag match, as "<<-" allows. Without a closing line
            // the rest of the text counts as body.
            if (s.mid(j, end - j).trimmed() == heredoc) {
              j = end;
              break;
            }
            j = end + 1;
          }
          heredoc.clear();
          i = j - 1;
        }
      } else if (c == '&' && inWord && (word.text.endsWith('>') || word.text.endsWith('<'))) {
        // Without this the "&" would be an operator, and the "1" after it would stand in command
        // position and be recorded as a program.
        word.text += c;  // "2>&1"
      } else if (QStringLiteral(";&|(){}").contains(c) && !(c == '{' && inWord) && !(c == '}' && inWord)) {
        // A brace inside a word belongs to it, so "${name}" stays one word, while a brace standing
        // apart opens or closes a group.
        flush();
        tokens.push_back({QString(c), true});
      } else if (c.isSpace()) {
        flush();
      } else {
        word.text += c;
        inWord = true;
      }
    }
    flush();
    return tokens;
  }

  // Has to be called before the quoted text is appended, because it records the length so far.
  // Later quoted parts leave the first position as it is.
  static void Quote(Token& word) {
    if (word.quoteAt < 0)
      word.quoteAt = word.text.size();
  }

  // The ')' that closes the '(' at `open`.
  static qsizetype Matching(const QString& s, qsizetype open) {
    // The parenthesis at `open` is counted first, so depth returns to 0 only at its partner: in
    // "(a (b) c)" the one after b brings it from 2 to 1. If none closes it the end of the text is
    // returned, and callers take everything that is left.
    int depth = 0;
    for (qsizetype i = open; i < s.size(); ++i) {
      if (s[i] == '(')
        ++depth;
      else if (s[i] == ')' && --depth == 0)
        return i;
    }
    return s.size();
  }

  // Goes through the tokens once and records each word in command position. The order of the
  // checks matters: the script after "-c" and the value of an option or a redirection must be
  // dealt with before the test that drops plain arguments, and wrapper options before positional
  // words are counted.
  void Walk(const std::vector<Token>& tokens) {
    bool start = true;      // the next word is in command position
    bool casePattern = false;
    int wrapperSkips = -1;  // after a wrapper: positional words still to skip
    QSet<QString> valued;   // the wrapper's options that take a value
    bool shell = false;     // the command is sh or bash: "-c" gives a script
    bool nextIsScript = false;
    bool skipValue = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if (t.op) {
        // In "one|two) echo yes ;;" the words and the "|" of the pattern are passed over, and only
        // the ")" puts "echo" in command position.
        if (casePattern && t.text == ")") {
          casePattern = false;
          start = true;
        } else if (!casePattern) {
          // After a separator or an opening bracket a command follows. After ")" none does until
          // another operator comes: in "helper() { convert" it is the "{" that makes "convert" a
          // command.
          start = t.text != ")";
          if (t.text == ";" && i + 1 < tokens.size() && tokens[i + 1].op && tokens[i + 1].text == ";")
            casePattern = true;  // ";;" ends a branch; a pattern follows
        }
        // An operator ends the command, so a wrapper still waiting for its program or a "-c"
        // without its script must not reach into the next one.
        wrapperSkips = -1;
        shell = nextIsScript = skipValue = false;
        continue;
      }
      if (casePattern) {
        // "esac" where a pattern could stand closes the case, which is how a last branch that
        // ended with ";;" is left.
        casePattern = t.text != "esac";
        continue;
      }
      if (nextIsScript) {
        Scan(t.text);
        nextIsScript = false;
        continue;
      }
      // By now start is false, as the shell's own name was taken, so this test relies on `shell`,
      // which stays set until the next operator. In "bash -e -c" the "-e" is dropped as an
      // argument and "-c" is still seen.
      if (shell && t.text == "-c") {
        nextIsScript = true;
        continue;
      }
      if (skipValue) {
        skipValue = false;
        continue;
      }
      // An ordinary argument. A wrapperSkips of 0 or more means that a wrapper's program is still
      // to come, although start is already false.
      if (!start && wrapperSkips < 0)
        continue;
      if (t.text.startsWith('-') && wrapperSkips >= 0) {
        // In "xvfb-run -a -s "-screen 0 10x10x24" bash" the "-a" stands alone, while "-s" makes
        // the next word its value, so "bash" is the next candidate.
        skipValue = valued.contains(t.text);
        continue;
      }
      if (wrapperSkips > 0) {
        --wrapperSkips;
        continue;
      }
      static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\[[^]]*\\])?\\+?="));
      static const QRegularExpression redirection(QStringLiteral("^[0-9]*[<>]"));
      if (assignment.match(t.Plain()).hasMatch()) {
        // An array, "name=(a b c)", runs nothing.
        if (t.text.endsWith('=') && i + 1 < tokens.size() && tokens[i + 1].op && tokens[i + 1].text == "(")
          while (i + 1 < tokens.size() && !(tokens[i + 1].op && tokens[i + 1].text == ")"))
            ++i;
        // start and wrapperSkips are left alone, so the program is still found in "X=1 nice" and
        // in "env X=1 python3".
        continue;
      }
      if (redirection.match(t.Plain()).hasMatch()) {
        // A lone ">" has its target in the next word, which must not be taken for a program;
        // ">/dev/null" carries its target and skips nothing.
        skipValue = QStringLiteral("<>").contains(t.text.back());  // "> file"
        continue;
      }
      const QString name = t.text;
      start = false;
      wrapperSkips = -1;
      if (name == "case") {
        // "case WORD in": the patterns follow.
        while (i + 1 < tokens.size() && !(tokens[i + 1].text == "in" && !tokens[i + 1].op))
          ++i;
        ++i;
        casePattern = true;
        continue;
      }
      // The words of the list are data, so "openbox" in "for f in $(seq 3) openbox" is not
      // recorded, whereas "seq" was already found by Tokenize. The "do" after the next operator
      // leads on to the loop's commands.
      if (name == "for") {
        while (i + 1 < tokens.size() && !tokens[i + 1].op)
          ++i;
        continue;
      }
      if (kWrappers.contains(name)) {
        // These three belong to the shell and need no package; the other wrappers are programs
        // themselves and are recorded along with what they start.
        if (name != "exec" && name != "command" && name != "time")
          m_out.insert(name);
        // Wrappers may follow one another: in "nice -n 5 taskset -c 0,1 python3" the program found
        // for nice is taskset, which sets the skips anew to 1 for "0,1" and leads to "python3".
        wrapperSkips = kWrappers.value(name).positionals;
        valued = kWrappers.value(name).valued;
        continue;
      }
      if (QStringList{"if", "then", "else", "elif", "do", "while", "until", "!", "{"}.contains(name)) {
        start = true;
        continue;
      }
      if (name == "sh" || name == "bash" || name == "dash")
        shell = true;
      // A path such as "./build/qxms" names a file rather than a program looked up by name, and a
      // "$" means that the name is known only at run time.
      if (name.isEmpty() || name.contains('/') || name.contains('$') || kShellWords.contains(name))
        continue;
      if (!m_functions.contains(name))
        m_out.insert(name);
    }
  }

public:
  // Has to be filled before Scan, since a function may be called ahead of its definition in the
  // text and nested scripts look at the same set.
  QSet<QString> m_functions;

private:
  QSet<QString>& m_out;
};

// The programs a shell script runs.
QSet<QString> ScriptPrograms(const QString& script) {
  QSet<QString> out;
  ShellScan scan(out);
  static const QRegularExpression function(QStringLiteral("(?m)^\\s*([A-Za-z_][A-Za-z0-9_-]*)\\s*\\(\\)"));
  for (auto it = function.globalMatch(script); it.hasNext();)
    scan.m_functions.insert(it.next().captured(1));
  scan.Scan(script);
  // Walk records a wrapper's name without looking at m_functions, so a function that bears such a
  // name is taken out here.
  for (const QString& f : scan.m_functions)
    out.remove(f);
  return out;
}

// The programs a test source starts: the first word of a literal given to QProcess or looked
// for on the path.
QSet<QString> SourcePrograms(const QString& source) {
  // Only a literal right after the opening parenthesis counts, up to its first space: system("ip
  // link") would give "ip", while start(SimPath("/sim_controller")) gives nothing.
  QSet<QString> out;
  static const QRegularExpression call(QStringLiteral(
      "(?:\\.start|startDetached|::execute|setProgram|findExecutable|SystemProgram|system|popen)\\(\\s*"
      "(?:QStringLiteral\\(|QString::fromLatin1\\(|QString\\()?\"([^\"\\s]+)"));
  for (auto it = call.globalMatch(source); it.hasNext();)
    out.insert(it.next().captured(1));
  return out;
}

// The packages named after "apt-get install" in a text, and those of deps.sh's array `name`.
QSet<QString> InstalledBy(const QString& script) {
  QSet<QString> out;
  // The match runs to the end of the line and over each backslash that continues it, so a package
  // list spread over several lines is read whole.
  static const QRegularExpression install(QStringLiteral("apt-get install((?:\\\\\\n|[^\\n])*)"));
  for (auto it = install.globalMatch(script); it.hasNext();) {
    for (const QString& w : it.next().captured(1).split(QRegularExpression(QStringLiteral("[\\s\\\\]+")), Qt::SkipEmptyParts)) {
      // The list ends at a redirection or at the next command; the "2" stands for the start of
      // "2>".
      if (w.startsWith('>') || w.startsWith(';') || w.startsWith('2') || w == "||" || w == "&&")
        break;
      // Options, variables and quoted words are not package names. What deps.sh keeps in an array
      // is read by DepsArray instead.
      if (!w.startsWith('-') && !w.startsWith('$') && !w.startsWith('"'))
        out.insert(w);
    }
  }
  return out;
}

// Reads from "name=(" at the start of a line to the first ")". An array that is not found gives an
// empty set, the same as an empty one.
QSet<QString> DepsArray(const QString& deps, const QString& name) {
  QSet<QString> out;
  const QRegularExpression array(QStringLiteral("(?m)^%1=\\(([^)]*)\\)").arg(name));
  const QRegularExpressionMatch m = array.match(deps);
  for (const QString& w : m.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    out.insert(w);
  return out;
}

QString Root() { return QDir::cleanPath(FixturePath("/..")); }

// An empty result means that the program has no row in the table; Missing turns that into a fault
// of its own.
QString PackageOf(const QString& program) {
  for (const Program& p : kPrograms)
    if (program == QLatin1String(p.name))
      return QString::fromLatin1(p.package);
  return QString();
}

// What a fresh machine lacks for `programs` when `installed` is what its path installs.
QStringList Missing(const QString& who, const QSet<QString>& programs, const QSet<QString>& installed) {
  QStringList faults;
  QStringList sorted(programs.begin(), programs.end());
  // A QSet has no fixed order; sorting keeps the messages the same from run to run and lets the
  // test below compare the list exactly.
  sorted.sort();
  for (const QString& program : sorted) {
    const QString package = PackageOf(program);
    if (package.isEmpty())
      faults << who + " runs " + program + ", whose package is not in this test's table";
    else if (!kBasePackages.contains(package) && !installed.contains(package))
      faults << who + " runs " + program + " (package " + package + "), which its set-up does not install";
  }
  return faults;
}

}  // namespace

TEST(OutsidePrograms, TheScannersFindWhatIsRun) {
  // What the expected set leaves out counts as much as what it holds: "xdotool" stands in a
  // comment, "openbox" in a for list, "import" and "entry" in a here-document, and "helper" is a
  // function of the script.
  const QString script = R"(#!/bin/bash
set -e  # xdotool in a comment runs nothing
helper() { convert a.png b.png; }
case "$1" in
  one|two) echo yes ;;
  *) jq . x ;;
esac
for f in $(seq 3) openbox; do socat - - >/dev/null 2>&1 && curl -s x | tee y; done
X=1 nice -n 5 taskset -c 0,1 python3 run.py
cat > "$d/f" <<JSON
{"import" : $(entry 1)}
JSON
exec unshare -n sh -c '
  ip link set lo up
  xvfb-run -a -s "-screen 0 10x10x24" bash -c "
    mogrify \"\$1\" && ./build/qxms \$(( 1 + 2 ))
  "'
)";
  const QSet<QString> found = ScriptPrograms(script);
  EXPECT_EQ(found, (QSet<QString>{"convert", "jq", "seq", "socat", "curl", "tee", "nice", "taskset", "python3", "cat",
                                  "unshare", "sh", "ip", "xvfb-run", "bash", "mogrify"}))
      << QStringList(found.begin(), found.end()).join(' ').toStdString();

  const QString source = R"(p.start("openssl", {a}); q.start(QStringLiteral("socat"), args);
      QStandardPaths::findExecutable("in.tftpd", {"/usr/sbin"}); m.start(SimPath("/sim_controller"));)";
  EXPECT_EQ(SourcePrograms(source), (QSet<QString>{"openssl", "socat", "in.tftpd"}));
  EXPECT_EQ(InstalledBy("  command -v x || apt-get install -y -qq --no-install-recommends \\\n    openbox imagemagick >/dev/null\n"),
            (QSet<QString>{"openbox", "imagemagick"}));
  // One program for each outcome: "convert" has a package that is not installed, "grep" comes from
  // a base package and gives no message, and "frob" has no row.
  EXPECT_EQ(Missing("t", {"convert", "grep", "frob"}, {}),
            (QStringList{"t runs convert (package imagemagick), which its set-up does not install",
                         "t runs frob, whose package is not in this test's table"}));
}

TEST(OutsidePrograms, EachIsInstalledByTheSetUpOfItsPath) {
  const QString root = Root();
  const QString deps = Slurp(root + "/scripts/deps.sh");
  ASSERT_FALSE(deps.isEmpty());
  const QSet<QString> base = DepsArray(deps, "pkgs");
  const QSet<QString> pictures = DepsArray(deps, "pictures");
  // A package known to be in the array shows that DepsArray found and read it; otherwise a changed
  // layout of deps.sh would look like missing packages everywhere.
  ASSERT_TRUE(base.contains("qt6-base-dev"));
  QStringList faults;

  // The tests: what test.sh's set-up (deps.sh) installs.
  QStringList sources;
  for (QDirIterator it(root + "/tests", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    sources << it.next();
  // With a wrong root few or no sources would be found and the test would pass without having
  // checked anything.
  ASSERT_GT(sources.size(), 50);
  for (const QString& path : sources) {
    if (path.contains("/tests/setup/"))
      continue;  // this file's own examples
    // Only the plain package list counts for the tests; the packages of the "pictures" array are
    // not added, so a test that starts "convert" is reported unless "pkgs" holds imagemagick.
    faults << Missing(QDir(root).relativeFilePath(path), SourcePrograms(Slurp(path)), base);
  }

  // The scripts: deps.sh, which the README's set-up runs first (with --pictures where a script
  // asks), their own apt-get lines, and those of the scripts that call them.
  QMap<QString, QString> scripts;
  for (const QFileInfo& f : QDir(root + "/scripts").entryInfoList({"*.sh"}, QDir::Files))
    scripts.insert(f.fileName(), Slurp(f.filePath()));
  ASSERT_TRUE(scripts.contains("run.sh"));
  // Used for a script and for its callers alike, so a caller that runs "deps.sh --pictures"
  // provides those packages to the scripts it calls as well.
  auto own = [&](const QString& text) {
    QSet<QString> installed = InstalledBy(text);
    if (text.contains("deps.sh --pictures"))
      installed += pictures;
    return installed;
  };
  for (auto it = scripts.cbegin(); it != scripts.cend(); ++it) {
    if (it.key() == "deps.sh")
      continue;
    QSet<QString> installed = base + own(it.value());
    // A caller is any other script whose text contains this one's file name. Only direct callers
    // are looked at, so packages installed two calls up are not counted.
    for (auto caller = scripts.cbegin(); caller != scripts.cend(); ++caller)
      if (caller.key() != it.key() && caller.value().contains(it.key()))
        installed += own(caller.value());
    faults << Missing("scripts/" + it.key(), ScriptPrograms(it.value()), installed);
  }
  // The faults of all paths are collected first, so that one run lists every missing package.
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}
