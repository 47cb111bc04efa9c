// The record by which a project device names its driver: library name, port type, brand,
// device type and model. The library finds or makes the driver for it.
#pragma once

#include "library/cslibrary.h"
#include "library/drivervocabulary.h"

#include <QString>
#include <json/json.h>

class IDeviceTree;

class CSLibraryDefinition {
public:
  explicit CSLibraryDefinition(int ownerTagValue = 0) : ownerTag(ownerTagValue) {}
  virtual ~CSLibraryDefinition() = default;

  virtual void SaveJson(Json::Value& target, int index) const;
  // Always true; reads only the keys of their kind.
  virtual bool LoadJson(const Json::Value& source, int unused);
  // The bound driver's branch (no root-only, not into the parent); null without a driver.
  virtual LibraryTreeItem InsertIntoTree(IDeviceTree* tree, LibraryTreeItem parent, bool expand, bool ordered);

  void Reset();
  LibraryTreeItem GetCommandItem(const QString& commandName) const;

  QString name;  // the driver's library name
  int portType = kPortTypeOther;
  int dtid = 0;
  QString dtype;
  QString brand;
  QString device;  // model name
  int ownerTag;
  CSLibrary* driver = nullptr;  // not owned
  int spareValue = 0;
  QString spareText;
};
