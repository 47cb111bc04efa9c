// A main window for the firmware download: the loading dialogs it made, the wait dialogs it was
// asked for and the web copies it holds.
#pragma once

#include "common/fakehost.h"
#include "common/fakeloadingdialog.h"
#include "device/firmware.h"

#include <map>
#include <string>

class FirmwareHost : public FakeDeviceHost {
public:
  std::unique_ptr<ILoadingDialog> CreateLoadingDialog(const QString& device, const QString& status) override {
    auto dialog = std::make_unique<FakeLoadingDialog>(device, status);
    dialogs.push_back(dialog.get());
    return dialog;
  }
  void ShowWaitDialog(int, int seconds) override { waits.push_back(seconds); }
  const FirmwareRecord* DownloadFirmware(int kind) override { return Find(web, kind); }
  const FirmwareRecord* DownloadVideoFirmware(int kind) override { return Find(webVideo, kind); }
  int StartFirmwareTransfer(const QString& ip, const QString& name, const FirmwareBytes& image, int length) override {
    transfers.push_back({ip, name, image, length});
    return transferResult;
  }
  QString FirmwareWebServer() override { return QStringLiteral("http://127.0.0.1:8080/downloads"); }

  // The last dialog made; null before the first.
  FakeLoadingDialog* Dialog() const { return dialogs.empty() ? nullptr : dialogs.back(); }

  std::vector<FakeLoadingDialog*> dialogs;  // owned by the device that asked
  std::vector<int> waits;
  std::map<int, FirmwareRecord> web, webVideo;
  struct Transfer {
    QString ip, name;
    FirmwareBytes image;
    int length;
  };
  std::vector<Transfer> transfers;
  int transferResult = 0;

private:
  static const FirmwareRecord* Find(const std::map<int, FirmwareRecord>& m, int kind) {
    const auto it = m.find(kind);
    return it == m.end() ? nullptr : &it->second;
  }
};

// A ".qxf" file's bytes: the header for `model` declaring `declared` bytes, then `image`.
inline std::string QxfBytes(const std::string& model, int32_t declared, const std::string& image,
                            const std::string& version = "1.07", const std::string& date = "2026-11-30") {
  std::string bytes(FirmwareHeader::kSize, '\0');
  bytes.replace(FirmwareHeader::kModelOffset, model.size(), model);
  bytes.replace(FirmwareHeader::kVersionOffset, version.size(), version);
  bytes.replace(FirmwareHeader::kDateOffset, date.size(), date);
  const uint32_t n = static_cast<uint32_t>(declared);
  for (int i = 0; i < 4; ++i)
    bytes[static_cast<size_t>(FirmwareHeader::kLengthOffset + i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return bytes + image;
}

// An image whose bytes differ from page to page and from chunk to chunk.
inline std::string TestImage(int length) {
  std::string image(static_cast<size_t>(length), '\0');
  for (int i = 0; i < length; ++i)
    image[static_cast<size_t>(i)] = static_cast<char>((i * 7 + i / 256 * 13 + 1) & 0xFF);
  return image;
}
