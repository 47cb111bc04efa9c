// The window's keyboard shortcuts: each key combination runs one command, and a command may
// have several. The user changes them on the customize sheet's keyboard page; a reset returns
// to the built-in table. The table is kept with the command bars' state.
#pragma once

#include <QKeyCombination>
#include <QList>
#include <functional>
#include <vector>

class QDataStream;

class CShortcutTable {
public:
  struct Entry {
    QKeyCombination keys;
    int id;
    bool operator==(const Entry&) const = default;
  };

  explicit CShortcutTable(std::vector<Entry> builtIn);

  const std::vector<Entry>& Entries() const { return m_Entries; }
  const std::vector<Entry>& BuiltIn() const { return m_BuiltIn; }
  bool IsBuiltIn() const { return m_Entries == m_BuiltIn; }
  // The keys of `id`, in the order they were given.
  QList<QKeyCombination> KeysOf(int id) const;
  // The command that `keys` runs; 0 when none.
  int CommandOf(QKeyCombination keys) const;

  // Gives `keys` to `id`, taking them from the command that had them; answers that command (0
  // when the keys were free or already `id`'s). Keys that no window can take change nothing.
  int Assign(QKeyCombination keys, int id);
  // False when `id` does not have `keys`.
  bool Remove(QKeyCombination keys, int id);
  void Reset() { m_Entries = m_BuiltIn; }

  // A key with no modifier but a letter or digit would stop the user typing; a bare modifier
  // is no key at all.
  static bool IsUsable(QKeyCombination keys);

  // The table as stored, and back: entries whose keys are unusable or that `accepted`
  // refuses are dropped; false (the table untouched) when the data is short.
  void Write(QDataStream& out) const;
  bool Read(QDataStream& in, const std::function<bool(const Entry& entry)>& accepted);

private:
  std::vector<Entry> m_BuiltIn;
  std::vector<Entry> m_Entries;
};
