/*
 * Picks the start-up project from the command line and derives a project's folders from its path,
 * as text only: no disk access.
 */
#include "app/project/projectpath.h"

#include <algorithm>

namespace {

QString FirstWithExtension(const QStringList& arguments, const QString& extension) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    if (argument.size() > extension.size() && argument.endsWith(extension, Qt::CaseSensitive))
      return argument;
  }
  return {};
}

}  // namespace

QString ProjectPathFromArguments(const QStringList& arguments) {
  const QString project = FirstWithExtension(arguments, QStringLiteral(".qsp"));
  return project.isEmpty() ? FirstWithExtension(arguments, QStringLiteral(".mod")) : project;
}

ProjectFolders SplitProjectPath(const QString& path) {
  ProjectFolders out;
  // Without a slash lastIndexOf gives -1, so p is 0 and the folder stays empty.
  const qsizetype p = path.lastIndexOf(QLatin1Char('/')) + 1;
  out.name = path.mid(p);
  out.folder = path.left(p);
  // "a/plant.qsp" gives "a/plant_res/". The clamp matters for short names: left() with a negative
  // count returns the whole string.
  out.resFolder = out.folder + out.name.left(std::max<qsizetype>(0, out.name.size() - 4)) +
                  QStringLiteral("_res/");
  out.packFolder = out.resFolder;
  return out;
}
