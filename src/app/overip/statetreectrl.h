// The drag-and-drop tree with a two-bit state per item shown as a state image (0 none, 1 a
// dot, 2 and 3 padlocks), made for trees of page elements, where the state is the element's
// lock. A click on the state image or the space bar toggles it. Item data is typed: only an
// element item's lock ever changes; a record item keeps what it is.
#pragma once

#include "ui/dragdroptreectrl.h"

#include <QCursor>
#include <QGuiApplication>

class CElement;

class CStateTreeCtrl : public CDragDropTreeCtrl {
  Q_OBJECT
public:
  // Hit-test flags (the platform tree's values).
  enum HitFlags : unsigned {
    TVHT_NOWHERE = 0x01,
    TVHT_ONITEMICON = 0x02,
    TVHT_ONITEMLABEL = 0x04,
    TVHT_ONITEMINDENT = 0x08,
    TVHT_ONITEMRIGHT = 0x20,
    TVHT_ONITEMSTATEICON = 0x40,
  };
  static constexpr unsigned kStateMask = 0xC000;
  static constexpr int kStateShift = 14;

  // What an item's data points at.
  enum class ItemObject : int { None = 0, Element, Transmitter, Receiver };
  static constexpr int kObjectKindRole = CEditTreeCtrl::kFontRole + 1;

  explicit CStateTreeCtrl(QWidget* parent = nullptr);
  ~CStateTreeCtrl() override;

  // 0 to 3; 0 for a null item.
  int GetCheckState(QTreeWidgetItem* item) const;
  void SetCheckState(QTreeWidgetItem* item, int state);
  QTreeWidgetItem* InsertItemWithState(const QString& text, int image, int selectedImage, int state,
                                       QTreeWidgetItem* parent, QTreeWidgetItem* insertAfter);

  void SetItemObject(QTreeWidgetItem* item, ItemObject kind, void* object);
  ItemObject GetItemObjectKind(QTreeWidgetItem* item) const;
  // The element of an element item, else null.
  CElement* GetItemElement(QTreeWidgetItem* item) const;

  // True when the click or key is used up. Only an element item changes: its lock (and,
  // without Shift, its parts' locks) follows the next state.
  bool ToggleState(QTreeWidgetItem* item, unsigned hitFlags,
                   Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers());

  // The item under the client point and where on it, as the hit-test flags say.
  QTreeWidgetItem* HitTest(QPoint point, unsigned* flags) const;
  // Sets the on or off cursor over exactly a state image; false (standard cursor) elsewhere.
  bool OnSetCursor(QPoint point);

  QCursor m_OnCursor;
  QCursor m_OffCursor;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};
