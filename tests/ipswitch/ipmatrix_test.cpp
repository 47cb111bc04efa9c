// The IP matrix commands over a fake window: the Switchers folder and its files, creating a
// switcher by hand or from the scan, the save question and linking.
#include "common/fakeprompts.h"
#include "common/testutil.h"
#include "ipmatrixfakes.h"
#include "platform/workerpool.h"
#include "ui/namingdialogs.h"
#include "ui/questiondialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class IPMatrixTest : public ::testing::Test {
protected:
  IPMatrixTest() {
    f.host.folder = dir.path() + "/";
    f.modelHost.folder = f.host.folder;
  }
  // A configuration file holding a switcher of that many inputs and outputs.
  void WriteFile(const QString& file, int kind, int inputs = 2, int outputs = 2) {
    auto sw = IPMatrixFixture::Switcher(kind);
    ASSERT_TRUE(f.model.CreateIPSwitcher(*sw, "x", inputs, outputs, 1));
    ASSERT_TRUE(f.model.SaveIPSwitcherJson(*sw, file));
  }
  // The new-switcher dialog is answered with this name and options.
  void AnswerNewSwitcher(const QString& name, int options, int start = 1, int* optionsShown = nullptr) {
    f.host.answer = [=](CDialog& d) {
      auto* dialog = dynamic_cast<CDialogNewSwitcher*>(&d);
      if (!dialog)
        return 2;
      if (optionsShown)
        *optionsShown = dialog->m_nOptions;
      dialog->m_strName = name;
      dialog->m_nOptions = options;
      dialog->m_nStartGroup = start;
      dialog->m_nInputs = 3;
      dialog->m_nOutputs = 2;
      return 1;
    };
  }

  QTemporaryDir dir;
  FakePrompts prompts;
  IPMatrixFixture f;
};

TEST_F(IPMatrixTest, TheSwitchersFolderListsConfigurationsByTheirExactExtension) {
  WriteFile("Lobby.swt", KIND_IP_SWITCHER);
  WriteFile("Hall.QSW", KIND_NV540_SWITCHER);
  WriteFile("Old.Swt", KIND_IP_SWITCHER);
  QFile notes(dir.path() + "/notes.txt");
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.close();
  QDir(dir.path()).mkdir("Archive.swt");
  ASSERT_TRUE(f.ListSwitchers());
  // In the folder's own order; a folder is no configuration.
  QStringList want;
  for (const QString& file : QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted))
    if (file == "Lobby.swt")
      want << "Lobby";
    else if (file == "Hall.QSW")
      want << "(4K) Hall";
  EXPECT_EQ(f.names, want);
  EXPECT_EQ(f.names.size(), 2);
  EXPECT_TRUE(f.matrix.IsSwitcherNameUsed("(4K) Hall"));
  EXPECT_FALSE(f.matrix.IsSwitcherNameUsed("lobby"));

  // The listed names load as the kinds their files are for, from the file the listing found.
  f.matrix.LoadSwitcherFile("(4K) Hall");
  ASSERT_NE(f.Edited(), nullptr);
  EXPECT_EQ(f.Edited()->m_nKind, KIND_NV540_SWITCHER);
  EXPECT_EQ(f.Edited()->m_strSwitcherFile, "Hall.QSW");
  f.matrix.LoadSwitcherFile("Lobby");
  ASSERT_NE(f.Edited(), nullptr);
  EXPECT_EQ(f.Edited()->m_nKind, KIND_IP_SWITCHER);
  EXPECT_EQ(f.switchers.size(), 3u) << "one edited switcher at a time";
  EXPECT_EQ(f.host.checks[ipmatrix::kCmdLink], false);

  // Without the blank the mark is part of a kind-40 name.
  WriteFile("(4K)Hall.swt", KIND_IP_SWITCHER);
  f.matrix.LoadSwitcherFile("(4K)Hall");
  ASSERT_NE(f.Edited(), nullptr);
  EXPECT_EQ(f.Edited()->m_nKind, KIND_IP_SWITCHER);
  EXPECT_EQ(f.Edited()->m_strSwitcherFile, "(4K)Hall.swt");

  // A file that is not there, or one that is refused: the open configuration stays, with
  // its link state, and only the refusal says so.
  CSDevice* open = f.Edited();
  f.matrix.LoadSwitcherFile("Missing");
  EXPECT_EQ(f.Edited(), open);
  EXPECT_TRUE(prompts.boxes.empty());
  QFile other(dir.path() + "/Other.swt");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write(R"({"presets":[]})");
  other.close();
  f.matrix.LoadSwitcherFile("Other");
  EXPECT_EQ(f.Edited(), open);
  EXPECT_EQ(f.Edited()->m_strSwitcherFile, "(4K)Hall.swt");
  EXPECT_EQ(f.switchers.size(), 3u);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Unknown format of 'Other.swt'");
}

TEST_F(IPMatrixTest, AFolderThatCannotBeListedKeepsTheOldList) {
  f.names << "Kept";
  f.host.folder = dir.path() + "/none/";
  EXPECT_FALSE(f.ListSwitchers());
  EXPECT_EQ(f.names, QStringList{"Kept"});
}

// A folder of many names is listed beside the window, and a list keeps only configurations, at
// most kMaxListedConfigurations of them: the rest are counted and said once, not each time the
// folder is listed again. The names come in on a later turn, in place of the old ones; a list
// read that a newer one replaced never comes in.
TEST_F(IPMatrixTest, AListReadKeepsTheConfigurationsUpToItsBoundAndSaysTheRest) {
  const int files = ipmatrix::kMaxListedConfigurations + 3;
  for (int i = 0; i < files; ++i) {
    QFile(dir.path() + QStringLiteral("/c%1.swt").arg(i)).open(QIODevice::WriteOnly);
    QFile(dir.path() + QStringLiteral("/n%1.txt").arg(i)).open(QIODevice::WriteOnly);
  }
  f.names << "Old";
  ASSERT_TRUE(f.matrix.LoadSwitcherList());
  EXPECT_TRUE(f.matrix.SwitcherListUnderway());
  EXPECT_EQ(f.names, QStringList{"Old"}) << "the names come in on a later turn";
  ASSERT_TRUE(f.ListSwitchers());
  qxms::FileWorkPool().waitForDone();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(f.host.listsTaken, 1) << "the read replaced never comes in";
  EXPECT_FALSE(f.matrix.SwitcherListUnderway());
  ASSERT_EQ(f.names.size(), ipmatrix::kMaxListedConfigurations);
  for (const QString& name : std::as_const(f.names))
    EXPECT_TRUE(name.startsWith('c')) << name.toStdString();
  ASSERT_EQ(f.host.log.size(), 1);
  EXPECT_EQ(f.host.log[0], QStringLiteral("T The Switchers folder holds %1 configuration files: the first %2 in the "
                                          "folder's order are listed, the other 3 are not.\r\n")
                               .arg(files)
                               .arg(ipmatrix::kMaxListedConfigurations));
  ASSERT_TRUE(f.ListSwitchers());
  EXPECT_EQ(f.host.log.size(), 1) << "said once";
}

TEST_F(IPMatrixTest, SaveAsWritesIntoTheSwitchersFolderAndRenames) {
  WriteFile("Lobby.swt", KIND_IP_SWITCHER);
  ASSERT_TRUE(f.ListSwitchers());
  f.matrix.LoadSwitcherFile("Lobby");
  QTemporaryDir other;
  prompts.files.push_back(other.path() + "/Foyer.swt");
  f.matrix.SaveSwitcherAs();
  ASSERT_EQ(prompts.choosers.size(), 1u);
  EXPECT_EQ(prompts.choosers[0].caption, "Save IP Matrix System Configuration As");
  EXPECT_EQ(prompts.choosers[0].folder, f.host.folder);
  EXPECT_TRUE(QFile::exists(dir.path() + "/Foyer.swt"));
  EXPECT_FALSE(QFile::exists(other.path() + "/Foyer.swt"));
  EXPECT_EQ(f.Edited()->m_Edit.m_strName, "Foyer");
  EXPECT_EQ(f.host.listRefreshes, QStringList{"Foyer"});

  // A kind-39 switcher is reselected by its listed name; a name typed without extension gets one.
  WriteFile("Hall.qsw", KIND_NV540_SWITCHER);
  ASSERT_TRUE(f.ListSwitchers());
  f.matrix.LoadSwitcherFile("(4K) Hall");
  prompts.files.push_back(other.path() + "/Stage");
  f.matrix.SaveSwitcherAs();
  EXPECT_EQ(prompts.choosers.back().caption, "Save 4K IP Matrix System Configuration As");
  EXPECT_TRUE(QFile::exists(dir.path() + "/Stage.qsw"));
  EXPECT_EQ(f.host.listRefreshes.last(), "(4K) Stage");

  // A name that could name a folder is refused before it renames the switcher.
  prompts.files.push_back(other.path() + "/...qsw");
  f.matrix.SaveSwitcherAs();
  EXPECT_EQ(f.Edited()->m_Edit.m_strName, "Stage");
  EXPECT_EQ(f.host.listRefreshes.size(), 2);
}

TEST_F(IPMatrixTest, AManualSwitcherIsCreatedSavedListedAndDrawn) {
  AnswerNewSwitcher("Stage", ipmatrix::kOption4K, 5);
  EXPECT_EQ(f.matrix.CreateManualSwitcher(), "(4K) Stage");
  ASSERT_NE(f.Edited(), nullptr);
  EXPECT_EQ(f.Edited()->m_nKind, KIND_NV540_SWITCHER);
  EXPECT_EQ(f.Edited()->m_nInputs, 3);
  EXPECT_EQ(f.Edited()->m_Inputs[0]->m_nId, 5);
  EXPECT_TRUE(QFile::exists(dir.path() + "/Stage.qsw"));
  EXPECT_EQ(f.Edited()->m_bModified, 0);
  EXPECT_EQ(f.host.drawn, f.Edited());
  EXPECT_TRUE(f.names.contains("(4K) Stage"));
  EXPECT_EQ(f.matrix.m_nNewSwitcherOptions, ipmatrix::kOption4K);

  // Command 551 hands the listed name to the pane's list.
  AnswerNewSwitcher("Desk", 0);
  f.matrix.OnManualSwitcher();
  EXPECT_EQ(f.host.listRefreshes, QStringList{"Desk"});
  EXPECT_EQ(f.switchers.size(), 3u);
}

TEST_F(IPMatrixTest, TheNewSwitcherDialogOpensWithTheCanvasDevicesKind) {
  int shown = -1;
  f.matrix.m_nNewSwitcherOptions = 1;
  AnswerNewSwitcher("A", 0, 1, &shown);
  f.matrix.CreateManualSwitcher();
  EXPECT_EQ(shown, 1) << "nothing drawn: the previous dialog's options";
  f.host.drawn = f.switchers[1].get();  // kind 39
  f.Edited()->m_bModified = 0;
  AnswerNewSwitcher("B", 0, 1, &shown);
  f.host.drawn = f.switchers[1].get();
  f.matrix.CreateManualSwitcher();
  EXPECT_EQ(shown, 1);
  f.host.drawn = f.switchers[0].get();  // kind 40
  AnswerNewSwitcher("C", 1, 1, &shown);
  f.matrix.CreateManualSwitcher();
  EXPECT_EQ(shown, 0);
}

TEST_F(IPMatrixTest, CopyFromScanTakesTheScanSwitchersEntriesFromTheStartGiven) {
  CSDevice& scan = *f.switchers[0];
  f.model.CreateIPSwitcher(scan, "Video Over IP Switcher 2x2", 2, 2, 1);
  scan.m_Inputs[1]->m_strMAC = "00:1A:2B:3C:4D:5E";
  scan.m_Dev.m_strIP = "010.000.000.001";
  AnswerNewSwitcher("Copy", ipmatrix::kOptionCopy, 300);
  EXPECT_EQ(f.matrix.CreateManualSwitcher(), "Copy");
  CSDevice& sw = *f.Edited();
  EXPECT_EQ(sw.m_Dev.m_strIP, "010.000.000.001");
  ASSERT_EQ(sw.m_Inputs.size(), 2u);
  EXPECT_EQ(sw.m_Inputs[0]->m_nId, 255);
  EXPECT_EQ(sw.m_Inputs[1]->m_nId, 256);
  EXPECT_EQ(sw.m_Inputs[1]->m_nSystemId, 256);
  EXPECT_EQ(sw.m_Inputs[1]->m_strMAC, "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(sw.m_Outputs[1]->m_nSystemId, 256);
  EXPECT_EQ(sw.m_Outputs[1]->m_nId, 255);
  EXPECT_EQ(f.matrix.m_nNewSwitcherOptions, 0) << "the copy bit is read once";

  // No scan switcher of the kind: the current configuration goes and nothing is created.
  f.switchers[1].reset();
  AnswerNewSwitcher("Copy4K", ipmatrix::kOption4K | ipmatrix::kOptionCopy);
  EXPECT_EQ(f.matrix.CreateManualSwitcher(), "");
  EXPECT_EQ(f.Edited(), nullptr);
  EXPECT_EQ(f.switchers.size(), 2u);
}

TEST_F(IPMatrixTest, TheSaveQuestionDecidesWhetherTheSwitcherIsWrittenAndReplaced) {
  AnswerNewSwitcher("Old", 0);
  f.matrix.CreateManualSwitcher();
  CSDevice* old = f.Edited();
  QFile::remove(dir.path() + "/Old.swt");
  struct Case {
    const char* what;
    int result, no;
    bool goesOn, written;
  } cases[] = {
      {"Cancel", 2, 0, false, false},
      {"No", 1, 1, true, false},
      {"Yes", 1, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.Edited()->m_bModified = 1;
    int asked = 0;
    f.host.answer = [&](CDialog& d) {
      auto* question = dynamic_cast<CDialogIsSave*>(&d);
      if (!question)
        return 2;
      ++asked;
      EXPECT_EQ(question->m_nMode, 0);
      question->m_bNo = c.no;
      return c.result;
    };
    EXPECT_EQ(f.matrix.ConfirmSaveSwitcher(), c.goesOn);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QFile::exists(dir.path() + "/Old.swt"), c.written);
  }
  // Cancel abandons the creation: the switcher stays.
  f.Edited()->m_bModified = 1;
  f.host.answer = [](CDialog&) { return 2; };
  EXPECT_EQ(f.matrix.CreateManualSwitcher(), "");
  EXPECT_EQ(f.Edited(), old);
  // An unmodified switcher is not asked about.
  f.Edited()->m_bModified = 0;
  const int dialogs = f.host.dialogs;
  EXPECT_TRUE(f.matrix.ConfirmSaveSwitcher());
  EXPECT_EQ(f.host.dialogs, dialogs);
}

TEST_F(IPMatrixTest, LinkTogglesAndTheButtonFollows) {
  f.matrix.LinkRealDevices();
  EXPECT_FALSE(f.host.checks[ipmatrix::kCmdLink]) << "no switcher: unchecked";
  // "Not Selected": the press says what to choose.
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_TRUE(prompts.boxes[0].text.startsWith("No IP Matrix System Configuration is chosen"));
  EXPECT_EQ(prompts.boxes[0].caption, "Link Real Devices");
  prompts.boxes.clear();
  AnswerNewSwitcher("Desk", 0);
  f.matrix.CreateManualSwitcher();
  f.host.drawn = f.Edited();
  const int draws = f.host.draws;
  f.matrix.LinkRealDevices();
  EXPECT_TRUE(f.matrix.IsIPSwitcherLinked());
  EXPECT_TRUE(f.host.checks[ipmatrix::kCmdLink]);
  EXPECT_EQ(f.host.draws, draws + 1);
  // Each press says what it did: no unit of "Desk" is found, so nothing went out.
  ASSERT_FALSE(f.host.log.isEmpty());
  EXPECT_TRUE(f.host.log.last().contains("Switcher \"Desk\" linked to the real devices: none of its units is found, so none is bound yet"))
      << f.host.log.last().toStdString();
  f.Edited()->m_pLinkedUnit = f.switchers[0].get();
  f.matrix.LinkRealDevices();
  EXPECT_TRUE(f.host.log.last().endsWith("Switcher \"Desk\" unlinked from the real devices.\r\n"))
      << f.host.log.last().toStdString();
  EXPECT_FALSE(f.matrix.IsIPSwitcherLinked());
  EXPECT_FALSE(f.host.checks[ipmatrix::kCmdLink]);
  EXPECT_EQ(f.Edited()->m_pLinkedUnit, nullptr) << "the command device is forgotten";
  EXPECT_EQ(f.host.projectRefreshes, 2);
  EXPECT_EQ(f.host.systemRefreshes, 2);
}

TEST_F(IPMatrixTest, AVideoWallComesFromItsDialog) {
  EXPECT_EQ(f.matrix.AddVideoWall(3), nullptr) << "no switcher";
  AnswerNewSwitcher("Wall", ipmatrix::kOption4K);
  f.matrix.CreateManualSwitcher();
  int proposed = 0;
  f.host.answer = [&](CDialog& d) {
    auto* dialog = dynamic_cast<CDialogNewVideoWall*>(&d);
    if (!dialog)
      return 2;
    proposed = dialog->m_nStartDisplay;
    dialog->m_strName = "Left";
    dialog->m_nColumns = 3;
    dialog->m_nRows = 1;
    return 1;
  };
  const std::unique_ptr<VideoWallInfo> wall = f.matrix.AddVideoWall(3);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(proposed, 3);
  EXPECT_EQ(wall->m_strName, "Left");
  EXPECT_EQ(wall->m_nColumns, 3);
  EXPECT_EQ(wall->m_nRows, 1);
  EXPECT_EQ(wall->m_nFirstOutput, 3);

  VideoWallInfo source;
  source.m_aValues[9] = 42;
  source.m_Cells[99].m_nInput = 7;
  source.m_hItem = &source;
  source.m_bExpanded = 0;
  VideoWallInfo copy;
  copy.CopyFrom(source);
  EXPECT_EQ(copy.m_aValues[9], 42);
  EXPECT_EQ(copy.m_Cells[99].m_nInput, 7);
  EXPECT_EQ(copy.m_hItem, nullptr);
  EXPECT_EQ(copy.m_bExpanded, 1);
}

}  // namespace
