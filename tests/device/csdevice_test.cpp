/*
 * Checks CSDevice on its own, without a controller link: the values it starts with, the records it
 * owns, and its basic life cycle. The defaults matter to other code because the edited and device
 * copies of some settings differ from the start. Later tests cover how changes of mode reach the
 * owner, which lists are emptied together, and how small text helpers treat odd input. A fake host
 * stands in for the owner and creator, and a fake clock makes the reply time predictable.
 */
#include "device/csdevice.h"
#include "common/fakehost.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

// Pins the starting state, so a changed default fails here by name. Pointers start null and the
// lists empty, which means code using them has to allow for both.
TEST(CSDevice, Defaults) {
  CSDevice d;
  EXPECT_EQ(d.m_nKind, 0);
  EXPECT_EQ(d.m_strModel, "Other");
  EXPECT_EQ(d.GetMode(), 2);
  EXPECT_EQ(d.m_nLinkType, 1);
  EXPECT_EQ(d.m_nPortIndex, 1);
  EXPECT_EQ(d.m_pComm, nullptr);
  EXPECT_EQ(d.m_pController, nullptr);
  EXPECT_EQ(d.m_pOwner, nullptr);
  EXPECT_TRUE(d.m_Inputs.empty() && d.m_Outputs.empty() && d.m_Presets.empty() && d.m_VideoWalls.empty());
  EXPECT_EQ(d.m_nInputs, 0);
  EXPECT_EQ(d.m_nOutputs, 0);
  EXPECT_EQ(d.m_nDownloadStep, 10);
  EXPECT_EQ(d.m_nDownloadFlag, 1);
  EXPECT_EQ(d.m_nPreviewIndex, -1);
  EXPECT_EQ(d.m_nStart, 1);
  EXPECT_EQ(d.m_nOwnEntry, -1);
  EXPECT_EQ(d.m_nCaptureLock.load(), 0);
  // Groups of related members are compared as whole arrays; the order on the left must match the
  // order of the values below. The -1 entries mean that nothing is selected, since 0 is a usable
  // index.
  EXPECT_EQ((std::array<int, 6>{d.m_nAudioInputMode, d.m_nSelectedOutput, d.m_nSelectedInput,
                                d.m_nCurrentVideoWall, d.m_nVideoWallRotation, d.m_nSettingsSelection}),
            (std::array<int, 6>{0, -1, -1, 0, 0, -1}));
  EXPECT_EQ((std::array<int, 11>{d.m_nPadColumns, d.m_nPadRows, d.m_nPadCellWidth, d.m_nPadCellHeight,
                                 d.m_nPadWidth, d.m_nPadHeight, d.m_nPadStartColumn, d.m_nPadStartRow,
                                 d.m_nPadEndColumn, d.m_nPadEndRow, d.m_nVideoWallInput}),
            (std::array<int, 11>{1, 1, 768, 432, 768, 432, 0, 0, 0, 0, 0}));

  // Edited copies start empty; device copies hold defaults so that the writer sees a change.
  struct Pair { QString edit, dev; const char* editWant; const char* devWant; };
  const Pair pairs[] = {
      {d.m_Edit.m_strName, d.m_Dev.m_strName, "", " "},
      {d.m_Edit.m_strClock, d.m_Dev.m_strClock, "", " "},
      {d.m_Edit.m_strMAC, d.m_Dev.m_strMAC, "", ""},
      {d.m_Edit.m_strIP, d.m_Dev.m_strIP, "", "0.0.0.1"},
      {d.m_Edit.m_strMask, d.m_Dev.m_strMask, "", "255.255.255.0"},
      {d.m_Edit.m_strGateway, d.m_Dev.m_strGateway, "", "0.0.0.1"},
      {d.m_Edit.m_strTcpPort, d.m_Dev.m_strTcpPort, "23", "23"},
      {d.m_strAuxIP, d.m_strAuxIPDev, "", "0.0.0.2"},
      {d.m_strAuxMask, d.m_strAuxMaskDev, "", "255.255.0.0"},
      {d.m_strAuxGateway, d.m_strAuxGatewayDev, "", "0.0.0.2"},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(p.edit, p.editWant);
    EXPECT_EQ(p.dev, p.devWant);
  }
  // The numeric settings, unlike most of the texts, start equal in both copies, so they show no
  // pending change on a new device.
  for (const ControllerSettings* s : {&d.m_Edit, &d.m_Dev}) {
    EXPECT_EQ(s->m_nDC, 3);
    EXPECT_EQ(s->m_nRC, 1);
    EXPECT_EQ(s->m_nPC, 1);
    EXPECT_EQ(s->m_nGlobalTcpPort, 4580);
    EXPECT_EQ(s->m_aPortIOType.size(), 32u);
    for (int p = 0; p < kPortCount; ++p) {
      EXPECT_EQ(s->m_aPortIOType[p], 4);
      EXPECT_EQ(s->m_aPortControlMode[p], 1);
      EXPECT_FLOAT_EQ(s->m_aPortIRTX[p], 7.0f);
      EXPECT_FLOAT_EQ(s->m_aPortLevel[p], 1.0f);
      EXPECT_EQ(s->m_aPortBaud[p], 57600);
      EXPECT_EQ(s->m_aPortDataBits[p], 8);
      EXPECT_EQ(s->m_aPortTcpPort[p], 4580);
    }
  }
  for (int i = 0; i < kMatrixSize; ++i) {
    EXPECT_EQ(d.m_aVideoInput[i], 1);
    EXPECT_EQ(d.m_aAudioInput[i], 1);
    EXPECT_EQ(d.m_aAnalogType[i], 1);
    EXPECT_EQ(d.m_aMultiview[i], 0);
    EXPECT_EQ(d.m_aRelay[i], 0);
  }
  // The bounds of a port index: 0 to 31 are accepted, and both neighbours of that range are
  // refused.
  EXPECT_FALSE(IsPortIndex(32));
  EXPECT_TRUE(IsPortIndex(31));
  EXPECT_FALSE(IsPortIndex(-1));
}

TEST(CSDevice, Records) {
  IODeviceInfo io;
  EXPECT_EQ(io.m_nIndex, -1);
  for (int i = 0; i < SV_COUNT; ++i) {
    // Entry 1 starts at 20, entries 17 to 28 at 1 and the rest at 0.
    const int want = i == 1 ? 20 : (i >= 17 && i <= 28) ? 1 : 0;
    EXPECT_EQ(io.m_aStream[i], want) << i;
  }
  io.m_strName = "In";
  io.m_nState = 5;
  // Any non-null address will do as a handle, as it is only compared and never followed.
  io.m_hItem = &io;
  IODeviceInfo copy;
  copy = io;
  EXPECT_EQ(copy.m_strName, "In");
  EXPECT_EQ(copy.m_nState, 5);
  EXPECT_EQ(copy.m_hItem, nullptr);  // the tree item is not copied

  VideoWallInfo w;
  EXPECT_EQ(w.m_strName, "Video Wall");
  EXPECT_EQ(w.m_nColumns, 2);
  EXPECT_EQ(w.m_nRows, 2);
  EXPECT_EQ(w.m_nFirstOutput, 1);
  EXPECT_EQ(w.m_Cells[0].m_nNumber, 1);
  // A cell's number counts from one and its base from zero, so the last of the hundred cells has
  // 100 and 99.
  EXPECT_EQ(w.m_Cells[99].m_nNumber, 100);
  EXPECT_EQ(w.m_Cells[99].m_nBase, 99);
  EXPECT_EQ(w.m_Cells[5].m_nEdges, 255);
  EXPECT_EQ(w.m_Cells[5].m_nInput, 1);
  EXPECT_EQ(w.m_aValues, (std::array<int, WV_COUNT>{1, 1, 1, 1, 1, 1, 0, 0, 0, 0}));
}

TEST(CSDevice, LifeCycle) {
  FakeDeviceHost host;
  CSDevice d;
  // The mode does change here, from the default 2 to 1, but without an owner it is only stored.
  // That is why the same call after SetOwner counts as no change.
  d.SetMode(1);  // no owner: nothing to show
  d.SetOwner(&host);
  d.SetMode(1);
  EXPECT_TRUE(host.shown.empty());  // same mode: no refresh
  d.SetMode(2);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0], &d);

  d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
  d.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
  d.m_Presets.push_back(std::make_unique<Switcher_Preset>());
  // A preset slot may be empty, so clearing the lists has to cope with a null entry.
  d.m_Presets.push_back(nullptr);
  d.m_VideoWalls.push_back(std::make_unique<VideoWallInfo>());
  d.ClearIOLists();
  EXPECT_TRUE(d.m_Inputs.empty() && d.m_Outputs.empty() && d.m_Presets.empty());
  EXPECT_EQ(d.m_VideoWalls.size(), 1u);  // video walls stay
  d.ClearIOLists();                      // empty lists: nothing happens

  qxms::FakeClock clock;
  // The clock is global, so it is put back below before the local fake is destroyed.
  qxms::SetClock(&clock);
  d.StampReplyTime();
  EXPECT_EQ(d.m_tLastReply, clock.NowSeconds());
  qxms::SetClock(nullptr);

  CSDevice created(&host);
  EXPECT_EQ(created.m_pOwner, &host);
  EXPECT_EQ(created.m_pCreator, &host);
  QString text = "x";
  // With this host the creator takes no reply: the call returns false, and the text passed in is
  // emptied rather than left for the caller.
  EXPECT_FALSE(created.TakeCreatorReply(text, "\r"));
  EXPECT_TRUE(text.isEmpty());
}

TEST(CSDevice, SmallHelpers) {
  EXPECT_EQ(CSDevice::AccumulateDigits("123", 3), 123);
  // A letter counts as ten and up, but the base stays ten: 1A is 1 * 10 + 10 = 20, not the 26 that
  // hex would give. Upper and lower case are equal.
  EXPECT_EQ(CSDevice::AccumulateDigits("1A", 2), 20);
  EXPECT_EQ(CSDevice::AccumulateDigits("1a", 2), 20);
  EXPECT_EQ(CSDevice::AccumulateDigits("12", 9), 12);  // never past the text
  EXPECT_EQ(CSDevice::MakeIdentifier("a b-c_1"), "a_b_c_1");
  // The accented letter is two bytes in UTF-8 but one character in a QString, so it becomes one
  // underscore; the hyphen gives the other. Blanks survive here, while MakeIdentifier replaces
  // them too.
  EXPECT_EQ(CSDevice::MakeIdentifierWithBlanks(QString::fromUtf8("a b-\xC3\xA9")), "a b__");
  QString name = "Room";
  CSDevice d;
  // False loads the text into the edited name, and true writes the name out to the text.
  d.Serialize(name, false);
  EXPECT_EQ(d.m_Edit.m_strName, "Room");
  QString out;
  d.Serialize(out, true);
  EXPECT_EQ(out, "Room");
}

}  // namespace
