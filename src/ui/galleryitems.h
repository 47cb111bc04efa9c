// Ribbon galleries: a scrollable grid of items that draw themselves, and the item kinds the
// program defines on it (style sets, theme colours and fonts, a table-size picker, colour
// swatches, font faces, and the multiple-undo list with its caption).
#pragma once

#include "ui/ribbongallery.h"

#include <QLabel>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class CControlGallery;
class QPainter;

// One item of a gallery: id, position, caption, tooltip, data word, own size (empty: the
// gallery's) and the label flag (a caption row across the gallery).
class CGalleryItem {
public:
  CGalleryItem() = default;
  CGalleryItem(int id, const QString& caption) : m_nId(id), m_strCaption(caption) {}
  virtual ~CGalleryItem() = default;
  // The gallery's standard drawing: the state background, then the caption.
  virtual void DrawItem(QPainter& p, CControlGallery* gallery, const QRect& rect, bool enabled, bool selected,
                        bool pressed, bool checked);

  int m_nId = 0;
  int m_nIndex = -1;
  QString m_strCaption;
  QString m_strToolTip;
  QString m_strData;
  QSize m_szItem;
  bool m_bLabel = false;
};

// The framework's look, in one place.
namespace galleryart {
// The standard item background of a popup bar for the states (nothing when idle).
void DrawItemBackground(QPainter& p, const QRect& rect, bool enabled, bool selected, bool pressed, bool checked);
QColor TextColour(bool enabled);
void DrawCheckMark(QPainter& p, const QRect& rect);
// Single line, vertically centred, with an ellipsis when too long.
void DrawItemText(QPainter& p, const QRect& rect, const QString& text, int flags = 0);
constexpr int kColumnWidth = 24;  // the popup bar's icon column
constexpr int kTextGap = 4;
}  // namespace galleryart

class CGalleryItemStyleSet : public CGalleryItem {
public:
  CGalleryItemStyleSet(int id, const QString& caption) : CGalleryItem(id, caption) {}
  void DrawItem(QPainter& p, CControlGallery* gallery, const QRect& rect, bool enabled, bool selected, bool pressed,
                bool checked) override;
};

class CGalleryItemThemeColors : public CGalleryItem {
public:
  CGalleryItemThemeColors(int theme, const QString& caption);
  void DrawItem(QPainter& p, CControlGallery* gallery, const QRect& rect, bool enabled, bool selected, bool pressed,
                bool checked) override;
};

class CGalleryItemThemeFonts : public CGalleryItem {
public:
  CGalleryItemThemeFonts(int theme, const QString& caption);
  void DrawItem(QPainter& p, CControlGallery* gallery, const QRect& rect, bool enabled, bool selected, bool pressed,
                bool checked) override;
};

// A cell of the table-size picker.
class CGalleryItemTable : public CGalleryItem {
public:
  explicit CGalleryItemTable(int id) { m_nId = id; }
  void DrawItem(QPainter& p, CControlGallery* gallery, const QRect& rect, bool enabled, bool selected, bool pressed,
                bool checked) override;
};

// The picker's caption row: "RxC Table" for the hovered cell, else "Insert Table".
class CGalleryItemTableLabel : public CGalleryItem {
public:
  CGalleryItemTableLabel() { m_bLabel = true; }
  void DrawItem(QPainter& p, CControlGallery* gallery, const QRect& rect, bool enabled, bool selected, bool pressed,
                bool checked) override;
};

// A colour swatch; the id is the colour as 0x00BBGGRR.
class CGalleryItemFontColor : public CGalleryItem {
public:
  // The tooltip from the string table's text; gaps above and below; the gallery's size.
  CGalleryItemFontColor(unsigned colorRef, const QString& stringTableText);
  // Captioned; 17 wide, 17 high less 2 for each missing gap.
  CGalleryItemFontColor(unsigned colorRef, const QString& name, bool topGap, bool bottomGap);
  void DrawItem(QPainter& p, CControlGallery* gallery, const QRect& rect, bool enabled, bool selected, bool pressed,
                bool checked) override;
  bool m_bTopMargin = true;
  bool m_bBottomMargin = true;
};

class CGalleryItemFontFace : public CGalleryItem {
public:
  explicit CGalleryItemFontFace(const QString& face) { m_strCaption = face; }
  void DrawItem(QPainter& p, CControlGallery* gallery, const QRect& rect, bool enabled, bool selected, bool pressed,
                bool checked) override;
};

// An entry of the undo list: lit from the top down to the item under the pointer.
class CGalleryItemUndo : public CGalleryItem {
public:
  explicit CGalleryItemUndo(const QString& caption) { m_strCaption = caption; }
  void DrawItem(QPainter& p, CControlGallery* gallery, const QRect& rect, bool enabled, bool selected, bool pressed,
                bool checked) override;
};

// A static caption control of a popup bar, known by its command id.
class CControlStatic : public QLabel {
  Q_OBJECT
public:
  CControlStatic(int id, const QString& caption, QWidget* parent = nullptr);
  int GetID() const { return m_nId; }

private:
  int m_nId;
};

// The gallery: items laid out left to right in columns of the item width, labels across a
// whole row; the item under the pointer is the selected one, a click notifies.
class CControlGallery : public QWidget, public IRibbonGallery {
  Q_OBJECT
public:
  CControlGallery(int id, QWidget* parent = nullptr);
  ~CControlGallery() override;

  int GetID() const { return m_nId; }
  void SetItemSize(QSize size) { m_szItem = size; }
  QSize GetItemSize() const { return m_szItem; }
  // The items collection.
  CGalleryItem* AddItem(std::unique_ptr<CGalleryItem> item);
  CGalleryItem* InsertItem(int position, std::unique_ptr<CGalleryItem> item);
  int GetItemCount() const { return static_cast<int>(m_Items.size()); }
  CGalleryItem* GetItem(int index) const;
  // The selected (hovered) item's index, -1 when none.
  int GetSelectedItem() const { return m_nSelected; }
  void SetSelectedItem(int index);
  int GetCheckedItem() const { return m_nChecked; }
  // The area items are laid out in, and each item's rectangle in it.
  QRect GetItemsRect() const;
  QRect GetItemRect(int index) const;
  int HitTest(QPoint point) const;
  void OnSelectionChanged() override {}
  // Draws the whole gallery into an image of the widget's size.
  QImage Render();

  // --- IRibbonGallery
  void SetCheckedItem(int id) override;
  int SelectedItemId() const override;
  int SelectedIndex() const override { return m_nSelected; }
  void RemoveAllItems() override;
  void AddItem(int id, const QString& text) override;
  int ItemHeight() const override { return m_szItem.height(); }
  void SetHeight(int pixels) override;

signals:
  void itemClicked(int index);

protected:
  // The kind of item AddItem(id, text) makes.
  virtual std::unique_ptr<CGalleryItem> MakeItem(int id, const QString& text);
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void Paint(QPainter& p);
  void Reindex();

  int m_nId;
  QSize m_szItem{22, 22};
  std::vector<std::unique_ptr<CGalleryItem>> m_Items;
  int m_nSelected = -1;
  int m_nChecked = -1;
  bool m_bPressed = false;
};

// The undo list: its caption control reads "Undo N Actions" or "Cancel".
class CControlGalleryUndo : public CControlGallery {
  Q_OBJECT
public:
  static constexpr int kSchemaVersion = 38;
  explicit CControlGalleryUndo(int id, QWidget* parent = nullptr) : CControlGallery(id, parent) {}
  static std::unique_ptr<CControlGalleryUndo> NewInstance(int id) { return std::make_unique<CControlGalleryUndo>(id); }
  // A new undo gallery with this one's id, size and items.
  std::unique_ptr<CControlGalleryUndo> MakeCopy(bool recursive) const;
  void OnSelectionChanged() override;

protected:
  std::unique_ptr<CGalleryItem> MakeItem(int id, const QString& text) override;
};

// --- the fill functions
void AddResourceColors(CControlGallery& gallery);
void AddBasicColors(CControlGallery& gallery);
void AddThemeColors(CControlGallery& gallery, int theme);
void AddFontFaces(CControlGallery& gallery);

// The fixed data the items draw.
namespace galleryfonts {
constexpr int kThemeCount = 8;
struct ThemeFonts {
  const char* heading;
  const char* body;
};
// Generic families of our own; the platform's font configuration picks the faces.
extern const ThemeFonts kThemeFonts[kThemeCount];
// The faces listed first in a font-face gallery, as generic families.
extern const char* const kPreferredFaces[2];
// The installed family a generic family resolves to.
QString ResolveFamily(const char* family);
}  // namespace galleryfonts

struct ThemeColour {
  const char* column;
  const char* name;
  int r, g, b;
};
extern const ThemeColour kThemeColours[10];
