/*
 * Carries out, undoes and redoes edits by moving records between two lists, each with its newest
 * record at the back. A pushed record is executed at once, so its saved states go into the
 * elements right then. Undo and redo take the record out of its list before running it, and a
 * record whose run fails is deleted.
 */
#include "core/undorecord.h"

#include <algorithm>

CElement* CUndoRecord::FindElement(const void*) const { return nullptr; }

bool CUndoRecord::Execute() {
  for (size_t i = 0; i < m_Elements.size() && i < m_SavedStates.size(); ++i)
    if (m_Elements[i] && m_SavedStates[i])
      m_SavedStates[i]->Apply(m_Elements[i], m_nKind);
  return true;
}

// Going backwards matters when an element is listed twice: the state applied last is reverted
// first. With three pairs i runs 2, 1, 0, and testing before the decrement keeps the unsigned
// index from wrapping on an empty record.
bool CUndoRecord::Unexecute() {
  for (size_t i = std::min(m_Elements.size(), m_SavedStates.size()); i-- > 0;)
    if (m_Elements[i] && m_SavedStates[i])
      m_SavedStates[i]->Revert(m_Elements[i], m_nKind);
  return true;
}

void CUndoRecord::AddElement(CElement* element, std::unique_ptr<CElementState> state) {
  m_Elements.push_back(element);
  m_SavedStates.push_back(std::move(state));
}

void CUndoHistory::Push(std::unique_ptr<CUndoRecord> record) {
  if (!record)
    return;
  ClearRedo();
  if (record->Execute())
    Keep(std::move(record));
}

void CUndoHistory::Keep(std::unique_ptr<CUndoRecord> record) {
  // One out per record in, so records kept before a lower limit go one at a time.
  if (!m_Undo.empty() && static_cast<int>(m_Undo.size()) >= m_nLimit)
    m_Undo.pop_front();
  m_Undo.push_back(std::move(record));
}

bool CUndoHistory::Undo() {
  if (m_Undo.empty())
    return false;
  std::unique_ptr<CUndoRecord> record = std::move(m_Undo.back());
  m_Undo.pop_back();
  if (record->Unexecute())
    m_Redo.push_back(std::move(record));
  return true;
}

bool CUndoHistory::Redo() {
  if (m_Redo.empty())
    return false;
  std::unique_ptr<CUndoRecord> record = std::move(m_Redo.back());
  m_Redo.pop_back();
  // Keep and not Push, which would empty the redo records still waiting.
  if (record->Execute())
    Keep(std::move(record));
  return true;
}

void CUndoHistory::ClearList(std::deque<std::unique_ptr<CUndoRecord>>& list) {
  while (!list.empty())
    list.pop_front();
}

void CUndoHistory::ClearUndo() { ClearList(m_Undo); }
void CUndoHistory::ClearRedo() { ClearList(m_Redo); }
