// The dialog base of the program: a QDialog built from a fixed "template" of controls placed
// in dialog units, with members exchanged to and from the controls in one place.
#pragma once

#include "platform/prompts.h"

#include <QDialog>
#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <map>

class CDialog;

// One direction of the exchange between a dialog's members and its controls.
class CDataExchange {
public:
  CDataExchange(CDialog* dialog, bool saveAndValidate)
      : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CDialog* m_pDlgWnd;
  bool m_bSaveAndValidate;  // true: controls -> members; false: members -> controls
  bool m_bFailed = false;   // a check refused the controls' contents
};

// Text of a line edit, a multi-line edit or a static text.
void DDX_Text(CDataExchange* pDX, int id, QString& value);
// A decimal number in a line edit. A text holding no whole number (an emptied field) is
// refused with "Please enter an integer." and the member keeps its value.
void DDX_Text(CDataExchange* pDX, int id, int& value);
// State of a check box: 1 ticked, 0 clear.
void DDX_Check(CDataExchange* pDX, int id, int& value);

// Converts dialog units to pixels for a font, the way dialog templates are laid out: a
// horizontal unit is a quarter of the font's average character width, a vertical unit an
// eighth of its height.
class DialogUnits {
public:
  explicit DialogUnits(const QFont& font);
  int X(int du) const;
  int Y(int du) const;
  QRect Map(int x, int y, int cx, int cy) const;
  int BaseX() const { return m_baseX; }
  int BaseY() const { return m_baseY; }

private:
  int m_baseX;
  int m_baseY;
};

// The platform's sans-serif at a point size; the templates' Windows font names are not
// installed here, so every template font maps to this.
QFont DialogFont(qreal pointSize, bool bold = false);

// The width a window's frame needs to show `title` whole: its text, drawn bold as title bars
// commonly draw it, beside the frame's icon and its close, maximise and minimise boxes.
int TitleBarWidth(const QString& title, const QFont& font);

class CDialog : public QDialog {
  Q_OBJECT
public:
  CDialog(int templateId, QWidget* parent);

  // Runs the dialog modally: OnInitDialog, then the modal loop. Returns qxms::IDOK (1), qxms::IDCANCEL (2) or the
  // value given to EndDialog.
  int DoModal();
  // Opens the dialog modeless, owned by parent; true when the window exists.
  virtual bool Create(QWidget* parent);

  // Creates another dialog as a hidden modeless child of this one, placed at rect (pixels).
  bool CreateChildDialog(int templateId, CDialog* dialog, const QRect& rect);

  // Moves the controls into the members (true) or the members into the controls (false);
  // false when a check refused the controls' contents.
  bool UpdateData(bool saveAndValidate = true);
  void EndDialog(int result);

  QWidget* GetDlgItem(int id) const;
  template <class T> T* Item(int id) const { return qobject_cast<T*>(GetDlgItem(id)); }
  int TemplateId() const { return m_nTemplate; }
  // True from OnInitDialog until the dialog ended.
  bool IsWindowOpen() const { return m_bOpen; }
  const DialogUnits& Units() const { return m_units; }

  // Building the template: the client size and font, then each control by id and place
  // (dialog units). Labels show plain text.
  void SetTemplate(int cx, int cy, const QFont& font);
  QWidget* AddControl(int id, QWidget* control, int x, int y, int cx, int cy);
  // A template narrower than its title bar needs is widened to show the title whole, its
  // controls moved along to stay centred; a wide enough one stays as it is.
  void WidenForTitle();

  virtual void OnOK();      // button 1: takes the controls into the members and ends with OK
  virtual void OnCancel();  // button 2 and Esc: ends with Cancel, members untouched

protected:
  virtual void DoDataExchange(CDataExchange*) {}
  // Shows the members in the controls; derived dialogs set their mode texts here first.
  virtual bool OnInitDialog();
  // A posted program message reached the dialog; true when handled.
  virtual bool OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam);

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }
  void customEvent(QEvent* event) override;

private:
  int m_nTemplate;
  bool m_bOpen = false;
  bool m_bEnded = false;
  int m_nEndResult = 0;
  DialogUnits m_units;
  std::map<int, QWidget*> m_items;
};
