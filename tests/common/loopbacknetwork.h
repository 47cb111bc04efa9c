// The window's network seam on loopback only: one local address, nothing to close.
#pragma once

#include "app/frameseams.h"

#include <QStringList>

class LoopbackNetwork : public IFrameNetwork {
public:
  void SetNotifyWindow(qxms::IMessagePoster*) override {}
  bool GetLocalAddresses(QStringList& out) override {
    out = {"127.0.0.1"};
    return true;
  }
  void CloseSockets() override {}
};
