#include "panels/pendingcontrols.h"

#include "panels/unsentsettings.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

CPendingControls::CPendingControls(QObject* parent, std::function<void()> changed)
    : QObject(parent), m_Changed(std::move(changed)) {}

std::map<const void*, std::map<QWidget*, QVariant>>& CPendingControls::Pending() {
  return m_pRecord ? m_pRecord->ControlValues() : m_Own;
}

void CPendingControls::Watch(QWidget* control) {
  if (!control)
    return;
  const auto user = [this, control] { OnUser(control); };
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    connect(edit, &QLineEdit::textEdited, this, user);
  } else if (auto* list = qobject_cast<QComboBox*>(control)) {
    connect(list, &QComboBox::activated, this, user);
  } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
    // A spin box's value changes by the user's keys, wheel or arrows; a fill's sets are
    // silenced by AfterFill, the panel's own are not the user's and come without the focus.
    connect(spin, &QSpinBox::valueChanged, this, [this, spin] {
      if (spin->hasFocus())
        OnUser(spin);
    });
  } else if (auto* spin2 = qobject_cast<QDoubleSpinBox*>(control)) {
    connect(spin2, &QDoubleSpinBox::valueChanged, this, [this, spin2] {
      if (spin2->hasFocus())
        OnUser(spin2);
    });
  } else if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
    // An action is reported before it moves the slider: its value is read on the next pass.
    connect(slider, &QAbstractSlider::actionTriggered, this,
            [this, slider] { QMetaObject::invokeMethod(this, [this, slider] { OnUser(slider); }, Qt::QueuedConnection); });
    connect(slider, &QAbstractSlider::sliderReleased, this, user);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->isCheckable()) {
    connect(button, &QAbstractButton::clicked, this, user);
  } else {
    return;
  }
  m_Controls.emplace_back(control);
  m_Filled[control] = ValueOf(control);
}

void CPendingControls::WatchUnder(QWidget* root) {
  const auto controls = root->findChildren<QWidget*>();
  for (QWidget* control : controls) {
    const bool value = qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                       qobject_cast<QAbstractSlider*>(control) || qobject_cast<QAbstractSpinBox*>(control) ||
                       (qobject_cast<QAbstractButton*>(control) && !qobject_cast<QPushButton*>(control));
    // A combo's or a spin box's own line edit is part of it, not a control of its own.
    if (value && !qobject_cast<QComboBox*>(control->parentWidget()) &&
        !qobject_cast<QAbstractSpinBox*>(control->parentWidget()))
      Watch(control);
  }
}

QVariant CPendingControls::ValueOf(const QWidget* control) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(control))
    return edit->text();
  // A list by its entry's text: entries a fill adds (a value the list lacked) move the indexes.
  if (const auto* list = qobject_cast<const QComboBox*>(control))
    return list->currentIndex() < 0 ? QVariant() : QVariant(list->currentText());
  if (const auto* spin = qobject_cast<const QSpinBox*>(control))
    return spin->value();
  if (const auto* spin2 = qobject_cast<const QDoubleSpinBox*>(control))
    return spin2->value();
  if (const auto* slider = qobject_cast<const QAbstractSlider*>(control))
    return slider->value();
  if (const auto* button = qobject_cast<const QAbstractButton*>(control))
    return button->isChecked();
  return {};
}

void CPendingControls::SetValue(QWidget* control, const QVariant& value) {
  const QSignalBlocker quiet(control);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    if (edit->text() != value.toString())
      edit->setText(value.toString());
  } else if (auto* list = qobject_cast<QComboBox*>(control)) {
    list->setCurrentIndex(value.isValid() ? list->findText(value.toString(), Qt::MatchExactly) : -1);
  } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
    spin->setValue(value.toInt());
  } else if (auto* spin2 = qobject_cast<QDoubleSpinBox*>(control)) {
    spin2->setValue(value.toDouble());
  } else if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
    slider->setValue(value.toInt());
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setChecked(value.toBool());
  }
}

void CPendingControls::AfterFill() {
  for (const QPointer<QWidget>& control : m_Controls)
    if (control)
      m_Filled[control] = ValueOf(control);
  const auto found = Pending().find(m_pObject);
  if (!m_pObject || found == Pending().end())
    return;
  auto& pending = found->second;
  for (auto it = pending.begin(); it != pending.end();) {
    // The unit came to what the user set: nothing is left to send.
    if (m_Filled[it->first] == it->second) {
      it = pending.erase(it);
      continue;
    }
    SetValue(it->first, it->second);
    ++it;
  }
  if (pending.empty())
    Pending().erase(found);
}

void CPendingControls::OnUser(QWidget* control) {
  if (!m_pObject || (m_Takes && !m_Takes()))
    return;
  const QVariant value = ValueOf(control);
  auto& pending = Pending()[m_pObject];
  if (value == m_Filled[control])
    pending.erase(control);  // back to what the unit has
  else
    pending[control] = value;
  if (pending.empty())
    Pending().erase(m_pObject);
  if (m_Changed)
    m_Changed();
}

void CPendingControls::Forget(const void* object) { ForgetUnder(object, nullptr); }

void CPendingControls::ForgetUnder(const void* object, const QWidget* root) {
  const auto under = [root](const QWidget* control) { return !root || control == root || root->isAncestorOf(control); };
  // What the controls show now is the object's from here on: what was sent, or what a fill put.
  if (object == m_pObject)
    for (const QPointer<QWidget>& control : m_Controls)
      if (control && under(control))
        m_Filled[control] = ValueOf(control);
  const auto found = Pending().find(object);
  if (found == Pending().end())
    return;
  std::erase_if(found->second, [&](const auto& entry) { return under(entry.first); });
  if (found->second.empty())
    Pending().erase(found);
}

bool CPendingControls::HasPending(const void* object) const {
  if (!object)
    return false;
  // Only values of these controls: a unit that another kind of panel showed before (its model
  // changed in place) holds none that this panel could send.
  const auto values = Pending().find(object);
  if (values == Pending().end())
    return false;
  for (const auto& value : values->second)
    if (std::any_of(m_Controls.begin(), m_Controls.end(), [&](const QPointer<QWidget>& c) { return c == value.first; }))
      return true;
  return false;
}

const std::map<QWidget*, QVariant>* CPendingControls::ValuesOf(const void* object) const {
  const auto found = Pending().find(object);
  return object && found != Pending().end() ? &found->second : nullptr;
}

void CPendingControls::Taken(const void* object, QWidget* control, const QVariant& value) {
  const auto found = Pending().find(object);
  if (found != Pending().end()) {
    const auto entry = found->second.find(control);
    if (entry != found->second.end() && entry->second == value)
      found->second.erase(entry);
    if (found->second.empty())
      Pending().erase(found);
  }
  if (object && object == m_pObject && control) {
    m_Filled[control] = value;
    // Set while the line was on its way to something else than went, even to what the unit had
    // before it: the user's, unsent.
    const QVariant shown = ValueOf(control);
    if (shown != value)
      Pending()[object][control] = shown;
  }
  if (m_Changed)
    m_Changed();
}

std::vector<const void*> CPendingControls::Objects() const {
  std::vector<const void*> objects;
  // The record holds other panels' units too: only those with a value of these controls.
  for (const auto& entry : Pending())
    for (const auto& value : entry.second)
      if (std::any_of(m_Controls.begin(), m_Controls.end(), [&](const QPointer<QWidget>& c) { return c == value.first; })) {
        objects.push_back(entry.first);
        break;
      }
  return objects;
}
