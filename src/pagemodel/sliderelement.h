// The slider kind body: a value between a minimum and a maximum, shown by up to six parts (two
// track images, a knob button and three texts) along a horizontal or vertical travel of a
// given length. The device sets the value by name; the emulator drags the knob and every
// change of the rounded value goes to the project.
#pragma once

#include "pagemodel/elementbody.h"
#include "pagemodel/panelgeometry.h"

#include <QString>
#include <memory>

class IRenderObject;

constexpr int kSliderModeCount = 8;
// Odd indexes are vertical; 2, 3, 6 and 7 snap to steps.
extern const char* const kSliderModes[kSliderModeCount];
constexpr int kSliderTextModeCount = 4;
extern const char* const kSliderTextModes[kSliderTextModeCount];  // "fix", "uvfix", "move", "uvmove"

// The part slots by part index.
enum SliderPart : int {
  kSliderMinImage = 0,
  kSliderMaxImage = 1,
  kSliderKnob = 2,
  kSliderValueText = 3,
  kSliderMinText = 4,
  kSliderMaxText = 5,
};
constexpr int kSliderPartCount = 6;
struct SliderPartRow {
  const char* key;  // its JSON key
  uint16_t flag;
  int kind;
  int part;         // part index
  int createDepth;  // depth above the owner when made as "Empty"
  int stackDepth;   // depth above the base in SetDepth
  int treeImage;
};
// In the order the parts are visited: min image, min text, max image, max text, knob, value text.
extern const SliderPartRow kSliderParts[kSliderPartCount];

class CSliderElement final : public IElementBody {
public:
  CSliderElement(CElement& owner, CPage* page, IPanelProject* project);
  ~CSliderElement() override;
  CSliderElement(const CSliderElement&) = delete;
  CSliderElement& operator=(const CSliderElement&) = delete;

  void SaveJson(Json::Value& target, int index, bool leaveSubElementsOut) override;
  // False, and nothing changed, without a numeric "value". Loading does not clamp.
  bool LoadJson(const Json::Value& source, int index, bool noRenderObjects) override;
  bool BeginLoad(const Json::Value& source, bool noRenderObjects, ChildSources& children) override;
  void TakeLoadedChild(int slot, std::unique_ptr<CElement>& child) override;
  void EndLoad(const Json::Value& source, bool noRenderObjects) override;
  // The archive form: the design value only.
  void Serialize(double& value, bool storing);
  void Reset();
  // Without parts: the flags still name them, so the next change bit 0x40 makes "Empty" ones.
  std::unique_ptr<IElementBody> Clone(CElement& owner) const override;
  bool CopyFrom(const CElement& source) override;

  void SetContext(CPage* page, IPanelProject* project) override;
  void CreateRenderObjects() override;
  void ReleaseRenderObjects() override;
  // Bit 0x10: the design value is clamped and shown; bit 0x40: missing parts are made.
  void ApplyChanges(uint16_t flags) override;
  void RestoreRuntimeState() override;
  int SetProperty(const QString& name, const QString& value, int flag) override;
  QString GetProperty(const QString& name) override;
  void ListProperties(QStringList& list, int flags) override;
  CElement* SubElementToSet(const QString& element, int extra) override;

  TreeItemHandle InsertIntoTree(ITreeSink& tree, TreeItemHandle item) override;
  void ShowParts(ActivationContext context) override;
  void HideParts() override;
  void LayoutParts() override;
  void NumberParts(int row) override;
  // Takes an element of the slot's body into an empty slot.
  bool InsertPart(std::unique_ptr<CElement>& part, int index, int subIndex) override;
  // Empties the slot and hands its element over; the flags stay.
  std::unique_ptr<CElement> RemovePart(int index, int subIndex) override;
  void SetDepth(unsigned depth) override;
  void AddDepth(int delta) override;
  int ClampDepthDelta(int delta) override;
  unsigned MaxPartDepth() const override;
  void SetFixType(int fixType) override;
  void SetLocked(int lock) override;
  void ReloadImages() override;
  bool LoadTextures(QIODevice* packFile, ITextureCache* cache, int libraryMark) override;
  void RenameLink(const QString& newName, const QString& oldName);

  // After every change of the shown numbers: snaps, copies to the design value unless
  // attached, feeds the texts and places the knob.
  void UpdateValue();
  void CreateMissingParts();
  // The emulator's drag: a step (true when the shown value changed) and its end; the point
  // (-2048, -2048) ends it without a last step.
  bool OnDrag(PanelPoint point);
  bool OnRelease(PanelPoint point);

  // --- fields
  CElement* GetPart(int part) const;
  double GetValue() const { return m_dValue; }
  double GetShownValue() const { return m_dShownValue; }
  double GetShownMin() const { return m_dShownMin; }
  double GetShownMax() const { return m_dShownMax; }
  int GetShownLength() const { return m_nShownLength; }
  int GetShownSteps() const { return m_nShownSteps; }
  int GetSteps() const { return m_nSteps; }
  int GetMode() const { return m_nMode; }
  int GetTextMode() const { return m_nTextMode; }
  uint16_t GetFlags() const { return m_nFlags; }
  PanelPoint GetKnobOffset() const { return m_ptKnob; }
  PanelPoint GetGrabPoint() const { return m_ptGrab; }
  const QString& GetLinkKey() const { return m_strLinkKey; }
  IRenderObject* GetRenderObject() const { return m_pRenderObject; }

private:
  bool IsVertical() const { return m_nMode % 2 != 0; }
  bool Snaps() const { return m_nMode == 2 || m_nMode == 3 || m_nMode == 6 || m_nMode == 7; }
  // The value text shows only while the knob is held.
  bool TextOnlyWhileHeld() const { return m_nTextMode == 1 || m_nTextMode == 3; }
  bool IsAttached() const;
  void RecreateRenderObject();
  // Drag steps 5 to 7: the travel from the grab point applied to the shown value.
  bool ApplyTravel(PanelPoint point);

  double m_dValue = 0.0;
  int m_nMode = 0;
  int m_nSteps = 1;
  int m_nLength = 1;
  double m_dMin = 0.0;
  double m_dMax = 1.0;
  int m_nTextMode = 0;
  uint16_t m_nFlags = 0x3F;
  std::unique_ptr<CElement> m_pParts[kSliderPartCount];
  PanelPoint m_ptKnob{};
  int m_bHasLink = 0;
  QString m_strLink;
  QString m_strLinkKey = QStringLiteral("value");
  double m_dShownValue = 0.0;
  int m_nShownSteps = 1;
  int m_nShownLength = 1;
  double m_dShownMin = 0.0;
  double m_dShownMax = 1.0;
  PanelPoint m_ptGrab{};
  IPanelProject* m_pProject;
  CPage* m_pPage;
  CElement* m_pOwner;
  IRenderObject* m_pRenderObject = nullptr;
};
