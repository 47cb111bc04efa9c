/*
 * Plays the unit's side of an IP switcher download, one line at a time. TakeLine recognises the
 * command, changes the caller's records and lets Reply shape the answer by the options; the object
 * itself keeps no download state, so the same records must be passed for the whole download.
 */
#include "controller/simswitcherload.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// The record's position: the four digits after its command.
bool Position(const std::string& line, int& position) {
  if (line.size() < 8)
    return false;
  for (size_t i = 4; i < 8; ++i)
    if (!std::isdigit(static_cast<unsigned char>(line[i])))
      return false;
  position = std::atoi(line.substr(4, 4).c_str());
  return true;
}

}  // namespace

// The options change only after the whole text is checked, so a malformed one leaves an earlier
// refusal in place.
bool SimSwitcherLoadOptions::ParseRefusal(const std::string& text) {
  char side[3] = {};
  int position = 0, code = 0, used = 0;
  // %n is not counted among the three conversions; its offset must reach the end, so "tx/3/242x"
  // fails with 8 of 9 characters used.
  if (std::sscanf(text.c_str(), "%2[a-z]/%d/%d%n", side, &position, &code, &used) != 3 ||
      used != static_cast<int>(text.size()))
    return false;
  const std::string s = side;
  if (s != "tx" && s != "rx")
    return false;
  refuseSide = s[0];
  refusePosition = position;
  refuseCode = code;
  return true;
}

Json::Value SimSwitcherRecords::ToJson() const {
  Json::Value v(Json::objectValue);
  v["resets"] = resets;
  v["finishes"] = finishes;
  const auto list = [](const std::map<int, std::string>& records) {
    Json::Value o(Json::objectValue);
    for (const auto& [position, record] : records)
      o[std::to_string(position)] = record;
    return o;
  };
  v["inputs"] = list(inputs);
  v["outputs"] = list(outputs);
  return v;
}

// Silence drops the prefix too, and the fixed lengths, which leave the prefix uncounted, replace
// even a refusal.
std::string SimSwitcherLoad::Reply(const std::string& proper) const {
  if (m_options.silent)
    return {};
  if (m_options.replyLength == 9)
    return m_options.prefix + "STATUS[0\r";
  if (m_options.replyLength == 17)
    return m_options.prefix + "STATUS[1000,240]\r";
  return m_options.prefix + proper;
}

bool SimSwitcherLoad::TakeLine(const std::string& line, SimSwitcherRecords& records, std::string& answer) const {
  if (line == "SWCR") {
    // A new download: the unit forgets the records of the last one.
    records.inputs.clear();
    records.outputs.clear();
    ++records.resets;
    answer = Reply("STATUS[0]\r");
    return true;
  }
  if (line == "SWCU") {
    ++records.finishes;
    answer = Reply("STATUS[0]\r");
    return true;
  }
  const bool input = line.rfind("SWTA", 0) == 0;
  if (!input && line.rfind("SWRA", 0) != 0)
    return false;
  int position = 0;
  if (!Position(line, position))
    return false;
  const char side = input ? 't' : 'r';
  // A refused record is not stored: with "tx/3/242", "SWTA0003..." is answered "STATUS[3,242]\r"
  // and what position 3 held stays.
  if (m_options.refuseSide == side && m_options.refusePosition == position) {
    answer = Reply("STATUS[" + std::to_string(position) + "," + std::to_string(m_options.refuseCode) + "]\r");
    return true;
  }
  (input ? records.inputs : records.outputs)[position] = line.substr(8);
  answer = Reply("STATUS[" + std::to_string(position) + ",0]\r");
  return true;
}
