// The maker's project file server as the program reaches it: its address and service account
// (settings), the rule for which addresses may be used, and the argument lists of the two
// outside transfer tools. The console and the main window's transfer operations both build
// their tool runs here.
//
// No secret goes on a command line: the download tool (curl) reads its form fields from a
// config on its standard input, and the upload tool gets "-" in the password's place and the
// password as the first line of its standard input.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qxms {

inline constexpr char kUploadPath[] = "/RERIDedoVaruz/home/UploadFiles";
inline constexpr char kDownloadPath[] = "/RERIDedoVaruz/home/GetFile";

// The settings file section and the shipped defaults (in the resource folder) that fill the
// keys the settings file lacks.
inline constexpr char kServerSection[] = "ProjectServer";
inline constexpr char kDefaultSettingsFile[] = "DefaultSettings.ini";

// Where the tools are looked for, beside the program.
inline constexpr char kUploadTool[] = "curl/upl";
inline constexpr char kDownloadTool[] = "curl/curl";

struct ProjectServerSettings {
  QString address;          // "https://host[:port]" (or "http://" on loopback); "" = none
  QString serviceLogin;     // the account the login dialog offers
  QString servicePassword;  // filled in when that account is typed
};

// The settings in force (empty until loaded or set).
const ProjectServerSettings& ProjectServer();
void SetProjectServer(const ProjectServerSettings& settings);
// [ProjectServer] "address", "login" and "password" from the settings file; a key it lacks
// comes from the defaults file, else is empty.
ProjectServerSettings ReadProjectServer(const QString& iniPath, const QString& defaultsPath);

// Why transfers cannot use this address, or "" when they can: it must be "https://host..."
// (the certificate is verified), or "http://" to a loopback host.
QString ServerAddressProblem(const QString& address);
// The address with `path` appended (one '/' between them).
QString ServerEndpoint(const QString& address, const char* path);

// One run of a tool: the program, its arguments (no shell), and what it reads on stdin.
struct ToolRun {
  QString program;
  QStringList arguments;
  QByteArray input;
  // Above 0: no file the tool writes may grow past this many bytes (a write past it fails).
  qint64 fileSizeLimit = 0;
  // Not empty: the tool's standard output goes to this file instead (its error output is still
  // read as its output).
  QString outputFile = {};
};

// The upload tool beside the program (none ships; the user puts it there).
QString UploadToolPath(const QString& programFolder);
// The transfer tool beside the program when it is there, else the system's curl.
QString DownloadToolPath(const QString& programFolder);

// -u <file> <user> - <server project> <extra> <upload address>; the password on stdin.
ToolRun UploadRun(const QString& programFolder, const QString& address, const QString& file,
                  const QString& user, const QString& password, const QString& serverProject,
                  const QString& extra);
// curl with the four form fields UserName, Password, ProjectName and FileID in a config on
// stdin, over HTTP/1.1 asking for no content coding, writing the answer's body to `output`. An
// HTTP error status (400 and above) fails the run and leaves `output` alone; any other status
// other than 200 still writes the body, which the caller refuses by curl's view of the answer.
// With `maxBytes` above 0 a larger answer fails the run (refused up front when its length is
// announced, cut at the limit when not); with `answerFile` curl's view of the final answer (see
// AnswerReportFormat) goes there, so that the caller can judge the answer and tell "not found"
// from other failures.
ToolRun DownloadRun(const QString& programFolder, const QString& address, const QString& fileId,
                    const QString& output, const QString& user, const QString& password,
                    const QString& serverProject, qint64 maxBytes = 0, const QString& answerFile = QString());
// The status code of the final answer in the file of curl's view that DownloadRun's tool wrote;
// 0 when there is none.
int LastHttpStatus(const QString& answerFile);

// One line of a curl config: option = "value", the value escaped so it stays a literal.
QByteArray CurlConfigLine(const char* option, const QString& value);

// A file or controller name that is safe as the last part of a local path: not empty, not
// "." or "..", no '/', '\' or control character.
bool IsPlainFileName(const QString& name);

}  // namespace qxms
