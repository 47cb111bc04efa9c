#include "ui/iconcachestyle.h"

#include <QApplication>
#include <QDockWidget>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>

QIcon CIconCacheStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  // Only where the icon depends on nothing but the name and the direction; a widget of another
  // kind may draw with its own palette or size, and is asked of the base style every time.
  const bool plain = !option && !widget;
  const bool ownButtons = widget && (qobject_cast<const QDockWidget*>(widget) || qobject_cast<const QToolBar*>(widget));
  if (!plain && !ownButtons)
    return QProxyStyle::standardIcon(icon, option, widget);
  const Qt::LayoutDirection direction = option ? option->direction
                                        : widget ? widget->layoutDirection()
                                                 : QGuiApplication::layoutDirection();
  const quint64 key = (quint64(quint32(icon)) << 2) | (plain ? 0u : 2u) | (direction == Qt::RightToLeft ? 1u : 0u);
  const auto found = m_Icons.constFind(key);
  if (found != m_Icons.cend())
    return *found;
  const QIcon made = QProxyStyle::standardIcon(icon, option, widget);
  m_Icons.insert(key, made);
  return made;
}

void CIconCacheStyle::Install() {
  QStyle* current = QApplication::style();
  QStyle* base = current ? QStyleFactory::create(current->name()) : nullptr;
  QApplication::setStyle(new CIconCacheStyle(base));
}
