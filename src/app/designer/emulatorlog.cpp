// The emulator's action log: a detail line in the Status log for each press, release and move on
// the canvas device's panel, only while the detail log is on.
#include "app/designer/designer.h"
#include "device/csdevice.h"

namespace {

QString PointText(int x, int y) { return QString::asprintf("%d-%d\r\n", x, y); }

// Writes T + Device:"D" + what; only with a canvas device and the detail log on.
void LogEmulatorAction(IDesignerHost& host, const QString& what) {
  CSDevice* device = host.CanvasDevice();
  if (!device || host.DetailLogLevel() <= 0)
    return;
  host.AddStatusLine(host.FormatTimeStamp() + QStringLiteral("Device:\"") + device->m_Edit.m_strName +
                     QStringLiteral("\" ") + what);
}

}  // namespace

void CDesigner::LogButtonPressed(const QString& name) {
  LogEmulatorAction(m_host, QStringLiteral("Pressed Button:\"") + name + QStringLiteral("\"\r\n"));
}

void CDesigner::LogSliderMoved(const QString& name, const QString& value) {
  LogEmulatorAction(m_host, QStringLiteral("Move Slider:\"") + name + QStringLiteral("\" to Value:") + value +
                                QStringLiteral("\r\n"));
}

void CDesigner::LogImagePressed(const QString& name, int x, int y) {
  LogEmulatorAction(m_host, QStringLiteral("Pressed Image:\"") + name + QStringLiteral("\" at ") + PointText(x, y));
}

void CDesigner::LogImageReleased(const QString& name, int x, int y) {
  LogEmulatorAction(m_host, QStringLiteral("Released Image:\"") + name + QStringLiteral("\" at ") + PointText(x, y));
}

void CDesigner::LogImageMoved(const QString& name, int x, int y) {
  LogEmulatorAction(m_host, QStringLiteral("Move Image:\"") + name + QStringLiteral("\" to ") + PointText(x, y));
}
