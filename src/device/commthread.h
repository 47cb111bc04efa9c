// One open serial or USB port with its watch thread.
#pragma once

class CCommThread {
public:
  virtual ~CCommThread() = default;
};
