// The one record of what the user set and the units do not have. What is typed into a unit's
// fields lives with the unit itself (a CSDevice's edit copy, a receiver's or transmitter's
// pending fields); the values of controls that wait for their own button (the NV540 wall and
// audio blocks, the Vel8x8R control type) live here, by unit. The record also lists every unit
// a panel has shown, and so may hold values: a command that would drop units asks it which of
// them do (through the host, whose panel of each unit's kind judges its fields), whatever the
// Properties pane shows now. The main window owns it; the panels show it and write to it.
#pragma once

#include <QVariant>

#include <map>
#include <vector>

class QWidget;

class CUnsentSettings {
public:
  // A unit by the host's page kind (a device, a receiver's or a transmitter's record) and its
  // object; the object is the unit's identity until it goes.
  struct Unit {
    int kind = 0;
    void* object = nullptr;
  };
  // The controls' values the user set for one unit, by control.
  using Values = std::map<QWidget*, QVariant>;

  // A panel showed the unit: from now on the user may set values on it.
  void Note(int kind, void* object);
  // The unit is gone: nothing of it is kept.
  void Forget(const void* object);
  // The units noted, in the order first shown.
  std::vector<Unit> Units() const;

  // The controls' values of every unit that has some; a unit with none has no entry.
  std::map<const void*, Values>& ControlValues() { return m_Values; }
  bool HasControlValues(const void* object) const { return object && m_Values.count(object) > 0; }

private:
  struct Noted {
    int kind = 0;
    void* object = nullptr;
    unsigned long long order = 0;
  };
  std::map<const void*, Noted> m_Units;  // a fill notes its unit again: found by its key
  unsigned long long m_nNoted = 0;
  std::map<const void*, Values> m_Values;
};
