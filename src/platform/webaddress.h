// The maker's web site: one base address the web pages and the software download hang off.
#pragma once

#include <QString>

namespace qxms {

inline constexpr char kDefaultWebBase[] = "https://www.tessaly.example/";

// The base address in force ("" turns every web page and download off).
QString WebBaseAddress();
void SetWebBaseAddress(const QString& base);
// The base joined to a path with exactly one '/' between them; "" while the base is empty.
QString WebAddress(const QString& path);

}  // namespace qxms
