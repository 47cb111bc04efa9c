/*
 * Takes in encoded picture bytes from a file, a memory buffer or a stream and stretches the
 * decoded picture over the widget at paint time. Each loader clears the error, drops the held
 * bytes, checks its source and then ends in Loaded or Failed. Loaded alone sets the flag that
 * makes painting choose the picture over the background colour.
 */
#include "ui/picturectrl.h"

#include "platform/filereader.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {
// One value per thread, shared by the controls living on it: a load in one control overwrites the
// cause left by another, so read it right after the failing call.
thread_local int t_lastError = 0;
}

CPictureCtrl::CPictureCtrl(QWidget* parent) : QWidget(parent) {}

CPictureCtrl::~CPictureCtrl() { FreeData(); }

int CPictureCtrl::LastError() { return t_lastError; }

int CPictureCtrl::FreeData() {
  m_bLoaded = false;
  m_data.clear();
  return 0;
}

bool CPictureCtrl::Loaded(QByteArray data) {
  m_data = std::move(data);
  m_bLoaded = true;
  update();
  return true;
}

bool CPictureCtrl::Failed(int error) {
  t_lastError = error;
  m_data.clear();
  return false;
}

bool CPictureCtrl::LoadFromFile(const QString& path) {
  t_lastError = kErrorNone;
  FreeData();
  QByteArray data;
  switch (qxms::ReadWholeFile(path, qxms::kMaxBinaryFileBytes, data)) {
  case qxms::WholeFileRead::CannotRead:
    // CannotRead covers both a missing and an unreadable file, so a second look at the path picks
    // code 2 or 5.
    return Failed(QFileInfo::exists(path) ? kErrorAccessDenied : kErrorFileNotFound);
  case qxms::WholeFileRead::TooLarge:
    return Failed(kErrorNotEnoughMemory);
  case qxms::WholeFileRead::NotRegular:
    return Failed(kErrorAccessDenied);
  case qxms::WholeFileRead::Read:
    break;
  }
  return Loaded(std::move(data));
}

bool CPictureCtrl::LoadFromBuffer(const char* bytes, qsizetype count) {
  t_lastError = kErrorNone;
  FreeData();
  // A null pointer with count 0 is accepted and counts as loaded; the control then paints nothing,
  // not even the background colour.
  if (count < 0 || (count > 0 && !bytes))
    return Failed(kErrorInvalidAddress);
  return Loaded(QByteArray(bytes, count));
}

bool CPictureCtrl::LoadFromStream(QIODevice* stream) {
  t_lastError = kErrorNone;
  FreeData();
  if (!stream)
    return Failed(kErrorInvalidAddress);
  // A sequential stream cannot seek, so it is read from where it stands; others must first go back
  // to position 0.
  if (!stream->isReadable() || (!stream->isSequential() && !stream->seek(0)))
    return Failed(kErrorReadFault);
  return Loaded(stream->readAll());
}

int CPictureCtrl::SetBkColor(quint8 alpha, quint8 red, quint8 green, quint8 blue) {
  m_bkColor = QColor(red, green, blue, alpha);
  m_bBackground = true;
  update();
  return 1;
}

void CPictureCtrl::DrawItem(QPainter& painter) {
  // The colour is not laid under a loaded picture, so transparent parts do not show m_bkColor.
  if (m_bLoaded) {
    // Decoded from the first byte at every paint; a picture that does not decode paints nothing.
    const QImage image = QImage::fromData(m_data);
    if (!image.isNull()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(rect(), image);
    }
  } else if (m_bBackground) {
    painter.fillRect(rect(), m_bkColor);
  }
}

bool CPictureCtrl::DrawToDC(QPainter* painter) {
  if (!painter)
    return false;
  if (!m_bLoaded && !m_bBackground) {
    painter->fillRect(rect(), palette().window());  // the default background erase
    return true;
  }
  DrawItem(*painter);
  return true;
}

void CPictureCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawItem(painter);
}
