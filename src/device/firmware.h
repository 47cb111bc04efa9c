// The firmware file (".qxf"), the web cache's record of one, the loading dialog as the device
// layer sees it, and the constants of the bootloader download.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Image bytes: owned by the device (a file it read) or shared with the main window's web cache.
using FirmwareBytes = std::shared_ptr<const std::vector<uint8_t>>;

// The first 296 bytes of a ".qxf" file, little-endian, texts ending at their first NUL.
struct FirmwareHeader {
  static constexpr int kSize = 296;
  static constexpr int kModelOffset = 0, kModelSize = 17;
  static constexpr int kVersionOffset = 17, kVersionSize = 5;
  static constexpr int kDateOffset = 22, kDateSize = 11;
  static constexpr int kExtraOffset = 33, kExtraSize = 259;
  static constexpr int kLengthOffset = 292;

  std::array<char, kModelSize> m_szModel{};
  std::array<char, kVersionSize> m_szVersion{};
  std::array<char, kDateSize> m_szDate{};
  std::array<char, kExtraSize> m_szExtra{};
  int32_t m_nLength = 0;

  FirmwareHeader() = default;
  // Field by field from 296 bytes; false when fewer were given.
  bool Read(const uint8_t* bytes, size_t size);
  QString Model() const;
  QString Version() const;
  QString Date() const;
};

// The main window's cached firmware of one model: the header and the image, which the cache
// keeps (a device using it never frees it). No image when the download failed.
struct FirmwareRecord {
  FirmwareHeader header;
  FirmwareBytes image;
};

// The largest image accepted, from a file or the web (the web buffer's size).
constexpr int64_t kFirmwareImageLimit = 16 * 1024 * 1024;

// The firmware loading dialog (CDialogMCLoading) as the device sees it. The main window makes
// it and runs it modally when message 6309 comes; the device reports through it meanwhile.
class ILoadingDialog {
public:
  virtual ~ILoadingDialog() = default;
  virtual void SetStatusText(const QString& text) = 0;
  virtual void SetProgress(int percent) = 0;
  // 1 success, 0 failure, 2 finished without a verdict.
  virtual void SetResult(int result) = 0;
  virtual void OnLoadFinished() = 0;
  // The main window's part: runs the dialog modally until the user closes it.
  virtual void RunModal() = 0;
};

// --- the bootloader download
namespace fw {

// Steps: 8 waiting to re-open the link after JumpBP, 9 the DownFW session, 10 to 17 the byte
// exchange.
enum Step : int {
  kStepReopen = 8,
  kStepDownFW = 9,
  kStepStart = 10,
  kStepHandshake1 = 11,
  kStepHandshake2 = 12,
  kStepReady = 13,
  kStepChunk = 14,
  kStepPageEnd = 15,
  kStepLastPage = 16,
  kStepResend = 17,
};

constexpr int kPageBytes = 256;
constexpr int kChunkBytes = 16;
constexpr int kChunksPerPage = kPageBytes / kChunkBytes;
constexpr int kChunkHexOffset = 40;   // the chunk's hexadecimal text in the transfer buffer
constexpr int kTransferBufferSize = 80;

// Step time-outs in ticks (a network tick is 0.01 s, a serial one 0.02 s).
constexpr int kByteStepTicks = 100;     // steps 10-17, before the kind and link factors
constexpr int kDownFWTicks = 100;       // step 9
constexpr int kReopenTicks = 300;       // step 8
// Waits of the driver, in milliseconds; each becomes ticks of the device's link tick.
constexpr int kPortCloseWaitMs = 100;   // after closing the port
constexpr int kReopenedWaitMs = 1000;   // the link is open again, before DownFW
constexpr int kRetryWaitMs = 4000;      // between attempts to open the port after JumpAP
constexpr int kRebootWaitMs = 5000;     // after JumpAP, before the first attempt
constexpr int kControllerRebootWaitMs = 10000;  // HC4100: after JumpAP, port closed
constexpr int kUnitRebootWaitMs = 13000;        // NV540 units: the same
constexpr int kPageAckWaitMs = 10;      // checksum variant: before the next page's first chunk
constexpr int kEndWaitMs = 100;         // checksum variant: after the end's commands are queued
constexpr int kLinkRetriesSerial = 5;
constexpr int kLinkRetriesNetwork = 3;

// Seconds the device restarts after a change of its network settings.
constexpr int kNetRestartControllerSeconds = 15;
constexpr int kNetRestartSeconds = 5;
constexpr int kAuxNetRestartSeconds = 30;

}  // namespace fw
