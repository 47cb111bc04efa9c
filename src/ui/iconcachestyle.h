// The application's style with its standard icons kept once made.
#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

// The toolkit's own style makes a standard icon anew at every call: it looks the name up in the
// icon theme and reads each size's picture again. Every dock widget asks for its float and close
// icons whenever its features change and every toolbar for its extension arrows, about sixty
// calls before the window's first paint, all for a handful of icons. This style keeps each icon
// it was asked for without an option and a widget, and for a dock widget's or a toolbar's own
// buttons (whose icon depends on nothing but the layout direction; a toolbar's extension button
// asks with its own option and no widget), by that direction; and makes
// its pictures only when the icon is first painted or asked for.
class CIconCacheStyle : public QProxyStyle {
public:
  explicit CIconCacheStyle(QStyle* base = nullptr) : QProxyStyle(base) {}

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;

  // Installs a cache over the application's current style (it takes over that style).
  static void Install();

private:
  mutable QHash<quint64, QIcon> m_Icons;
};
