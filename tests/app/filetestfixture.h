// What the tests of the file writers and readers share: a temporary program folder, the
// prompts answered and recorded, and files put in place.
#pragma once

#include "common/fakeprompts.h"
#include "common/testutil.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

inline void PutFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

class FileTestFixture : public ::testing::Test {
protected:
  void SetUp() override { qxms::ResetFolders(); }
  void TearDown() override { qxms::ResetFolders(); }
  QString Path(const QString& relative) const { return home.Path() + relative; }
  // Every message box's text so far, one a line.
  QString Boxes() const {
    QString all;
    for (const auto& box : prompts.boxes)
      all += box.text + QLatin1Char('\n');
    return all;
  }
  bool Boxed(const QString& text) const { return Boxes().contains(text); }

  TempHome home;
  FakePrompts prompts;
};
