#include "ui/iconcachestyle.h"

#include "ui/drawnicon.h"

#include <QApplication>
#include <QPointer>
#include <optional>
#include <QDockWidget>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>

QIcon CIconCacheStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  // Only where the icon depends on nothing but the name and the direction; a widget of another
  // kind may draw with its own palette or size, and is asked of the base style every time.
  const bool plain = !option && !widget;
  // A toolbar's extension button asks with its own option and no widget.
  const bool extension = option && !widget &&
                         (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton);
  const bool ownButtons =
      extension || (widget && (qobject_cast<const QDockWidget*>(widget) || qobject_cast<const QToolBar*>(widget)));
  if (!plain && !ownButtons)
    return QProxyStyle::standardIcon(icon, option, widget);
  const Qt::LayoutDirection direction = option ? option->direction
                                        : widget ? widget->layoutDirection()
                                                 : QGuiApplication::layoutDirection();
  const quint64 key = (quint64(quint32(icon)) << 2) | (plain ? 0u : 2u) | (direction == Qt::RightToLeft ? 1u : 0u);
  const auto found = m_Icons.constFind(key);
  if (found != m_Icons.cend())
    return *found;
  // Made when first painted or asked for, as the base style would make it now: most of these are
  // for buttons the window never shows (a dock widget's own float and close buttons under our
  // caption bar, a toolbar's extension arrows, a hidden pane's tools). The widget that asked
  // first may be gone by then; the base style too, were the application's style replaced.
  QPointer<QStyle> base = baseStyle();
  std::optional<QStyleOption> asked;
  if (option)
    asked = *option;
  QPointer<const QWidget> from = widget;
  const QIcon made(new CDrawnWhenAsked([base, asked, from, icon](QIcon& out) {
    const QStyle* style = base ? base.data() : QApplication::style();
    out = style->standardIcon(icon, asked ? &*asked : nullptr, from.data());
  }));
  m_Icons.insert(key, made);
  return made;
}

void CIconCacheStyle::Install() {
  QStyle* current = QApplication::style();
  QStyle* base = current ? QStyleFactory::create(current->name()) : nullptr;
  QApplication::setStyle(new CIconCacheStyle(base));
}
