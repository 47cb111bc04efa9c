// An outside command-line tool stood in by a shell script: it records each run's arguments
// and standard input, prints a given output, can copy a file to its "-o" argument, and exits
// with a given status.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <vector>

class FakeTool {
public:
  // `serveFrom`: a folder from which a run copies the file named by the "FileID=" line of its
  // input (a curl config) to the argument after "-o", and prints by the format after
  // "--write-out" what curl reports of a 200 answer that gives the file's length (a status line
  // and that field). `tail`: shell lines run after the
  // output, before the exit ("exec sleep 30" makes a tool that a kill ends at once).
  static bool Write(const QString& path, const QByteArray& output, int exitCode,
                    const QString& serveFrom = QString(), const QByteArray& tail = QByteArray()) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return false;
    QByteArray script = "#!/bin/sh\n"
                        "n=$(cat \"$0.count\" 2>/dev/null || echo 0); n=$((n + 1)); echo $n > \"$0.count\"\n"
                        ": > \"$0.argv.$n\"; for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.argv.$n\"; done\n"
                        "cat > \"$0.stdin.$n\"\n"
                        "echo $$ > \"$0.pid\"\n";
    if (!serveFrom.isEmpty())
      script += "out=; format=; prev=; for a in \"$@\"; do [ \"$prev\" = -o ] && out=$a; "
                "[ \"$prev\" = --write-out ] && format=$a; prev=$a; done\n"
                "id=$(sed -n 's/^form-string = \"FileID=\\(.*\\)\"$/\\1/p' \"$0.stdin.$n\")\n"
                "src='" + serveFrom.toUtf8() + "'/\"$id\"\n"
                "[ -n \"$out\" ] && [ -f \"$src\" ] && cp \"$src\" \"$out\"\n"
                // The variables curl fills in, for "HTTP/1.1 200 OK", "Content-Length: <size>", "".
                "if [ -n \"$format\" ] && [ -f \"$src\" ]; then size=$(wc -c < \"$src\"); "
                "printf '%b' \"$(printf '%s' \"$format\" | sed -e 's/%{response_code}/200/g' "
                "-e 's/%{http_version}/1.1/g' -e 's/%{size_header}/40/g' -e 's/%{num_headers}/1/g' "
                "-e \"s/%header{content-length}/$size/g\" -e 's/%header{[^}]*}//g' "
                "-e \"s/%{header_json}/{\\\"content-length\\\":[\\\"$size\\\"]}/g\")\"; fi\n";
    script += "printf '%s' '" + QByteArray(output).replace("'", "'\\''") + "'\n";
    script += tail + "\n";
    script += "exit " + QByteArray::number(exitCode) + "\n";
    file.write(script);
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  static int Runs(const QString& path) {
    QFile file(path + ".count");
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
  }
  // The arguments of run n (from 1).
  static QStringList Argv(const QString& path, int n) {
    QFile file(path + ".argv." + QString::number(n));
    if (!file.open(QIODevice::ReadOnly))
      return {};
    QStringList args = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    args.removeLast();  // after the last line end
    return args;
  }
  static QByteArray Stdin(const QString& path, int n) {
    QFile file(path + ".stdin." + QString::number(n));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static qint64 Pid(const QString& path) {
    QFile file(path + ".pid");
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
  }
};
