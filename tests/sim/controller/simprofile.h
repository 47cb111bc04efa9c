// A simulated device's model: what it answers to identification, its prompt, the values it
// starts with, and the layout of its status report. One small JSON file per model under
// profiles/, so that adding a model touches no code.
#pragma once

#include <json/json.h>
#include <string>

struct SimProfile {
  std::string model;     // "QX-HC4100": for messages only
  std::string identity;  // the ReadDN answer, with the model's own padding
  std::string prompt;    // ends every prompt-mode reply ("QX-HC4100>")
  int nameWidth = 16;    // ReadUN pads the name to this many characters
  bool bootloader = false;
  bool echo = true;      // frames are echoed before their answer
  bool switcherLoad = false;  // takes an IP switcher download ("SWCR", "SWTA", "SWRA", "SWCU")
  std::string outputNameLabel = "Output %02d's Name : ";
  Json::Value settings;  // object: the values reads answer with and writes change
  Json::Value status;    // array: the status report template (see RenderTemplate)
};

// Profile folder of the source tree (set by the build).
std::string DefaultProfileFolder();
// "hc4100" -> <folder>/hc4100.json; a text with a '/' or ending in ".json" is a path.
std::string ProfilePath(const std::string& nameOrPath, const std::string& folder);

// Reads and checks a profile: types of the fixed members and a trial render of the status
// template against the settings, so that a misspelled placeholder is found at start.
bool LoadSimProfile(const std::string& path, SimProfile& out, std::string* error);
bool ParseSimProfile(const std::string& jsonText, SimProfile& out, std::string* error);

// The status template: an array whose entries are lines (each gets "\r\n") or loops
// {"for": "<array in the values>", "lines": [...]}. A line holds placeholders {key} or
// {key:format}; format "0N" zero-pads a number to N digits, "<N" / ">N" pads with blanks to N
// (left- or right-justified), "?A,B" gives A for a non-zero number and B otherwise. Inside a
// loop a key is looked up in the row first, then in the values; {n} is the row number from 1.
// "{{" is a literal "{". An unknown key or a malformed placeholder fails with `error` set.
bool RenderTemplate(const Json::Value& lines, const Json::Value& values, std::string& out,
                    std::string* error);
