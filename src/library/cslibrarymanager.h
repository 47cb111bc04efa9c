// The driver library: every driver filed under a brand and a device type, read from and written
// to library index files. A library owns its brands, device types and drivers; a brand and a
// device type each own their entries; an entry only points at drivers. Every link between a
// brand and a device type is two-sided: the brand's entry at the type's position and the type's
// entry at the brand's position hold the same drivers.
#pragma once

#include "library/cslibrary.h"

#include <QString>
#include <json/json.h>
#include <memory>
#include <vector>

class CSLibraryDefinition;
class IComboList;
class IDeviceTree;

class CSLibraryEntry {
public:
  virtual ~CSLibraryEntry() = default;
  virtual int AddDriver(CSLibrary* driver);
  // First driver with that model whose library name equals `libraryName` (empty: any library).
  virtual CSLibrary* FindDriver(const QString& model, const QString& libraryName) const;
  virtual void SetChecked(bool value);

  LibraryTreeItem treeItem = nullptr;
  std::vector<CSLibrary*> drivers;  // not owned
  uint8_t checked = 0;
};

class CSLibraryBrand {
public:
  explicit CSLibraryBrand(const QString& brandName) : name(brandName) {}
  virtual ~CSLibraryBrand() = default;
  CSLibraryBrand(const CSLibraryBrand&) = delete;
  CSLibraryBrand& operator=(const CSLibraryBrand&) = delete;

  // Appends the type and a new empty entry, without looking for the type first.
  virtual CSLibraryEntry* AddType(CSLibraryType* type);
  virtual CSLibraryEntry* GetEntry(CSLibraryType* type);
  virtual std::unique_ptr<CSLibraryBrand> Clone() const;
  virtual bool CopyFrom(const CSLibraryBrand* other);
  virtual bool UpdateChecked();
  virtual void SetChecked(bool value);
  virtual void SetExpand(bool value) { expand = value ? 1 : 0; }
  virtual int IndexOfType(const CSLibraryType* type) const;

  LibraryTreeItem treeItem = nullptr;
  uint8_t expand = 1;
  QString name;
  std::vector<CSLibraryType*> types;                     // not owned
  std::vector<std::unique_ptr<CSLibraryEntry>> entries;  // entries[i] belongs to types[i]
  uint8_t checked = 0;
};

class CSLibraryType {
public:
  explicit CSLibraryType(int typeId);
  virtual ~CSLibraryType() = default;
  CSLibraryType(const CSLibraryType&) = delete;
  CSLibraryType& operator=(const CSLibraryType&) = delete;

  // Sets the name and the type id the cable box table pairs with it (0 when absent).
  virtual void SetName(const QString& text);
  virtual CSLibraryEntry* GetEntry(CSLibraryBrand* brand);
  virtual std::unique_ptr<CSLibraryType> Clone() const;
  virtual bool CopyFrom(const CSLibraryType* other);
  virtual void SetExpand(bool value) { expand = value ? 1 : 0; }
  int IndexOfBrand(const CSLibraryBrand* brand) const;

  LibraryTreeItem treeItem = nullptr;
  uint8_t expand = 1;
  int dtid = 0;
  QString name;
  std::vector<CSLibraryBrand*> brands;                   // not owned
  std::vector<std::unique_ptr<CSLibraryEntry>> entries;  // entries[j] belongs to brands[j]
};

class CSLibraryManager {
public:
  explicit CSLibraryManager(int ownerTagValue = 0);
  virtual ~CSLibraryManager();
  CSLibraryManager(const CSLibraryManager&) = delete;
  CSLibraryManager& operator=(const CSLibraryManager&) = delete;

  // The index object into `target` itself (index < 0) or its element [index]; untouched when
  // nothing is written and `always` is clear.
  virtual void SaveJson(Json::Value& target, const QString& libraryName, int index, bool always,
                        bool checkedOnly) const;
  // False, with nothing changed, when "libraryName" is not a string.
  virtual bool LoadJson(const Json::Value& source, const QString& libraryName, bool append, bool asCopy,
                        bool headerOnly);

  // The library in a tree (null parent: a new library node at the root) and in combo boxes.
  virtual LibraryTreeItem BuildTree(IDeviceTree* tree, LibraryTreeItem parent, bool byBrand, bool rootOnly);
  virtual LibraryTreeItem InsertBrandIntoTree(IDeviceTree* tree, LibraryTreeItem parent, const QString& brandName);
  virtual LibraryTreeItem InsertTypeIntoTree(IDeviceTree* tree, LibraryTreeItem parent, const QString& typeName);
  virtual LibraryTreeItem InsertModelIntoTree(IDeviceTree* tree, LibraryTreeItem parent, const QString& model,
                                              const QString& libraryName);
  virtual void FillBrandCombo(IComboList* combo, const QString& typeFilter);
  virtual void FillTypeCombo(IComboList* combo, const QString& brandFilter);
  virtual void FillModelCombo(IComboList* combo, const QString& brandFilter, const QString& typeFilter);

  LibraryTreeItem FillModelTree(IDeviceTree* tree, LibraryTreeItem parent, const QString& brandFilter,
                                const QString& typeFilter);
  void FillBrandRoots(IDeviceTree* tree, LibraryTreeItem unused, const QString& typeFilter);
  void FillTypeRoots(IDeviceTree* tree, LibraryTreeItem unused, const QString& brandFilter);
  LibraryTreeItem InsertRootSorted(IDeviceTree* tree, const QString& text, int skip, int image);
  int FillModelComboWithType(IComboList* combo);

  void Clear();
  std::unique_ptr<CSLibraryManager> Clone() const;
  bool CopyFrom(const CSLibraryManager* other);
  void SetUserValues(int first, int second) {
    userValue1 = first;
    userValue2 = second;
  }

  int FindBrand(const QString& brandName) const;
  int FindType(const QString& typeName) const;
  int FindTypeById(int typeId) const;
  int FindModel(const QString& model) const;
  CSLibrary* FindDriver(const QString& model, const QString& libraryName) const;
  CSLibrary* FindBrandDriver(const QString& model, const QString& brandName, const QString& libraryName) const;
  CSLibrary* FindBrandTypeDriver(const QString& model, const QString& brandName, const QString& typeName) const;
  QString UniqueBrandName(const QString& text) const;
  QString UniqueTypeName(const QString& text) const;
  QString UniqueModelName(const QString& text) const;

  bool AddNewDriver(const QString& brandName, const QString& typeName, const QString& model);
  bool RemoveDriver(CSLibrary* driver);
  bool RemoveBrandType(CSLibraryBrand* brand, CSLibraryType* type);
  bool RemoveBrand(CSLibraryBrand* brand);
  void RemoveLibrary(const QString& libraryName);
  void SetCheckedAll(bool value);
  void SetExpandAll(bool value);
  void StampDate();
  QString GetLibraryDate(const QString& libraryName) const;
  std::unique_ptr<CSLibraryBrand> CloneBrand(const CSLibraryBrand* brand) const;
  bool CopyBrand(CSLibraryBrand* target, const CSLibraryBrand* source) const;
  std::unique_ptr<CSLibraryType> CloneType(const CSLibraryType* type) const;
  bool CopyType(CSLibraryType* target, const CSLibraryType* source) const;

  // The driver a project device's reference names: found, or made.
  CSLibrary* AddReference(const CSLibraryDefinition* reference);
  CSLibrary* FindOrAddReference(const CSLibraryDefinition* reference);

  QString name;
  int libraryType;
  int libraryFormat = 0;
  std::vector<std::unique_ptr<CSLibraryBrand>> brands;
  std::vector<std::unique_ptr<CSLibraryType>> types;
  std::vector<std::unique_ptr<CSLibrary>> drivers;
  int ownerTag;
  LibraryTreeItem treeItem = nullptr;
  int userValue1 = 0;
  int userValue2 = 0;
  QString secondText;

private:
  CSLibraryBrand* BrandNamed(const QString& brandName, bool make);
  // The type of that name, or a new one (not yet in `types`, see `AdoptType`).
  CSLibraryType* TypeNamed(const QString& typeName, int typeId, std::unique_ptr<CSLibraryType>& made);
  void AdoptType(std::unique_ptr<CSLibraryType>& made);
  // A new driver in `drivers`, filed under both entries with its back pointers.
  CSLibrary* FileDriver(std::unique_ptr<CSLibrary> driver, CSLibraryBrand* brand, CSLibraryType* type,
                        CSLibraryEntry* brandSide, CSLibraryEntry* typeSide, const QString& libraryName);
  void DeleteDriver(CSLibrary* driver);
  void DeleteTypeIfOrphan(CSLibraryType* type);
  // Brand, type and the two entries for a brand and type name, made as needed.
  bool MakePair(const QString& brandName, const QString& typeName, CSLibraryBrand*& brand, CSLibraryType*& type,
                CSLibraryEntry*& brandSide, CSLibraryEntry*& typeSide);
  std::vector<CSLibrary*> ChosenDrivers(const QString& brandFilter, const QString& typeFilter,
                                        std::vector<CSLibrary*>* firstList) const;
};

// The legacy device type names a file may carry, as they read today.
QString CurrentTypeName(const QString& name);
