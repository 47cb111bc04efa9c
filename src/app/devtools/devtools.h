// Developer tools for preparing the program's data files: the bulk encipher with its round-trip
// check, the single-file decipher and the Targa to PNG conversion, each run beside the window on
// the program's file pool (one at a time, the wait cursor shown until it ends); and small helpers
// (synthetic mouse input, cursors, a rolling sequence number, a time text). The window owns it;
// it reaches the window only through IDevToolsHost.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <Qt>
#include <memory>

class QWidget;

// What the developer tools ask of the window: the log their runs report to.
class IDevToolsHost {
public:
  virtual ~IDevToolsHost() = default;
  virtual void AddStatusLineTimed(const QString& text) = 0;
};

class CDevTools {
public:
  // `chooserParent`: the parent of the file chooser a command opens without a folder.
  CDevTools(IDevToolsHost& host, QWidget* chooserParent);
  ~CDevTools();
  CDevTools(const CDevTools&) = delete;
  CDevTools& operator=(const CDevTools&) = delete;

  // A folder's or a file's work; an empty argument asks the user for a file.
  void EncryptAllFiles(const QString& folder);
  void DecryptFileToBackup(const QString& path);
  void ConvertAllTgaToPng(const QString& folder);
  bool FolderWorkUnderway() const { return m_pFolderWork != nullptr; }

  int TakeSequenceNumber();
  void ClearSequenceNumber() { m_nLastSequence = 0; }
  static QString GetTimeText();
  static void SetStandardCursor(Qt::CursorShape shape);
  // A screen point as absolute mouse input (0..65535) on a screen of width x height pixels.
  static QPoint NormalizeMousePoint(int x, int y, int width, int height);
  static void SimulateMouseMove(int x, int y);
  static void SimulateLeftButtonDown();
  static void SimulateLeftButtonUp();
  static void SimulateLeftClick() {
    SimulateLeftButtonDown();
    SimulateLeftButtonUp();
  }

  // The last listing of a folder: worked through again when the next folder cannot be listed.
  QStringList m_FolderNames, m_FileNames;
  int m_nLastSequence = 0, m_nNextSequence = 1;

  struct FolderWork;

private:
  // True, with a line, while a run is under way: a second would write into the same folders.
  bool RefusedWhileBusy(const char* title);
  void StartFolderWork(std::shared_ptr<FolderWork> work);
  void TakeFolderWork(FolderWork& work);

  IDevToolsHost& m_host;
  QWidget* m_pChooserParent;
  std::shared_ptr<FolderWork> m_pFolderWork;
  // What a run's end finds on the window's thread: this, while it lives.
  std::shared_ptr<CDevTools*> m_pSelf;
};
