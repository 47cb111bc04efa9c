/*
 * Maps key combinations to command ids in a flat list that is searched from the front. A command
 * may have several keys, but Assign and Read keep each key to one command, and both accept only
 * keys that pass IsUsable and ids above 0. This leaves 0 free to mean "no command" in the results.
 * Write and Read share one stream layout and must change together.
 */
#include "ui/shortcuttable.h"

#include <QDataStream>
#include <algorithm>

namespace {

// More than any user assigns; a count above it is not a table of ours.
constexpr qint32 kMaxStoredEntries = 1000;

bool IsModifierKey(Qt::Key key) {
  switch (key) {
  case Qt::Key_Shift:
  case Qt::Key_Control:
  case Qt::Key_Alt:
  case Qt::Key_Meta:
  case Qt::Key_AltGr:
  case Qt::Key_CapsLock:
  case Qt::Key_NumLock:
  case Qt::Key_ScrollLock:
  case Qt::Key_unknown:
    return true;
  default:
    return false;
  }
}

}  // namespace

// The parameter has been moved from, so the working list is copied from m_BuiltIn. That member
// must stay declared before m_Entries, because members are initialised in declaration order.
CShortcutTable::CShortcutTable(std::vector<Entry> builtIn) : m_BuiltIn(std::move(builtIn)), m_Entries(m_BuiltIn) {}

QList<QKeyCombination> CShortcutTable::KeysOf(int id) const {
  QList<QKeyCombination> keys;
  for (const Entry& e : m_Entries)
    if (e.id == id)
      keys.push_back(e.keys);
  return keys;
}

int CShortcutTable::CommandOf(QKeyCombination keys) const {
  for (const Entry& e : m_Entries)
    if (e.keys == keys)
      return e.id;
  return 0;
}

// Ctrl+A and F5 alone pass; A and Shift+A do not.
bool CShortcutTable::IsUsable(QKeyCombination keys) {
  const Qt::Key key = keys.key();
  if (key == 0 || IsModifierKey(key))
    return false;
  const bool held =
      (keys.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)).toInt() != 0;
  // Shift alone still types: a printable key needs Ctrl, Alt or Meta.
  const bool printable = key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis;
  return held || !printable;
}

// Returns the command that lost the key: if Ctrl+K belonged to 5, assigning it to 7 returns 5. A
// result of 0 covers a free key, a refused one and one the command already had.
int CShortcutTable::Assign(QKeyCombination keys, int id) {
  if (!IsUsable(keys) || id <= 0)
    return 0;
  const int previous = CommandOf(keys);
  if (previous == id)
    return 0;
  std::erase_if(m_Entries, [&](const Entry& e) { return e.keys == keys; });
  m_Entries.push_back(Entry{keys, id});
  return previous;
}

// Both key and id must match, so a key that has since passed to another command is left alone.
bool CShortcutTable::Remove(QKeyCombination keys, int id) {
  return std::erase_if(m_Entries, [&](const Entry& e) { return e.keys == keys && e.id == id; }) > 0;
}

void CShortcutTable::Write(QDataStream& out) const {
  out << qint32(m_Entries.size());
  for (const Entry& e : m_Entries)
    out << qint32(e.keys.toCombined()) << qint32(e.id);
}

// Replaces the table only after the whole stream part was read; on false the old entries remain.
// Entries that fail a check are dropped without failing the read, and a count of 0 empties the
// table. `accepted` is asked last, about entries that passed the other checks.
bool CShortcutTable::Read(QDataStream& in, const std::function<bool(const Entry& entry)>& accepted) {
  qint32 count = -1;
  in >> count;
  if (in.status() != QDataStream::Ok || count < 0 || count > kMaxStoredEntries)
    return false;
  std::vector<Entry> entries;
  for (qint32 i = 0; i < count; ++i) {
    qint32 combined = 0, id = 0;
    in >> combined >> id;
    if (in.status() != QDataStream::Ok)
      return false;
    const QKeyCombination keys = QKeyCombination::fromCombined(combined);
    // One command per key: a repeated key keeps its first command, as a lookup would.
    const bool taken = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.keys == keys; });
    const Entry entry{keys, id};
    if (IsUsable(keys) && id > 0 && !taken && accepted(entry))
      entries.push_back(entry);
  }
  m_Entries = std::move(entries);
  return true;
}
