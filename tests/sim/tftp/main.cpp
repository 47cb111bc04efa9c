// sim_tftp: the TFTP server of an NV540 unit, on loopback.
//
// It answers from the port it listens on (69), never sends an option acknowledgement, and
// takes an upload as complete only with the closing empty data block, whatever the size of
// the block before it. It serves "capture.bmp" of a chosen size (bytes i * 7 + 3) and keeps
// uploaded files in a folder. A picture of one of the units' sizes is a bitmap. One transfer at a time, lock-step, one block in flight.
//
//   sim_tftp --bind 127.0.0.2 [--port 69] [--dir DIR] [--size 518464]
//            [--silent] [--error-at K] [--repeat K] [--reorder K] [--stop-after K]
//
// --error-at K answers data block K of an upload, or sends instead of data block K of a
// download, an error packet (K = 0: the request itself). --repeat K sends block K twice,
// --reorder K sends block K + 1 before block K, --stop-after K falls silent after block K.
// Prints "READY" when bound and "DONE <name> <bytes>" after each transfer; ends when stdin
// closes or on SIGTERM.
#include "platform/socket.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

using qxms::net::Endpoint;
using qxms::net::Socket;

namespace {

volatile std::sig_atomic_t g_stop = 0;

struct Options {
  uint32_t address = 0;
  uint16_t port = 69;
  std::string dir = ".";
  int size = 518464;
  bool silent = false;
  int errorAt = -1, repeat = -1, reorder = -1, stopAfter = -1;
};

Options g;
Socket g_socket;

uint8_t PictureByte(int i) { return static_cast<uint8_t>(i * 7 + 3); }

// A size of the units' pictures is a 32-bit bitmap 480 pixels wide behind a 64-byte header
// (each of the five sizes is a whole number of such rows); those files start with that header,
// the rest of the bytes are the pattern.
constexpr int kBitmapHeader = 64, kBitmapWidth = 480, kBitmapRow = kBitmapWidth * 4;
std::vector<uint8_t> g_bitmapHeader;

void MakeBitmapHeader() {
  if (g.size <= kBitmapHeader || (g.size - kBitmapHeader) % kBitmapRow != 0)
    return;
  const auto put32 = [](std::vector<uint8_t>& h, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      h[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::vector<uint8_t> h(kBitmapHeader, 0);
  h[0] = 'B';
  h[1] = 'M';
  put32(h, 2, static_cast<uint32_t>(g.size));
  put32(h, 10, kBitmapHeader);                // pixels start
  put32(h, 14, 40);                           // info header size
  put32(h, 18, kBitmapWidth);                 // width
  put32(h, 22, static_cast<uint32_t>((g.size - kBitmapHeader) / kBitmapRow));  // height
  h[26] = 1;                                  // planes
  h[28] = 32;                                 // bits per pixel
  put32(h, 34, static_cast<uint32_t>(g.size - kBitmapHeader));
  g_bitmapHeader = h;
}

uint8_t FileByte(int i) {
  return static_cast<size_t>(i) < g_bitmapHeader.size() ? g_bitmapHeader[static_cast<size_t>(i)] : PictureByte(i);
}

// Waits for a datagram from `peer` (any sender when its port is 0); false on time-out or when
// stdin closed.
bool Receive(std::vector<uint8_t>& packet, Endpoint& peer, int timeoutMs) {
  pollfd fds[2] = {{g_socket.Fd(), POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    if (g_stop)
      return false;
    const int n = ::poll(fds, 2, timeoutMs);
    if (n <= 0)
      return false;
    if (fds[1].revents) {
      char c;
      if (::read(0, &c, 1) <= 0) {
        g_stop = 1;
        return false;
      }
    }
    if (fds[0].revents & POLLIN) {
      packet.resize(1024);
      Endpoint from;
      const ssize_t got = qxms::net::ReceiveFrom(g_socket, packet.data(), packet.size(), &from);
      if (got < 4)
        continue;
      packet.resize(static_cast<size_t>(got));
      if (peer.port != 0 && (from.address != peer.address || from.port != peer.port))
        continue;
      peer = from;
      return true;
    }
  }
}

void Send(const Endpoint& to, const std::vector<uint8_t>& bytes) {
  qxms::net::SendDatagram(g_socket, to, bytes.data(), bytes.size());
}

std::vector<uint8_t> Header(int opcode, int number) {
  return {0, static_cast<uint8_t>(opcode), static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)};
}

void SendError(const Endpoint& to) {
  std::vector<uint8_t> p = Header(5, 0);
  for (const char* c = "Access violation"; *c; ++c)
    p.push_back(static_cast<uint8_t>(*c));
  p.push_back(0);
  Send(to, p);
}

std::vector<uint8_t> DataBlock(int block) {
  std::vector<uint8_t> p = Header(3, block);
  const int from = (block - 1) * 512;
  const int to = std::min(g.size, from + 512);
  for (int i = from; i < to; ++i)
    p.push_back(FileByte(i));
  return p;
}

int Number(const std::vector<uint8_t>& p) { return p[2] << 8 | p[3]; }
int Opcode(const std::vector<uint8_t>& p) { return p[0] << 8 | p[1]; }

void ServeRead(Endpoint peer, const std::string& name) {
  if (name != "capture.bmp") {
    SendError(peer);
    return;
  }
  const int blocks = g.size / 512 + 1;
  for (int block = 1; block <= blocks; ++block) {
    if (g.stopAfter >= 0 && block > g.stopAfter)
      return;
    if (block == g.errorAt) {
      SendError(peer);
      return;
    }
    if (block == g.reorder && block + 1 <= blocks)
      Send(peer, DataBlock(block + 1));
    bool acked = false;
    for (int attempt = 0; attempt < 5 && !acked && !g_stop; ++attempt) {
      Send(peer, DataBlock(block));
      if (block == g.repeat && attempt == 0)
        Send(peer, DataBlock(block));
      std::vector<uint8_t> answer;
      Endpoint from = peer;
      while (Receive(answer, from, 1000)) {
        if (Opcode(answer) == 4 && Number(answer) == (block & 0xFFFF)) {
          acked = true;
          break;
        }
      }
    }
    if (!acked)
      return;
  }
  std::printf("DONE %s %d\n", name.c_str(), g.size);
  std::fflush(stdout);
}

void ServeWrite(Endpoint peer, const std::string& name) {
  if (g.errorAt == 0) {
    SendError(peer);
    return;
  }
  std::vector<uint8_t> file;
  int expected = 1;
  Send(peer, Header(4, 0));  // no option acknowledgement, whatever was asked
  for (;;) {
    std::vector<uint8_t> packet;
    Endpoint from = peer;
    if (!Receive(packet, from, 5000))
      return;
    if (Opcode(packet) != 3)
      continue;
    const int block = Number(packet);
    if (block == (expected & 0xFFFF)) {
      if (g.stopAfter >= 0 && block > g.stopAfter)
        continue;
      if (block == g.errorAt) {
        SendError(peer);
        return;
      }
      if (packet.size() == 4)
        break;
      file.insert(file.end(), packet.begin() + 4, packet.end());
      ++expected;
    }
    Send(peer, Header(4, block));
  }
  const std::string base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
  const std::string path = g.dir + "/" + base;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  // The file is whole on disk before the closing block is acknowledged.
  Send(peer, Header(4, expected));
  std::printf("DONE %s %zu\n", base.c_str(), file.size());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--bind" && qxms::net::ParseIPv4(v, g.address))
      ++i;
    else if (a == "--port")
      g.port = static_cast<uint16_t>(std::atoi(argv[++i]));
    else if (a == "--dir")
      g.dir = argv[++i];
    else if (a == "--size")
      g.size = std::atoi(argv[++i]);
    else if (a == "--silent")
      g.silent = true;
    else if (a == "--error-at")
      g.errorAt = std::atoi(argv[++i]);
    else if (a == "--repeat")
      g.repeat = std::atoi(argv[++i]);
    else if (a == "--reorder")
      g.reorder = std::atoi(argv[++i]);
    else if (a == "--stop-after")
      g.stopAfter = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "sim_tftp: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  MakeBitmapHeader();
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  std::signal(SIGPIPE, SIG_IGN);
  g_socket = qxms::net::OpenUdp({g.address, g.port}, false, false);
  if (!g_socket.IsValid()) {
    std::perror("sim_tftp: bind");
    return 1;
  }
  std::printf("READY\n");
  std::fflush(stdout);
  while (!g_stop) {
    std::vector<uint8_t> request;
    Endpoint peer;
    if (!Receive(request, peer, 200) || g.silent)
      continue;
    const int opcode = Opcode(request);
    if (opcode != 1 && opcode != 2)
      continue;
    const char* text = reinterpret_cast<const char*>(request.data() + 2);
    const std::string name(text, strnlen(text, request.size() - 2));
    if (opcode == 1)
      ServeRead(peer, name);
    else
      ServeWrite(peer, name);
  }
  return 0;
}
