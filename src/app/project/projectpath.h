// The current project path at start: it only names the project and its folders; nothing is
// loaded from it.
#pragma once

#include <QString>
#include <QStringList>

// The first argument after the program's own that ends in ".qsp"; else the first that ends in
// ".mod"; else empty. The extension must follow a name and is matched case-sensitively.
QString ProjectPathFromArguments(const QStringList& arguments);

struct ProjectFolders {
  QString name;        // the file name
  QString folder;      // everything up to the last '/', with it
  QString resFolder;   // folder + name less its last 4 characters + "_res/"
  QString packFolder;  // resFolder
};

ProjectFolders SplitProjectPath(const QString& path);
