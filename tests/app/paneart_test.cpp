/*
 * Compares the toolbar icons handed out after a read-ahead with icons built straight from the
 * resource path, by null state, sizes and 16x16 pixels.
 */
#include "app/panes/paneart.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <gtest/gtest.h>

namespace {

TEST(PaneArt, ToolbarPicturesReadAheadAreThePicturesTheFileGives) {
  // Read ahead, taken once; asked again, or never read ahead: read from the file as before.
  paneart::ReadToolbarPicturesAhead({"network_scan", "usb_device", "no_such_picture"});
  // The repeated name covers a second request after the picture read ahead was taken; lan_device
  // was not in the read-ahead list.
  const char* const asked[] = {"network_scan", "network_scan", "usb_device", "lan_device", "no_such_picture"};
  for (const char* name : asked) {
    const QIcon icon = paneart::ToolbarIcon(name);
    const QIcon file(QStringLiteral(":/Toolbar/%1.png").arg(QLatin1String(name)));
    EXPECT_EQ(icon.isNull(), file.isNull()) << name;
    EXPECT_EQ(icon.availableSizes(), file.availableSizes()) << name;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
      EXPECT_EQ(icon.pixmap(16, 16, mode).toImage(), file.pixmap(16, 16, mode).toImage()) << name << " " << mode;
  }
  // Two null icons would also compare equal in the loop, so one picture must really exist.
  EXPECT_FALSE(paneart::ToolbarIcon("network_scan").isNull());
}

}  // namespace
