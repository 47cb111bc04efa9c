// The per-device driver of the controller text protocol.
#pragma once

class CControllerLink {
public:
  virtual ~CControllerLink() = default;
};
