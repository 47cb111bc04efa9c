/*
 * Decodes pictures into a map keyed by name and returns pointers into its nodes, which stay put as
 * more names are added; a null picture counts as absent.
 */
#include "project/estexturecache.h"

const QImage* ESTextureCache::FindOrAdd(const QString& name, const uint8_t* bytes, int size) {
  QImage& texture = m_textures[name];
  QImage decoded;
  if (bytes && size > 0 && decoded.loadFromData(bytes, size))
    texture = std::move(decoded);
  return texture.isNull() ? nullptr : &texture;
}

const QImage* ESTextureCache::Find(const QString& name) const {
  const auto it = m_textures.find(name);
  return it == m_textures.end() || it->second.isNull() ? nullptr : &it->second;
}
