// Enciphers and deciphers a 16 MiB file as a container, side by side with the openssl command
// line doing AES-128 CFB on the same file with the same key and chain; and, in process, our
// AES-128 CFB over 16 MiB in memory beside libcrypto's (EVP aes-128-cfb) on the same bytes with
// the same key and chain, on the AES instructions and on the table rounds. The two sides take
// turns, run after run (each side first in every other run), and the bench prints
// ours/reference speed (above 1 = we are faster) as min/median/max over the runs.
//
//   filecipher_bench [runs]        (default 7, at least 5)
//
// Both sides read the input file. Enciphering, both write the output file (ours under a
// temporary name, flushed and renamed; openssl in place). Deciphering, ours keeps the
// plain data in memory, as the program does, and openssl writes it to /dev/null.
#include "benchstats.h"
#include "core/aescipher.h"
#include "core/filecipher.h"

#include <openssl/evp.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr qint64 kSize = 16 * 1024 * 1024;

struct Files {
  QTemporaryDir dir;
  QString plain, container, opensslOut;
  QByteArray key, iv;

  Files() {
    plain = dir.path() + "/payload.bin";
    container = dir.path() + "/payload.prjf";
    opensslOut = dir.path() + "/payload.ossl";
    QByteArray data(kSize, Qt::Uninitialized);
    for (qint64 i = 0; i < kSize; ++i)
      data[i] = char((i * 2654435761u) >> 13);
    QFile f(plain);
    if (f.open(QIODevice::WriteOnly))
      f.write(data);
  }
};

// In pieces, as openssl reads: one read of the whole file into fresh memory costs far more
// than the copy itself on some machines (the kernel faults every page in under the read).
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QByteArray data(f.size(), Qt::Uninitialized);
  for (qint64 done = 0; done < data.size();) {
    const qint64 n = f.read(data.data() + done, std::min<qint64>(data.size() - done, 64 * 1024));
    if (n <= 0)
      return {};
    done += n;
  }
  return data;
}

// Seconds of one call, or a negative value when it failed.
bool Openssl(const QStringList& args) { return QProcess::execute("openssl", args) == 0; }

// AES-128 CFB over `data` in place, by libcrypto.
bool LibcryptoCfb(const QByteArray& key, const QByteArray& iv, QByteArray& data, bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  auto* p = reinterpret_cast<unsigned char*>(data.data());
  const bool ok = ctx &&
                  EVP_CipherInit_ex(ctx, EVP_aes_128_cfb128(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                    reinterpret_cast<const unsigned char*>(iv.constData()), encrypt ? 1 : 0) == 1 &&
                  EVP_CipherUpdate(ctx, p, &n, p, static_cast<int>(data.size())) == 1 && n == data.size();
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

// The same by our cipher.
bool OurCfb(const QByteArray& key, const QByteArray& iv, QByteArray& data, bool encrypt) {
  CAesCipher aes;
  aes.MakeKey(reinterpret_cast<const uint8_t*>(key.constData()), reinterpret_cast<const uint8_t*>(iv.constData()), 16, 16);
  auto* p = reinterpret_cast<uint8_t*>(data.data());
  if (encrypt)
    aes.Encrypt(p, p, static_cast<size_t>(data.size()), CAesCipher::CFB);
  else
    aes.Decrypt(p, p, static_cast<size_t>(data.size()), CAesCipher::CFB);
  return true;
}

// In process: ours against libcrypto on the same 16 MiB, enciphering then deciphering, taking
// turns; prints one line per direction.
void InProcess(int runs, const QByteArray& key, const QByteArray& iv, bool tables) {
  CAesCipher::ForceTablePath(tables);
  QByteArray plain(kSize, Qt::Uninitialized);
  for (qint64 i = 0; i < kSize; ++i)
    plain[i] = char((i * 2654435761u) >> 11);
  QByteArray ours = plain, theirs = plain;
  ours.detach();
  theirs.detach();
  std::vector<double> enc, dec, encOurs, decOurs;
  bool same = true;
  for (int r = 0; r < runs; ++r) {
    double o = 0, t = 0;
    TakeTurns(r, [&] { o = Seconds([&] { return OurCfb(key, iv, ours, true); }); },
              [&] { t = Seconds([&] { return LibcryptoCfb(key, iv, theirs, true); }); });
    same = same && ours == theirs;
    enc.push_back(t / o);
    encOurs.push_back(kSize / 1048576.0 / o);
    TakeTurns(r, [&] { o = Seconds([&] { return OurCfb(key, iv, ours, false); }); },
              [&] { t = Seconds([&] { return LibcryptoCfb(key, iv, theirs, false); }); });
    same = same && ours == theirs && ours == plain;
    dec.push_back(t / o);
    decOurs.push_back(kSize / 1048576.0 / o);
  }
  CAesCipher::ForceTablePath(false);
  const char* path = tables ? "tables" : "AES instr.";
  const Summary e = Summarise(enc), d = Summarise(dec);
  std::printf("%-10s %-10s %10.2f %10.2f %10.2f   %.1f%s\n", "encipher", path, e.min, e.median, e.max,
              Summarise(encOurs).median, same ? "" : "  (BYTES DIFFER)");
  std::printf("%-10s %-10s %10.2f %10.2f %10.2f   %.1f%s\n", "decipher", path, d.min, d.median, d.max,
              Summarise(decOurs).median, same ? "" : "  (BYTES DIFFER)");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
  Files files;
  CFileCipher cipher;

  // The same key and chain a container of this kind gets, so openssl does the same AES work.
  const QByteArray first = [&] {
    const QByteArray payload = ReadFile(files.plain);
    cipher.EncryptFile(reinterpret_cast<const uint8_t*>(payload.constData()), payload.size(), files.container,
                       kCipherProject, false);
    return ReadFile(files.container);
  }();
  const FileCipherKeySet keys = FileCipherKeys();
  files.key = QByteArray(reinterpret_cast<const char*>(keys.KindKey(kCipherProject)), 12) + first.mid(4, 4);
  files.iv = QByteArray(reinterpret_cast<const char*>(keys.chain), 16);
  const QStringList common = {"-aes-128-cfb", "-nopad", "-K", files.key.toHex(), "-iv", files.iv.toHex()};
  if (!Openssl(QStringList{"enc", "-e"} + common + QStringList{"-in", files.plain, "-out", files.opensslOut})) {
    std::fprintf(stderr, "openssl failed\n");
    return 1;
  }

  std::vector<double> encRatio, decRatio, encOurs, decOurs;
  for (int r = 0; r < runs; ++r) {
    double ours = 0, theirs = 0, oursBack = 0, theirsBack = 0;
    TakeTurns(
        r,
        [&] {
          ours = Seconds([&] {
            const QByteArray payload = ReadFile(files.plain);
            return cipher.EncryptFile(reinterpret_cast<const uint8_t*>(payload.constData()), payload.size(),
                                      files.container, kCipherProject, false);
          });
        },
        [&] {
          theirs = Seconds([&] {
            return Openssl(QStringList{"enc", "-e"} + common + QStringList{"-in", files.plain, "-out", files.opensslOut});
          });
        });
    TakeTurns(
        r,
        [&] {
          oursBack = Seconds([&] {
            QByteArray out;
            uint64_t length = 0;
            return cipher.DecryptFile(out, length, files.container) && length == uint64_t(kSize);
          });
        },
        [&] {
          theirsBack = Seconds([&] {
            return Openssl(QStringList{"enc", "-d"} + common + QStringList{"-in", files.opensslOut, "-out", "/dev/null"});
          });
        });
    if (ours <= 0 || theirs <= 0 || oursBack <= 0 || theirsBack <= 0) {
      std::fprintf(stderr, "run %d failed\n", r + 1);
      return 1;
    }
    encRatio.push_back(theirs / ours);
    decRatio.push_back(theirsBack / oursBack);
    encOurs.push_back(kSize / 1048576.0 / ours);
    decOurs.push_back(kSize / 1048576.0 / oursBack);
  }

  std::printf("16 MiB file, AES-128 CFB, %d alternating runs; ratio = ours/openssl speed (above 1 = we are faster)\n",
              runs);
  std::printf("%-10s %10s %10s %10s   %s\n", "", "min", "median", "max", "ours MiB/s (median)");
  const Summary e = Summarise(encRatio), d = Summarise(decRatio);
  std::printf("%-10s %10.2f %10.2f %10.2f   %.1f\n", "encipher", e.min, e.median, e.max, Summarise(encOurs).median);
  std::printf("%-10s %10.2f %10.2f %10.2f   %.1f\n", "decipher", d.min, d.median, d.max, Summarise(decOurs).median);

  std::printf("\nin process, 16 MiB AES-128 CFB in memory, %d alternating runs; ratio = ours/libcrypto speed\n", runs);
  std::printf("%-10s %-10s %10s %10s %10s   %s\n", "", "path", "min", "median", "max", "ours MiB/s (median)");
  if (CAesCipher::CpuHasAesInstructions())
    InProcess(runs, files.key, files.iv, false);
  InProcess(runs, files.key, files.iv, true);
  return 0;
}
