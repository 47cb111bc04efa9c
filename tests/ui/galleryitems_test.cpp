/*
 * Checks gallery controls by selecting items, rendering to an image and comparing single pixels,
 * captions and item counts. Selection drives everything: an index set on the gallery decides which
 * cells light up and what the caption or label says, and -1 returns both to their idle state.
 * Other cases fill a gallery through the colour and font helpers and check the order, sizes and
 * names of what was added. The pixel positions follow from the item sizes set in each test, so the
 * two must change together.
 */
#include "ui/galleryitems.h"

#include <QFontDatabase>
#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QColor PixelAt(const QImage& image, QPoint p) { return QColor(image.pixel(p)); }

// The undo list as its popup shows it: the gallery over its caption control.
struct UndoPopup {
  // Nothing links gallery and caption explicitly; they share the id 468 and the parent bar. Five
  // rows of 20 plus 2 make 102 pixels, and the remaining 24 of the bar's 126 are for the caption.
  UndoPopup() {
    auto* layout = new QVBoxLayout(&bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    gallery = new CControlGalleryUndo(468, &bar);
    gallery->SetItemSize(QSize(180, 20));
    caption = new CControlStatic(468, QStringLiteral("Cancel"), &bar);
    layout->addWidget(gallery);
    layout->addWidget(caption);
    for (int i = 1; i <= 5; ++i)
      gallery->AddItem(i - 1, QString::asprintf("Undo String %i", i));
    gallery->SetHeight(5 * gallery->ItemHeight() + 2);
    bar.resize(180, 5 * 20 + 2 + 24);
    bar.show();
  }
  QWidget bar;
  CControlGalleryUndo* gallery;
  CControlStatic* caption;
};

TEST(GalleryItems, UndoListLightsFromTheTopAndCountsInItsCaption) {
  UndoPopup popup;
  popup.gallery->SetSelectedItem(2);
  EXPECT_EQ(popup.caption->text(), "Undo 3 Actions");
  EXPECT_EQ(popup.gallery->SelectedItemId(), 2);
  QImage image = popup.gallery->Render();
  for (int i = 0; i < 5; ++i) {
    const QRect r = popup.gallery->GetItemRect(i);
    // Any centre pixel other than the idle background counts as lit. Selecting index 2 lights rows
    // 0 to 2, hence three actions in the caption.
    EXPECT_EQ(PixelAt(image, r.center()) != QColor(250, 250, 250), i <= 2) << i;
  }
  // The picture is saved only when the environment names a directory; the checks do not depend on
  // it.
  if (qEnvironmentVariableIsSet("QXMS_SHOT_DIR"))
    popup.bar.grab().save(qEnvironmentVariable("QXMS_SHOT_DIR") + "/undo_gallery.png");

  popup.gallery->SetSelectedItem(-1);
  EXPECT_EQ(popup.caption->text(), "Cancel");
  image = popup.gallery->Render();
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(PixelAt(image, popup.gallery->GetItemRect(i).center()), QColor(250, 250, 250)) << i;

  // A copy is an undo gallery with the same items; without a caption control nothing breaks.
  auto copy = popup.gallery->MakeCopy(true);
  // An assertion rather than an expectation, because the next line dereferences item 4.
  ASSERT_EQ(copy->GetItemCount(), 5);
  EXPECT_EQ(copy->GetItem(4)->m_strCaption, "Undo String 5");
  copy->SetSelectedItem(1);
}

TEST(GalleryItems, TablePickerLightsTheRectangleUpToTheHoveredCell) {
  CControlGallery picker(500);
  picker.SetItemSize(QSize(18, 18));
  // Ten columns of 18 pixels make 180, the label's width; the height is the 22 pixel label plus
  // three rows of 18.
  picker.resize(10 * 18, 22 + 3 * 18);
  picker.AddItem(std::make_unique<CGalleryItemTableLabel>())->m_szItem = QSize(180, 22);
  for (int i = 1; i <= 30; ++i)
    picker.AddItem(std::make_unique<CGalleryItemTable>(i));
  // The label is item 0, so cell numbers equal item indices. For 13, 12 / 10 + 1 gives row 2 and
  // 12 % 10 + 1 gives column 3, so 2 x 3 = 6 cells light up.
  picker.SetSelectedItem(13);
  const QImage image = picker.Render();
  EXPECT_EQ(picker.GetItem(0)->m_strCaption, "2x3 Table");
  int lit = 0;
  for (int p = 1; p <= 30; ++p) {
    const QRect r = picker.GetItemRect(p);
    const bool isLit = PixelAt(image, r.topLeft()) == QColor(239, 72, 16);
    const int row = (p - 1) / 10 + 1, column = (p - 1) % 10 + 1;
    EXPECT_EQ(isLit, row <= 2 && column <= 3) << p;
    lit += isLit;
  }
  EXPECT_EQ(lit, 6);
  picker.SetSelectedItem(-1);
  picker.Render();
  EXPECT_EQ(picker.GetItem(0)->m_strCaption, "Insert Table");

  // Without columns nothing can be hovered.
  picker.SetItemSize(QSize(0, 18));
  // With a cell width of 0 there is no column count to work from, so selecting 5 must leave the
  // label idle instead of naming a table.
  picker.SetSelectedItem(5);
  picker.Render();
  EXPECT_EQ(picker.GetItem(0)->m_strCaption, "Insert Table");
}

TEST(GalleryItems, ColourSets) {
  CControlGallery theme(467);
  AddThemeColors(theme, 0);
  ASSERT_EQ(theme.GetItemCount(), 60);
  const int heights[6] = {17, 15, 13, 13, 13, 15};
  // The 60 colours are six rows of ten, so row * 10 + 4 picks the fifth colour of each row.
  for (int row = 0; row < 6; ++row)
    EXPECT_EQ(theme.GetItem(row * 10 + 4)->m_szItem.height(), heights[row]) << row;
  EXPECT_EQ(theme.GetItem(4)->m_strCaption, "Blue, Accent 1");
  EXPECT_EQ(theme.GetItem(14)->m_strCaption, "Blue, Accent 1, Lighter 80%");
  EXPECT_EQ(theme.GetItem(50)->m_strCaption, "White, Background 1, Darker 50%");
  // White darkened by half is mid grey.
  EXPECT_EQ(theme.GetItem(50)->m_nId, 0x808080);

  CControlGallery resource(467);
  AddResourceColors(resource);
  ASSERT_EQ(resource.GetItemCount(), 15);
  auto* yellow = static_cast<CGalleryItemFontColor*>(resource.GetItem(0));
  // The id holds red in its lowest byte: yellow, with full red and green and no blue, is 0x00FFFF
  // and not 0xFFFF00.
  EXPECT_EQ(yellow->m_nId, 0x00FFFF);
  EXPECT_EQ(yellow->m_strToolTip, "Yellow");
  EXPECT_TRUE(yellow->m_bTopMargin && yellow->m_bBottomMargin);
  EXPECT_FALSE(yellow->m_szItem.isValid());  // the gallery's own size

  CControlGallery basic(467);
  AddBasicColors(basic);
  ASSERT_EQ(basic.GetItemCount(), 10);
  EXPECT_EQ(basic.GetItem(9)->m_strCaption, "Purple");
  EXPECT_EQ(basic.GetItem(9)->m_szItem, QSize(17, 17));
}

TEST(GalleryItems, ThemeColoursEntryShowsTextTwoThenBackgroundTwo) {
  CControlGallery gallery(464);
  gallery.SetItemSize(QSize(300, 28));
  gallery.resize(300, 28);
  gallery.AddItem(std::make_unique<CGalleryItemThemeColors>(0, QStringLiteral("Office")));
  const QImage image = gallery.Render();
  // R = (2, 2, 110, 26); its swatches start at (4, 4), 20 pixels square, one pixel apart.
  EXPECT_EQ(PixelAt(image, QPoint(14, 14)), QColor(31, 73, 125));
  // One swatch further right: 20 pixels of width plus the 1 pixel gap.
  EXPECT_EQ(PixelAt(image, QPoint(14 + 21, 14)), QColor(238, 236, 225));
  EXPECT_EQ(PixelAt(image, QPoint(4, 4)), QColor(134, 134, 134));
}

TEST(GalleryItems, FontFacesListThePreferredFacesTwice) {
  CControlGallery gallery(470);
  AddFontFaces(gallery);
  ASSERT_GE(gallery.GetItemCount(), 2);
  EXPECT_EQ(gallery.GetItem(0)->m_strCaption, "Recently Used Fonts");
  const QStringList families = QFontDatabase::families();
  // The wanted face is resolved first, so the search below uses the name the gallery would list.
  const QString preferred = galleryfonts::ResolveFamily(galleryfonts::kPreferredFaces[0]);
  int count = 0, allFonts = -1;
  for (int i = 0; i < gallery.GetItemCount(); ++i) {
    count += gallery.GetItem(i)->m_strCaption == preferred;
    if (gallery.GetItem(i)->m_strCaption == "All Fonts")
      allFonts = i;
  }
  if (families.contains(preferred)) {
    // Once in the upper section and once among all fonts. With the first heading at 0 and at least
    // one face after it, the second heading cannot come before index 2.
    EXPECT_EQ(count, 2);
    EXPECT_GE(allFonts, 2);
  } else {
    EXPECT_EQ(allFonts, 1);
  }
  // Two headings, every family, and the faces between the headings. With the second heading at 4
  // and 50 families, that is 2 + 50 + 3 = 55.
  EXPECT_EQ(gallery.GetItemCount(), 2 + families.size() + (allFonts - 1));
}

}  // namespace
