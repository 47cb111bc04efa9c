// The sim_controller program itself: on a pty, as the USB scan finds it, and on a loopback TCP port.
#include <QFile>
#include "common/testutil.h"
#include <QProcess>
#include <QTemporaryDir>

#include "core/jsonfile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kStartMs = 20000;  // a sanitizer build starts slowly
constexpr int kReplyMs = 5000;

// Starts the simulator and returns the first line it prints (the pty path or the address).
class SimProcess {
public:
  explicit SimProcess(const QStringList& args) {
    m_process.setProgram(SimPath("/sim_controller"));
    m_process.setArguments(args);
    m_process.start();
  }
  ~SimProcess() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.terminate();
      if (!m_process.waitForFinished(kStartMs))
        m_process.kill();
    }
  }
  std::string FirstLine() {
    while (!m_process.canReadLine() && m_process.waitForReadyRead(kStartMs)) {
    }
    return m_process.readLine().trimmed().toStdString();
  }
  QProcess& Process() { return m_process; }

private:
  QProcess m_process;
};

// Reads until `want` has arrived (or the bounded wait ends); returns what came.
std::string ReadUntil(int fd, const std::string& want) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyMs);
  while (got.find(want) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
      break;
    char buf[1024];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0)
      break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(SimProgram, AnswersIdentificationOnItsPty) {
  QTemporaryDir dir;
  const QString link = dir.path() + "/ttySIM0";
  std::string path;
  {
    SimProcess sim({"--profile", "hc4100", "--link", link, "--state", dir.path() + "/state.json"});
    path = sim.FirstLine();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    char target[256] = {};
    ASSERT_GT(readlink(link.toLocal8Bit().constData(), target, sizeof target - 1), 0);
    EXPECT_EQ(path, target);

    // Open it the way the serial link does: through the name the scan walks, raw.
    const int fd = open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    cfmakeraw(&tio);
    cfsetspeed(&tio, B115200);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &tio), 0);

    WriteAll(fd, "(OpenUB)");
    EXPECT_EQ(ReadUntil(fd, "(WENDALUSK)"), "(OpenUB)(WENDALUSK)");
    WriteAll(fd, "(ReadDN)");
    EXPECT_EQ(ReadUntil(fd, "(QX-HC4100       )"), "(ReadDN)(QX-HC4100       )");
    // A reply longer than the pty's buffer arrives whole.
    WriteAll(fd, "STA\r");
    const std::string sta = ReadUntil(fd, "QX-HC4100>");
    EXPECT_NE(sta.find("Video Output RX Status"), std::string::npos);
    EXPECT_EQ(sta.find("QX-HC4100>"), sta.size() - 10);

    // What a write leaves behind shows in the state file by the time the answer arrives.
    WriteAll(fd, "(SaveIP<C0A800EF>)");
    EXPECT_EQ(ReadUntil(fd, "(DONE)"), "(SaveIP<C0A800EF>)(DONE)");
    Json::Value state;
    ASSERT_TRUE(LoadJsonFile(dir.path() + "/state.json", state));
    EXPECT_EQ(state["ip"].asString(), "192.168.0.239");
    EXPECT_EQ(state["name"].asString(), "Main");

    // The port closed and opened again, as a new scan does: the simulator is still there.
    close(fd);
    const int again = open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(again, 0);
    ASSERT_EQ(tcsetattr(again, TCSANOW, &tio), 0);
    WriteAll(again, "(ReadBV)");
    EXPECT_EQ(ReadUntil(again, "(1.02)"), "(ReadBV)(1.02)");
    close(again);

    sim.Process().terminate();
    ASSERT_TRUE(sim.Process().waitForFinished(kStartMs));
    EXPECT_EQ(sim.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.Process().exitCode(), 0);
  }
  EXPECT_NE(access(link.toLocal8Bit().constData(), F_OK), 0) << "the link is removed on exit";
}

TEST(SimProgram, ServesOneClientOnALoopbackPort) {
  SimProcess sim({"--profile", "vel8x8r", "--tcp", "127.0.0.1:0"});
  const std::string address = sim.FirstLine();
  const size_t colon = address.rfind(':');
  ASSERT_NE(colon, std::string::npos) << address;
  EXPECT_EQ(address.substr(0, colon), "127.0.0.1");

  auto connectTo = [&]() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(colon + 1))));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  };
  const int first = connectTo();
  WriteAll(first, "(OpenIP)");
  EXPECT_EQ(ReadUntil(first, "(WENDALUSK)"), "(OpenIP)(WENDALUSK)");
  WriteAll(first, "(SaveUN<Lobby   >)(ReadD");  // a half command, then the link is dropped
  ASSERT_EQ(ReadUntil(first, "(DONE)"), "(SaveUN<Lobby   >)(DONE)");

  // The program reconnects: the settings stay, the half command is forgotten.
  const int second = connectTo();
  close(first);
  WriteAll(second, "N)(ReadUN)");
  EXPECT_EQ(ReadUntil(second, "(Lobby   )"), "(ReadUN)(Lobby   )");
  close(second);

  sim.Process().terminate();
  ASSERT_TRUE(sim.Process().waitForFinished(kStartMs));
  EXPECT_EQ(sim.Process().exitCode(), 0);
}

TEST(SimProgram, RefusesAProfileItCannotRead) {
  QTemporaryDir dir;
  const QString bad = dir.path() + "/bad.json";
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"model": "X", "identity": "X", "prompt": "X>", "settings": {}, "status": ["{nope}"]})");
  }
  for (const QStringList& args : {QStringList{"--profile", bad}, QStringList{"--profile", "no-such-model"},
                                  QStringList{"--tcp", "localhost:23"}, QStringList{"--frobnicate"}}) {
    QProcess p;
    p.start(SimPath("/sim_controller"), args);
    ASSERT_TRUE(p.waitForFinished(kStartMs));
    EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    EXPECT_FALSE(p.readAllStandardError().isEmpty());
  }
}

}  // namespace
