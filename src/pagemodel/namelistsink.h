// Where the page model's name lists go: a picker's drop-down list in the program (an adapter
// over QComboBox lives with the widgets). Names are added at the end, in the walk's order.
#pragma once

#include <QString>

class INameListSink {
public:
  virtual ~INameListSink() = default;
  virtual void AddString(const QString& name) = 0;
};
