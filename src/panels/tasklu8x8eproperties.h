// The panel of the LU8x8E and LU4x4E matrices (device kinds 13 and 12): the Tar8x8 panel
// without its firmware group and without renaming. An input mode is kept in the device only.
#pragma once

#include "panels/taskexpansionmatrix.h"

class CTaskLU8x8EProperties : public CTaskExpansionMatrixPanel {
  Q_OBJECT
public:
  CTaskLU8x8EProperties() : CTaskExpansionMatrixPanel(QStringLiteral("QX-LU8x8E")) {}
};
