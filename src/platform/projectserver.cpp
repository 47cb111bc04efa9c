/*
 * Holds the project server settings and turns them, with a user's login and a file, into complete
 * descriptions of tool runs; it starts no process itself. Settings come from the settings file
 * with the defaults file behind it, an address is judged by ServerAddressProblem, and UploadRun or
 * DownloadRun then builds arguments and standard input. Neither of those two checks the address,
 * so a caller has to ask first.
 */
#include "platform/projectserver.h"

#include "platform/httphead.h"
#include "platform/inifile.h"
#include "platform/netpolicy.h"
#include "platform/socket.h"
#include "platform/text8.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace qxms {
namespace {

ProjectServerSettings& Settings() {
  static ProjectServerSettings settings;
  return settings;
}

QByteArray Eight(const QString& text) {
  const std::string bytes = ToEightBit(text);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A numeric IPv4 host (host byte order); 0 for anything else.
uint32_t NumericHost(const QString& host) {
  uint32_t address = 0;
  // Zero doubles as "not numeric", so a host name can never look like a 127.x.x.x address to
  // IsLoopbackHost.
  return net::ParseIPv4(host.toStdString(), address) ? address : 0;
}

bool IsLoopbackHost(const QString& host) {
  return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
         host == QLatin1String("::1") || (NumericHost(host) >> 24) == 127;
}

}  // namespace

const ProjectServerSettings& ProjectServer() { return Settings(); }

void SetProjectServer(const ProjectServerSettings& settings) { Settings() = settings; }

ProjectServerSettings ReadProjectServer(const QString& iniPath, const QString& defaultsPath) {
  const CIniFile ini(iniPath);
  const CIniFile defaults(defaultsPath);
  const QString section = QString::fromLatin1(kServerSection);
  const auto read = [&](const char* key) {
    const QString name = QString::fromLatin1(key);
    // The defaults value is passed as the fallback, so it is used only when the key is absent: an
    // empty "login=" in the settings file stays empty.
    return ini.GetProfileString(section, name, defaults.GetProfileString(section, name, QString()));
  };
  return {read("address"), read("login"), read("password")};
}

QString ServerAddressProblem(const QString& address) {
  if (address.isEmpty())
    return QStringLiteral("No project server address is set.");
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const bool https = scheme == QLatin1String("https");
  // Login data, a query, a fragment or a path other than "/" is refused because ServerEndpoint
  // simply appends the endpoint path to the address.
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
      url.hasFragment() || (!url.path().isEmpty() && url.path() != QLatin1String("/")) ||
      (!https && scheme != QLatin1String("http")))
    return QStringLiteral("The project server address is not a plain https:// address.");
  // Plain http is accepted for loopback only, since the login and password travel in the request.
  if (!https && !IsLoopbackHost(url.host()))
    return QStringLiteral("The project server address must use https://.");
  if (IsTestNetworkPolicy() && !IsLoopbackHost(url.host())) {
    // The test network reaches only loopback: say so as loudly as a socket would.
    CheckEgress(NumericHost(url.host()), static_cast<uint16_t>(url.port(https ? 443 : 80)),
                "project transfer");
    return QStringLiteral("The project server is outside the test network.");
  }
  return {};
}

QString ServerEndpoint(const QString& address, const char* path) {
  QString base = address;
  while (base.endsWith(QLatin1Char('/')))
    base.chop(1);
  return base + QLatin1String(path);
}

QString UploadToolPath(const QString& programFolder) {
  // Nothing is put between the two parts, so programFolder has to end with a '/'.
  return programFolder + QLatin1String(kUploadTool);
}

QString DownloadToolPath(const QString& programFolder) {
  const QString beside = programFolder + QLatin1String(kDownloadTool);
  if (QFileInfo(beside).isExecutable())
    return beside;
  const QString system = QStandardPaths::findExecutable(QStringLiteral("curl"));
  // When neither tool is found the path beside the program is returned, so the result is not empty
  // but may name a file that does not exist.
  return system.isEmpty() ? beside : system;
}

ToolRun UploadRun(const QString& programFolder, const QString& address, const QString& file,
                  const QString& user, const QString& password, const QString& serverProject,
                  const QString& extra) {
  ToolRun run;
  run.program = UploadToolPath(programFolder);
  // The order is fixed by position; "-" stands where the password would be.
  run.arguments = {QStringLiteral("-u"), file, user, QStringLiteral("-"), serverProject, extra,
                   ServerEndpoint(address, kUploadPath)};
  // The newline ends the password, which the tool reads as one line.
  run.input = Eight(password) + '\n';
  return run;
}

ToolRun DownloadRun(const QString& programFolder, const QString& address, const QString& fileId,
                    const QString& output, const QString& user, const QString& password,
                    const QString& serverProject, qint64 maxBytes, const QString& answerFile) {
  ToolRun run;
  run.program = DownloadToolPath(programFolder);
  // -q first: no curlrc of the user's changes what is sent or how the server is checked.
  // HTTP/1.1 and no content coding: the body that arrives is the file itself.
  run.arguments = {QStringLiteral("-q"),       QStringLiteral("--config"), QStringLiteral("-"),
                   QStringLiteral("--fail"),   QStringLiteral("--http1.1"), QStringLiteral("--header"),
                   QStringLiteral("Accept-Encoding: identity")};
  if (maxBytes > 0) {
    // curl checks only an announced length; the file size limit stops an answer without one.
    run.arguments << QStringLiteral("--max-filesize") << QString::number(maxBytes);
    run.fileSizeLimit = maxBytes;
  }
  if (!answerFile.isEmpty()) {
    // curl's own view of the answer, not the raw head: the head is as curl framed it, and the
    // trailers that curl writes after the head of a chunked answer stay out.
    run.arguments << QStringLiteral("--write-out") << AnswerReportFormat();
    run.outputFile = answerFile;
  }
  run.arguments << QStringLiteral("-o") << output << ServerEndpoint(address, kDownloadPath);
  // form-string takes the value literally; with curl's plain form option a password starting with
  // '@' or '<' would be read as a file name.
  run.input = CurlConfigLine("form-string", QStringLiteral("UserName=") + user) +
              CurlConfigLine("form-string", QStringLiteral("Password=") + password) +
              CurlConfigLine("form-string", QStringLiteral("ProjectName=") + serverProject) +
              CurlConfigLine("form-string", QStringLiteral("FileID=") + fileId);
  return run;
}

int LastHttpStatus(const QString& answerFile) { return ReadAnswerReport(answerFile).status; }

QByteArray CurlConfigLine(const char* option, const QString& value) {
  QByteArray line = QByteArray(option) + " = \"";
  // A quote or line break left as it is would end the value early and let the rest be read as more
  // configuration. The value a"b is written as "a\"b".
  for (const char c : Eight(value)) {
    switch (c) {
    case '\\': line += "\\\\"; break;
    case '"': line += "\\\""; break;
    case '\t': line += "\\t"; break;
    case '\n': line += "\\n"; break;
    case '\r': line += "\\r"; break;
    case '\v': line += "\\v"; break;
    default: line += c;
    }
  }
  return line + "\"\n";
}

bool IsPlainFileName(const QString& name) {
  // "." and ".." are refused only as whole names, so "..a" passes.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  for (const QChar c : name)
    if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
      return false;
  return true;
}

}  // namespace qxms
