// A library index or a library reference from any bytes. Byte 0: bit 0 reads the rest as a
// reference (else as an index), bit 1 appends as copies, bit 2 reads drivers header only,
// bit 3 builds the tree by device type. Links stay two-sided after every step.
#include "fuzztargets.h"

#include "common/fakedevicetree.h"
#include "core/jsonfile.h"
#include "library/cslibrarydefinition.h"
#include "library/cslibrarymanager.h"

#include <algorithm>
#include <string>

namespace {

// Walks the links from both ends. Entry i of a brand stands for the type at types[i], so the two
// lists must be equally long, and that type must know the brand in turn, at some slot j of its
// own.
void CheckLinks(const CSLibraryManager& lib) {
  size_t brandSide = 0;
  for (const auto& b : lib.brands) {
    FUZZ_CHECK(b->types.size() == b->entries.size());
    for (size_t i = 0; i < b->types.size(); ++i) {
      const CSLibraryType* t = b->types[i];
      const int j = t->IndexOfBrand(b.get());
      FUZZ_CHECK(j >= 0);
      // Both ends keep their own driver list for the pair, compared here whole, order included.
      FUZZ_CHECK(b->entries[i]->drivers == t->entries[static_cast<size_t>(j)]->drivers);
      for (const CSLibrary* d : b->entries[i]->drivers)
        FUZZ_CHECK(d->brand == b.get() && d->type == t);
      brandSide += b->entries[i]->drivers.size();
    }
  }
  size_t typeSide = 0;
  for (const auto& t : lib.types) {
    FUZZ_CHECK(t->brands.size() == t->entries.size());
    for (size_t j = 0; j < t->brands.size(); ++j) {
      // The lists were compared from the brand's end, so here it is enough that the brand knows
      // the type.
      FUZZ_CHECK(t->brands[j]->IndexOfType(t.get()) >= 0);
      typeSide += t->entries[j]->drivers.size();
    }
  }
  // The sums show what the pairwise tests miss: a driver held by the library but linked nowhere,
  // or listed twice in one entry.
  FUZZ_CHECK(brandSide == lib.drivers.size() && typeSide == lib.drivers.size());
}

const char* const kSmallLibrary =
    R"({"libraryName":"f.js","libraries":[{"brand":"Nordvik","deviceTypes":[{"dtype":"SetTopBox",)"
    R"("models":[{"model":"NV-1"},{"model":"NV-2"}]}]}]})";

}  // namespace

int FuzzDriverLibrary(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const uint8_t flags = data[0];
  Json::Value root;
  if (!ParseJson(std::string(reinterpret_cast<const char*>(data + 1), size - 1), root))
    return 0;
  const bool asCopy = flags & 2;
  const bool headerOnly = flags & 4;
  CSLibraryManager lib;
  if (flags & 1) {
    Json::Value small;
    FUZZ_CHECK(ParseJson(kSmallLibrary, small));
    FUZZ_CHECK(lib.LoadJson(small, "f", false, false, false));
    CSLibraryDefinition ref;
    FUZZ_CHECK(ref.LoadJson(root, 0));
    FUZZ_CHECK(lib.FindOrAddReference(&ref) != nullptr);
    // The second call meets a library that has already answered this reference once, and the links
    // must still hold.
    FUZZ_CHECK(lib.FindOrAddReference(&ref) != nullptr);
    CheckLinks(lib);
    Json::Value out;
    ref.SaveJson(out, -1);
    CSLibraryDefinition back;
    back.LoadJson(out, 0);
    FUZZ_CHECK(back.brand == ref.brand && back.device == ref.device && back.portType == ref.portType);
    return 0;
  }
  // Refusing the JSON is a valid outcome; only an accepted index goes on to the appending, writing
  // and removing.
  if (!lib.LoadJson(root, "a", false, false, headerOnly))
    return 0;
  CheckLinks(lib);
  // Appended under the name already loaded, then under a new one, which RemoveLibrary takes out
  // later.
  lib.LoadJson(root, "a", true, asCopy, headerOnly);
  lib.LoadJson(root, "b", true, asCopy, headerOnly);
  CheckLinks(lib);
  Json::Value saved(Json::objectValue);
  lib.SaveJson(saved, "", -1, true, false);
  Json::Value parsed;
  FUZZ_CHECK(ParseJson(WriteStyledJson8Bit(saved), parsed));  // the library files' own form
  CSLibraryManager again;
  // Read in full even when headerOnly was set above, since what was written must load either way.
  FUZZ_CHECK(again.LoadJson(parsed, "", false, false, false));
  CheckLinks(again);
  RecordingTree tree;
  lib.BuildTree(&tree, nullptr, !(flags & 8), false);
  RecordingCombo combo;
  lib.FillModelCombo(&combo, "All Brands", "All Types");
  // With both filters open, the list has one line per driver.
  FUZZ_CHECK(combo.texts.size() == static_cast<qsizetype>(lib.drivers.size()));
  lib.RemoveLibrary("b");
  CheckLinks(lib);
  // The removal above may leave no brand, and front() needs one.
  if (!lib.brands.empty())
    lib.RemoveBrand(lib.brands.front().get());
  CheckLinks(lib);
  return 0;
}
