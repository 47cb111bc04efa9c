// A drop-down list as the page model's name-list sink: each name becomes the last item.
#pragma once

#include "pagemodel/namelistsink.h"

#include <QComboBox>

class CComboNameList : public INameListSink {
public:
  explicit CComboNameList(QComboBox& combo) : m_Combo(combo) {}
  void AddString(const QString& name) override { m_Combo.addItem(name); }

private:
  QComboBox& m_Combo;
};
