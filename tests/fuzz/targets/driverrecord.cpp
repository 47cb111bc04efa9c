// A driver object from any bytes: parsed, read with each pair of the keysOnly and headerOnly
// flags (twice, the second time over what the first read), and written again.
#include "fuzztargets.h"

#include "core/jsonfile.h"
#include "library/cslibrary.h"

#include <string>

namespace {

bool ListsInStep(const CSLibrary& lib) {
  if (lib.commandNames.size() != static_cast<qsizetype>(lib.commands.size()) ||
      lib.commandItems.size() != lib.commands.size())
    return false;
  for (size_t i = 0; i < lib.commands.size(); ++i)
    if (lib.commandNames[static_cast<qsizetype>(i)] != lib.commands[i].name)
      return false;
  return true;
}

Json::Value Saved(const CSLibrary& lib) {
  Json::Value out(Json::objectValue);
  lib.SaveJson(out, -1);
  return out;
}

Json::Value Reloaded(const Json::Value& object) {
  CSLibrary lib;
  FUZZ_CHECK(lib.LoadJson(object, 0, false, false));  // a written driver always has its "model"
  FUZZ_CHECK(ListsInStep(lib));
  return Saved(lib);
}

}  // namespace

int FuzzDriverRecord(const uint8_t* data, size_t size) {
  Json::Value root;
  if (!ParseJson(std::string(reinterpret_cast<const char*>(data), size), root))
    return 0;
  for (int flags = 0; flags < 4; ++flags) {
    const bool keysOnly = flags & 1;
    const bool headerOnly = flags & 2;
    CSLibrary lib;
    lib.LoadJson(root, 0, keysOnly, headerOnly);
    lib.LoadJson(root, 0, keysOnly, headerOnly);
    FUZZ_CHECK(ListsInStep(lib));
    Json::Value array;
    lib.SaveJson(array, 1);
    FUZZ_CHECK(array.isArray() && array.size() == 2);
    const Json::Value first = Saved(lib);
    Json::Value parsed;
    FUZZ_CHECK(ParseJson(WriteStyledJson(first), parsed));
    // A written driver settles after one more read: its own written form reads back the same.
    const Json::Value second = Reloaded(first);
    FUZZ_CHECK(Reloaded(second) == second);
  }
  return 0;
}
