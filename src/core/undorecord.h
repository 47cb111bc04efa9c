// One designer change for the undo history: the touched elements and, per element, the state
// object its builder saved. Applying and reverting is the business of whoever reads the record;
// the record itself only holds the data.
#pragma once

#include <QPoint>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CElement;    // a page element; the record keeps its address and reads nothing of it
class ICanvasHost;  // the window whose canvas the edit was made on; kept, never called

// A state an element saved for undo. The record owns its saved states and deletes them with
// itself, so the element types derive their state objects from this.
class CElementState {
public:
  virtual ~CElementState() = default;
  // Carry the saved state into the element (remembering what it replaces) and take it back;
  // the record's kind says how much of the element the state covers.
  virtual void Apply(CElement* /*element*/, int /*kind*/) {}
  virtual void Revert(CElement* /*element*/, int /*kind*/) {}
};

class CUndoRecord {
public:
  CUndoRecord() = default;
  virtual ~CUndoRecord() = default;
  CUndoRecord(const CUndoRecord&) = delete;
  CUndoRecord& operator=(const CUndoRecord&) = delete;

  // The history's hooks: each saved state goes into its element, and back out in reverse
  // order. Both succeed; false would make the history delete the record.
  virtual bool Execute();
  virtual bool Unexecute();
  // The element behind a tree item's data: none, so records from the IP system view stay empty.
  CElement* FindElement(const void* itemData) const;

  // Adds an element with the state saved for it, keeping the two lists in step.
  void AddElement(CElement* element, std::unique_ptr<CElementState> state);

  int32_t m_nKind = 0;     // 2 IP system view; 4 or 5 canvas and render scene edits
  int32_t m_nSubKind = 0;  // 13 and 14 from the IP system view, 15 canvas edits
  uint8_t m_bFlag = 0;
  std::vector<CElement*> m_Elements;
  std::vector<int32_t> m_Values;
  std::vector<std::unique_ptr<CElementState>> m_SavedStates;  // one per element, same order
  int32_t m_nFirstIndex = -1;
  int32_t m_nSecondIndex = -1;
  int32_t m_nFirstValue = 0;
  int32_t m_nSecondValue = 0;
  QString m_strText;
  int32_t m_nValue = 0;
  QPoint m_ptPoint{2048, 2048};
  ICanvasHost* m_pOwner = nullptr;  // set by every builder before the record is handed over
  QString m_strText2;
};

// The undo and redo histories of the designer: the designer owns one and hands it every record
// (the window's PushUndoCommand forwards to Push). Records are owned here from the push on.
class CUndoHistory {
public:
  // Keeps at most `limit` undo records.
  explicit CUndoHistory(int limit) : m_nLimit(limit) {}
  // Records already kept stay until the next push or redo.
  void SetLimit(int limit) { m_nLimit = limit; }
  int Limit() const { return m_nLimit; }

  // Empties the redo history, then keeps the record when its Execute succeeds (dropping the
  // oldest beyond the limit); otherwise deletes it.
  void Push(std::unique_ptr<CUndoRecord> record);
  // Newest undo record to the redo history when its Unexecute succeeds, else deleted.
  // False when there was nothing to undo.
  bool Undo();
  // Newest redo record back to the undo history (within the limit) when its Execute
  // succeeds, else deleted.
  bool Redo();
  // Delete the records of one list, oldest first.
  void ClearUndo();
  void ClearRedo();
  // Drops every record that names `element` (it is about to be deleted).
  void Forget(const CElement* element);
  void ClearAll() {
    ClearUndo();
    ClearRedo();
  }
  ~CUndoHistory() { ClearAll(); }

  bool CanUndo() const { return !m_Undo.empty(); }
  bool CanRedo() const { return !m_Redo.empty(); }
  size_t UndoCount() const { return m_Undo.size(); }
  size_t RedoCount() const { return m_Redo.size(); }
  // The newest record of each history, or null.
  const CUndoRecord* NewestUndo() const { return m_Undo.empty() ? nullptr : m_Undo.back().get(); }
  const CUndoRecord* NewestRedo() const { return m_Redo.empty() ? nullptr : m_Redo.back().get(); }

private:
  static void ClearList(std::deque<std::unique_ptr<CUndoRecord>>& list);
  void Keep(std::unique_ptr<CUndoRecord> record);

  int m_nLimit;
  std::deque<std::unique_ptr<CUndoRecord>> m_Undo;  // oldest first
  std::deque<std::unique_ptr<CUndoRecord>> m_Redo;  // oldest first
};
