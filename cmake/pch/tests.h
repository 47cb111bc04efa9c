// Precompiled for the test programs: the widget headers, GoogleTest, GoogleMock and Qt Test.
#pragma once
#include "widgets.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
