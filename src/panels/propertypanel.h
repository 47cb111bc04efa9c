// What the Properties host asks of every panel it owns. A panel is a child widget of the host
// whose whole content is one task panel.
#pragma once

#include "ui/dialog.h"

#include <QString>
#include <QWidget>

#include <vector>

class CDialogProperties;
class CTaskPanel;
class IPropertiesFrame;

class CPropertyPanel : public QWidget {
  Q_OBJECT
public:
  // The empty template every panel is made from: 333 x 121 dialog units.
  static constexpr int kTemplateId = 1284;
  static constexpr int kTemplateCx = 333;
  static constexpr int kTemplateCy = 121;
  // The task panel's width at creation, until the first RepositionTaskPanel.
  static constexpr int kCreateWidth = 260;
  // The theme while no main window gives one.
  static constexpr int kDefaultTheme = 6;

  CPropertyPanel();
  ~CPropertyPanel() override;

  // Creates the hidden panel under `parent` (the host) and builds its content; false when it
  // cannot.
  virtual bool Create(QWidget* parent);
  // Fills every control from the object (a CSDevice or a record) and remembers it.
  virtual void UpdateFromDevice(void* /*object*/) {}
  // Lays the task panel over the host's area.
  virtual void RepositionTaskPanel();
  virtual void SetTaskPanelTheme(int theme);
  // The panel's own Read and Update buttons.
  virtual void Read() {}
  virtual void Update() {}
  // The object is about to go: the panel lets go of it.
  virtual void ForgetObject(const void* /*object*/) {}
  // Whether the shown object holds a value the user set that its unit has not been sent; the
  // window's close asks before it is dropped. Nothing by default.
  virtual bool HasUnsent() { return false; }
  // Sends it, as the panel's own buttons would.
  virtual void SendUnsent() { Update(); }
  // The same for any object of the panel's kind, shown or not (the panel may fill itself from
  // it to send, and fills itself again from the one it showed); and the drop of what the user
  // set on it, which then shows what the unit has.
  virtual bool IsUnsentOf(void* /*object*/) { return false; }
  virtual void SendUnsentOf(void* /*object*/) {}
  virtual void DropUnsentOf(void* /*object*/) {}

  // Why a field puts a typed value back. Each is worded once, below, as the Load dialog words
  // its refusals: the field, the value typed, and what the field takes.
  enum class PutBack {
    EmptyName,       // an empty name while the unit has one
    NameBeyond8Bit,  // characters the unit's 8-bit text cannot hold
    Address,         // a number that is not 0 to 255
    AddressText,     // text beyond the address's numbers (a fifth number, a letter)
    AddressLength,   // empty, or longer than an address can be
    ZeroAddress,     // all zero while the unit's address is not
    MacText,         // not six hexadecimal pairs with ':' between
    ZeroMac,         // all zero
    MacInUse,        // another unit has it
    Port,            // not 1 to 65535
    Number,          // outside low..high
    Bound,           // the switcher's value while the unit is bound to it (the field is read-only)
  };
  // The line that says so: "<label>: '<typed>' is not ... (<limit>); put back '<shown>'." `label`
  // is the field's label as the panel shows it (a trailing ':' is dropped); `low`..`high` is the
  // range of a PutBack::Number.
  static QString PutBackLine(const QString& label, const QString& typed, PutBack why, const QString& shown,
                             int low = 0, int high = 0);
  // Whether the unit's 8-bit text holds `text` as typed: one pass, stopping at the first
  // character it cannot.
  static bool HoldsAsEightBit(const QString& text);

  // What a field's text is once the user has finished typing it: a value (blanks around it
  // ignored) in the form the unit is given, or no value and why. Every field runs the same rule
  // on it: while the text is typed, a value is taken at the key that makes it and anything else
  // waits as typed, with nothing put back; once the text is whole (the focus left the field,
  // Enter, or a command that acts on the unit) a text that is no value is put back to the
  // unit's value with its line. What a unit is sent is therefore what its field shows.
  struct FieldValue {
    bool ok = false;
    QString text;  // ok: the value as the unit takes it ("%02X:..", "%03d.%03d..", "%04d")
    int number = 0;  // ok: the number of a number field
    PutBack why = PutBack::Number;  // !ok: what the line says
  };
  // Six two-digit hexadecimal numbers with ':' between; all zero is no MAC unless `zeroTaken`.
  static FieldValue JudgeMacText(const QString& text, bool zeroTaken);
  // An IPv4 address as the unit's address reader takes it (at most four numbers 0 to 255 with
  // dots between, the numbers not given 0); all zero is no address while `readValue` is not.
  static FieldValue JudgeAddressText(const QString& text, const QString& readValue);
  // Decimal digits only, `low` to `high` (a port field's line says "port").
  static FieldValue JudgeNumberText(const QString& text, int low, int high);

  // The rule above for an IPv4 field, by `whole`.
  struct IPFieldRule {
    enum Act { Take, Restore, Wait } act;
    QString address;  // Take: the zero-padded address
    PutBack why;      // Restore: what the line says
  };
  static IPFieldRule JudgeIPField(const QString& text, const QString& readValue, bool whole);

  CTaskPanel* TaskPanel() const { return m_pTaskPanel; }
  IPropertiesFrame* MainFrame() const;

  CDialogProperties* m_pHost = nullptr;  // set by the host's constructor; not owned

protected:
  // Builds the content; the task panel is made by CreateTaskPanel first.
  virtual bool OnInitDialog() = 0;
  // Places `panel` over the client area cut to 260 pixels wide, themed; returns it.
  CTaskPanel* CreateTaskPanel(CTaskPanel* panel);
  // The toolkit's regular font for edits and lists.
  static QFont RegularFont();
  // A field put a typed value back: the status log says which, why and what it shows again, so
  // the user reads it where they look (the status bar shows the log's newest line). Every panel
  // reports its refusals here; nothing without a main window, nor when `typed` is what the field
  // shows again.
  void ReportPutBack(const QString& label, const QString& typed, PutBack why, const QString& shown, int low = 0,
                     int high = 0) const;
  // The same for a field of the task panel, named by the label above it.
  void ReportPutBack(const QWidget* field, const QString& typed, PutBack why, const QString& shown, int low = 0,
                     int high = 0) const {
    ReportPutBack(field->accessibleName(), typed, why, shown, low, high);
  }

private:
  CTaskPanel* m_pTaskPanel = nullptr;
};
