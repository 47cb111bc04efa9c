/*
 * Loads a device model from a JSON file and renders its status report from a template.
 * LoadSimProfile hands the file's text to ParseSimProfile, which checks the members and renders
 * the template once against the starting settings before it fills the caller's profile.
 * RenderTemplate expands loops and passes each line to RenderLine, which finds the values and has
 * FormatValue write them. Failure travels back as false with a reason in `error`, which may be
 * null; rendered text is appended, so a failed render can leave part of a report in `out`.
 */
#include "controller/simprofile.h"

#include "core/jsonfile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Numbers come out whole, cut toward zero: 2.7 gives "2". True and false give "1" and "0", and
// null gives an empty text.
std::string ValueText(const Json::Value& v) {
  if (v.isString())
    return v.asString();
  if (v.isBool())
    return v.asBool() ? "1" : "0";
  if (v.isInt())
    return std::to_string(v.asInt());
  if (v.isUInt())
    return std::to_string(v.asUInt());
  if (v.isDouble())
    return std::to_string(static_cast<long long>(v.asDouble()));
  return {};
}

// A text counts by its leading number, so "12V" gives 12; one that has none or is out of range
// makes stoll throw and gives 0, as null does.
long long ValueNumber(const Json::Value& v) {
  if (v.isBool())
    return v.asBool() ? 1 : 0;
  if (v.isInt() || v.isUInt() || v.isDouble())
    return static_cast<long long>(v.asDouble());
  if (v.isString()) {
    try {
      return std::stoll(v.asString());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

// At most three digits keeps the width below 1000. An empty text fails, so a bare "0", "<" or ">"
// is no valid format.
bool ParseWidth(const std::string& digits, size_t& width) {
  if (digits.empty() || digits.size() > 3)
    return false;
  width = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return false;
    width = width * 10 + static_cast<size_t>(c - '0');
  }
  return true;
}

bool FormatValue(const Json::Value& v, const std::string& format, std::string& out) {
  if (format.empty()) {
    out += ValueText(v);
    return true;
  }
  size_t width = 0;
  if (format[0] == '0') {
    if (!ParseWidth(format.substr(1), width))
      return false;
    char buf[32];
    // The width counts a minus sign too: format "05" turns 42 into "00042" and -42 into "-0042".
    std::snprintf(buf, sizeof buf, "%0*lld", static_cast<int>(width), ValueNumber(v));
    out += buf;
    return true;
  }
  if (format[0] == '<' || format[0] == '>') {
    if (!ParseWidth(format.substr(1), width))
      return false;
    const std::string text = ValueText(v);
    // The test comes before the subtraction because size_t would wrap; text longer than the width
    // stays whole, so "<3" leaves "HDMI" as it is.
    const std::string pad(text.size() < width ? width - text.size() : 0, ' ');
    out += format[0] == '<' ? text + pad : pad + text;
    return true;
  }
  if (format[0] == '?') {
    const size_t comma = format.find(',');
    if (comma == std::string::npos)
      return false;
    // The first comma splits the choices: "?ON,OFF" has it at 3, so substr(1, 2) gives "ON" for
    // non-zero and the rest, "OFF", for zero. The second choice may hold commas itself.
    out += ValueNumber(v) != 0 ? format.substr(1, comma - 1) : format.substr(comma + 1);
    return true;
  }
  return false;
}

bool RenderLine(const std::string& line, const Json::Value* row, int rowNumber, const Json::Value& values,
                std::string& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error)
      *error = why + " in \"" + line + "\"";
    return false;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '{') {
      out += line[i];
      continue;
    }
    // Tested before the search for '}', so that "{{n}" comes out as "{n}"; a '}' outside a
    // placeholder is copied like other characters.
    if (i + 1 < line.size() && line[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    const size_t close = line.find('}', i);
    if (close == std::string::npos)
      return fail("unclosed placeholder");
    const std::string inner = line.substr(i + 1, close - i - 1);
    const size_t colon = inner.find(':');
    const std::string key = inner.substr(0, colon);
    const std::string format = colon == std::string::npos ? std::string() : inner.substr(colon + 1);
    Json::Value v;
    // Inside a loop the row number wins over a row member called "n"; outside one, "n" is looked
    // up in the values like other keys.
    if (key == "n" && row)
      v = rowNumber;
    else if (row && row->isObject() && row->isMember(key))
      v = (*row)[key];
    else if (values.isObject() && values.isMember(key))
      v = values[key];
    else
      return fail("unknown key \"" + key + "\"");
    if (v.isArray() || v.isObject() || !FormatValue(v, format, out))
      return fail("bad placeholder {" + inner + "}");
    i = close;
  }
  out += "\r\n";
  return true;
}

}  // namespace

std::string DefaultProfileFolder() {
#ifdef QXMS_SIM_PROFILES
  return QXMS_SIM_PROFILES;
#else
  return "profiles";
#endif
}

std::string ProfilePath(const std::string& nameOrPath, const std::string& folder) {
  const bool isPath = nameOrPath.find('/') != std::string::npos ||
                      (nameOrPath.size() > 5 && nameOrPath.compare(nameOrPath.size() - 5, 5, ".json") == 0);
  return isPath ? nameOrPath : folder + "/" + nameOrPath + ".json";
}

bool RenderTemplate(const Json::Value& lines, const Json::Value& values, std::string& out, std::string* error) {
  if (!lines.isArray()) {
    if (error)
      *error = "the status template is not an array";
    return false;
  }
  for (const Json::Value& entry : lines) {
    if (entry.isString()) {
      if (!RenderLine(entry.asString(), nullptr, 0, values, out, error))
        return false;
      continue;
    }
    const Json::Value* over = entry.isObject() ? JsonGet(entry, "for", Json::stringValue) : nullptr;
    const Json::Value* body = entry.isObject() ? JsonGet(entry, "lines", Json::arrayValue) : nullptr;
    if (!over || !body) {
      if (error)
        *error = "a template entry is neither a line nor {\"for\", \"lines\"}";
      return false;
    }
    const Json::Value* rows = JsonGet(values, over->asCString(), Json::arrayValue);
    if (!rows) {
      if (error)
        *error = "no array \"" + over->asString() + "\" for a loop";
      return false;
    }
    int number = 0;
    // Rows are the outer loop: two rows and three body lines give six lines, the first row's three
    // first. An empty array adds none.
    for (const Json::Value& row : *rows) {
      ++number;
      for (const Json::Value& line : *body) {
        if (!line.isString()) {
          if (error)
            *error = "a loop line is not a text";
          return false;
        }
        if (!RenderLine(line.asString(), &row, number, values, out, error))
          return false;
      }
    }
  }
  return true;
}

bool ParseSimProfile(const std::string& jsonText, SimProfile& out, std::string* error) {
  Json::Value root;
  std::string why;
  if (!ParseJson(jsonText, root, &why) || !root.isObject()) {
    if (error)
      *error = "not a JSON object: " + why;
    return false;
  }
  // Filled apart from `out`, which stays untouched when a check fails.
  SimProfile p;
  if (!JsonGetString(root, "model", p.model) || !JsonGetString(root, "identity", p.identity) ||
      !JsonGetString(root, "prompt", p.prompt)) {
    if (error)
      *error = "\"model\", \"identity\" and \"prompt\" must be texts";
    return false;
  }
  // The results are not tested, so these members may be missing without failing the profile; only
  // the range of the width is checked afterwards.
  JsonGetInt(root, "name_width", p.nameWidth);
  JsonGetBool(root, "bootloader", p.bootloader);
  JsonGetBool(root, "echo", p.echo);
  JsonGetBool(root, "switcher_load", p.switcherLoad);
  JsonGetString(root, "output_name_label", p.outputNameLabel);
  if (p.nameWidth < 1 || p.nameWidth > 64) {
    if (error)
      *error = "\"name_width\" out of range";
    return false;
  }
  const Json::Value* settings = JsonGet(root, "settings", Json::objectValue);
  const Json::Value* status = JsonGet(root, "status", Json::arrayValue);
  if (!settings || !status) {
    if (error)
      *error = "\"settings\" must be an object and \"status\" an array";
    return false;
  }
  p.settings = *settings;
  p.status = *status;
  std::string trial;
  if (!RenderTemplate(p.status, p.settings, trial, error))
    return false;
  out = std::move(p);
  return true;
}

bool LoadSimProfile(const std::string& path, SimProfile& out, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error)
      *error = "cannot open " + path;
    return false;
  }
  std::ostringstream text;
  text << f.rdbuf();
  if (!ParseSimProfile(text.str(), out, error)) {
    // ParseSimProfile sets `error` at each failure, so there is a reason to put the path before.
    if (error)
      *error = path + ": " + *error;
    return false;
  }
  return true;
}
