// The values a panel's controls hold for the user and that live nowhere else until a button
// sends them (the NV540's wall and audio blocks until Apply, the Vel8x8R's control type until
// Set): per object shown, each control the user changed keeps its value in the window's record
// of unsent settings (CUnsentSettings; a panel without a host keeps its own). A fill shows the
// object's values; the controls then show again what the user set, so a refresh the user did not
// ask for (a reply, a rescan) never takes it. A Read, an Apply or a Set lets it go.
//
// Only the user's own signals make a value pending (a text edited, a list's choice, a box
// clicked, a slider moved), so what a fill or a handler writes is never taken for the user's.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class CUnsentSettings;
class QWidget;

class CPendingControls : public QObject {
  Q_OBJECT
public:
  // `changed` runs after each user change (the panel's Update buttons follow it).
  explicit CPendingControls(QObject* parent = nullptr, std::function<void()> changed = {});

  // Whether a user's change is taken now (none: always); one not taken leaves what was set.
  void SetTakes(std::function<bool()> takes) { m_Takes = std::move(takes); }
  // Where the values are kept from now on: the window's record (null: this store's own).
  void SetRecord(CUnsentSettings* record) { m_pRecord = record; }

  // Watches the control: an edit, a list, a check box, a slider or a spin box.
  void Watch(QWidget* control);
  // Watches every such control under `root`; push buttons (actions, not values) are left out.
  void WatchUnder(QWidget* root);

  // The object the controls show from now on (null: none; nothing is kept for it).
  void SetObject(const void* object) { m_pObject = object; }
  const void* Object() const { return m_pObject; }
  // A fill of the object has just run: what it showed is the object's value of each control;
  // every value the user set and the fill did not meet shows again, without the control's own
  // notifications.
  void AfterFill();

  // The control's value, set by the panel for the user (a number clamped), is the user's.
  void UserSet(QWidget* control) { OnUser(control); }
  // The object's pending values go: all of them, or those of the controls under `root`.
  void Forget(const void* object);
  void ForgetUnder(const void* object, const QWidget* root);
  bool HasPending(const void* object) const;
  // The object's pending values by control; null with none.
  const std::map<QWidget*, QVariant>* ValuesOf(const void* object) const;
  // The unit took `value` of the control: it is the object's from here on, and no longer
  // pending unless the user has set another value since.
  void Taken(const void* object, QWidget* control, const QVariant& value);
  // The objects that hold a pending value.
  std::vector<const void*> Objects() const;

  // A control's value as this store compares and restores it.
  static QVariant ValueOf(const QWidget* control);
  static void SetValue(QWidget* control, const QVariant& value);

private:
  void OnUser(QWidget* control);
  std::map<const void*, std::map<QWidget*, QVariant>>& Pending();
  const std::map<const void*, std::map<QWidget*, QVariant>>& Pending() const {
    return const_cast<CPendingControls*>(this)->Pending();
  }

  std::function<void()> m_Changed;
  std::function<bool()> m_Takes;
  const void* m_pObject = nullptr;
  std::vector<QPointer<QWidget>> m_Controls;
  // What the last fill showed in each control.
  std::map<const QWidget*, QVariant> m_Filled;
  CUnsentSettings* m_pRecord = nullptr;
  std::map<const void*, std::map<QWidget*, QVariant>> m_Own;  // without a record
};
