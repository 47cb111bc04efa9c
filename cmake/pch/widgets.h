// Precompiled for the libraries with widgets: the system headers of gui.h and the common widgets.
// Not QApplication: it brings X11's global "Display" into every file.
#pragma once
#include "gui.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
