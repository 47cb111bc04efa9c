#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <functional>
#include <utility>

// An icon whose pictures are drawn when it is first painted or asked for: most of the program's
// pictures are on tabs, menus and panes that the window's first paint does not show. Then it is
// the icon `fill` made, as if made at once.
class CDrawnWhenAsked : public QIconEngine {
public:
  explicit CDrawnWhenAsked(std::function<void(QIcon&)> fill) : m_Fill(std::move(fill)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Icon().pixmap(size, scale, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  bool isNull() override { return false; }
  QString key() const override { return QStringLiteral("CDrawnWhenAsked"); }
  QIconEngine* clone() const override { return new CDrawnWhenAsked(*this); }

private:
  const QIcon& Icon() {
    if (m_Icon.isNull())
      m_Fill(m_Icon);
    return m_Icon;
  }
  std::function<void(QIcon&)> m_Fill;
  QIcon m_Icon;
};
