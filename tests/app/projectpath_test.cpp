/*
 * Checks two independent pieces of start-up logic with plain values. The first picks a project or
 * module path out of the command line and splits such a path into its name and folders. The second
 * turns the machine's own IPv4 addresses into an identity: address text, port, subnet prefix and a
 * 14-byte header. The last test reads the real interfaces, so it checks only the order of the list
 * and that loopback is in it.
 */
#include "app/scan/netidentity.h"
#include "app/project/projectpath.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: arguments[0] is the program itself, and an empty path means that no
// argument qualifies.
struct CommandLineCase {
  const char* name;
  QStringList arguments;
  const char* path;
};

TEST(ProjectPath, FromTheCommandLine) {
  const CommandLineCase cases[] = {
      {"no arguments", {"/opt/qxms/qxms"}, ""},
      {"a project", {"/opt/qxms/qxms", "/p/x.qsp"}, "/p/x.qsp"},
      {"a path with blanks", {"/opt/my tools/qxms", "/my projects/room 1.qsp"},
       "/my projects/room 1.qsp"},
      {"a module alone", {"/opt/qxms/qxms", "/p/m.mod"}, "/p/m.mod"},
      {"the project wins even when later", {"/opt/qxms/qxms", "/p/m.mod", "/p/x.qsp"}, "/p/x.qsp"},
      {"the first of two projects", {"/opt/qxms/qxms", "/p/a.qsp", "/p/b.qsp"}, "/p/a.qsp"},
      {"capitals are not the extension", {"/opt/qxms/qxms", "/p/X.QSP"}, ""},
      {"an extension alone is no path", {"/opt/qxms/qxms", ".qsp"}, ""},
      {"other arguments are skipped", {"/opt/qxms/qxms", "-v", "/p/x.qsp.bak", "/p/x.qsp"},
       "/p/x.qsp"},
      {"the program's own name does not count", {"/opt/qxms/tool.qsp"}, ""},
      {"an empty command line", {}, ""},
  };
  // Qt compares a null and an empty QString as equal, so either satisfies the rows that expect "".
  for (const auto& c : cases)
    EXPECT_EQ(ProjectPathFromArguments(c.arguments), QString::fromUtf8(c.path)) << c.name;
}

TEST(ProjectPath, SplitIntoNameAndFolders) {
  ProjectFolders f = SplitProjectPath(QStringLiteral("/p/x.qsp"));
  EXPECT_EQ(f.name, QStringLiteral("x.qsp"));
  EXPECT_EQ(f.folder, QStringLiteral("/p/"));
  // The four characters of the extension give way to "_res/": "x.qsp" becomes "x_res/".
  EXPECT_EQ(f.resFolder, QStringLiteral("/p/x_res/"));
  EXPECT_EQ(f.packFolder, f.resFolder);

  f = SplitProjectPath(QStringLiteral("/opt/qxms/NewProject.qsp"));
  EXPECT_EQ(f.name, QStringLiteral("NewProject.qsp"));
  EXPECT_EQ(f.resFolder, QStringLiteral("/opt/qxms/NewProject_res/"));

  // Without a folder the name is the whole path and the folder is empty.
  f = SplitProjectPath(QStringLiteral("x.mod"));
  EXPECT_EQ(f.name, QStringLiteral("x.mod"));
  EXPECT_EQ(f.folder, QString());
  EXPECT_EQ(f.resFolder, QStringLiteral("x_res/"));

  // A name shorter than an extension loses all of it.
  f = SplitProjectPath(QStringLiteral("/p/ab"));
  EXPECT_EQ(f.resFolder, QStringLiteral("/p/_res/"));
}

TEST(NetworkIdentity, HeaderCarriesTheFirstAddressAndPort9002) {
  CNetworkIdentity id;
  id.Prepare({QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.7")});
  EXPECT_EQ(id.m_strOwnIP, QStringLiteral("192.168.1.20"));
  EXPECT_EQ(id.m_strOwnPort, QStringLiteral("9002"));
  EXPECT_EQ(id.m_strSubnetPrefix, QStringLiteral("192.168.1."));
  // Eight letters, the four address bytes, then the port with its high byte first: 0x23 * 256 +
  // 0x2A = 8960 + 42 = 9002.
  const std::array<uint8_t, 14> expected = {'I', 'P', 'T', 'V', '_', 'C', 'M', 'D',
                                            192, 168, 1, 20, 0x23, 0x2A};
  EXPECT_EQ(id.m_Header, expected);
}

TEST(NetworkIdentity, WithoutAnAddressTheHeaderCarriesZeros) {
  CNetworkIdentity id;
  id.Prepare({});
  EXPECT_EQ(id.m_strOwnIP, QString());
  // The prefix still gets three parts when the address text is empty.
  EXPECT_EQ(id.m_strSubnetPrefix, QStringLiteral("0.0.0."));
  const std::array<uint8_t, 14> expected = {'I', 'P', 'T', 'V', '_', 'C', 'M', 'D',
                                            0, 0, 0, 0, 0x23, 0x2A};
  EXPECT_EQ(id.m_Header, expected);

  // A later listing without addresses keeps the address found before.
  id.Prepare({QStringLiteral("172.16.5.9")});
  id.Prepare({});
  EXPECT_EQ(id.m_strOwnIP, QStringLiteral("172.16.5.9"));
  EXPECT_EQ(id.m_Header[8], 172);
  EXPECT_EQ(id.m_Header[11], 9);
}

TEST(NetworkIdentity, PartialAddressTextsLeaveZeros) {
  CNetworkIdentity id;
  id.m_strOwnIP = QStringLiteral("10.1");
  id.m_strOwnPort = QStringLiteral("9002");
  // Called directly, with the texts set by hand, because Prepare takes whole addresses from a
  // list: "10.1" fills bytes 8 and 9 only.
  id.PrepareHeader();
  EXPECT_EQ(id.m_strSubnetPrefix, QStringLiteral("10.1.0."));
  EXPECT_EQ(id.m_Header[8], 10);
  EXPECT_EQ(id.m_Header[9], 1);
  EXPECT_EQ(id.m_Header[10], 0);
  EXPECT_EQ(id.m_Header[11], 0);
}

TEST(NetworkIdentity, LocalAddressesPutLoopbackLast) {
  // The tests run in a namespace of their own where loopback is up.
  QStringList addresses;
  ASSERT_TRUE(ListLocalIPv4Addresses(addresses));
  // The loop below would pass on an empty list without checking anything.
  ASSERT_FALSE(addresses.isEmpty());
  EXPECT_TRUE(addresses.contains(QStringLiteral("127.0.0.1")));
  bool seenLoopback = false;
  for (const QString& a : addresses) {
    if (a.startsWith(QStringLiteral("127.")))
      seenLoopback = true;
    else
      EXPECT_FALSE(seenLoopback) << a.toStdString() << " after a loopback address";
  }
}

}  // namespace
