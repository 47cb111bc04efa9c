// What the page model uses of the panel project and the render layer, which lie above it. The
// panel project implements IPanelProject, its render objects IRenderObject and its image store
// ITextureCache; the page model keeps plain pointers to them and owns none.
#pragma once

#include "pagemodel/panelgeometry.h"

#include <QString>

class CElement;
class CPage;
class CScreen;
class CSDevice;
class IElementTimers;
class QIODevice;

// The drawing of one element. The project's scene makes and deletes it; the element's body
// asks for it and hands it to the element.
class IRenderObject {
public:
  virtual ~IRenderObject() = default;

  // Shown and, while the element's runtime visible is not 0, hit-testable; mode 2 when the
  // element is activated with a context, else 0 (the designer picks only non-zero modes).
  virtual void Show(int mode) = 0;
  virtual void Hide() = 0;
  virtual bool IsShown() const = 0;
  // Re-inserts a shown object at the new depth.
  virtual void UpdateDepth(int depth) = 0;

  // The element's display rectangle, its clip and the origin it is relative to.
  virtual void SetRect(const PanelRect& display, const PanelRect& clip, PanelPoint origin) = 0;
  // The clipped on-screen rectangle; empty when nothing of the element is on screen.
  virtual PanelRect GetVisibleRect() const = 0;
  // The point lies in the visible rectangle of a shown, visible object.
  virtual bool PtInRect(int x, int y) const = 0;

  // The designer's marks.
  virtual void Select() = 0;
  virtual void Deselect() = 0;
  virtual void Hover() = 0;
  virtual void Unhover() = 0;
  virtual void Focus() = 0;
  virtual void Unfocus() = 0;
  // The arrangement marker: non-zero draws the guides emphasised.
  virtual void SetMark(int mark) = 0;

  // Rebuild the drawing from the element's text or graphic body; false when the object is not
  // of that kind (nothing happens then).
  virtual bool BuildText() = 0;
  virtual bool BuildGraphic() = 0;
  // Reloads the picture from the default image folder.
  virtual void RefreshImage() = 0;
  // Copies the picture file into the default image folder, when the object has one.
  virtual void CopyImageToDefaultFolder() = 0;
};

// The image store, as the element library's image packs use it.
class ITextureCache {
public:
  virtual ~ITextureCache() = default;
  // True when no picture of that name is known; otherwise the picture gains a reference and is
  // appended to the open pack once, and the answer is whether it is loaded.
  virtual bool ExportImage(QIODevice* packFile, const QString& name) = 0;
};

// The panel project that pages, screens and elements belong to.
class IPanelProject {
public:
  virtual ~IPanelProject() = default;

  // True while the project has an owner main window (projects shown for a device): property
  // changes then reach only the runtime copies.
  virtual bool IsAttached() const = 0;
  // Null when the project controls no device.
  virtual CSDevice* GetControllingDevice() const = 0;
  // The canvas that runs element timers, and its repaint without erasing; null and nothing
  // when there is no canvas.
  virtual IElementTimers* ElementTimers() = 0;
  virtual void RedrawCanvas() = 0;

  // --- render objects
  // The element's render object, of the kind its body draws; the caller later destroys it.
  virtual IRenderObject* CreateRenderObject(CElement* element) = 0;
  // A picture object; an empty name gives one without a picture.
  virtual IRenderObject* CreateImageRenderObject(CElement* element, const QString& picture) = 0;
  // Removes and deletes the object; null is ignored.
  virtual void DestroyRenderObject(IRenderObject* object) = 0;

  // printf-like formatting of up to four text values (d, x, X, s, f with flags, width, precision).
  virtual QString FormatText(const QString& pattern, const QString& v1, const QString& v2,
                             const QString& v3, const QString& v4) = 0;

  // --- pages
  virtual CPage* GetCurrentPage() const = 0;
  virtual void SetCurrentPage(CPage* page, bool force) = 0;
  // Forgets the screen when it is one of the project's; true when it was.
  virtual bool DetachScreen(CScreen* screen) = 0;
  // The page is leaving its tree: every layer or overlay slot on it or on a page below it is
  // hidden and forgotten, so that no slot points outside the project's screens.
  virtual void ForgetPage(CPage* page) = 0;

  // --- renames and broadcasts, on the active screen
  virtual void RenameInPages(const QString& newName, const QString& oldName, const QString& page,
                             const QString& parent, const QString& grandparent) = 0;
  // The page at the path first, second, third takes the new name.
  virtual void RenamePage(const QString& newName, const QString& first, const QString& second,
                          const QString& third) = 0;
  // A page moved: its current path, then the path it had.
  virtual void BroadcastEvent(const QString& t1, const QString& t2, const QString& t3,
                              const QString& t4, const QString& t5, const QString& t6) = 0;

  // --- element events, passed on to the controlling device
  virtual void OnButtonPressed(const QString& element) = 0;
  virtual void OnSliderChanged(const QString& element, const QString& value) = 0;
  virtual void OnTouchPadDown(const QString& element, int x, int y) = 0;
  virtual void OnTouchPadDrag(const QString& element, int x, int y) = 0;
  virtual void OnTouchPadUp(const QString& element, int x, int y) = 0;
  virtual void OnElementHit(CElement* element, int value) = 0;
};
