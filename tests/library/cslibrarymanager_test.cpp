/*
 * Loads a small JSON fixture into a library manager and checks the resulting objects through
 * appending, saving, removing, cloning, naming, dating and reference lookup. The manager keeps
 * brands, types and drivers in flat lists; a linked brand and type also point at each other, and
 * each side holds its own entry listing the pair's drivers. Edits therefore have to change both
 * sides alike, which CheckInvariants verifies by walking the links from either end. Several tests
 * change one manager step by step, so the order of their calls matters.
 */
#include "library/cslibrarymanager.h"

#include "common/testutil.h"
#include "core/jsonfile.h"
#include "library/cslibrarydefinition.h"
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value v;
  // EXPECT records the failure and lets the function return, since ASSERT cannot be used where a
  // value is returned. The caller then gets a null value.
  EXPECT_TRUE(ParseJson(text, v)) << text;
  return v;
}

Json::Value SatFixture() { return Parse(ReadFixture("library/fixtures/library_sat.js")); }

// Links two-sided, back pointers right, every driver in exactly one brand-side and one type-side entry.
void CheckInvariants(const CSLibraryManager& lib) {
  // The addresses of living objects are collected first, so that a link can be looked up here
  // before it is followed. Following a pointer to a deleted object would crash the test instead of
  // reporting it.
  std::set<const CSLibraryBrand*> brands;
  std::set<const CSLibraryType*> types;
  std::set<QString> brandNames, typeNames;
  for (const auto& b : lib.brands) {
    brands.insert(b.get());
    ASSERT_TRUE(brandNames.insert(b->name).second) << "brand twice: " << b->name.toStdString();
  }
  for (const auto& t : lib.types) {
    types.insert(t.get());
    ASSERT_TRUE(typeNames.insert(t->name).second) << "type twice: " << t->name.toStdString();
  }
  std::set<const CSLibrary*> drivers;
  for (const auto& d : lib.drivers)
    drivers.insert(d.get());
  std::map<const CSLibrary*, int> brandSide, typeSide;
  for (const auto& b : lib.brands) {
    ASSERT_EQ(b->types.size(), b->entries.size());
    for (size_t i = 0; i < b->types.size(); ++i) {
      const CSLibraryType* t = b->types[i];
      // This has to be an ASSERT and come before the type is used: the lines below call into it.
      ASSERT_TRUE(types.count(t)) << "brand holds a type the library lost";
      // If a type stood in two slots, one lookup result could not equal both positions, so one of
      // the two would fail here.
      ASSERT_EQ(b->IndexOfType(t), static_cast<int>(i)) << "type twice in a brand";
      const int j = t->IndexOfBrand(b.get());
      // The check for -1 must precede the cast below, which would turn it into a huge index.
      ASSERT_GE(j, 0) << "one-sided link";
      // Both sides must list the same drivers in the same order, yet be two separate entries. A
      // shared entry would pass the first comparison and hide that only one object exists.
      ASSERT_EQ(b->entries[i]->drivers, t->entries[static_cast<size_t>(j)]->drivers);
      ASSERT_NE(b->entries[i].get(), t->entries[static_cast<size_t>(j)].get());
      for (const CSLibrary* d : b->entries[i]->drivers) {
        ASSERT_TRUE(drivers.count(d)) << "entry holds a deleted driver";
        EXPECT_EQ(d->brand, b.get());
        EXPECT_EQ(d->type, t);
        ++brandSide[d];
      }
    }
  }
  for (const auto& t : lib.types) {
    ASSERT_EQ(t->brands.size(), t->entries.size());
    for (size_t j = 0; j < t->brands.size(); ++j) {
      ASSERT_TRUE(brands.count(t->brands[j]));
      // The walk from the brands misses a type that points at a brand which does not point back;
      // this direction finds it. The driver lists need no second comparison, as linked pairs were
      // compared above.
      ASSERT_GE(t->brands[j]->IndexOfType(t.get()), 0) << "one-sided link";
      ASSERT_EQ(t->IndexOfBrand(t->brands[j]), static_cast<int>(j));
      for (const CSLibrary* d : t->entries[j]->drivers)
        ++typeSide[d];
    }
  }
  for (const auto& d : lib.drivers) {
    // Looking up a missing key in the map yields 0, so a driver in no entry fails here just like
    // one counted twice.
    EXPECT_EQ(brandSide[d.get()], 1) << d->model.toStdString();
    EXPECT_EQ(typeSide[d.get()], 1) << d->model.toStdString();
  }
}

QStringList Models(const CSLibraryManager& lib) {
  QStringList out;
  for (const auto& d : lib.drivers)
    out << d->model;
  return out;
}

TEST(DriverLibrary, LoadsTheFixture) {
  CSLibraryManager lib(7);
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", false, false, false));
  CheckInvariants(lib);
  // The manager takes its name from the file, while the drivers carry the name passed to LoadJson,
  // here "sat". The two are independent, and later searches by library name use the second.
  EXPECT_EQ(lib.name, "Sat Boxes.js");
  EXPECT_EQ(lib.libraryType, 0);
  EXPECT_EQ(lib.libraryFormat, 1);
  EXPECT_EQ(Models(lib), QStringList({"NV-100", "NV-200", "NV-M4", "NV-T8", "HC-1"}));
  ASSERT_EQ(lib.brands.size(), 2u);
  EXPECT_EQ(lib.brands[0]->expand, 0);
  EXPECT_EQ(lib.brands[1]->expand, 1);
  // "SatTopBax" and "SetTopBox" are one type, shared by both brands.
  ASSERT_EQ(lib.types.size(), 3u);
  EXPECT_EQ(lib.types[0]->name, "SetTopBox");
  EXPECT_EQ(lib.types[0]->brands.size(), 2u);
  EXPECT_EQ(lib.types[0]->expand, 0);
  EXPECT_EQ(lib.types[0]->dtid, 0);
  EXPECT_EQ(lib.types[1]->dtid, 12);  // "dtid" 37 with "dtn" naming row 12
  EXPECT_EQ(lib.types[2]->dtid, 11);  // named like a model row
  for (const auto& d : lib.drivers) {
    EXPECT_EQ(d->libraryName, "sat");
    EXPECT_EQ(d->control, 0);
  }
  EXPECT_EQ(lib.drivers[0]->swin, 4);
  EXPECT_EQ(lib.FindBrandTypeDriver("HC-1", "Halcyon", "SetTopBox"), lib.drivers[4].get());
  EXPECT_EQ(lib.FindTypeById(12), 1);
}

TEST(DriverLibrary, AppendUpdatesInPlaceAndAsCopyRenames) {
  CSLibraryManager lib;
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", false, false, false));
  Json::Value again = SatFixture();
  again["libraries"][0]["deviceTypes"][0]["models"][0]["swin"] = 9;
  // The third flag appends. The same brand, type, model and library name are found again, so the
  // count stays at 5 and the changed swin of 9 is not taken over.
  ASSERT_TRUE(lib.LoadJson(again, "sat", true, false, false));
  EXPECT_EQ(lib.drivers.size(), 5u);
  EXPECT_EQ(lib.drivers[0]->swin, 4) << "keysOnly: only the commands are read again";
  // The fourth flag adds the drivers as copies under free names. Two passes over five models give
  // 5 + 5 + 5 = 15, so NV-100 has its copies at index 5 and index 10, and the second pass must
  // move on to 02.
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", true, true, false));
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", true, true, false));
  CheckInvariants(lib);
  ASSERT_EQ(lib.drivers.size(), 15u);
  EXPECT_EQ(lib.drivers[5]->model, "NV-100_copy01");
  EXPECT_EQ(lib.drivers[10]->model, "NV-100_copy02");
  EXPECT_EQ(lib.drivers[14]->model, "HC-1_copy02");
  // Under another library name the same models come in beside the first ones.
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "other", true, false, false));
  EXPECT_EQ(lib.drivers.size(), 20u);
  CheckInvariants(lib);
}

TEST(DriverLibrary, RefusedAndHostileFiles) {
  CSLibraryManager lib;
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", false, false, false));
  Json::Value bad = SatFixture();
  bad["libraryName"] = 5;
  // The third flag is false, which would replace the contents, but a libraryName that is not a
  // string is refused before anything is cleared. The five drivers and the name survive.
  EXPECT_FALSE(lib.LoadJson(bad, "sat", false, false, false));
  EXPECT_EQ(lib.drivers.size(), 5u);
  EXPECT_EQ(lib.name, "Sat Boxes.js");
  for (const char* text : {"null", "[1]", "\"x\"", "3"})
    EXPECT_FALSE(lib.LoadJson(Parse(text), "", false, false, false)) << text;

  // In dtid and brandExpand, -1 means the value is not compared. Lists of the wrong kind load as
  // empty instead of failing. A dtid out of range or not an integer falls back to 0, but a known
  // "dtn" still decides, as in the -3 case giving 34. The largest unsigned 64-bit number matters
  // because JsonCpp throws when asked for it as an int. A brand without "expand" gets 1.
  struct Case {
    const char* json;
    size_t drivers, types;
    int dtid, brandExpand;
  } cases[] = {
      {R"({"libraryName":"h","libraries":{}})", 0, 0, -1, -1},
      {R"({"libraryName":"h","libraries":[{"brand":"B","deviceTypes":{"a":1}}]})", 0, 0, -1, 1},
      {R"({"libraryName":"h","libraries":[{"brand":"B","deviceTypes":[{"dtype":"T","models":3}]}]})", 0, 1, 0, 1},
      {R"({"libraryName":"h","libraries":[{"brand":"B","deviceTypes":[{"dtype":"T","dtid":1000,"models":[{"model":"m"}]}]}]})", 1, 1, 0, 1},
      {R"({"libraryName":"h","libraries":[{"brand":"B","deviceTypes":[{"dtype":"T","dtid":-3,"dtn":"QX-HC4100","models":[{"model":"m"}]}]}]})", 1, 1, 34, 1},
      {R"({"libraryName":"h","libraries":[{"brand":"B","expand":"1","deviceTypes":[{"dtype":"T","dtid":5.0,"models":[{"model":"m"}]}]}]})", 1, 1, 0, 1},
      {R"({"libraryName":"h","libraries":[{"brand":"B","expand":0,"deviceTypes":[{"dtype":"T","dtid":18446744073709551615,"models":[{"model":"m"}]}]}]})", 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    CSLibraryManager h;
    ASSERT_TRUE(h.LoadJson(Parse(c.json), "", false, false, false)) << c.json;
    CheckInvariants(h);
    EXPECT_EQ(h.drivers.size(), c.drivers) << c.json;
    EXPECT_EQ(h.types.size(), c.types) << c.json;
    if (c.dtid >= 0 && !h.types.empty()) {
      EXPECT_EQ(h.types[0]->dtid, c.dtid) << c.json;
    }
    if (c.brandExpand >= 0 && !h.brands.empty()) {
      EXPECT_EQ(h.brands[0]->expand, c.brandExpand) << c.json;
    }
  }
}

TEST(DriverLibrary, WritesByLibraryNameCheckedOnlyAndAlways) {
  CSLibraryManager lib;
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", false, false, false));
  ASSERT_TRUE(lib.AddNewDriver("Quillon", "Projector", "QP-1"));  // library name empty

  Json::Value all(Json::objectValue);
  // An index of -1 writes into the value itself, 0 or more into that array element. The fourth
  // flag writes even without a match, and the fifth takes checked drivers only. The name "sat"
  // filters here and also becomes the written libraryName.
  lib.SaveJson(all, "sat", -1, false, false);
  EXPECT_EQ(all["libraryName"].asString(), "sat");
  EXPECT_EQ(all["libraryType"].asString(), "IR");
  EXPECT_EQ(all["libraryFormat"].asString(), "gc");
  ASSERT_EQ(all["libraries"].size(), 2u) << "the brand without a driver of this library is left out";
  const Json::Value& nordvik = all["libraries"][0];
  EXPECT_EQ(nordvik["brand"].asString(), "Nordvik");
  EXPECT_FALSE(nordvik["expand"].asBool());
  ASSERT_EQ(nordvik["deviceTypes"].size(), 3u);
  EXPECT_EQ(nordvik["deviceTypes"][0]["dtype"].asString(), "SetTopBox");
  EXPECT_EQ(nordvik["deviceTypes"][1]["dtid"].asInt(), 12);
  EXPECT_EQ(nordvik["deviceTypes"][1]["dtn"].asString(), "QX-LU4x4E");
  EXPECT_EQ(nordvik["deviceTypes"][0]["models"].size(), 2u);

  // What is written reads back into the same library.
  CSLibraryManager back;
  // The value goes through text and the parser again, so the test covers what a file would hold
  // and not just the value in memory.
  ASSERT_TRUE(back.LoadJson(Parse(WriteStyledJson(all)), "sat", false, false, false));
  EXPECT_EQ(Models(back), QStringList({"NV-100", "NV-200", "NV-M4", "NV-T8", "HC-1"}));

  Json::Value untouched(Json::objectValue);
  untouched["keep"] = 1;
  // With no matching driver nothing is written, not even the header keys, so "keep" remains the
  // single member.
  lib.SaveJson(untouched, "nobody", -1, false, false);
  lib.SaveJson(untouched, "", -1, false, true);  // nothing checked
  EXPECT_EQ(untouched.getMemberNames(), std::vector<std::string>{"keep"});
  Json::Value empty(Json::arrayValue);
  // The always flag writes the header with an empty list. Writing to index 1 of an empty array
  // makes its size 2, with a null in front.
  lib.SaveJson(empty, "nobody", 1, true, false);
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_TRUE(empty[1]["libraries"].isArray());
  EXPECT_EQ(empty[1]["libraries"].size(), 0u);
  EXPECT_EQ(empty[1]["libraryName"].asString(), "nobody");
  // A value that cannot take the object is left alone rather than thrown at.
  Json::Value text("x");
  lib.SaveJson(text, "", -1, true, false);
  lib.SaveJson(text, "", 2, true, false);
  EXPECT_EQ(text.asString(), "x");

  // Checked: one driver of Halcyon.
  lib.drivers[4]->SetChecked(true);
  // Checking a driver also marks its brand, which saving relies on to find the brands to write.
  EXPECT_EQ(lib.brands[1]->checked, 1);
  Json::Value checked(Json::objectValue);
  lib.SaveJson(checked, "", -1, false, true);
  ASSERT_EQ(checked["libraries"].size(), 1u);
  EXPECT_EQ(checked["libraries"][0]["brand"].asString(), "Halcyon");
  // An empty library name does not filter, and the manager's own name goes into the header
  // instead.
  EXPECT_EQ(checked["libraryName"].asString(), "Sat Boxes.js");
  lib.SetCheckedAll(true);
  Json::Value every(Json::objectValue);
  lib.SaveJson(every, "", -1, false, true);
  EXPECT_EQ(every["libraries"].size(), 3u);
}

TEST(DriverLibrary, RemovalsKeepLinksTwoSided) {
  CSLibraryManager lib;
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", false, false, false));
  CSLibraryBrand* nordvik = lib.brands[0].get();
  // The last driver of a pair unlinks it; brand and type stay.
  ASSERT_TRUE(lib.RemoveDriver(lib.drivers[2].get()));  // NV-M4
  CheckInvariants(lib);
  EXPECT_EQ(nordvik->types.size(), 2u);
  EXPECT_EQ(lib.types.size(), 3u);
  // The type stays in the library without any brand, so code that reads a type's first brand has
  // to expect an empty list.
  EXPECT_TRUE(lib.types[1]->brands.empty());
  // The third of three types goes alone.
  ASSERT_TRUE(lib.AddNewDriver("Nordvik", "Matrix", "NV-M4"));
  // Unlike removing the last driver, removing the pair also deletes Matrix, because no other brand
  // carries it. The raw type pointer is dead after this call.
  ASSERT_TRUE(lib.RemoveBrandType(nordvik, lib.types[1].get()));
  CheckInvariants(lib);
  EXPECT_EQ(lib.types.size(), 2u);
  EXPECT_EQ(Models(lib), QStringList({"NV-100", "NV-200", "NV-T8", "HC-1"}));
  // A brand takes its drivers and the types only it carried.
  ASSERT_TRUE(lib.RemoveBrand(nordvik));
  CheckInvariants(lib);
  EXPECT_EQ(Models(lib), QStringList({"HC-1"}));
  ASSERT_EQ(lib.types.size(), 1u);
  EXPECT_EQ(lib.types[0]->name, "SetTopBox");
  EXPECT_FALSE(lib.RemoveDriver(nullptr));
  EXPECT_FALSE(lib.RemoveBrand(nullptr));
  EXPECT_FALSE(lib.RemoveBrandType(nullptr, lib.types[0].get()));
  CSLibrary stranger;
  EXPECT_FALSE(lib.RemoveDriver(&stranger));
  // Removal by library name takes the drivers but leaves Halcyon standing as an empty brand.
  lib.RemoveLibrary("sat");
  EXPECT_TRUE(lib.drivers.empty());
  EXPECT_EQ(lib.brands.size(), 1u);
  CheckInvariants(lib);
}

TEST(DriverLibrary, CloneMergesOneModelOfTwoFiles) {
  CSLibraryManager lib(3);
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "a", false, false, false));
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "b", true, false, false));
  EXPECT_EQ(lib.drivers.size(), 10u);
  auto copy = lib.Clone();
  ASSERT_TRUE(copy);
  CheckInvariants(*copy);
  EXPECT_EQ(copy->ownerTag, 3);
  EXPECT_EQ(copy->name, "Sat Boxes.js");
  // The same model loaded under "a" and "b" becomes one driver in the clone, so 10 become 5. The
  // library names are emptied, as a merged driver no longer belongs to one file.
  EXPECT_EQ(copy->drivers.size(), 5u);
  for (const auto& d : copy->drivers)
    EXPECT_TRUE(d->libraryName.isEmpty());
  CSLibraryManager other;
  EXPECT_FALSE(other.CopyFrom(nullptr));
  EXPECT_TRUE(other.CopyFrom(&lib));
  EXPECT_EQ(Models(other), Models(*copy));
}

// A seeded random run of adds, merges, removals and clears, the links checked after each step.
TEST(DriverLibrary, RandomEditsKeepInvariants) {
  const Json::Value fixture = SatFixture();
  const QStringList brandNames{"Nordvik", "Halcyon", "Quillon", "Brenmoor"};
  const QStringList typeNames{"SetTopBox", "Matrix", "AV System", "Tuner"};
  // The fixed seed lets a failing step be reached again. The pools are small, 4 brands, 4 types
  // and 5 models, so that names collide and links are shared often.
  std::mt19937 rng(20261213);
  // pick(0) would divide by zero, which is why the branches below test for empty lists before
  // picking from them.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  CSLibraryManager lib;
  for (int step = 0; step < 600; ++step) {
    // Of 20 values, 0 to 5 add, 6 and 7 load, and the rest spread over the other edits. A branch
    // whose guard fails passes the value on: 9 without drivers removes a pair if a brand exists.
    // Clearing needs op 15 and a further one in four, about 1 step in 80, so the library has time
    // to grow.
    const int op = pick(20);
    if (op < 6) {
      lib.AddNewDriver(brandNames[pick(4)], typeNames[pick(4)], QString("M%1").arg(pick(5)));
    } else if (op < 8) {
      lib.LoadJson(fixture, pick(2) ? "sat" : "", true, pick(2) == 0, false);
    } else if (op < 11 && !lib.drivers.empty()) {
      EXPECT_TRUE(lib.RemoveDriver(lib.drivers[static_cast<size_t>(pick(static_cast<int>(lib.drivers.size())))].get()));
    } else if (op < 12 && !lib.brands.empty()) {
      CSLibraryBrand* b = lib.brands[static_cast<size_t>(pick(static_cast<int>(lib.brands.size())))].get();
      if (!b->types.empty())
        lib.RemoveBrandType(b, b->types[static_cast<size_t>(pick(static_cast<int>(b->types.size())))]);
    } else if (op < 13 && !lib.brands.empty()) {
      lib.RemoveBrand(lib.brands[static_cast<size_t>(pick(static_cast<int>(lib.brands.size())))].get());
    } else if (op < 14) {
      lib.RemoveLibrary("sat");
    } else if (op < 15) {
      auto copy = lib.Clone();
      lib.CopyFrom(copy.get());
    } else if (op < 16 && pick(4) == 0) {
      lib.Clear();
    } else if (op < 18 && !lib.drivers.empty()) {
      lib.drivers[static_cast<size_t>(pick(static_cast<int>(lib.drivers.size())))]->SetChecked(true);
    } else {
      CSLibraryDefinition ref;
      ref.brand = brandNames[pick(4)];
      ref.dtype = typeNames[pick(4)];
      ref.device = QString("M%1").arg(pick(5));
      ref.name = pick(2) ? "sat" : "";
      EXPECT_NE(lib.FindOrAddReference(&ref), nullptr);
    }
    CheckInvariants(lib);
    // An ASSERT failing in CheckInvariants leaves only that function, so the loop has to look for
    // failures itself. Stopping at the first one names the step that broke the links.
    if (HasFatalFailure() || HasFailure()) {
      ADD_FAILURE() << "after step " << step << " op " << op;
      return;
    }
  }
}

TEST(DriverLibrary, UniqueNames) {
  CSLibraryManager lib;
  EXPECT_EQ(lib.UniqueModelName("Tuner"), "Tuner");
  lib.AddNewDriver("B", "T", "Tuner");
  lib.AddNewDriver("B", "T", "Tuner");
  lib.AddNewDriver("B", "T", "Tuner");
  // AddNewDriver picks the free name itself: the plain name is taken, then _copy01, so the third
  // becomes _copy02.
  EXPECT_EQ(Models(lib), QStringList({"Tuner", "Tuner_copy01", "Tuner_copy02"}));
  lib.AddNewDriver("B", "T", "Tuner_copy05");
  // The search starts at the number the name already has: 05 is taken, so 06 follows, although 03
  // is still free.
  EXPECT_EQ(lib.UniqueModelName("Tuner_copy05"), "Tuner_copy06");
  EXPECT_EQ(lib.UniqueBrandName("B"), "B_copy01");
  EXPECT_EQ(lib.UniqueTypeName("T"), "T_copy01");
  EXPECT_EQ(lib.UniqueTypeName("_copy"), "_copy");
  // At 100 the counter wraps onto a longer base.
  CSLibraryManager full;
  full.AddNewDriver("B", "T", "X");
  for (int k = 1; k <= 99; ++k)
    full.AddNewDriver("B", "T", QString::asprintf("X_copy%02d", k));
  // With _copy01 to _copy99 all used, two digits are exhausted and the search goes on from a
  // longer base. X_copy99 likewise has no next number and becomes the base itself.
  EXPECT_EQ(full.UniqueModelName("X"), "X_copy01_copy01");
  EXPECT_EQ(full.UniqueModelName("X_copy99"), "X_copy99_copy01");
  // A counter that reads as a number after a blank, as a stream reads it.
  CSLibraryManager blank;
  blank.AddNewDriver("B", "T", "Y_copy 7");
  // " 7" reads as 7, and that number is tried first: written with two digits it gives Y_copy07,
  // which is free. "ab" is no number, so the whole of Z_copyab serves as the base below.
  EXPECT_EQ(blank.UniqueModelName("Y_copy 7"), "Y_copy07");
  blank.AddNewDriver("B", "T", "Z_copyab");
  EXPECT_EQ(blank.UniqueModelName("Z_copyab"), "Z_copyab_copy01");
}

TEST(DriverLibrary, DatesFromTheClock) {
  qxms::FakeClock clock(QDateTime(QDate(2016, 3, 14), QTime(10, 0)));
  // The clock is set by address and lives on this test's stack, so it has to be unset before the
  // test ends.
  qxms::SetClock(&clock);
  CSLibraryManager lib;
  EXPECT_EQ(lib.GetLibraryDate(""), "");
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", false, false, false));
  lib.AddNewDriver("Quillon", "Projector", "QP-1");
  lib.drivers.back()->year = 0;
  lib.StampDate();
  EXPECT_EQ(lib.GetLibraryDate(""), "3.14.2016");
  EXPECT_EQ(lib.GetLibraryDate("sat"), "3.14.2016");
  EXPECT_EQ(lib.GetLibraryDate("none"), "");
  lib.drivers[0]->year = 0;  // only the first driver counts for an empty name
  EXPECT_EQ(lib.GetLibraryDate(""), "");
  // The fields count like the C struct tm: years from 1900, so 2016 is 116, and months from 0, so
  // March is 2. The date text adds both offsets back.
  EXPECT_EQ(lib.drivers[1]->year, 116);
  EXPECT_EQ(lib.drivers[1]->mon, 2);
  qxms::SetClock(nullptr);
}

TEST(LibraryReference, JsonAndFindOrAdd) {
  CSLibraryDefinition ref(4);
  // Without "device" the "model" key fills device; in the next input both are present and "device"
  // wins. The dtype names a known row, which sets dtid to 12.
  ASSERT_TRUE(ref.LoadJson(Parse(R"({"name":"sat","brand":"Nordvik","type":"RS232","dtype":"QX-LU4x4E","model":"NV-M4"})"), 0));
  EXPECT_EQ(ref.device, "NV-M4");
  EXPECT_EQ(ref.portType, 1);
  EXPECT_EQ(ref.dtid, 12);
  ASSERT_TRUE(ref.LoadJson(Parse(R"({"name":5,"type":"Serial","device":"D","model":"M"})"), 0));
  EXPECT_EQ(ref.name, "");
  // "Serial" is not a known port name and becomes 6, which is written back as "Other", so the
  // original word is lost on saving.
  EXPECT_EQ(ref.portType, 6);
  EXPECT_EQ(ref.device, "D");
  EXPECT_TRUE(ref.LoadJson(Parse("[1]"), 0));
  Json::Value out(Json::arrayValue);
  ref.brand = "Nordvik";
  ref.SaveJson(out, 0);
  EXPECT_EQ(out[0]["type"].asString(), "Other");
  EXPECT_EQ(out[0]["brand"].asString(), "Nordvik");
  EXPECT_EQ(out[0].size(), 5u);
  EXPECT_EQ(ref.GetCommandItem("x"), nullptr);
  // No driver is bound yet, so null comes back before the null tree could matter.
  EXPECT_EQ(ref.InsertIntoTree(nullptr, nullptr, true, true), nullptr);

  CSLibraryManager lib;
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", false, false, false));
  CSLibraryDefinition present;
  present.name = "sat";
  present.brand = "Nordvik";
  present.dtype = "SetTopBox";
  present.device = "NV-200";
  EXPECT_EQ(lib.FindOrAddReference(&present), lib.drivers[1].get());
  // Under another library name: a new driver with the default (empty) model.
  CSLibraryDefinition other = present;
  other.name = "mine";
  // The library name is part of the match, so NV-200 from "sat" does not count. The new driver
  // joins the existing brand but does not take over the model asked for: callers that need the
  // name must set it.
  CSLibrary* made = lib.FindOrAddReference(&other);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(lib.drivers.size(), 6u);
  EXPECT_EQ(made->model, "");
  EXPECT_EQ(made->libraryName, "mine");
  EXPECT_EQ(made->brand, lib.brands[0].get());
  // Absent brand and type are made.
  CSLibraryDefinition absent;
  absent.brand = "Brenmoor";
  absent.dtype = "Tuner";
  absent.device = "BT-9";
  CSLibrary* fresh = lib.FindOrAddReference(&absent);
  ASSERT_NE(fresh, nullptr);
  // New brands and types go to the end: the fixture has two brands and three types, so they land
  // at index 2 and 3.
  EXPECT_EQ(lib.FindBrand("Brenmoor"), 2);
  EXPECT_EQ(lib.FindType("Tuner"), 3);
  CheckInvariants(lib);
  EXPECT_EQ(lib.FindOrAddReference(nullptr), nullptr);
}

}  // namespace
