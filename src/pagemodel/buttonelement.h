// The button kind body: four states ("up", "down", "over", "disable"), each with an optional
// image part and text part. The parts are elements whose parent is the button's element; the
// body owns them, shows the two of the current state, creates missing default parts, lays them
// out relative to the button and rescales them when the button is resized.
#pragma once

#include "pagemodel/elementbody.h"

#include <QString>
#include <memory>

class IRenderObject;

constexpr int kButtonStateCount = 4;
extern const char* const kButtonStates[kButtonStateCount];  // "up", "down", "over", "disable"
constexpr int kButtonTypeCount = 2;
extern const char* const kButtonTypes[kButtonTypeCount];  // "normal", "indicator"
constexpr int kButtonSoundCount = 9;
struct ButtonSound {
  const char* keyword;
  const char* displayName;
};
extern const ButtonSound kButtonSounds[kButtonSoundCount];

// The eight part slots: index 2 x state for the image part, 2 x state + 1 for the text part;
// flag bit 1 << index.
constexpr int kButtonPartCount = 8;
struct ButtonPartSlot {
  const char* key;  // its JSON key
  int treeImage;
  const char* defaultName;  // the name of a created default part
};
extern const ButtonPartSlot kButtonPartSlots[kButtonPartCount];

class CButtonElement final : public IElementBody {
public:
  CButtonElement(CElement& owner, CPage* page, IPanelProject* project);
  ~CButtonElement() override;
  CButtonElement(const CButtonElement&) = delete;
  CButtonElement& operator=(const CButtonElement&) = delete;

  void SaveJson(Json::Value& target, int index, bool leaveSubElementsOut) override;
  // Always true; a part that fails to load still takes its slot.
  bool LoadJson(const Json::Value& source, int index, bool noRenderObjects) override;
  bool BeginLoad(const Json::Value& source, bool noRenderObjects, ChildSources& children) override;
  void TakeLoadedChild(int slot, std::unique_ptr<CElement>& child) override;
  void EndLoad(const Json::Value& source, bool noRenderObjects) override;
  // The archive form: the design state only.
  void Serialize(QString& state, bool storing);
  // Deletes the parts; every stored field but the remembered state back to its default.
  void Reset();
  // Parts, fprop and the remembered state are not cloned: the clone creates default parts for
  // its flag bits when first shown.
  std::unique_ptr<IElementBody> Clone(CElement& owner) const override;
  std::unique_ptr<IElementBody> CloneLoaded(CElement& owner) const override;
  bool CopyFrom(const CElement& source) override;

  void SetContext(CPage* page, IPanelProject* project) override;
  void CreateRenderObjects() override;
  void ReleaseRenderObjects() override;
  // Bit 0x10: the effective state's parts are shown; bit 0x40: missing parts are created.
  void ApplyChanges(uint16_t flags) override;
  void RestoreRuntimeState() override;
  int SetProperty(const QString& name, const QString& value, int flag) override;
  QString GetProperty(const QString& name) override;
  void ListProperties(QStringList& list, int flags) override;

  TreeItemHandle InsertIntoTree(ITreeSink& tree, TreeItemHandle item) override;
  void ShowParts(ActivationContext context) override { ShowStateParts(context); }
  void ShowStateParts(ActivationContext context);
  void HideParts() override;
  void LayoutParts() override;
  void NumberParts(int row) override;
  // Takes a part of the matching body into a free slot; the flag bit is not changed.
  bool InsertPart(std::unique_ptr<CElement>& part, int index, int subIndex) override;
  // Forgets the part at that slot and hands it over; the flag bit is not changed.
  std::unique_ptr<CElement> RemovePart(int index, int subIndex) override;
  void SetDepth(unsigned depth) override;
  void AddDepth(int delta) override;
  int ClampDepthDelta(int delta) override;
  unsigned MaxPartDepth() const override;
  void SetFixType(int fixType) override;
  void SetLocked(int lock) override;
  // The designer selected the part at that index: its state is shown.
  void ShowPart(int index) override;
  void ResetHighlight() override;
  void ResizeParts(int dl, int dt, int dr, int db, bool scaleParts) override;
  void MoveResizeParts(int dl, int dt, int dr, int db, bool scaleParts) override;
  void EndPartsDrag() override;
  bool HasText() const override;
  QString GetDisplayText() const override;
  void SetButtonText(const QString& text) override;
  void ReloadImages() override;
  bool LoadTextures(QIODevice* packFile, ITextureCache* cache, int libraryMark) override;

  // The emulator's touch: down is shown until the release, which returns to the state before.
  void Press();
  void Release();
  void CreateMissingParts();

  const QString& GetDesignState() const { return m_strState; }
  const QString& GetShownState() const { return m_strShownState; }
  const QString& GetRememberedState() const { return m_strRememberedState; }
  int GetStateIndex() const { return m_nStateIndex; }
  int GetTypeIndex() const { return m_nType; }
  uint16_t GetPartFlags() const { return m_nPartFlags; }
  int GetFprop() const { return m_nFprop; }
  // The part at slot `index` (0..7); null when empty.
  CElement* GetPart(int index) const;
  IRenderObject* GetRenderObject() const { return m_pRenderObject; }

private:
  std::unique_ptr<CElement>& Slot(int index) { return index % 2 ? m_pTexts[index / 2] : m_pImages[index / 2]; }
  void RecreateRenderObject();
  // Shows the shown state now when the owner is active.
  void ShowNow();
  void RescaleParts(int dl, int dt, int dr, int db, bool scaleParts, bool live);

  QString m_strState = QStringLiteral("up");
  QString m_strShownState = QStringLiteral("up");
  QString m_strRememberedState;
  int m_nStateIndex = 0;
  int m_nType = 0;
  QString m_strSound = QStringLiteral("default");
  uint16_t m_nPartFlags = 0xFF;
  int m_nFprop = 0;
  std::unique_ptr<CElement> m_pImages[kButtonStateCount];
  std::unique_ptr<CElement> m_pTexts[kButtonStateCount];
  TreeItemHandle m_hTreeItem = nullptr;
  IRenderObject* m_pRenderObject = nullptr;
  IPanelProject* m_pProject;
  CPage* m_pPage;
  CElement* m_pOwner;
};
