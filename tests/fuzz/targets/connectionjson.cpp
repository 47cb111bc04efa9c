// A connection record from any JSON: read twice, written, and read back from its written text.
#include "fuzztargets.h"

#include "core/jsonfile.h"
#include "library/csconnection.h"
#include "library/drivervocabulary.h"

#include <string>

namespace {

bool PlainFieldsEqual(const CSConnection& a, const CSConnection& b) {
  return a.type == b.type && a.host == b.host && a.port == b.port && a.ghost == b.ghost && a.gport == b.gport &&
         a.login == b.login && a.pass == b.pass && a.isURL == b.isURL && a.isDHCP == b.isDHCP &&
         a.isDDNS == b.isDDNS && a.isBuff == b.isBuff && a.isServer == b.isServer && a.hasRs232 == b.hasRs232 &&
         a.rs232.bitrate == b.rs232.bitrate && a.rs232.stop == b.rs232.stop && a.rs232.parity == b.rs232.parity &&
         a.rs232.flowcontrol == b.rs232.flowcontrol;
}

}  // namespace

int FuzzConnectionJson(const uint8_t* data, size_t size) {
  Json::Value root;
  if (!ParseJson(std::string(reinterpret_cast<const char*>(data), size), root))
    return 0;
  CSConnection c(0);
  FUZZ_CHECK(c.LoadJson(root, 0));
  FUZZ_CHECK(c.LoadJson(root, 0));
  FUZZ_CHECK(c.type >= 0 && c.type < kPortTypeCount);
  FUZZ_CHECK(!c.hasRs232 || c.type == kConnectionRS232);
  // Members of an array element too, whatever the element held.
  if (root.isArray() && !root.empty()) {
    CSConnection element(0);
    element.LoadJson(root[0], 0);
    Json::Value copy = root;
    element.SaveJson(copy, 0);
    element.rs232.SaveJson(copy, 1);
  }
  c.SaveJson(root, -1);  // over what was read: keys of other kinds are replaced

  Json::Value saved;
  c.SaveJson(saved, -1);
  FUZZ_CHECK(saved.isMember("rs232") == (c.hasRs232 && c.type == kConnectionRS232));
  Json::Value parsed;
  FUZZ_CHECK(ParseJson(WriteStyledJson8Bit(saved), parsed));
  CSConnection back(0);
  back.LoadJson(parsed, 0);
  FUZZ_CHECK(PlainFieldsEqual(c, back));
  // An escaped text comes back whole unless it holds what the unescaping reads on its own.
  if (!c.name.contains(u'\\') && !c.name.contains(QChar(0)))
    FUZZ_CHECK(back.name == c.name);
  return 0;
}
