// The control-system project record: always the empty "New CS Project" in this program; its
// only running behaviour is the idle clock that the canvas ticks every 60 seconds.
#pragma once

#include "project/estexture.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

class CSDevice;
class CSLibraryManager;
class QIODevice;

class ISProjectOwner {
public:
  virtual ~ISProjectOwner() = default;
  virtual void UpdateTitle() = 0;
};

class CSProject {
public:
  static constexpr int kLibraryCount = 3;
  static constexpr int kTextListCount = 3;
  // Input this recent makes a tick an active one.
  static constexpr qint64 kActiveWindowMs = 2 * 60 * 1000;

  CSProject();
  // Also releases the devices and libraries that Clear would.
  ~CSProject();
  CSProject(const CSProject&) = delete;
  CSProject& operator=(const CSProject&) = delete;

  // One clock step: counts the tick, and an active tick when the idle time read as a time of
  // day is below two minutes; then the owner refreshes its title.
  void OnTimeTick();
  // The user's last input (mouse press, highlighted menu item, key): now, in UTC.
  void NoteInput();

  // The name in the archive form of wide strings, then the device count (32-bit little-endian).
  // Loading reads the same; false, with nothing changed, when the bytes are short or malformed.
  bool Serialize(QIODevice& archive, bool storing);

  // Empties the content and zeroes the counts; the name and the last input time stay.
  void Clear();

  uint8_t m_bFlag = 0;
  QString m_strTextA;
  int m_nValueA = 0;
  QString m_strName = QStringLiteral("New CS Project");
  std::vector<std::unique_ptr<CSDevice>> m_Devices;
  std::array<std::unique_ptr<CSLibraryManager>, kLibraryCount> m_pLibraries;
  std::array<QStringList, kTextListCount> m_TextLists;
  int m_nValueB = 0;
  ISProjectOwner* m_pOwner = nullptr;
  ESTextureCache m_Images;  // creates a missing image when one is looked up
  int m_nValueC = 0;
  int m_nValueD = 0;
  int m_nValueE = 0;
  int m_nTickCount = 0;
  int m_nActiveTickCount = 0;
  QDateTime m_LastInput;  // UTC; the construction time until the first input
  QByteArray m_strTextB;
};

// The class library's archive form of a wide string: FF, FFFE, then the length (a byte below
// FF, else FF and a word below FFFF, else FF FFFF and a double word), then UTF-16LE characters.
QByteArray ArchiveWideString(const QString& text);
// Reads either archive form (8-bit text through Latin-1, or wide); false when the bytes end
// before the length or the characters it announces.
bool ReadArchiveString(QIODevice& archive, QString& text);
