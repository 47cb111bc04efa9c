// One status dump per device family with a report section, read by a device of that kind:
// what each sets, and that prefixes and seeded mutations of each are read safely.
#include "device/devicetables.h"
#include "device/statussectionutil.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <random>

namespace {

struct ReportFixture {
  const char* file;
  // The port counts are set on the device before it parses. Kinds 32, 34, 37 and 38 start at 0/0,
  // so their "counts=" entry shows numbers taken from the dump.
  int kind, inputs, outputs;
  // Entries must stand in key order, because Changes walks a std::map and the vectors are compared
  // element by element. A member whose value ends as it began must not be listed.
  std::vector<std::string> changes;
};

const std::vector<ReportFixture>& ReportFixtures() {
  // Built on the first call and kept for the whole run, so references into it stay valid. The
  // position of an entry matters: the damage tests address fixtures by index and derive their
  // random seed from it, so reordering changes which mutations a fixture gets.
  static const std::vector<ReportFixture> fixtures = {
      {"report_qrn4x2.txt",
       3,
       4,
       2,
       {"audio=3,1,1,1,1,1,1,1", "multiview=9,11,0,0,0,0,0,0", "vga=0,1,0,1,0,0,0,0", "video=2,4,1,1,1,1,1,1"}},
      {"report_zq4x4vel.txt",
       4,
       4,
       4,
       {"audio=2,2,2,1,1,1,1,1", "current=1", "screen=4", "vga=0,1,0,0,0,0,0,0", "video=2,2,2,4,1,1,1,1"}},
      {"report_vel6x6r.txt",
       9,
       6,
       6,
       {"arc=1,0,0,1,1,0,0,0",
        "balance=19,20,21,22,23,24,0,0",
        "bass=12,12,12,12,12,12,0,0",
        "cat5src=1,770,771,772,5,774,0,0",
        "cat5type=3,1,1,1,3,1,0,0",
        "edid=1,2,3,4,5,6,0,0",
        "extsrc=257,515,774,2,0,0,258,259",
        "exttype=1,2,0,1,2,0,1,2",
        "inflag=1,0,1,0,1,0,0,0",
        "insrc=1,2,3,4,5,6,0,0",
        "intype=0,1,0,1,0,1,0,0",
        "lp=1,2,3,4,5,6,0,0",
        "lrm=1,0,0,0,1,0,0,0",
        "mid=11,12,13,14,15,16,0,0",
        "mute=0,0,0,0,0,1,0,0",
        "on=1,1,0,1,1,1,0,0",
        "outsrc=257,258,259,260,261,262,0,0",
        "relays=1/0",
        "treble=12,12,12,12,12,12,0,0",
        "video=6,5,4,3,2,1,1,1",
        "vmute=0,1,0,0,0,0,0,0",
        "volume=41,42,43,44,45,46,0,0"}},
      {"report_vel8x8r.txt",
       10,
       8,
       8,
       {"arc=1,0,0,1,1,0,0,0",
        "balance=19,20,21,22,23,24,25,26",
        "bass=12,12,12,12,12,12,12,12",
        "cat5src=1,770,771,772,5,774,775,776",
        "cat5type=3,1,1,1,3,1,1,1",
        "edid=1,2,3,4,5,6,7,8",
        "extsrc=257,515,776,2,0,0,258,259",
        "exttype=1,2,0,1,2,0,1,2",
        "inflag=1,0,1,0,1,0,1,0",
        "insrc=1,2,3,4,5,6,7,8",
        "intype=0,1,0,1,0,1,0,1",
        "lp=1,2,3,4,5,6,7,8",
        "lrm=1,0,0,0,1,0,0,0",
        "mid=11,12,13,14,15,16,17,18",
        "mute=0,0,0,0,0,1,0,0",
        "on=1,1,0,1,1,1,1,1",
        "outsrc=257,258,259,260,261,262,263,264",
        "relays=1/0",
        "treble=12,12,12,12,12,12,12,12",
        "video=8,7,6,5,4,3,2,1",
        "vmute=0,1,0,0,0,0,0,0",
        "volume=41,42,43,44,45,46,47,48"}},
      {"report_tar8x8.txt",
       11,
       8,
       8,
       {"assoc=0,1,2,0,0,1,2,0", "atype=1,2,3,4,1,2,3,4", "audio=1,2,3,4,5,6,7,8", "balance=20,20,20,20,20,20,20,20",
        "bass=12,12,12,12,12,12,12,12",
        "inputs=Input 0|PCM Input 0|Analog Input 0|-1|0|0|0; "
        "Input 1|PCM Input 1|Analog Input 1|-1|0|0|0; "
        "Input 2|PCM Input 2|Analog Input 2|-1|0|0|0; "
        "Input 3|PCM Input 3|Analog Input 3|-1|0|0|0; "
        "Input 4|PCM Input 4|Analog Input 4|-1|0|0|0; "
        "Input 5|PCM Input 5|Analog Input 5|-1|0|0|0; "
        "Input 6|PCM Input 6|Analog Input 6|-1|0|0|0; "
        "Input 7|PCM Input 7|Analog Input 7|-1|0|0|0",
        "mid=12,12,12,12,12,12,12,12", "mono=0,0,0,1,0,0,0,0", "multiview=1,0,0,1,0,0,1,0", "mute=0,1,0,0,0,0,0,0",
        "on=1,1,1,1,1,1,1,0",
        "outputs=Output 0|||-1|0|0|0; "
        "Output 1|||-1|0|0|0; "
        "Output 2|||-1|0|0|0; "
        "Output 3|||-1|0|0|0; "
        "Output 4|||-1|0|0|0; "
        "Output 5|||-1|0|0|0; "
        "Output 6|||-1|0|0|0; "
        "Output 7|||-1|0|0|0",
        "treble=12,12,12,12,12,12,12,12", "vga=2,1,0,2,1,0,2,1", "video=8,2,3,5,5,6,2,8",
        "volume=51,52,53,54,55,56,57,58"}},
      {"report_rl300.txt",
       32,
       0,
       0,
       {"counts=5/3",
        "inputs=Lobby Camera|00:11:22:33:66:11|192.168.001.011|1|101|0|1; "
        "Laptop|00:11:22:33:66:12|192.168.001.012|2|102|0|0; "
        "Blu-ray  Player|00:11:22:33:66:15|192.168.001.015|5|105|0|1",
        "outputs=Projector|00:11:22:33:77:21|192.168.001.021|1|1|0|1; "
        "Bar TV|00:11:22:33:77:22|192.168.001.022|2|5|0|1; "
        "Office|00:11:22:33:77:23|192.168.001.023|3|2|0|0"}},
      {"report_hc4100.txt",
       34,
       0,
       0,
       {"counts=5/3",
        "inputs=Lobby Camera|00:11:22:33:66:11|192.168.001.011|1|101|0|1; "
        "Laptop|00:11:22:33:66:12|192.168.001.012|2|102|0|0; "
        "Blu-ray  Player|00:11:22:33:66:15|192.168.001.015|5|105|0|1",
        "outputs=Projector|00:11:22:33:77:21|192.168.001.021|1|1|0|1; "
        "Bar TV|00:11:22:33:77:22|192.168.001.022|2|5|0|1; "
        "Office|00:11:22:33:77:23|192.168.001.023|3|2|0|0"}},
      {"report_nv540enc.txt",
       37,
       0,
       0,
       {"baud=9600/9600,115200/115200,19200/19200", "cm=2/2,3/3,4/4", "counts=2/4",
        "groups=12/12,22/22,32/32 11/11,21/21,31/31",
        "inputs=Lobby Cam|00:11:22:33:44:01|192.168.001.041|1|101|101|0 {AV=60 AL=12 AM=12 AH=12 AD=3 LINK=1 VA=2 AS=2 "
        "AUD=2 HPD=1 HCP=1}; "
        "Rack PC|00:11:22:33:44:02|192.168.001.042|2|102|102|0 {AV=50 AL=12 AM=12 AH=12 LINK=1 VA=1 AS=1 AUD=1 HPD=1}",
        "iotype=1/1,3/3,5/5", "irs=2/2,0/0,0/0", "osl=3/3,5/5,0/0",
        "outputs=Wall TL|00:11:22:33:55:01|192.168.001.061|1|2|201|0 {AV=40 AL=12 AM=12 AH=12 LINK=1 HPD=1 HCP=1 OUT=1 "
        "VW=1 VID=1 MWH=2 MWV=2 SWH=2 SWV=2 BWL=10 BHL=12 SWL=1920 SHL=1080}; "
        "Wall TR|00:11:22:33:55:02|192.168.001.062|2|1|202|0 {AV=40 AL=12 AM=12 AH=12 LINK=1 HPD=1 HCP=1 OUT=1 VW=1 "
        "VID=1 MWH=2 MWV=2 MWP=2 SWH=2 SWV=2 SWP=2 BWL=10 BHL=12 SWL=1920 SHL=1080}; "
        "Wall BL|00:11:22:33:55:03|192.168.001.063|3|2|203|0 {AV=40 AL=12 AM=12 AH=12 LINK=1 HPD=1 HCP=1 OUT=1 VW=1 "
        "VID=1 MWH=2 MWV=2 MWP=3 SWH=2 SWV=2 SWP=3 BWL=10 BHL=12 SWL=1920 SHL=1080}; "
        "Wall BR|00:11:22:33:55:04|192.168.001.064|4|1|204|0 {AV=40 AL=12 AM=12 AH=12 LINK=1 HPD=1 HCP=1 OUT=1 VW=1 "
        "VID=1 MWH=2 MWV=2 MWP=4 SWH=2 SWV=2 SWP=4 BWL=10 BHL=12 SWL=1920 SHL=1080}",
        "own=0 Lobby Cam|00:11:22:33:44:01|192.168.001.041|1|101|101|0 {AV=60 AL=12 AM=12 AH=12 AD=3 LINK=1 VA=2 AS=2 "
        "AUD=2 HPD=1 HCP=1}",
        "porttcp=5001/5001,5002/5002,5003/5003", "serial=8/8,8/8,7/7 0/0,0/0,1/1 1/1,1/1,2/2", "tcp=5000/5000",
        "walls=Video Wall 1 #1 2x2 first 1 [10,12,1920,1080,1,1,0,0,0,0] 1:1:2x2:1:2:9 2:1:2x2:2:1:3 3:1:2x2:3:2:12 "
        "4:1:2x2:4:1:6"}},
      {"report_nv540dec.txt",
       38,
       0,
       0,
       {"baud=9600/9600,115200/115200,19200/19200", "cm=2/2,3/3,4/4", "counts=2/4",
        "groups=12/12,22/22,32/32 11/11,21/21,31/31",
        "inputs=Lobby Cam|00:11:22:33:44:01|192.168.001.041|1|101|101|0 {AV=50 AL=12 AM=12 AH=12 LINK=1 HPD=1}; "
        "Rack PC|00:11:22:33:44:02|192.168.001.042|2|102|102|0 {AV=50 AL=12 AM=12 AH=12 LINK=1 VA=1 AS=1 AUD=1 HPD=1}",
        "iotype=1/1,3/3,5/5", "irs=2/2,0/0,0/0", "osl=3/3,5/5,0/0",
        "outputs=Wall TL|00:11:22:33:55:01|192.168.001.041|1|0|201|0 {AV=45 AL=12 AM=12 AH=12 LINK=1 HPD=1 HCP=1 OUT=1 "
        "VW=1 VID=1 MWH=2 MWV=2 SWH=2 SWV=2 BWL=10 BHL=12 SWL=1920 SHL=1080}; "
        "Wall TR|00:11:22:33:55:02|192.168.001.062|2|1|202|0 {AV=40 AL=12 AM=12 AH=12 LINK=1 HPD=1 HCP=1 OUT=1 VW=1 "
        "VID=1 MWH=2 MWV=2 MWP=2 SWH=2 SWV=2 SWP=2 BWL=10 BHL=12 SWL=1920 SHL=1080}; "
        "Wall BL|00:11:22:33:55:03|192.168.001.063|3|2|203|0 {AV=40 AL=12 AM=12 AH=12 LINK=1 HPD=1 HCP=1 OUT=1 VW=1 "
        "VID=1 MWH=2 MWV=2 MWP=3 SWH=2 SWV=2 SWP=3 BWL=10 BHL=12 SWL=1920 SHL=1080}; "
        "Wall BR|00:11:22:33:55:04|192.168.001.064|4|1|204|0 {AV=40 AL=12 AM=12 AH=12 LINK=1 HPD=1 HCP=1 OUT=1 VW=1 "
        "VID=1 MWH=2 MWV=2 MWP=4 SWH=2 SWV=2 SWP=4 BWL=10 BHL=12 SWL=1920 SHL=1080}",
        "own=0 Wall TL|00:11:22:33:55:01|192.168.001.041|1|0|201|0 {AV=45 AL=12 AM=12 AH=12 LINK=1 HPD=1 HCP=1 OUT=1 "
        "VW=1 VID=1 MWH=2 MWV=2 SWH=2 SWV=2 BWL=10 BHL=12 SWL=1920 SHL=1080}",
        "porttcp=5001/5001,5002/5002,5003/5003", "serial=8/8,8/8,7/7 0/0,0/0,1/1 1/1,1/1,2/2", "tcp=5000/5000",
        "walls=Video Wall 1 #1 2x2 first 1 [10,12,1920,1080,1,1,0,0,0,0] 1:1:2x2:1:2:9 2:1:2x2:2:1:3 3:1:2x2:3:2:12 "
        "4:1:2x2:4:1:6"}},
  };
  return fixtures;
}

// The section members a device of the fixture's kind learns from its dump (the network block
// included, so that an NV540 unit knows its own MAC address).
TEST(ReportFixtures, EachKindLearnsExactlyThis) {
  for (const ReportFixture& f : ReportFixtures()) {
    const QString text = Fixture(f.file);
    // ASSERT leaves the whole test, so the fixtures after an empty one are not checked, while the
    // EXPECT below lets the loop go on to the next file.
    ASSERT_FALSE(text.isEmpty()) << f.file;
    // The kind is given here instead of being learned from the text. That is what lets the 6 x 6
    // dump fill its section members: a device without a kind learns only the model from the same
    // file.
    auto d = DeviceOfKind(f.kind, f.inputs, f.outputs);
    // Taken after the kind and port counts are set, so these presets never count as changes. An 8
    // x 8 matrix therefore lists no "counts=", whereas a unit going from 0/0 to 5/3 does.
    const Snapshot before = TakeSectionSnapshot(*d);
    d->ParseNetworkStatus(text);
    const auto changes = Changes(before, TakeSectionSnapshot(*d));
    EXPECT_EQ(changes, f.changes) << f.file;
  }
}

// Reading the same dump again changes nothing: lists and walls are rebuilt, not appended.
TEST(ReportFixtures, SecondReadChangesNothing) {
  for (const ReportFixture& f : ReportFixtures()) {
    const QString text = Fixture(f.file);
    auto d = DeviceOfKind(f.kind, f.inputs, f.outputs);
    d->ParseNetworkStatus(text);
    // The baseline is the state after the first read, not a new device. A list that grew on the
    // second read would show up as a changed "inputs", "outputs" or "walls" text.
    const Snapshot once = TakeSectionSnapshot(*d);
    d->ParseNetworkStatus(text);
    EXPECT_EQ(Changes(once, TakeSectionSnapshot(*d)), std::vector<std::string>{}) << f.file;
  }
}

// A damaged dump: bytes changed, lines dropped or repeated, row numbers pushed past 256.
QString Mutate(const QString& text, std::mt19937& rng) {
  // Splitting and joining on the same character restores the text exactly, so the only differences
  // in the result are those made by the steps below.
  QStringList lines = text.split(u'\r');
  // Gives an index from 0 to n - 1. The max keeps the upper bound from dropping below 0 when n is
  // 0, but the 0 returned then is no valid index, so callers must rule out empty containers
  // themselves. The standard leaves the distribution's algorithm open, so one seed may give other
  // damage with another standard library.
  const auto pick = [&](qsizetype n) {
    return std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(n - 1, 0))(rng);
  };
  // One to four steps, since pick(4) gives 0 to 3. Steps build on each other, so a line repeated
  // by one may be altered by the next.
  const int steps = 1 + static_cast<int>(pick(4));
  // Dropping lines can empty the list, and indexing it after that would be out of range.
  for (int s = 0; s < steps && !lines.isEmpty(); ++s) {
    const qsizetype at = pick(lines.size());
    // Values 0 to 4 are equally likely; 4 has no case of its own and lands in default.
    switch (pick(5)) {
      case 0: {  // a changed byte
        QString& line = lines[at];
        // An empty line has no character to change. The break leaves only the switch, so the step
        // is spent without damage.
        if (line.isEmpty())
          break;
        // The carriage return in this set cuts a line in two, but only once the lines are joined:
        // later steps still see one list element.
        static const char16_t kBytes[] = u"0123456789-,= ()[]:\rAZ\xff";
        // std::size counts the literal's closing null, so 1 is taken off: of 24 elements, the
        // indexes 0 to 22 can be drawn and the null cannot.
        line[pick(line.size())] = QChar(kBytes[pick(std::size(kBytes) - 1)]);
        break;
      }
      case 1:
        lines.removeAt(at);
        break;
      case 2:
        // The copy lands directly before the original, so a row number or header occurs twice in a
        // row.
        lines.insert(at, lines[at]);
        break;
      case 3: {  // a whole table of rows past 256
        // Only lines that open with four digits and a colon are table rows that can be multiplied;
        // for others the step does nothing.
        if (!QRegularExpression("^\\d{4}:").match(lines[at]).hasMatch())
          break;
        QStringList rows;
        // Rows run from 0001 to 0300 and share the rest of the original line, so 44 of them lie
        // above the 256 entries the damage test allows.
        for (int r = 1; r <= 300; ++r)
          rows << QString(lines[at]).replace(QRegularExpression("^\\d{4}:"), QString::asprintf("%04d:", r));
        // The original goes first, so its own number does not occur a second time beside the
        // generated rows. If it was the last line, the index now equals the list size, which
        // insert still accepts.
        lines.removeAt(at);
        // Inserting at a fixed index pushes earlier rows down, so the table ends up descending:
        // 0300 comes first and 0001 last. A reader thus meets the numbers beyond the limit before
        // the valid ones.
        for (const QString& row : rows)
          lines.insert(at, row);
        break;
      }
      default: {  // a row number or a count pushed up
        // Both replacements work in place and hit each occurrence in the line, not just a leading
        // row number: "0001:" becomes "0257:" and "= 04" becomes "= 99". A line with neither stays
        // as it was.
        lines[at]
            .replace(QStringLiteral("0001"), QStringLiteral("0257"))
            .replace(QStringLiteral("= 04"), QStringLiteral("= 99"));
        break;
      }
    }
  }
  return lines.join(u'\r');
}

// The parameter is an index into ReportFixtures, from which the tests take the file, the seed and
// the test's name.
class ReportFixtureDamage : public ::testing::TestWithParam<size_t> {};

TEST_P(ReportFixtureDamage, MutationsAreReadSafely) {
  const ReportFixture& f = ReportFixtures()[GetParam()];
  const QString text = Fixture(f.file);
  // The fixed seed repeats the same sequence in each run. The generator is shared by the 40
  // rounds, so mutation 7 can be reproduced only by drawing the ones before it as well.
  std::mt19937 rng(20 + static_cast<unsigned>(GetParam()));
  for (int m = 0; m < 40; ++m) {
    // Damage does not pile up between rounds: Mutate works on its own list of lines and always
    // starts from the undamaged text.
    const QString damaged = Mutate(text, rng);
    // Counts no matrix has: the readers must stop at the arrays' end.
    auto d = DeviceOfKind(f.kind, 99, 99);
    d->ParseNetworkStatus(damaged);
    // The second read starts from whatever the damaged first one left behind, so the limits below
    // must also hold for lists that are already filled.
    d->ParseNetworkStatus(damaged);
    // The 300-row table made by Mutate is what puts this limit to the test; rows above 256 must
    // not lengthen the list.
    ASSERT_LE(d->m_Inputs.size(), 256u) << f.file << " mutation " << m;
    ASSERT_LE(d->m_Outputs.size(), 256u) << f.file << " mutation " << m;
    // The wall limit follows the outputs actually read: if damage leaves none, no wall may remain
    // either.
    ASSERT_LE(d->m_VideoWalls.size(), d->m_Outputs.size()) << f.file << " mutation " << m;
  }
}

// Every prefix: a truncated dump never reads past its end.
TEST_P(ReportFixtureDamage, PrefixesAreReadSafely) {
  const ReportFixture& f = ReportFixtures()[GetParam()];
  const QString text = Fixture(f.file);
  // Both ends are included, so the empty text and the whole dump are read too. Nothing is asserted
  // about the values; the test fails only if a parse crashes or trips a runtime check. The work
  // grows with the square of the dump's length, which matters when adding a long fixture.
  for (qsizetype n = 0; n <= text.size(); ++n) {
    // A new device for each prefix keeps a result from depending on what a shorter prefix had
    // already stored.
    auto d = DeviceOfKind(f.kind, 99, 99);
    d->ParseNetworkStatus(text.left(n));
  }
}

// Range excludes its end, so this runs indexes 0 to 8 for the nine fixtures. The 9 must follow the
// table: a tenth entry would go untested without notice, and a removed one would make the last
// index run past the vector.
INSTANTIATE_TEST_SUITE_P(EachFixture, ReportFixtureDamage, ::testing::Range<size_t>(0, 9),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           QString name = QString::fromLatin1(ReportFixtures()[info.param].file);
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the part from the first dot on is cut: "report_qrn4x2.txt"
                           // gives "report_qrn4x2". Names must also be unique, so two fixtures may
                           // not differ in extension alone.
                           return name.section(u'.', 0, 0).toStdString();
                         });

}  // namespace
