/*
 * Checks the text that canvas and designer actions write to the status log, when they write
 * nothing, and how the undo history keeps and frees its records. Logging needs both the detail
 * flag at 1 and a canvas device, whose name opens each line. The log, selection, canvas and
 * designer are reached through one test window, so a test sets the shared state first, then calls
 * the action and reads the log or history.
 */
#include "app/canvas/framecanvas.h"
#include "app/designer/designer.h"
#include "app/log/framelog.h"
#include "app/selection/selectionrouting.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "device/csdevice.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order, so the frame goes first, then the device and the
// temporary home. Keep this order when adding fields.
class EmulatorLogTest : public ::testing::Test {
protected:
  // The log less its 12-character time stamp; empty when nothing was written.
  QString Logged() const {
    const QString& text = frame.Log().m_StatusLog.Text();
    return text.isEmpty() ? QString() : text.mid(12);
  }
  TempHome home;
  CSDevice device{nullptr};  // outlives the frame, which closes its canvas device's link
  CTestWindow frame;
};

TEST_F(EmulatorLogTest, LinesAsExactText) {
  device.m_Edit.m_strName = QStringLiteral("Rack");
  frame.Selection().m_pCanvasDevice = &device;
  frame.Log().m_bDetailLog = 1;
  // Coordinates are joined by a hyphen and printed as they come, so x -1 and y 0 read "-1-0". An
  // empty button name still logs, with empty quotes.
  struct {
    std::function<void()> log;
    const char* line;
  } cases[] = {
      {[&] { frame.Canvas().LogButtonPressed(QStringLiteral("Btn1")); }, "Device:\"Rack\" Pressed Button:\"Btn1\"\r\n"},
      {[&] { frame.Canvas().LogButtonPressed(QString()); }, "Device:\"Rack\" Pressed Button:\"\"\r\n"},
      {[&] { frame.Designer().LogSliderMoved(QStringLiteral("Vol"), QStringLiteral("42")); },
       "Device:\"Rack\" Move Slider:\"Vol\" to Value:42\r\n"},
      {[&] { frame.Designer().LogImagePressed(QStringLiteral("Map"), 12, 340); }, "Device:\"Rack\" Pressed Image:\"Map\" at 12-340\r\n"},
      {[&] { frame.Designer().LogImageReleased(QStringLiteral("Map"), -1, 0); }, "Device:\"Rack\" Released Image:\"Map\" at -1-0\r\n"},
      {[&] { frame.Designer().LogImageMoved(QStringLiteral("Map"), 7, 8); }, "Device:\"Rack\" Move Image:\"Map\" to 7-8\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    frame.Log().ClearStatusLog();
    c.log();
    // The total length shows that exactly one stamp and one line were written. For Btn1 the line
    // has 37 characters, so the log must hold 12 + 37 = 49.
    EXPECT_EQ(frame.Log().m_StatusLog.Text().size(), 12 + qsizetype(strlen(c.line)));
    EXPECT_EQ(Logged(), QString::fromLatin1(c.line));
  }
}

TEST_F(EmulatorLogTest, NothingWithoutDetailLogOrCanvasDevice) {
  // Detail must be 1: -1 counts as off, just like 0. The last case has the flag on but no device.
  for (const auto& [detail, withDevice] : {std::pair{0, true}, {-1, true}, {1, false}}) {
    frame.Log().m_bDetailLog = detail;
    frame.Selection().m_pCanvasDevice = withDevice ? &device : nullptr;
    frame.Canvas().LogButtonPressed(QStringLiteral("Btn1"));
    frame.Designer().LogSliderMoved(QStringLiteral("S"), QStringLiteral("1"));
    frame.Designer().LogImagePressed(QStringLiteral("I"), 1, 2);
    frame.Designer().LogImageReleased(QStringLiteral("I"), 1, 2);
    frame.Designer().LogImageMoved(QStringLiteral("I"), 1, 2);
    EXPECT_TRUE(frame.Log().m_StatusLog.Text().isEmpty());
  }
  frame.Selection().m_pCanvasDevice = nullptr;
}

// A record that counts its deletions, for the main window's forwards.
struct CountedRecord : CUndoRecord {
  explicit CountedRecord(int* deleted) : m_deleted(deleted) {}
  ~CountedRecord() override { ++*m_deleted; }
  int* m_deleted;
};

TEST_F(EmulatorLogTest, UndoForwardsKeepSixtyFour) {
  int deleted = 0;
  EXPECT_EQ(frame.Designer().m_UndoHistory.Limit(), CDesigner::kUndoDepth);
  // The 65th push exceeds the limit of 64, so one record is dropped and deleted. Records go in
  // through the canvas and are counted in the designer's history.
  for (int i = 0; i < 65; ++i)
    frame.Canvas().PushUndoCommand(std::make_unique<CountedRecord>(&deleted));
  EXPECT_EQ(frame.Designer().m_UndoHistory.UndoCount(), 64u);
  EXPECT_EQ(deleted, 1);
  // Undo and redo move a record between the two sides without deleting it, so both counts stay as
  // they were.
  frame.Designer().UndoEdit();
  frame.Designer().RedoEdit();
  EXPECT_EQ(frame.Designer().m_UndoHistory.UndoCount(), 64u);
  EXPECT_EQ(deleted, 1);
  // Leaves 63 records to undo and one to redo, so closing has to clear both sides: 1 + 63 + 1 = 65
  // deletions.
  frame.Designer().UndoEdit();
  EXPECT_TRUE(frame.Designer().m_UndoHistory.CanRedo());
  // The frame outlives the local counter, so the records must be gone before the test returns.
  frame.Window().close();  // closing clears the history
  EXPECT_EQ(deleted, 65);
}

}  // namespace
