/*
 * Exercises an undo history that owns its records and shifts them between an undo and a redo list.
 * A push runs Execute and, if that succeeds, puts the record on the undo list and empties redo.
 * Undo runs Unexecute and moves the newest record to redo; Redo runs Execute and brings it back.
 * Ownership is checked by counters that rise as saved states or records are destroyed, identity by
 * raw pointers kept from before the push.
 */
#include "core/undorecord.h"

#include <gtest/gtest.h>

namespace {

// A saved state that reports its own deletion, so the test sees who frees it.
struct CountedState : CElementState {
  // The counter is borrowed, so a test must declare it before the history that will free the
  // state.
  explicit CountedState(int* deleted) : m_deleted(deleted) {}
  ~CountedState() override { ++*m_deleted; }
  int* m_deleted;
};

// Made-up addresses 16 bytes apart (0x1000, 0x1010), good for comparing only; nothing may
// dereference them.
CElement* FakeElement(int n) { return reinterpret_cast<CElement*>(static_cast<uintptr_t>(0x1000 + 16 * n)); }

// Each element brings one state, so freeing a record adds its element count to the counter.
std::unique_ptr<CUndoRecord> CanvasRecord(int elements, int* deleted) {
  auto record = std::make_unique<CUndoRecord>();
  record->m_nKind = 4;
  record->m_nSubKind = 15;
  for (int i = 0; i < elements; ++i)
    record->AddElement(FakeElement(i), std::make_unique<CountedState>(deleted));
  return record;
}

TEST(UndoRecord, ConstructedValues) {
  CUndoRecord r;
  EXPECT_EQ(r.m_nKind, 0);
  EXPECT_EQ(r.m_nSubKind, 0);
  EXPECT_EQ(r.m_bFlag, 0);
  EXPECT_TRUE(r.m_Elements.empty() && r.m_Values.empty() && r.m_SavedStates.empty());
  EXPECT_EQ(r.m_nFirstIndex, -1);
  EXPECT_EQ(r.m_nSecondIndex, -1);
  EXPECT_EQ(r.m_nFirstValue, 0);
  EXPECT_EQ(r.m_nSecondValue, 0);
  EXPECT_EQ(r.m_ptPoint, QPoint(2048, 2048));
  EXPECT_EQ(r.m_pOwner, nullptr);
  EXPECT_TRUE(r.m_strText.isEmpty() && r.m_strText2.isEmpty());
  // The base hooks report success, so a plain record gets through a push, an undo and a redo.
  EXPECT_TRUE(r.Execute());
  EXPECT_TRUE(r.Unexecute());
}

TEST(UndoRecord, IpSystemViewRecordFindsNoElement) {
  // The view asks for each selected tree item and adds an element only when one comes back.
  CUndoRecord r;
  r.m_nKind = 2;
  r.m_nSubKind = 13;
  int itemData[3] = {};
  for (int& d : itemData)
    if (CElement* e = r.FindElement(&d))
      r.AddElement(e, nullptr);
  EXPECT_TRUE(r.m_Elements.empty());
}

TEST(UndoHistory, UndoMovesTheRecordToRedoUnchanged) {
  int deleted = 0;
  CUndoHistory h(64);
  auto record = CanvasRecord(2, &deleted);
  // Taken before the move empties record. Finding the same address in the redo list shows that the
  // object itself was moved, not copied.
  const CUndoRecord* raw = record.get();
  h.Push(std::move(record));
  ASSERT_EQ(h.UndoCount(), 1u);
  ASSERT_TRUE(h.Undo());
  EXPECT_EQ(h.UndoCount(), 0u);
  ASSERT_EQ(h.NewestRedo(), raw);
  EXPECT_EQ(raw->m_nKind, 4);
  EXPECT_EQ(raw->m_nSubKind, 15);
  ASSERT_EQ(raw->m_Elements.size(), 2u);
  EXPECT_EQ(raw->m_Elements[1], FakeElement(1));
  EXPECT_EQ(raw->m_SavedStates.size(), 2u);
  EXPECT_EQ(deleted, 0);

  ASSERT_TRUE(h.Redo());
  EXPECT_EQ(h.NewestUndo(), raw);
  EXPECT_EQ(h.RedoCount(), 0u);
  EXPECT_FALSE(h.Redo());
}

TEST(UndoHistory, PushAfterUndoEmptiesRedoAndFreesItsStates) {
  int deleted = 0;
  CUndoHistory h(64);
  h.Push(CanvasRecord(1, &deleted));
  h.Push(CanvasRecord(3, &deleted));
  ASSERT_TRUE(h.Undo());
  EXPECT_EQ(h.RedoCount(), 1u);
  h.Push(CanvasRecord(1, &deleted));
  EXPECT_EQ(h.RedoCount(), 0u);
  EXPECT_EQ(h.UndoCount(), 2u);
  EXPECT_EQ(deleted, 3);  // the dropped record took its saved states with it
  // Two records of one state each are left, which takes the counter from 3 to 5.
  h.ClearAll();
  EXPECT_EQ(deleted, 5);
  EXPECT_FALSE(h.Undo());
}

TEST(UndoHistory, KeepsTheNewestUpToItsLimit) {
  for (const int limit : {64, 100}) {
    SCOPED_TRACE(limit);
    int deleted = 0;
    CUndoHistory h(limit);
    const CUndoRecord* second = nullptr;
    // One push more than the limit, 65 for 64, so record 0 drops out and record 1 becomes the
    // oldest kept.
    for (int i = 0; i <= limit; ++i) {
      auto r = CanvasRecord(1, &deleted);
      r->m_nValue = i;
      if (i == 1)
        second = r.get();
      h.Push(std::move(r));
    }
    EXPECT_EQ(h.UndoCount(), static_cast<size_t>(limit));
    EXPECT_EQ(deleted, 1);
    // A full history undone once and redone keeps every record.
    ASSERT_TRUE(h.Undo());
    ASSERT_TRUE(h.Redo());
    EXPECT_EQ(h.UndoCount(), static_cast<size_t>(limit));
    EXPECT_EQ(deleted, 1);
    for (int i = 0; i < limit - 1; ++i)
      h.Undo();
    EXPECT_EQ(h.NewestUndo(), second);
    EXPECT_EQ(h.NewestUndo()->m_nValue, 1);
  }
}

TEST(UndoHistory, ALowerLimitDropsOneOldRecordPerNewOne) {
  int deleted = 0;
  CUndoHistory h(100);
  for (int i = 0; i < 5; ++i)
    h.Push(CanvasRecord(1, &deleted));
  // Lowering the limit frees nothing by itself. The next push drops one record and adds one, 5 - 1
  // + 1 = 5, so the list stays above 3.
  h.SetLimit(3);
  EXPECT_EQ(h.UndoCount(), 5u);
  h.Push(CanvasRecord(1, &deleted));
  EXPECT_EQ(h.UndoCount(), 5u);
  EXPECT_EQ(deleted, 1);
}

// A record whose hooks answer as told and that counts its own deletion.
struct ScriptedRecord : CUndoRecord {
  ScriptedRecord(int* deleted, bool execute, bool unexecute)
      : m_deleted(deleted), m_execute(execute), m_unexecute(unexecute) {}
  ~ScriptedRecord() override { ++*m_deleted; }
  bool Execute() override { return m_execute; }
  bool Unexecute() override { return m_unexecute; }
  int* m_deleted;
  bool m_execute, m_unexecute;
};

TEST(UndoHistory, AFailingHookDeletesTheRecord) {
  int deleted = 0;
  CUndoHistory h(64);
  h.Push(std::make_unique<ScriptedRecord>(&deleted, true, true));
  h.Push(std::make_unique<ScriptedRecord>(&deleted, false, true));
  EXPECT_EQ(deleted, 1);  // refused at the push
  EXPECT_EQ(h.UndoCount(), 1u);

  h.Push(std::make_unique<ScriptedRecord>(&deleted, true, false));
  // True says that there was a record to undo, not that its hook succeeded.
  ASSERT_TRUE(h.Undo());  // its Unexecute fails: gone, not moved
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(h.UndoCount(), 1u);
  EXPECT_EQ(h.RedoCount(), 0u);

  // Redo whose Execute now fails.
  auto flaky = std::make_unique<ScriptedRecord>(&deleted, true, true);
  ScriptedRecord* raw = flaky.get();
  h.Push(std::move(flaky));
  ASSERT_TRUE(h.Undo());
  // Changed only after the push, whose own Execute had to succeed. The Redo below frees the
  // record, so raw must not be used after it.
  raw->m_execute = false;
  ASSERT_TRUE(h.Redo());
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(h.UndoCount(), 1u);
  EXPECT_EQ(h.RedoCount(), 0u);
}

TEST(UndoHistory, UndoUndoRedoLeavesOneInEachList) {
  int deleted = 0;
  CUndoHistory h(64);
  std::vector<const CUndoRecord*> pushed;
  for (int i = 0; i < 2; ++i) {
    auto r = std::make_unique<ScriptedRecord>(&deleted, true, true);
    pushed.push_back(r.get());
    h.Push(std::move(r));
  }
  // Redo receives the second record and then the first, so its newest is the first.
  h.Undo();
  h.Undo();
  h.Redo();
  EXPECT_EQ(h.UndoCount(), 1u);
  EXPECT_EQ(h.RedoCount(), 1u);
  EXPECT_EQ(h.NewestUndo(), pushed[0]);  // the one undone last came back
  EXPECT_EQ(h.NewestRedo(), pushed[1]);
  EXPECT_TRUE(h.CanUndo() && h.CanRedo());
  EXPECT_EQ(deleted, 0);
}

TEST(UndoHistory, ClearsEachListAndAtDestruction) {
  int deleted = 0;
  {
    CUndoHistory h(64);
    for (int i = 0; i < 3; ++i)
      h.Push(std::make_unique<ScriptedRecord>(&deleted, true, true));
    h.Undo();
    // Redo holds one record here and undo two. After the next Undo each list holds one, so
    // ClearUndo brings the count to 2 and leaves one for the destructor.
    h.ClearRedo();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(h.UndoCount(), 2u);
    h.Undo();
    h.ClearUndo();
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(h.CanUndo());
    EXPECT_TRUE(h.CanRedo());
  }
  EXPECT_EQ(deleted, 3);  // the destructor clears what is left
}

}  // namespace
