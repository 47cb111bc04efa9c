#pragma once
// A local server of the tests' own (a Python script or python3 -m http.server) that prints
// "port N" once it listens on 127.0.0.1; stopped when it goes.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// The system's python3 (a version manager's wrapper in PATH may take seconds to start).
inline QString SystemPython() {
  const QString system = QStandardPaths::findExecutable("python3", {"/usr/bin", "/bin"});
  return system.isEmpty() ? QStringLiteral("python3") : system;
}

class LocalServerProcess {
public:
  explicit LocalServerProcess(const QStringList& pythonArgs) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(SystemPython(), pythonArgs);
    const QRegularExpression port(R"(port (\d+))");
    QByteArray text;
    // A hang guard, not a time bound: Python starts slowly on a loaded machine.
    QDeadlineTimer deadline(30000);
    while (address.isEmpty() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
      m_process.waitForReadyRead(100);
      text += m_process.readAll();
      const QRegularExpressionMatch m = port.match(QString::fromLatin1(text));
      if (m.hasMatch())
        address = "http://127.0.0.1:" + m.captured(1);
    }
  }
  ~LocalServerProcess() {
    m_process.terminate();
    if (!m_process.waitForFinished(2000))
      m_process.kill();
  }
  LocalServerProcess(const LocalServerProcess&) = delete;
  LocalServerProcess& operator=(const LocalServerProcess&) = delete;
  QString address;  // "http://127.0.0.1:N", empty when it did not start

private:
  QProcess m_process;
};
