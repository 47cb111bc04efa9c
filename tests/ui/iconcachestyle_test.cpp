#include "ui/iconcachestyle.h"

#include <QDockWidget>
#include <QLabel>
#include <QStyleFactory>
#include <QStyleOption>
#include <gtest/gtest.h>

namespace {

// The same picture, whichever QIcon object holds it: what the base style would have given.
QImage Picture(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

TEST(IconCacheStyle, KeepsWhatItMayAndAsksTheBaseForTheRest) {
  CIconCacheStyle style(QStyleFactory::create("Fusion"));
  std::unique_ptr<QStyle> plain(QStyleFactory::create("Fusion"));
  QDockWidget dock;
  QLabel other;

  // A dock widget's own buttons: kept, per direction, each the base style's picture.
  QStyleOptionDockWidget ltr;
  ltr.direction = Qt::LeftToRight;
  QStyleOptionDockWidget rtl;
  rtl.direction = Qt::RightToLeft;
  const QIcon first = style.standardIcon(QStyle::SP_TitleBarCloseButton, &ltr, &dock);
  EXPECT_EQ(style.standardIcon(QStyle::SP_TitleBarCloseButton, &ltr, &dock).cacheKey(), first.cacheKey());
  EXPECT_EQ(Picture(first), Picture(plain->standardIcon(QStyle::SP_TitleBarCloseButton, &ltr, &dock)));
  const QIcon back = style.standardIcon(QStyle::SP_ArrowBack, &ltr, &dock);
  const QIcon backRtl = style.standardIcon(QStyle::SP_ArrowBack, &rtl, &dock);
  EXPECT_NE(back.cacheKey(), backRtl.cacheKey());
  EXPECT_EQ(Picture(backRtl), Picture(plain->standardIcon(QStyle::SP_ArrowBack, &rtl, &dock)));
  EXPECT_NE(style.standardIcon(QStyle::SP_TitleBarNormalButton, &ltr, &dock).cacheKey(), first.cacheKey());

  // A toolbar's extension arrow, asked with the button's option and no widget: kept per direction.
  const QIcon more = style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton, &ltr);
  EXPECT_EQ(style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton, &ltr).cacheKey(), more.cacheKey());
  EXPECT_NE(style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton, &rtl).cacheKey(), more.cacheKey());
  EXPECT_EQ(Picture(more), Picture(plain->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton, &ltr)));

  // Made when first asked for, even after the widget that asked first is gone.
  QIcon minimize;
  {
    QDockWidget gone;
    minimize = style.standardIcon(QStyle::SP_TitleBarMinButton, &ltr, &gone);
  }
  EXPECT_EQ(Picture(minimize), Picture(plain->standardIcon(QStyle::SP_TitleBarMinButton, &ltr, &dock)));

  // Asked with neither option nor widget: kept apart from the dock widget's.
  const QIcon bare = style.standardIcon(QStyle::SP_DialogSaveButton);
  EXPECT_EQ(style.standardIcon(QStyle::SP_DialogSaveButton).cacheKey(), bare.cacheKey());

  // Another kind of widget may draw with its own palette: never from the cache.
  EXPECT_NE(style.standardIcon(QStyle::SP_DialogSaveButton, nullptr, &other).cacheKey(), bare.cacheKey());
}

}  // namespace
