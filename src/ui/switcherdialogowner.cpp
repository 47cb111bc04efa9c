/*
 * Keeps a device pointer in a combo box entry as a void* variant and casts it back, giving null
 * when there is none.
 */
#include "ui/switcherdialogowner.h"

#include <QComboBox>

int AddDeviceEntry(QComboBox& combo, const QString& text, CSDevice* device) {
  combo.addItem(text, QVariant::fromValue(static_cast<void*>(device)));
  return combo.count() - 1;
}

CSDevice* EntryDevice(const QComboBox& combo, int index) {
  if (index < 0 || index >= combo.count())
    return nullptr;
  return static_cast<CSDevice*>(combo.itemData(index).value<void*>());
}
