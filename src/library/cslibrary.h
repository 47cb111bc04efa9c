// One driver of the device-driver library: how one model of another maker's equipment is
// reached (port and serial settings) and its command list, with the JSON driver object.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <json/json.h>
#include <memory>
#include <vector>

class CSDevice;
class IComboList;
class IDeviceTree;
class CSLibraryBrand;
class CSLibraryType;

// A tree item of the library tree, opaque here: the tree view hands it out and takes it back.
using LibraryTreeItem = void*;

// Command ids: id / 1000 is the output block (0 common, n output n); id % 1000 is 0 for a custom
// command, 1..100 a standard command, 101 and up input (remainder - 100).
inline constexpr int kIdBlockSize = 1000;
inline constexpr int kFirstInputIndex = 101;
// Inputs get placeholders up to here, so their ids stay inside block 0 whatever "swin" says.
inline constexpr int kMaxInputPlaceholders = kIdBlockSize - kFirstInputIndex;  // 899

// One command of a driver, or a placeholder (`defined` 0) that keeps a standard name free.
struct CLibraryKeyData {
  QString name;
  QString data;         // a command template or pair data
  QString description;
  QString checksum = QStringLiteral("0");
  int id = 0;
  int once = 0;
  int again = 0;
  int param = 0;
  int repeat = 0;
  int min = 1;
  int show = 1;
  int orig = 0;
  int comboIndex = -1;
  int position = 0;
  int defined = 0;
  double delay = 0.0;
  // The request built from the command; owned, so a copy carries its own bytes.
  std::vector<uint8_t> requestBytes;
  uint8_t done = 0;
  uint8_t blockUnnamed = 1;

  int requestLength() const { return static_cast<int>(requestBytes.size()); }
  // Same name, data and checksum, ids, carried integers and delay; false for none.
  bool IsSame(const CLibraryKeyData* other) const;
};

class CSLibrary {
public:
  CSLibrary();
  virtual ~CSLibrary();
  CSLibrary(const CSLibrary&) = delete;
  CSLibrary& operator=(const CSLibrary&) = delete;

  // The driver object into `root` itself (index < 0) or into its element [index].
  virtual void SaveJson(Json::Value& root, int index) const;
  // Reads a driver object; `unused` is kept for the callers' sake (they pass 0).
  virtual bool LoadJson(const Json::Value& root, int unused, bool keysOnly, bool headerOnly);

  // The driver's branch of a tree: the driver item, "Devices", the output groups and the shown
  // commands (cslibrary_tree.cpp). Returns the driver's item.
  virtual LibraryTreeItem InsertIntoTree(IDeviceTree* tree, LibraryTreeItem parent, bool expand, bool rootOnly,
                                         bool ordered, bool intoParent);
  // The shown commands of one output block (0 common) in the tree's order; sets `comboIndex`.
  void FillCommandCombo(IComboList* combo, int output);
  // The label of a command in the tree and the combo box.
  static QString CommandLabel(const CLibraryKeyData& command);

  // Pair data ("[freq]a-b a-b ... "): hexadecimal form and pair count; empty / 0 on a fault.
  static QString PairDataToHex(const CLibraryKeyData* command, uint16_t* sum);
  QString GetPairDataHexById(int id, uint16_t* sum);
  static int CountPairs(const CLibraryKeyData* command);
  int CountPairsById(int id);
  static QString EndPairSequence(const QString& data);
  static QString DecimalToHex4(const QString& decimal);

  void Reset();

  static int FindStandardIndex(const QString& name);
  static QString GetStandardName(int id);

  // Look-ups by exact name (letter case counts) or id. The pointers stay valid until the
  // command list changes.
  int FindCommand(const QString& name, bool placeholdersOnly) const;
  CLibraryKeyData* GetCommand(const QString& name);
  CLibraryKeyData* GetCommandById(int id);
  CLibraryKeyData* GetCommandByComboIndex(int comboIndex, int output);
  QString GetCommandData(const QString& name) const;
  LibraryTreeItem GetCommandItem(const QString& name) const;

  // Copying and comparing whole drivers (through the driver object).
  std::unique_ptr<CSLibrary> Clone() const;
  bool CopyFrom(const CSLibrary* other);
  bool MergeFrom(const CSLibrary* other, bool keysOnly);
  std::unique_ptr<CSLibrary> CloneHeader() const;
  bool CopyHeaderFrom(const CSLibrary* other);
  bool IsSameAs(const CSLibrary* other) const;

  // Editing the command list; ids and placeholders stay consistent.
  bool InsertCommand(const QString& name, const CLibraryKeyData* source, int position);
  bool RemoveCommand(const QString& name, bool placeholderOnly);
  bool UpdateCommand(CLibraryKeyData* target, const CLibraryKeyData* source);
  std::unique_ptr<CLibraryKeyData> CopyCommand(const QString& name) const;
  void AddPlaceholder(int id);
  void SelectCommand(const QString& name);
  QString MakeUniqueCommandName(const QString& name) const;
  void ListFreeNames(QStringList& list, int output) const;

  // Done marks step through the shown commands.
  int CountShownCommands() const;
  CLibraryKeyData* NextPendingCommand();
  int CountPendingCommands() const;
  void ClearDoneMarks();
  void MarkDoneByName(const QString& name);
  void MarkDoneById(int id);

  bool AddDevice(CSDevice* device);
  bool RemoveDevice(CSDevice* device);
  void SetChecked(bool value);
  void ResetSpareIndices();

  // The three lists always have the same length, position for position.
  QStringList commandNames;
  std::vector<LibraryTreeItem> commandItems;
  std::vector<CLibraryKeyData> commands;
  std::vector<CSDevice*> devices;  // not owned, not stored

  QString model;
  QString baudrate;
  QString nbit;
  QString parity;
  QString stop;
  QString encrypt;
  QString flowcntr;
  double delay;
  int swout;
  int swin;
  int repeat;
  int min;
  int year;
  int mon;
  int day;
  double first;
  double next;
  double level;
  int carriage;
  int isURL;
  int port;
  QString url;
  int headLen;
  uint16_t polynom;
  QString handshaking;
  QString telnet;
  QString official;
  QString interchardelay;
  QString comment;
  QString libraryName;
  int extendedFormat;
  int checked;
  int control;
  CSLibraryBrand* brand;  // not owned
  CSLibraryType* type;    // not owned
  QString selectedName;
  int selectedIndex;
  int spareIndices[3];
  LibraryTreeItem treeItem;
  QString spareText;

private:
  void AppendEntry(const CLibraryKeyData& command);
  void AppendEntry(CLibraryKeyData&& command);
  void ReserveEntries(size_t more);
  void RemoveAt(int position, bool placeholderOnly);
  int PositionOf(const CLibraryKeyData* command) const;
  int FindById(int id) const;
  void ReadCommandsFromExtKeys(const Json::Value& extkeys, bool (&freeIndex)[101]);
  bool ReadCommandsFromKeys(const Json::Value& keys, bool (&freeIndex)[101]);
  void AppendLoadPlaceholders(const bool (&freeIndex)[101]);
};
