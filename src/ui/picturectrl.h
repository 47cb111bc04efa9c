// A static control that shows one picture stretched to its area. It keeps the encoded file
// bytes (PNG, JPEG, BMP, ...) and decodes them at every paint, so only the compressed
// picture is held between paints.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QWidget>

class QIODevice;
class QPainter;

class CPictureCtrl : public QWidget {
  Q_OBJECT
public:
  // Values LastError() takes after a load.
  enum : int {
    kErrorNone = 0,
    kErrorFileNotFound = 2,
    kErrorNotEnoughMemory = 8,  // a file above qxms::kMaxBinaryFileBytes
    kErrorAccessDenied = 5,
    kErrorReadFault = 30,
    kErrorInvalidAddress = 487,  // no source stream given
  };

  explicit CPictureCtrl(QWidget* parent = nullptr);
  ~CPictureCtrl() override;

  // Each load first drops the held picture; false leaves the control empty and sets LastError().
  bool LoadFromFile(const QString& path);
  bool LoadFromBuffer(const char* bytes, qsizetype count);
  bool LoadFromBuffer(const QByteArray& bytes) { return LoadFromBuffer(bytes.constData(), bytes.size()); }
  // Copies the whole stream from its start.
  bool LoadFromStream(QIODevice* stream);
  int FreeData();
  // Fills the area with this colour (alpha included) while no picture is held.
  int SetBkColor(quint8 alpha, quint8 red, quint8 green, quint8 blue);
  // Paints onto any painter over the control's area.
  virtual bool DrawToDC(QPainter* painter);

  bool IsLoaded() const { return m_bLoaded; }
  const QByteArray& Data() const { return m_data; }
  // The cause of the last failed load on this thread (0 after a successful one).
  static int LastError();

protected:
  void paintEvent(QPaintEvent* event) override;
  void DrawItem(QPainter& painter);

private:
  bool Loaded(QByteArray data);
  bool Failed(int error);

  QByteArray m_data;
  bool m_bLoaded = false;
  bool m_bBackground = false;
  QColor m_bkColor;
};
