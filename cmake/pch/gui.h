// Precompiled for every library without widgets: the standard and Qt headers nearly every file
// includes. Only system headers belong here, so a change of ours never rebuilds it.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QRect>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <json/json.h>
