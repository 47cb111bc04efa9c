/*
 * Gives a test its own surroundings: a temporary program folder, resources copied from the source
 * tree, file nodes that are no plain files, and a network namespace with only loopback up. A
 * TempHome comes first, since both copy functions write beneath its path. EnterPrivateNetNamespace
 * comes before an UnroutedAddress, whose constructor checks the interfaces once and registers
 * nothing while an outside one is up.
 */
#include "common/testutil.h"

#include "platform/folders.h"
#include "platform/netpolicy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

TempHome::TempHome() : m_old(qgetenv("QXMS_HOME")), m_hadOld(qEnvironmentVariableIsSet("QXMS_HOME")) {
  qputenv("QXMS_HOME", m_dir.path().toLocal8Bit());
  qxms::ResetFolders();
  // The toolkit state goes into the temporary folder too.
  qxms::SetUserConfigFolder(m_dir.path());
}

TempHome::~TempHome() {
  // qgetenv gives an empty array both for an unset and for an empty variable, so the flag decides
  // between putting back and unsetting.
  if (m_hadOld)
    qputenv("QXMS_HOME", m_old);
  else
    qunsetenv("QXMS_HOME");
  qxms::ResetFolders();
  qxms::SetUserConfigFolder({});
}

bool CopyPanelTemplates(const TempHome& home) {
  qxms::ResetFolders();
  const QString res = home.Path() + "res/";
  QDir().mkpath(res);
  const QDir source(FixturePath("/../res"));
  // QFile::copy never overwrites, so a second call on the same home returns false.
  for (const QString& name : source.entryList({"*.qcp"}))
    if (!QFile::copy(source.filePath(name), res + name))
      return false;
  return true;
}

bool InstallResources(const TempHome& home) {
  qxms::ResetFolders();
  const QDir source(FixturePath("/../res"));
  const QString target = home.Path() + "res/";
  if (!source.exists() || !QDir().mkpath(target))
    return false;
  QDirIterator it(source.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString from = it.next();
    // The path below res/ is kept: res/a/b.png lands in the home's res/a/b.png, its folder made
    // first.
    const QString to = target + source.relativeFilePath(from);
    if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to))
      return false;
  }
  return true;
}

std::string ReadFixture(const QString& relativePath) {
  QFile f(FixturePath("/") + relativePath);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return f.readAll().toStdString();
}

bool EnterPrivateNetNamespace() {
  if (::unshare(CLONE_NEWNET) != 0)
    return false;
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0)
    return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
  // The flags read just before are kept and two are added; writing only these two would clear the
  // others.
  request.ifr_flags |= IFF_UP | IFF_RUNNING;
  up = up && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
  ::close(s);
  return up;
}

namespace {

// True when no interface but loopback is up: no packet can leave this namespace.
bool OnlyLoopbackIsUp() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0)
    return false;
  bool closed = true;
  for (const ifaddrs* a = list; a; a = a->ifa_next)
    if ((a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK))
      closed = false;
  ::freeifaddrs(list);
  return closed;
}

}  // namespace

UnroutedAddress::UnroutedAddress(uint32_t address) : m_address(address) {
  if ((address >> 24) == 127 || !OnlyLoopbackIsUp())
    return;
  qxms::AllowTestNetwork(address, 32);
  m_allowed = true;
}

UnroutedAddress::~UnroutedAddress() {
  if (m_allowed)
    qxms::RemoveTestNetwork(m_address, 32);
}

bool PutPipe(const QString& path) {
  QFile::remove(path);
  return QDir().mkpath(QFileInfo(path).path()) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool PutDeviceLink(const QString& path) {
  const QFileInfo info(path);
  // For /t/a.ini the node is /t/.device-a.ini, and the link takes the name asked for.
  const QString device = info.path() + "/.device-" + info.fileName();
  QFile::remove(path);
  QFile::remove(device);
  return QDir().mkpath(info.path()) &&
         ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0 &&
         QFile::link(device, path);
}
