// What the main window's gallery handlers need of a ribbon gallery control. The gallery
// widgets implement it; the command router hands them to the update and notification
// handlers as the control concerned.
#pragma once

#include <QString>

class IRibbonGallery {
public:
  virtual ~IRibbonGallery() = default;
  // The item shown checked, by id.
  virtual void SetCheckedItem(int id) = 0;
  // The selected item: its id and its index; -1 when none is selected.
  virtual int SelectedItemId() const = 0;
  virtual int SelectedIndex() const = 0;
  virtual void RemoveAllItems() = 0;
  virtual void AddItem(int id, const QString& text) = 0;
  virtual int ItemHeight() const = 0;
  virtual void SetHeight(int pixels) = 0;
  // The gallery's notice that its selection changed (its caption follows it).
  virtual void OnSelectionChanged() {}
};
