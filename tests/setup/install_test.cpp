// The install a user or a distribution makes: `cmake --install` of this build into a staging
// folder (DESTDIR), then the installed program started from there with a fresh home. The prefix
// is read-only to a user: the program must find its run-time data there, keep its own files in
// the user's data folder and write nothing under the prefix.
#include "common/testutil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Not under /usr: the program must find its data from its own place, not from the system's
// data folders.
constexpr char kPrefix[] = "/opt/qxms";

// Every file and folder under `root` with its size and modification time.
std::map<QString, QString> Listing(const QString& root) {
  std::map<QString, QString> out;
  for (QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
       it.hasNext();) {
    const QFileInfo info(it.next());
    out[QDir(root).relativeFilePath(info.filePath())] =
        QString::number(info.size()) + " " + QString::number(info.lastModified().toMSecsSinceEpoch());
  }
  return out;
}

// What happens under a folder tree while a program runs: files opened, and any change.
class TreeWatch {
public:
  explicit TreeWatch(const QString& root) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    QStringList folders{root};
    for (QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
      folders << it.next();
    for (const QString& folder : folders) {
      const int wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                       IN_OPEN | IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE |
                                           IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF);
      if (wd >= 0)
        m_folders[wd] = QDir(root).relativeFilePath(folder);
    }
  }
  ~TreeWatch() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  bool Watching(int folders) const { return m_fd >= 0 && static_cast<int>(m_folders.size()) == folders; }
  // Reads what came: the files opened (relative paths) and a line per change.
  void Collect(QStringList& opened, QStringList& changed) {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n <= 0)
        return;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        const QString path = m_folders[e->wd] + "/" + QString::fromLocal8Bit(e->len ? e->name : "");
        if (e->mask & IN_OPEN)
          opened << path;
        if (e->mask & ~(IN_OPEN | IN_ISDIR | IN_IGNORED))
          changed << QString::asprintf("0x%x ", e->mask) + path;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

private:
  int m_fd;
  std::map<int, QString> m_folders;
};

}  // namespace

// (The installed program is the sanitizer build: with its start and first paint, about 5 s on
// a loaded machine.)
TEST(Install, TheInstalledProgramRunsFromAReadOnlyPrefixAndKeepsItsFilesInTheUsersFolder) {
  QTemporaryDir stage, home;
  ASSERT_TRUE(stage.isValid() && home.isValid());
  // The build folder: the simulators are in its tests/sim.
  const QString build = QDir::cleanPath(SimPath("/../.."));
  QProcess install;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DESTDIR", stage.path());
  install.setProcessEnvironment(env);
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start("cmake", {"--install", build, "--prefix", kPrefix});
  ASSERT_TRUE(install.waitForFinished(120000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

  // The program, its whole res/, the desktop entry and the icon, its manual page, copyright,
  // changelog and the guide with its pictures; nothing else (no simulator, no test, no benchmark).
  const QString prefix = stage.path() + kPrefix;
  const std::map<QString, QString> installed = Listing(prefix);
  const QStringList expected{"bin/qxms",
                             "share/applications/qxms.desktop",
                             "share/icons/hicolor/scalable/apps/qxms.svg",
                             "share/man/man1/qxms.1.gz",
                             "share/doc/qxms/copyright",
                             "share/doc/qxms/changelog.gz",
                             "share/doc/qxms/guide.md"};
  auto isExpected = [&](const QString& path) {
    if (path.startsWith("share/qxms/") || path == "share/qxms")
      return true;
    if (path == "share/doc/qxms/pictures" || (path.startsWith("share/doc/qxms/pictures/") && path.endsWith(".png")))
      return true;
    for (const QString& file : expected)
      if (file == path || file.startsWith(path + "/"))
        return true;
    return false;
  };
  QStringList outside;
  for (const auto& [path, stamp] : installed)
    if (!isExpected(path))
      outside << path;
  EXPECT_TRUE(outside.isEmpty()) << outside.join(' ').toStdString();
  // Every file of res/ but its README, which tells how the data were made and is no document
  // of the program's.
  QStringList shipped;
  for (QDirIterator it(FixturePath("/../res"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    shipped << QDir(FixturePath("/../res")).relativeFilePath(it.next());
  ASSERT_TRUE(shipped.removeAll("README.md") == 1);
  ASSERT_FALSE(shipped.isEmpty());
  for (const QString& file : shipped)
    EXPECT_TRUE(installed.count("share/qxms/res/" + file)) << file.toStdString();
  EXPECT_FALSE(installed.count("share/qxms/res/README.md"));
  // The manual page and the package's description send a reader to the guide: every picture it
  // shows is installed beside it.
  QFile guide(prefix + "/share/doc/qxms/guide.md");
  ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
  const QString guideText = QString::fromUtf8(guide.readAll());
  int pictures = 0;
  for (QRegularExpressionMatchIterator it = QRegularExpression(R"(\]\((pictures/[^)]+)\))").globalMatch(guideText); it.hasNext(); ++pictures) {
    const QString picture = it.next().captured(1);
    EXPECT_TRUE(installed.count("share/doc/qxms/" + picture)) << picture.toStdString();
  }
  EXPECT_GT(pictures, 0);
  QFile desktop(prefix + "/share/applications/qxms.desktop");
  ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
  const QByteArray entry = desktop.readAll();
  EXPECT_TRUE(entry.contains("\nExec=qxms\n") && entry.contains("\nIcon=qxms\n")) << entry.toStdString();
  // The desktop's own check: no error, no warning and no hint (two main categories put the
  // program in two menus).
  QProcess validate;
  validate.setProcessChannelMode(QProcess::MergedChannels);
  validate.start("desktop-file-validate", {desktop.fileName()});
  ASSERT_TRUE(validate.waitForFinished(30000));
  const QByteArray validated = validate.readAll();
  EXPECT_EQ(validate.exitCode(), 0) << validated.toStdString();
  EXPECT_TRUE(validated.trimmed().isEmpty()) << validated.toStdString();

  // Read-only to a user; as root the files still could be written, which the watch would see.
  for (const auto& [path, stamp] : installed) {
    QFile f(prefix + "/" + path);
    f.setPermissions(f.permissions() & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
  }
  const std::map<QString, QString> before = Listing(prefix);
  int folders = 1;
  for (const auto& [path, stamp] : before)
    folders += QFileInfo(prefix + "/" + path).isDir() ? 1 : 0;
  TreeWatch watch(prefix);
  ASSERT_TRUE(watch.Watching(folders));

  // Started from its installed place with a fresh home and nothing that points it elsewhere (its
  // folder first on the path, as for the desktop entry's "Exec=qxms"); it leaves once its window
  // has painted.
  QProcess program;
  env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QXMS_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS"})
    env.remove(name);
  env.insert("HOME", home.path());
  env.insert("PATH", prefix + "/bin:" + env.value("PATH"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("QXMS_QUIT_AFTER_SHOWN", "1");
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(home.path());
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(prefix + "/bin/qxms", {});
  ASSERT_TRUE(program.waitForFinished(60000)) << program.readAll().toStdString();
  const QString said = QString::fromLocal8Bit(program.readAll());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << said.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << said.toStdString();

  QStringList opened, changed;
  watch.Collect(opened, changed);
  // Its run-time data came from the prefix: the shipped settings, which it reads at start.
  EXPECT_TRUE(opened.contains("share/qxms/res/DefaultSettings.ini")) << "opened: " << opened.join(' ').toStdString();
  // Nothing under the prefix changed.
  EXPECT_TRUE(changed.isEmpty()) << changed.join('\n').toStdString();
  EXPECT_EQ(Listing(prefix), before);

  // Its own files went to the user's data folder.
  QStringList inHome;
  for (const auto& [path, stamp] : Listing(home.path()))
    inHome << path;
  for (const char* file : {".local/share/QXMS/QXMS.ini", ".local/share/QXMS/ControlLayout.xml"})
    EXPECT_TRUE(inHome.contains(file)) << file << "; the home holds: " << inHome.join(' ').toStdString();
}

// The Debian package CPack makes of this build, judged by the distribution's checker: no error and
// no warning (the copyright, the changelog, the manual page, the descriptions). The package build
// (scripts/package.sh) runs the same check on its own package, and there the hardening notes too,
// which this build (unoptimized, with sanitizers) cannot meet. CPack installs, strips and
// compresses the program (the sanitizer build's is 77 MB), dpkg-shlibdeps and lintian read it:
// about 15 s for the sanitizer build on a quiet machine, 40 to 160 s beside busy cores. So the
// making and the judging are two suites, each its own ctest entry: PackageMade leaves the package
// in the build folder (a fixture of ctest's that Package requires, tests/cmake/testgroups.cmake),
// and each tool is waited for until it ends, however slow the machine, within the case's four
// minutes.
namespace {

// Where PackageMade leaves the package for Package.
QString PackageFolder() { return QDir::cleanPath(SimPath("/../..")) + "/package-check"; }

// Runs a tool to its end; its exit code (-1 when it did not start or crashed), its output in `said`.
int RunTool(const QString& program, const QStringList& arguments, QByteArray* said = nullptr) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(-1))
    return -1;
  if (said)
    *said = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

TEST(PackageMade, CPackMakesOneDebianPackageOfThisBuild) {
  AllowCaseSeconds(240);
  const QString build = QDir::cleanPath(SimPath("/../.."));
  QDir folder(PackageFolder());
  ASSERT_TRUE(folder.removeRecursively());
  ASSERT_TRUE(folder.mkpath("."));
  QByteArray said;
  ASSERT_EQ(RunTool("cpack", {"--config", build + "/CPackConfig.cmake", "-B", folder.path()}, &said), 0)
      << said.toStdString();
  EXPECT_EQ(folder.entryList({"*.deb"}, QDir::Files).size(), 1) << said.toStdString();
}

TEST(Package, TheDebianPackagePassesLintian) {
  AllowCaseSeconds(240);
  const QStringList debs = QDir(PackageFolder()).entryList({"*.deb"}, QDir::Files);
  ASSERT_EQ(debs.size(), 1) << "the package is made by PackageMade first, in " << PackageFolder().toStdString();
  const QString deb = PackageFolder() + "/" + debs[0];

  // The project download runs the curl command: without it a user gets a failed download.
  QByteArray depends;
  ASSERT_EQ(RunTool("dpkg-deb", {"--field", deb, "Depends"}, &depends), 0);
  EXPECT_TRUE(QString::fromLatin1(depends).trimmed().split(", ").contains("curl")) << depends.toStdString();
  // CPack writes some characters of the description as XML entities.
  QByteArray description;
  ASSERT_EQ(RunTool("dpkg-deb", {"--field", deb, "Description"}, &description), 0);
  EXPECT_FALSE(description.contains('&')) << description.toStdString();

  QByteArray tags;
  EXPECT_EQ(RunTool("lintian", {"--pedantic", "--fail-on", "error,warning", deb}, &tags), 0) << tags.toStdString();
  for (const QByteArray& line : tags.split('\n'))
    EXPECT_FALSE(line.startsWith("E:") || line.startsWith("W:")) << line.toStdString();
}
