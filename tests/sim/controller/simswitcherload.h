// The IP switcher download as the unit that runs the switching takes it: "SWCR\r" starts
// again, "SWTA%04d...\r" and "SWRA%04d...\r" are the input and output records, "SWCU\r" ends
// it. Each is answered "STATUS[0]\r" or "STATUS[%d,0]\r"; options script a refused record,
// silence, characters in front of "STATUS" and replies of 9 or 17 characters.
#pragma once

#include <json/json.h>
#include <map>
#include <string>

struct SimSwitcherLoadOptions {
  // A refused record: 't' (input) or 'r' (output), its position and the code answered.
  char refuseSide = 0;
  int refusePosition = 0;
  int refuseCode = 0;
  bool silent = false;   // nothing is answered
  std::string prefix;    // sent in front of every "STATUS" (the program reads 6 of them)
  int replyLength = 0;   // 9: "STATUS[0\r"; 17: "STATUS[1000,240]\r"; 0: the proper reply

  // "tx/3/242" or "rx/1/240"; false when malformed.
  bool ParseRefusal(const std::string& text);
};

// What the download left in the unit.
struct SimSwitcherRecords {
  int resets = 0;
  int finishes = 0;
  std::map<int, std::string> inputs, outputs;  // position -> the record after its number
  Json::Value ToJson() const;
};

class SimSwitcherLoad {
public:
  explicit SimSwitcherLoad(SimSwitcherLoadOptions options = {}) : m_options(std::move(options)) {}
  // A line without its "\r"; false when it is no download command. `answer` gets the reply.
  bool TakeLine(const std::string& line, SimSwitcherRecords& records, std::string& answer) const;
  const SimSwitcherLoadOptions& Options() const { return m_options; }

private:
  std::string Reply(const std::string& proper) const;
  SimSwitcherLoadOptions m_options;
};
