// Runs a dialog's modal loop while a test acts on the open dialog.
#pragma once

#include "ui/dialog.h"

#include <QTimer>
#include <functional>

// The value a dialog ends with when the test's actions left it open.
constexpr int kLeftOpen = -99;

// Starts drive as soon as the modal loop turns and returns what DoModal returned. A guard ends a
// dialog that drive left open, so that a failing test reports instead of hanging.
inline int RunModal(CDialog& dialog, const std::function<void()>& drive) {
  QTimer::singleShot(0, &dialog, drive);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &dialog, [&dialog] { dialog.EndDialog(kLeftOpen); });
  guard.start(10000);
  return dialog.DoModal();
}
