/*
 * Checks which project server addresses are accepted, how the settings file is laid over the
 * defaults file, and which names count as plain file names. ServerAddressProblem answers with a
 * text that is empty for a usable address. The address test swaps the process-wide egress handler
 * for one that collects reports, and puts the old one back at its end.
 */
#include "platform/projectserver.h"
#include "common/testutil.h"

#include "platform/netpolicy.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ProjectServer, OnlyVerifiedOrLoopbackAddressesAreUsed) {
  std::vector<std::string> reports;
  const auto old = qxms::SetEgressViolationHandler([&](const std::string& r) { reports.push_back(r); });
  struct Case {
    const char* address;
    bool usable;
    bool egressReport;  // refused by the test network policy, loudly
  };
  // Loopback may use http or https, while another host needs https. A lone trailing slash is
  // accepted; a path, a query, a login, another scheme or a missing scheme is not.
  const Case cases[] = {
      {"https://127.0.0.1:8443", true, false},
      {"https://localhost/", true, false},
      {"http://127.0.0.1:8080", true, false},
      {"http://[::1]:8080", true, false},
      {"", false, false},
      {"http://192.0.2.1", false, false},           // plain http leaves the machine: refused
      {"https://192.0.2.1", false, true},           // fine for the program, not for a test
      {"http://127.0.0.1/other/path", false, false},
      {"http://127.0.0.1/?a=1", false, false},
      {"http://user:pw@127.0.0.1", false, false},
      {"ftp://127.0.0.1", false, false},
      {"file:///etc/passwd", false, false},
      {"127.0.0.1:80", false, false},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a report is charged to the address that caused it.
    reports.clear();
    EXPECT_EQ(qxms::ServerAddressProblem(QString::fromLatin1(c.address)).isEmpty(), c.usable) << c.address;
    // Reports are expected only under the test network policy, so the table also holds without it.
    EXPECT_EQ(!reports.empty(), c.egressReport && qxms::IsTestNetworkPolicy()) << c.address;
  }
  qxms::SetEgressViolationHandler(old);
}

TEST(ProjectServer, SettingsFileOverridesTheShippedDefaultsKeyByKey) {
  QTemporaryDir dir;
  // ASSERT_TRUE returns from the function it stands in, here the lambda, so a failed open is
  // recorded but does not end the test.
  const auto write = [&](const char* name, const QByteArray& text) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write("defaults.ini", "[ProjectServer]\naddress=\nlogin=Service\npassword=plomtravix\n");
  // Section and key differ in case from the defaults and must still match. The password is absent
  // here, so it comes from the defaults.
  write("QXMS.ini", "[Window]\nleft=1\n[projectserver]\nADDRESS=https://127.0.0.1:8443\nlogin=\n");
  const qxms::ProjectServerSettings s =
      qxms::ReadProjectServer(dir.filePath("QXMS.ini"), dir.filePath("defaults.ini"));
  EXPECT_EQ(s.address, QStringLiteral("https://127.0.0.1:8443"));
  EXPECT_EQ(s.serviceLogin, QString());  // set empty in the settings file
  EXPECT_EQ(s.servicePassword, QStringLiteral("plomtravix"));

  const qxms::ProjectServerSettings none = qxms::ReadProjectServer(dir.filePath("no.ini"), dir.filePath("no2.ini"));
  EXPECT_TRUE(none.address.isEmpty() && none.serviceLogin.isEmpty() && none.servicePassword.isEmpty());

  // The shipped defaults carry the service account, and no address.
  const qxms::ProjectServerSettings shipped =
      qxms::ReadProjectServer(dir.filePath("none.ini"), FixturePath("/../res/") + qxms::kDefaultSettingsFile);
  // The settings file named above does not exist, so all three values come from the shipped file.
  EXPECT_TRUE(shipped.address.isEmpty());
  EXPECT_FALSE(shipped.serviceLogin.isEmpty());
  EXPECT_EQ(shipped.servicePassword, QStringLiteral("plomtravix"));
}

TEST(ProjectServer, PlainFileNames) {
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "tab\there", "nl\n"})
    EXPECT_FALSE(qxms::IsPlainFileName(QString::fromLatin1(bad))) << bad;
  // Dots are refused only as the whole name "." or "..", so "..x" passes.
  for (const char* good : {"K1", "..x", "a b", "Zone.2"})
    EXPECT_TRUE(qxms::IsPlainFileName(QString::fromLatin1(good))) << good;
}

}  // namespace
