// The fallback panel, shown whenever no model panel applies: one group "Device Information."
// with an IP Address field that takes part in nothing. And the MAC normaliser that every MAC
// Address field uses.
#pragma once

#include "panels/propertypanel.h"

#include <QString>

class QLineEdit;

// The MAC address as typed, in the canonical "%02X:%02X:%02X:%02X:%02X:%02X" form: up to six
// hexadecimal numbers separated by ":", reading stops at the first character that does not fit
// and the numbers not read are 0.
QString NormalizeMacAddress(const QString& text);

class CTaskEmptyProperties : public CPropertyPanel {
  Q_OBJECT
public:
  CTaskEmptyProperties() = default;

  QLineEdit* IPAddressEdit() const { return m_pIPAddress; }

protected:
  bool OnInitDialog() override;

private:
  QLineEdit* m_pIPAddress = nullptr;
};

// The panel of a model whose own panel is still to come: a frame panel showing its caption.
class CTaskStandInProperties : public CPropertyPanel {
  Q_OBJECT
public:
  explicit CTaskStandInProperties(const QString& caption) : m_strCaption(caption) {}
  void UpdateFromDevice(void* object) override { m_pObject = object; }
  void ForgetObject(const void* object) override {
    if (object == m_pObject)
      m_pObject = nullptr;
  }
  QString Caption() const { return m_strCaption; }

protected:
  bool OnInitDialog() override;

private:
  QString m_strCaption;
  void* m_pObject = nullptr;  // not owned
};
