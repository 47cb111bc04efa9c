// Small helpers shared by the tests.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <string>

// A temporary program folder: sets QXMS_HOME for the test's life.
class TempHome {
public:
  TempHome();
  ~TempHome();
  QString Path() const { return m_dir.path() + "/"; }

private:
  QTemporaryDir m_dir;
  QByteArray m_old;
  bool m_hadOld;
};

// Sets an environment variable for the object's life.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : m_name(name) { ::setenv(name, value, 1); }
  ~ScopedEnv() { ::unsetenv(m_name); }

private:
  const char* m_name;
};
// The panel templates of res/ copied into the home's res/, so that a switcher the canvas shows
// has its panel. False when a copy failed.
bool CopyPanelTemplates(const TempHome& home);
// The whole res/ folder (templates, pictures, layout, settings, sub-folders) copied into the
// home's res/, as an installer puts it beside the program: what a user's install reads. False
// when a copy failed.
bool InstallResources(const TempHome& home);

// What a copied folder or an archive can hold under a file's name (its folder made, a file there
// before removed). A named pipe: an open that waits for a writer waits for ever.
bool PutPipe(const QString& path);
// A link to a character device of the test's own beside it (the zero device's numbers: a read
// never ends). Never to the system's devices: a save that followed the link would replace one.
// False where the system lets no device be made.
bool PutDeviceLink(const QString& path);

// tests/ of the source tree followed by `relative` ("/app/fixtures/..."), and the folder of the
// simulator programs followed by `relative` ("/sim_controller").
QString FixturePath(const char* relative);
QString SimPath(const char* relative);

// The bytes of a fixture file under tests/.
std::string ReadFixture(const QString& relativePath);

// The case under way may run up to `seconds` before the test main's watchdog stops it as hung
// (QXMS_CASE_TIMEOUT, 60 s, otherwise): for a case that says why it needs longer.
void AllowCaseSeconds(int seconds);

// Moves this test process into a network namespace of its own with only loopback up, so that a
// test that sweeps loopback addresses or binds fixed ports meets no test running beside it.
// Call it before the test starts threads. False when not permitted.
bool EnterPrivateNetNamespace();

// One outside address that the egress guard lets reach the kernel, so that a test meets what the
// run command meets when the user types it: this namespace has nothing but loopback up, so the
// kernel refuses the connect or send (no route), and the program must answer as to any failed
// connect. Nothing is let through unless the process is in such a namespace (Allowed() false);
// every other outside address still stops the test loudly.
class UnroutedAddress {
public:
  explicit UnroutedAddress(uint32_t address);  // host byte order
  ~UnroutedAddress();
  UnroutedAddress(const UnroutedAddress&) = delete;
  UnroutedAddress& operator=(const UnroutedAddress&) = delete;
  bool Allowed() const { return m_allowed; }

private:
  uint32_t m_address;
  bool m_allowed = false;
};
