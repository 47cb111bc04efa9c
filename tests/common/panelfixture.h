// The small panel fixture (tests/common/fixtures/panel_small): a 1024 x 768 landscape page with
// a button, a text, a touch pad, a list of three rows, a slider and a graphic, and a sub-page.
#pragma once

#include "common/testutil.h"
#include "core/jsonfile.h"
#include "pagemodel/screen.h"

#include <QFile>
#include <QString>
#include <json/json.h>
#include <memory>

namespace panelfixture {

inline QString Folder() { return FixturePath("/common/fixtures/panel_small"); }
inline QString ProjectFile() { return Folder() + QStringLiteral("/panel_small.qcp"); }

// The whole project file; null when it cannot be read.
inline Json::Value ProjectRoot() {
  QFile file(ProjectFile());
  Json::Value root;
  if (!file.open(QIODevice::ReadOnly) || !ParseJson(file.readAll().toStdString(), root))
    return Json::Value();
  return root;
}

// Its "landscapeView" loaded into a landscape screen of `project`, with render objects.
inline std::unique_ptr<CScreen> LoadLandscape(IPanelProject* project) {
  auto screen = std::make_unique<CScreen>(project, 1);
  if (!screen->LoadJson(ProjectRoot()["landscapeView"], 0, false))
    return nullptr;
  return screen;
}

}  // namespace panelfixture
