// The main window's texture cache: pictures decoded once and found by name.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <map>

class ESTextureCache {
public:
  // Finds or creates the named texture and decodes it from the bytes (any format the picture
  // library reads). Bytes that are no picture leave the texture as it was; null when it then
  // holds none.
  const QImage* FindOrAdd(const QString& name, const uint8_t* bytes, int size);
  const QImage* Find(const QString& name) const;

private:
  std::map<QString, QImage> m_textures;
};
