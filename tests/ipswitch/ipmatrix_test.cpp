// The IP matrix commands over a fake window: the Switchers folder and its files, creating a
// switcher by hand or from the scan, the save question and linking.
#include "common/fakeprompts.h"
#include "common/filesizelimit.h"
#include "common/testutil.h"
#include "ipmatrixfakes.h"
#include "platform/workerpool.h"
#include "ui/namingdialogs.h"
#include "ui/questiondialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QThreadPool>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

class IPMatrixTest : public ::testing::Test {
protected:
  IPMatrixTest() {
    f.host.folder = dir.path() + "/";
    f.modelHost.folder = f.host.folder;
  }
  // A configuration file holding a switcher of that many inputs and outputs, in place of any
  // file of that name.
  void WriteFile(const QString& file, int kind, int inputs = 2, int outputs = 2) {
    QFile::remove(Path(file));
    auto sw = IPMatrixFixture::Switcher(kind);
    ASSERT_TRUE(f.model.CreateIPSwitcher(*sw, "x", inputs, outputs, 1));
    ASSERT_TRUE(f.model.SaveIPSwitcherJson(*sw, file));
  }
  // The new-switcher dialog is answered with this name and options; its own name check runs as
  // at its OK, and a name it refuses ends in Cancel.
  void AnswerNewSwitcher(const QString& name, int options, int start = 1, int* optionsShown = nullptr) {
    f.host.answer = [=](CDialog& d) {
      auto* dialog = dynamic_cast<CDialogNewSwitcher*>(&d);
      if (!dialog)
        return 2;
      if (optionsShown)
        *optionsShown = dialog->m_nOptions;
      if (!CheckNewSwitcherName(*dialog, name, (options & ipmatrix::kOption4K) != 0, dialog->m_pOwner))
        return 2;
      dialog->m_strName = name;
      dialog->m_nOptions = options;
      dialog->m_nStartGroup = start;
      dialog->m_nInputs = 3;
      dialog->m_nOutputs = 2;
      return 1;
    };
  }

  QString Path(const QString& file) const { return dir.path() + "/" + file; }
  QByteArray Bytes(const QString& file) const {
    QFile in(Path(file));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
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

// Save As asks about the file it writes, in the Switchers folder with its extension: the dialog
// has the extension and adds it before its own question; a name chosen in another folder is asked
// about where it will be written. No keeps every file and the switcher as they were.
TEST_F(IPMatrixTest, SaveAsAsksAboutTheFileItWrites) {
  WriteFile("Lobby.swt", KIND_IP_SWITCHER, 5, 4);
  WriteFile("Desk.swt", KIND_IP_SWITCHER, 3, 2);
  ASSERT_TRUE(f.ListSwitchers());
  f.matrix.LoadSwitcherFile("Desk");
  ASSERT_NE(f.Edited(), nullptr);
  f.Edited()->m_Inputs[0]->m_strName = "Lectern";
  f.Edited()->m_bModified = 1;
  const QByteArray lobby = Bytes("Lobby.swt"), desk = Bytes("Desk.swt");
  QTemporaryDir other;
  const QString here = QDir::toNativeSeparators(Path("Lobby.swt")) + " already exists.\nDo you want to replace it?";
  const struct Case {
    const char* what;
    QString chosen;
    QString asked;
  } cases[] = {
      {"typed without its extension", Path("Lobby"), "Lobby.swt already exists.\nDo you want to replace it?"},
      {"from another folder", other.path() + "/Lobby.swt", here},
      {"from another folder, typed without its extension", other.path() + "/Lobby", here},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompts.boxes.clear();
    prompts.files = {c.chosen};
    prompts.answers = {qxms::IDNO};
    f.matrix.SaveSwitcherAs();
    EXPECT_EQ(prompts.choosers.back().suffix, "swt");
    EXPECT_EQ(prompts.choosers.back().folder, f.host.folder);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, c.asked);
    EXPECT_EQ(prompts.boxes[0].type & qxms::MB_DEFMASK, qxms::MB_DEFBUTTON2) << "No unless the user says Yes";
    EXPECT_EQ(Bytes("Lobby.swt"), lobby);
    EXPECT_EQ(Bytes("Desk.swt"), desk);
    EXPECT_FALSE(QFile::exists(other.path() + "/Lobby.swt"));
    EXPECT_EQ(f.Edited()->m_strSwitcherFile, "Desk.swt");
    EXPECT_EQ(f.Edited()->m_bModified, 1);
    EXPECT_TRUE(f.host.listRefreshes.isEmpty());
  }
  // Yes to the question about the Switchers folder's file: that file is what is written.
  prompts.boxes.clear();
  prompts.files = {other.path() + "/Lobby"};
  prompts.answers = {qxms::IDYES};
  f.matrix.SaveSwitcherAs();
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_NE(Bytes("Lobby.swt"), lobby);
  EXPECT_TRUE(Bytes("Lobby.swt").contains("Lectern"));
  EXPECT_EQ(Bytes("Desk.swt"), desk);
  EXPECT_EQ(f.Edited()->m_strSwitcherFile, "Lobby.swt");
  EXPECT_EQ(f.host.listRefreshes, QStringList{"Lobby"});
}

// A new switcher is refused where its file is on disk, whatever the list holds: past the list's
// bound, before a list has come in, a 4K name beside its listed mark (by hand or copied from
// the scan). Each file stays byte for byte; the write itself never replaces a file that came
// after the check.
TEST_F(IPMatrixTest, ANewSwitcherNeverReplacesAConfigurationOnDisk) {
  const int files = ipmatrix::kMaxListedConfigurations + 3;
  for (int i = 0; i < files; ++i)
    QFile(Path(QStringLiteral("c%1.swt").arg(i))).open(QIODevice::WriteOnly);
  ASSERT_TRUE(f.ListSwitchers());
  QString unlisted;
  for (int i = 0; i < files && unlisted.isEmpty(); ++i)
    if (!f.names.contains(QStringLiteral("c%1").arg(i)))
      unlisted = QStringLiteral("c%1").arg(i);
  ASSERT_FALSE(unlisted.isEmpty());
  WriteFile(unlisted + ".swt", KIND_IP_SWITCHER, 5, 4);
  WriteFile("Lobby.swt", KIND_IP_SWITCHER, 5, 4);  // after the list read: not in it yet
  WriteFile("Hall.qsw", KIND_NV540_SWITCHER, 5, 4);
  WriteFile("(4K) Foyer.swt", KIND_IP_SWITCHER, 5, 4);
  WriteFile("Stage.SWT", KIND_IP_SWITCHER, 5, 4);
  f.names << "(4K) Hall";  // as the list shows it
  // A kind-40 file of that name is another file: a kind-40 "Hall" is no clash.
  const struct Case {
    const char* what;
    QString name;
    int options;
    QString file;
  } cases[] = {
      {"past the list's bound", unlisted, 0, unlisted + ".swt"},
      {"before a list came in", "Lobby", 0, "Lobby.swt"},
      {"a 4K name beside its mark", "Hall", ipmatrix::kOption4K, "Hall.qsw"},
      {"copied from the scan as 4K", "Hall", ipmatrix::kOption4K | ipmatrix::kOptionCopy, "Hall.qsw"},
      // The list shows a plain file named with the mark as the 4K file of the name after it.
      {"a plain name with the 4K mark", "(4K) Foyer", 0, "(4K) Foyer.swt"},
      {"a 4K name beside a plain file with its mark", "Foyer", ipmatrix::kOption4K, "(4K) Foyer.swt"},
      {"beside its file with the ending in capitals", "Stage", 0, "Stage.SWT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(f.names.contains(c.name));
    const QByteArray before = Bytes(c.file);
    ASSERT_GT(before.size(), 0);
    prompts.boxes.clear();
    AnswerNewSwitcher(c.name, c.options);
    EXPECT_EQ(f.matrix.CreateManualSwitcher(), "");
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, '"' + c.name + "\" switcher already exist. Please Enter new Name.");
    EXPECT_EQ(Bytes(c.file), before);
    EXPECT_EQ(f.Edited(), nullptr);
  }

  // A file that comes between the dialog's check and the write is left as it is, and nothing
  // is created in its name.
  const QByteArray late = Bytes("Lobby.swt");
  prompts.boxes.clear();
  AnswerNewSwitcher("Late", 0);
  const auto answer = f.host.answer;
  f.host.answer = [&](CDialog& d) {
    const int result = answer(d);
    QFile file(Path("Late.swt"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(late);
    return result;
  };
  EXPECT_EQ(f.matrix.CreateManualSwitcher(), "");
  EXPECT_EQ(Bytes("Late.swt"), late);
  EXPECT_EQ(f.Edited(), nullptr);
  EXPECT_FALSE(f.names.contains("Late"));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_TRUE(prompts.boxes[0].text.startsWith("IP Matrix System Configuration was not Saved!"));
  EXPECT_TRUE(prompts.boxes[0].text.contains("is already there")) << prompts.boxes[0].text.toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList({"*Late*"}, QDir::Files | QDir::Hidden), QStringList{"Late.swt"})
      << "no claim or temporary file is left";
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

// Yes to the save question, then a save that fails (the disk full): the answer is the save's,
// so what asked (here a new switcher) stops, and the edited switcher stays as it is, unsaved.
TEST_F(IPMatrixTest, AFailedSaveAfterYesKeepsTheSwitcherAndStopsWhatAsked) {
  WriteFile("Desk.swt", KIND_IP_SWITCHER, 3, 2);
  ASSERT_TRUE(f.ListSwitchers());
  f.matrix.LoadSwitcherFile("Desk");
  CSDevice* edited = f.Edited();
  ASSERT_NE(edited, nullptr);
  edited->m_Inputs[0]->m_strName = "Lectern";
  edited->m_bModified = 1;
  const QByteArray desk = Bytes("Desk.swt");
  int questions = 0, newDialogs = 0;
  f.host.answer = [&](CDialog& d) {
    if (auto* question = dynamic_cast<CDialogIsSave*>(&d)) {
      ++questions;
      question->m_bNo = 0;
      return 1;  // Yes
    }
    ++newDialogs;
    return 2;
  };
  {
    FileSizeLimit limit(64);
    ASSERT_TRUE(limit.Active());
    EXPECT_FALSE(f.matrix.ConfirmSaveSwitcher());
    EXPECT_EQ(f.matrix.CreateManualSwitcher(), "");
  }
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(newDialogs, 0) << "the new switcher is not begun";
  EXPECT_EQ(f.Edited(), edited);
  EXPECT_EQ(edited->m_Inputs[0]->m_strName, "Lectern");
  EXPECT_EQ(edited->m_bModified, 1);
  EXPECT_EQ(Bytes("Desk.swt"), desk);
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_TRUE(prompts.boxes[0].text.startsWith("IP Matrix System Configuration was not Saved!"));
  // The same Yes with room on the disk saves and goes on.
  EXPECT_TRUE(f.matrix.ConfirmSaveSwitcher());
  EXPECT_TRUE(Bytes("Desk.swt").contains("Lectern"));
}

// Save, the save question's Yes and Save As onto the switcher's own file write over it only as it
// was read: a file another writer saved since (in place, renamed over it, or of the same size
// with its time put back) is asked about, and stays byte for byte that writer's until the user
// says to replace it. Cancel keeps the switcher modified and stops what asked; No saves under
// another name.
TEST_F(IPMatrixTest, ASaveOverAFileAnotherWriterChangedAsks) {
  WriteFile("Lobby.swt", KIND_IP_SWITCHER, 5, 4);
  ASSERT_TRUE(f.ListSwitchers());
  f.matrix.LoadSwitcherFile("Lobby");
  CSDevice* edited = f.Edited();
  ASSERT_NE(edited, nullptr);
  edited->m_Inputs[0]->m_strName = "Lectern";
  const QString lobby = Path("Lobby.swt");
  const auto writeInPlace = [&](const QByteArray& bytes) {
    QFile file(lobby);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  };
  const struct Writer {
    const char* what;
    std::function<QByteArray()> write;  // answers what is on disk after it
  } writers[] = {
      {"in place", [&] {
         const QByteArray other = Bytes("Lobby.swt").replace("Input 2", "Podium and more");
         writeInPlace(other);
         return other;
       }},
      {"renamed over it", [&] {
         const QByteArray other = Bytes("Lobby.swt").replace("Lectern", "Balcony").replace("Input 2", "Podium");
         QFile file(Path("other.tmp"));
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(other);
         file.close();
         EXPECT_EQ(::rename(QFile::encodeName(Path("other.tmp")).constData(), QFile::encodeName(lobby).constData()), 0);
         return other;
       }},
      {"the same size, its time put back", [&] {
         QFile file(lobby);
         EXPECT_TRUE(file.open(QIODevice::ReadOnly));
         const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
         file.close();
         QByteArray other = Bytes("Lobby.swt");
         other[other.indexOf("Lectern")] = 'S';
         writeInPlace(other);
         EXPECT_TRUE(file.open(QIODevice::ReadWrite));
         EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
         return other;
       }},
  };
  const struct SavePath {
    const char* what;
    std::function<bool()> save;  // false: what asked does not go on
    int dialogAnswers;           // answers the save dialog's own question takes first
  } paths[] = {
      {"Save (571)", [&] { f.matrix.OnSaveSwitcher(); return edited->m_bModified == 0; }, 0},
      {"the save question's Yes", [&] {
         f.host.answer = [](CDialog& d) {
           if (auto* question = dynamic_cast<CDialogIsSave*>(&d))
             question->m_bNo = 0;
           return 1;
         };
         return f.matrix.AskSaveSwitcher();
       }, 0},
      {"Save As onto its own file", [&] {
         prompts.files = {Path("Lobby")};
         return f.matrix.SaveSwitcherAs();
       }, 1},
  };
  for (const SavePath& path : paths)
    for (const Writer& writer : writers) {
      SCOPED_TRACE(std::string(path.what) + ", another writer " + writer.what);
      edited->m_Inputs[0]->m_strName = "Lectern";
      edited->m_bModified = 1;
      const QByteArray other = writer.write();
      // Cancel, the default: nothing written.
      prompts.boxes.clear();
      prompts.answers.clear();
      if (path.dialogAnswers)
        prompts.answers.push_back(qxms::IDYES);
      EXPECT_FALSE(path.save());
      ASSERT_EQ(prompts.boxes.size(), 1u + path.dialogAnswers);
      const auto& asked = prompts.boxes.back();
      EXPECT_EQ(asked.text, QDir::toNativeSeparators(lobby) +
                                " has changed since it was opened or saved here.\nDo you want to replace it?\n\nYes "
                                "replaces it, No saves the configuration under another name, Cancel does not save it.");
      EXPECT_EQ(asked.caption, "Save IP Matrix System Configuration");
      EXPECT_EQ(asked.type, qxms::MB_YESNOCANCEL | qxms::MB_ICONWARNING | qxms::MB_DEFBUTTON3);
      EXPECT_EQ(Bytes("Lobby.swt"), other);
      EXPECT_EQ(edited->m_bModified, 1);
      EXPECT_EQ(f.Edited(), edited);
      // Replace: the edits are written, and the file reads back.
      prompts.boxes.clear();
      if (path.dialogAnswers)
        prompts.answers.push_back(qxms::IDYES);
      prompts.answers.push_back(qxms::IDYES);
      EXPECT_TRUE(path.save());
      EXPECT_EQ(prompts.boxes.size(), 1u + path.dialogAnswers);
      EXPECT_TRUE(Bytes("Lobby.swt").contains("Lectern"));
      EXPECT_EQ(edited->m_bModified, 0);
      EXPECT_EQ(edited->m_strSwitcherFile, "Lobby.swt");
      f.matrix.LoadSwitcherFile("Lobby");
      edited = f.Edited();
      ASSERT_NE(edited, nullptr);
      EXPECT_EQ(edited->m_Inputs[0]->m_strName, "Lectern");
    }

  // No: the configuration goes under another name; the changed file stays the other writer's.
  edited->m_bModified = 1;
  const QByteArray other = writers[0].write();
  prompts.boxes.clear();
  prompts.answers = {qxms::IDNO};
  prompts.files = {Path("Lobby copy")};
  f.matrix.OnSaveSwitcher();
  EXPECT_EQ(Bytes("Lobby.swt"), other);
  EXPECT_TRUE(Bytes("Lobby copy.swt").contains("Lectern"));
  EXPECT_EQ(edited->m_strSwitcherFile, "Lobby copy.swt");
  EXPECT_EQ(edited->m_bModified, 0);

  // The same bytes written again (a copy put back, a touch) lose nothing: no question.
  edited->m_bModified = 1;
  const QByteArray same = Bytes("Lobby copy.swt");
  QFile::remove(Path("Lobby copy.swt"));
  QFile copy(Path("Lobby copy.swt"));
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
  copy.write(same);
  copy.close();
  prompts.boxes.clear();
  f.matrix.OnSaveSwitcher();
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_EQ(edited->m_bModified, 0);
}

// Save As a name the list already shows for another file: "Lobby" where the folder holds
// Lobby.SWT is asked about that file, and Yes writes it (never a second "Lobby" beside it); a
// plain "(4K) Hall" where the 4K "Hall" is there is refused. Each file stays byte for byte until
// the user says replace.
TEST_F(IPMatrixTest, SaveAsANameTheListShowsForAnotherFileAsksAboutThatFile) {
  WriteFile("Lobby.SWT", KIND_IP_SWITCHER, 5, 4);
  WriteFile("Hall.qsw", KIND_NV540_SWITCHER, 5, 4);
  WriteFile("Desk.swt", KIND_IP_SWITCHER, 3, 2);
  ASSERT_TRUE(f.ListSwitchers());
  f.matrix.LoadSwitcherFile("Desk");
  ASSERT_NE(f.Edited(), nullptr);
  f.Edited()->m_Inputs[0]->m_strName = "Lectern";
  f.Edited()->m_bModified = 1;
  const QByteArray lobby = Bytes("Lobby.SWT"), hall = Bytes("Hall.qsw"), desk = Bytes("Desk.swt");
  const auto unchanged = [&] {
    EXPECT_EQ(Bytes("Lobby.SWT"), lobby);
    EXPECT_EQ(Bytes("Hall.qsw"), hall);
    EXPECT_EQ(Bytes("Desk.swt"), desk);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Desk.swt", "Hall.qsw", "Lobby.SWT"}));
    EXPECT_EQ(f.Edited()->m_strSwitcherFile, "Desk.swt");
    EXPECT_EQ(f.Edited()->m_Edit.m_strName, "x");
    EXPECT_EQ(f.Edited()->m_bModified, 1);
    EXPECT_TRUE(f.host.listRefreshes.isEmpty());
  };

  prompts.files = {Path("(4K) Hall")};
  f.matrix.SaveSwitcherAs();
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "\"(4K) Hall\" switcher already exist. Please Enter new Name.");
  unchanged();

  prompts.boxes.clear();
  prompts.files = {Path("Lobby")};
  prompts.answers = {qxms::IDNO};
  EXPECT_FALSE(f.matrix.SaveSwitcherAs());
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text,
            QDir::toNativeSeparators(Path("Lobby.SWT")) + " already exists.\nDo you want to replace it?");
  EXPECT_EQ(prompts.boxes[0].type & qxms::MB_DEFMASK, qxms::MB_DEFBUTTON2) << "No unless the user says Yes";
  unchanged();

  prompts.boxes.clear();
  prompts.files = {Path("Lobby")};
  prompts.answers = {qxms::IDYES};
  EXPECT_TRUE(f.matrix.SaveSwitcherAs());
  EXPECT_TRUE(Bytes("Lobby.SWT").contains("Lectern"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Desk.swt", "Hall.qsw", "Lobby.SWT"}));
  EXPECT_EQ(f.Edited()->m_strSwitcherFile, "Lobby.SWT");
  EXPECT_EQ(f.host.listRefreshes, QStringList{"Lobby"});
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
