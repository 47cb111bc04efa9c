// The element library: reusable panel pages, elements or devices sorted into named tabs, kept
// in one JSON file, with a small preview picture of every page and element drawn through the
// library's own panel project and kept in one picture list per tab.
#pragma once

#include "device/csdevice.h"
#include "pagemodel/page.h"
#include "platform/filereader.h"
#include "project/deviceproject.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CElement;
class ICanvasHost;
class ITextureCache;
class QIODevice;
class QListWidget;
class QWidget;

// One tab's preview pictures, all of one size. A picture is kept at its object's position; a
// place without a drawn picture holds a blank one, so the list stays in step with the objects.
class CLibraryImageList {
public:
  explicit CLibraryImageList(int size = 0) : m_nSize(size) {}
  int Size() const { return m_nSize; }
  int Count() const { return static_cast<int>(m_Images.size()); }
  // The picture fitted into the list's size keeping its proportions, the mask colour made
  // transparent; inserted at `position` (clamped to the end). Answers the index.
  int Insert(int position, const QImage& picture, uint32_t maskColour);
  int InsertBlank(int position);
  void Remove(int position);
  void Swap(int a, int b);
  const QImage& At(int position) const { return m_Images[static_cast<size_t>(position)]; }

private:
  int m_nSize;
  std::vector<QImage> m_Images;
};

class CLibrary {
public:
  static constexpr int kSlots = 32;
  static constexpr int kMaxFileTabs = 31;  // what Load and Import accept, and AddTab makes
  static constexpr int kTypeDevice = 3, kTypePage = 14, kTypeElement = 15;
  static constexpr uint32_t kMaskColour = 0xFFFFFF;

  // What a removal hands back: a page or device goes back to the caller; an element of an
  // element library is destroyed.
  struct Removed {
    std::unique_ptr<CPage> page;
    std::unique_ptr<CSDevice> device;
  };

  CLibrary();
  ~CLibrary();
  CLibrary(const CLibrary&) = delete;
  CLibrary& operator=(const CLibrary&) = delete;

  // The main window: its image store becomes the library project's and scene's.
  void SetOwner(ICanvasHost* owner);
  // The reference for preview pictures; without one no preview is drawn.
  void SetPreviewWindow(QWidget* window) { m_pPreviewWindow = window; }

  // --- files
  // False when nothing was written (no path, or the file could not be written: the flag stays).
  // The file is written over only while it is the one this library read or last wrote; one that
  // another writer changed since (or that came where none was read) is kept, and the box says so.
  virtual bool Save(const QString& path);
  virtual bool Load(const QString& path);
  void SaveIfModified(const QString& path);
  void AskSave();
  void Clear();
  bool ExportToPack(QIODevice& packFile, const QString& entryName);
  bool Import(const char* text, int64_t length);

  // --- tabs
  int AddTab(const QString& name);
  void RemoveTab(unsigned index);
  QString GetTabName(unsigned index) const;
  void MoveTabUp(unsigned index);
  void MoveTabDown(unsigned index);
  int GetTabCount() const { return static_cast<int>(m_TabNames.size()); }

  // --- objects
  // A page is taken over; an element is copied under a name the user gives; a device library
  // adds nothing. An object of another sort than the library's adds nothing either.
  void AddObject(std::unique_ptr<CPage> page, unsigned tab, unsigned position);
  void AddObject(CElement* element, unsigned tab, unsigned position);
  void AddObject(CSDevice* device, unsigned tab, unsigned position);
  void AddImageFile(const QString& fileName, unsigned tab, unsigned position);
  Removed RemoveObject(const void* object, unsigned tab);
  Removed RemoveObjectAt(unsigned position, unsigned tab);
  void MoveObjectUp(unsigned position, unsigned tab);
  void MoveObjectDown(unsigned position, unsigned tab);
  QString GetObjectName(unsigned tab, unsigned position) const;
  QString GetElementName(unsigned position, unsigned tab) const;
  void RenameElement(const QString& name, unsigned position, unsigned tab);
  CElement* FindElement(const QString& tabName, const QString& elementName) const;
  void FillList(QListWidget* list, unsigned tab) const;
  // The picture of `object` (a CPage of a page library, a CElement of an element library).
  bool RenderPreview(const void* object, QImage* bitmap, int sizeMode);
  int GetIconSize() const;
  bool LoadTextures(QIODevice* packFile, ITextureCache* cache);

  // --- state
  const QString& GetName() const { return m_strName; }
  void SetName(const QString& name) { m_strName = name; }
  const QString& GetPath() const { return m_strPath; }
  int GetType() const { return m_nType; }
  void SetType(int type) { m_nType = type; }
  int GetSubtype() const { return m_nSubtype; }
  void SetSubtype(int subtype) { m_nSubtype = subtype; }
  int GetSizeMode() const { return m_nSizeMode; }
  void SetSizeMode(int mode) { m_nSizeMode = mode; }
  int IsModified() const { return m_nModified; }
  int GetObjectCount(unsigned tab) const;
  const void* GetObject(unsigned tab, unsigned position) const;
  CElement* GetElement(unsigned tab, unsigned position) const;
  CPage* GetPage(unsigned tab, unsigned position) const;
  QString GetPreviewName(unsigned tab, unsigned position) const;
  const CLibraryImageList* GetImageList(unsigned tab) const;
  QString GetTabPreview(unsigned index) const;
  CDeviceProject& Project() { return m_Project; }
  CPage& Page() { return m_Page; }
  // The view rectangle and scale a preview of a W x H source is drawn with in `sizeMode`, and
  // the picture's size.
  struct PreviewGeometry {
    PanelRect view;
    float scale = 1.0f;
    QSize picture;
  };
  static PreviewGeometry ComputePreviewGeometry(const PanelRect& source, int sizeMode);

private:
  struct Object {
    std::unique_ptr<CPage> page;
    std::unique_ptr<CElement> element;
    std::unique_ptr<CSDevice> device;
    const void* Get() const;
  };
  struct Slot {
    std::vector<Object> objects;
    QStringList previews;
    std::unique_ptr<CLibraryImageList> images;
  };

  bool TabInRange(unsigned tab) const { return tab < m_TabNames.size() && tab < kSlots; }
  void ClearSlot(Slot& slot);
  void MakeImageList(Slot& slot);
  // Draws the object's preview and puts it (or a blank) into the tab's list at `position`;
  // answers the preview name (empty when nothing was drawn).
  QString AddPreview(Slot& slot, unsigned position, const void* object, const QString& name);
  // Inserts at `position`, or appends when it is beyond the end; answers the index used.
  static unsigned InsertPosition(const Slot& slot, unsigned position);
  bool HasElementNamed(const Slot& slot, const QString& name) const;
  std::unique_ptr<CElement> NewElement();
  void ShowMessage(const QString& text) const;

  // The project and page come first, so they outlive the objects that draw in them.
  CDeviceProject m_Project{nullptr, nullptr};
  CPage m_Page{nullptr, &m_Project, nullptr};
  QString m_strName;
  QString m_strPath;
  qxms::FileIdentity m_Read;  // m_strPath as read or last written here (nothing: only a new file)
  std::vector<QString> m_TabNames;
  std::vector<QString> m_TabPreviews;
  std::array<Slot, kSlots> m_Slots;
  int m_nType = 0;
  int m_nSubtype = 0;
  int m_nSizeMode = 5;
  int m_nModified = 0;
  ICanvasHost* m_pOwner = nullptr;
  QWidget* m_pPreviewWindow = nullptr;
};
