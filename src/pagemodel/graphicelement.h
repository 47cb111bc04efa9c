// The graphic kind body: a vector shape of points with outline, fill or gradient and rounded
// corners, optionally with a caption (a text element the body owns). Colours are RRGGBBAA texts
// kept as design and shown copies; points, flags, line mode and stroke mask have one copy, which
// a snapshot keeps for a later restore. The owner element is fitted round the shape.
#pragma once

#include "pagemodel/elementbody.h"
#include "pagemodel/panelgeometry.h"

#include <QString>
#include <memory>
#include <vector>

class IRenderObject;

constexpr int kGraphicShapeCount = 6;
extern const char* const kGraphicShapes[kGraphicShapeCount];  // "custom" .. "hexagon"
constexpr int kCaptionCornerCount = 5;
extern const char* const kCaptionCorners[kCaptionCornerCount];  // "none", "left_top" ..
constexpr int kLineModeCount = 3;
extern const char* const kLineModes[kLineModeCount];  // "line", "two", "group"
extern const char* const kLineModeNames[kLineModeCount];
constexpr int kGradientCount = 5;
extern const char* const kGradients[kGradientCount];  // "none", "hor", "ver", "fdiag", "bdiag"
extern const char* const kGradientNames[kGradientCount];

// The 64 opaque colours the switcher panel picks by number 1..64.
constexpr int kGraphicPaletteSize = 64;
extern const char* const kGraphicPalette[kGraphicPaletteSize];
// Entry `number` (1..64); empty outside.
QString GraphicPaletteColor(int number);

// Flag bits of a graphic.
constexpr uint16_t kGraphicOutline = 0x1;
constexpr uint16_t kGraphicFill = 0x2;
constexpr uint16_t kGraphicCaptionFrame = 0x8;
constexpr uint16_t kGraphicCaptionBackground = 0x10;
// The most points a "path" sets.
constexpr int kMaxPathPoints = 256;

class CGraphicElement final : public IElementBody {
public:
  CGraphicElement(CElement& owner, CPage* page, IPanelProject* project);
  ~CGraphicElement() override;
  CGraphicElement(const CGraphicElement&) = delete;
  CGraphicElement& operator=(const CGraphicElement&) = delete;

  // Lowers the corner count to the number of points first.
  void SaveJson(Json::Value& target, int index, bool leaveSubElementsOut) override;
  // False, and nothing changed, without a string "value".
  bool LoadJson(const Json::Value& source, int index, bool noRenderObjects) override;
  bool BeginLoad(const Json::Value& source, bool noRenderObjects, ChildSources& children) override;
  void TakeLoadedChild(int slot, std::unique_ptr<CElement>& child) override;
  void EndLoad(const Json::Value& source, bool noRenderObjects) override;
  void Reset();
  std::unique_ptr<IElementBody> Clone(CElement& owner) const override;
  std::unique_ptr<IElementBody> CloneLoaded(CElement& owner) const override;
  bool CopyFrom(const CElement& source) override;

  void SetContext(CPage* page, IPanelProject* project) override;
  void CreateRenderObjects() override;
  void ReleaseRenderObjects() override;
  void ApplyChanges(uint16_t flags) override;
  void RestoreRuntimeState() override;
  // The snapshot of points, flags, line mode and stroke mask.
  void RestoreBodyState() override { SaveState(); }
  void SaveState();
  int SetProperty(const QString& name, const QString& value, int flag) override;
  QString GetProperty(const QString& name) override;
  void ListProperties(QStringList& list, int flags) override;
  CElement* SubElementToSet(const QString& element, int extra) override;

  TreeItemHandle InsertIntoTree(ITreeSink& tree, TreeItemHandle item) override;
  void ShowParts(ActivationContext context) override;
  void HideParts() override;
  void LayoutParts() override { LayoutCaption(); }
  void NumberParts(int row) override;
  // Index 0 takes a text element as the caption when there is none.
  bool InsertPart(std::unique_ptr<CElement>& part, int index, int subIndex) override;
  // Index 0 hands the caption over.
  std::unique_ptr<CElement> RemovePart(int index, int subIndex) override;
  void SetDepth(unsigned depth) override;
  void AddDepth(int delta) override;
  int ClampDepthDelta(int delta) override;
  unsigned MaxPartDepth() const override;
  void SetFixType(int fixType) override;
  void SetLocked(int lock) override;
  void FitPoints() override;
  void MovePoints(int dl, int dt, int dr, int db, int mode) override;
  void DropDragPoints() override { m_savedPoints.clear(); }
  bool RestoreDragPoints() override;
  CElement* GetCaptionElement() const override { return m_pCaption.get(); }
  bool HasText() const override { return m_nCaptionCorner != 0 && m_pCaption; }
  QString GetDisplayText() const override;
  bool LoadTextures(QIODevice* packFile, ITextureCache* cache, int libraryMark) override;

  void CommitCaptionText();
  void EnsureCaption();
  void LayoutCaption();

  // --- the fields the drawing reads
  const std::vector<PanelPoint>& GetPoints() const { return m_points; }
  void SetPoints(std::vector<PanelPoint> points) { m_points = std::move(points); }
  int GetCornerCount() const { return m_nCorners; }
  int GetRadius() const { return m_nRadius; }
  int GetStrokeMask() const { return m_nStrokeMask; }
  int GetLineMode() const { return m_nLineMode; }
  int GetGradient() const { return m_nGradient; }
  uint16_t GetFlags() const { return m_nFlags; }
  int GetShape() const { return m_nShape; }
  int GetCaptionCorner() const { return m_nCaptionCorner; }
  const QString& GetStrokeColor() const { return m_strShownStroke; }
  const QString& GetFillColor() const { return m_strShownFill; }
  const QString& GetFill2Color() const { return m_strShownFill2; }
  const QString& GetCaptionBackground() const { return m_strShownBackground; }
  const QString& GetMask() const { return m_strMask; }
  const QString& GetCaptionText() const { return m_strShownCaption; }
  // Design and shown caption at once (the designer's text change).
  void SetCaptionText(const QString& text) { m_strCaption = m_strShownCaption = text; }
  int GetSelectedVertex() const { return m_nSelectedVertex; }
  // The canvas's handle hit test picks it.
  void SetSelectedVertex(int vertex) { m_nSelectedVertex = vertex; }
  IRenderObject* GetRenderObject() const { return m_pRenderObject; }

private:
  void RecreateRenderObject();
  void Rebuild();
  // A whole shown colour, or one component of it; the design copy follows unless attached.
  void SetShownColor(QString& shown, QString& design, const QString& value, bool attached);
  int SetPath(const QString& value);

  QString m_strCaption = QStringLiteral("Caption");
  QString m_strShownCaption = QStringLiteral("Caption");
  int m_nShape = 3;
  int m_nCaptionCorner = 0;
  int m_nOffset = 12;
  int m_nRadius = 10;
  int m_nCorners = 4;
  int m_nStrokeMask = 0xFFFF;
  int m_nSavedStrokeMask = 0xFFFF;
  int m_nLineMode = 0;
  int m_nGradient = 0;
  uint16_t m_nFlags = kGraphicOutline | kGraphicFill;
  // Start equal to flags and line mode, so that a restore before the first snapshot is defined.
  uint16_t m_nSavedFlags = kGraphicOutline | kGraphicFill;
  int m_nSavedLineMode = 0;
  std::unique_ptr<CElement> m_pCaption;
  QString m_strBackground = QStringLiteral("00000000");
  QString m_strShownBackground = QStringLiteral("00000000");
  QString m_strStroke = QStringLiteral("000000FF");
  QString m_strShownStroke = QStringLiteral("000000FF");
  QString m_strFill = QStringLiteral("80808080");
  QString m_strShownFill = QStringLiteral("80808080");
  QString m_strFill2 = QStringLiteral("60606080");
  QString m_strShownFill2 = QStringLiteral("60606080");
  QString m_strMask;
  std::vector<PanelPoint> m_points{{0, 0}, {199, 0}, {199, 199}, {0, 199}};
  std::vector<PanelPoint> m_savedPoints;
  int m_nSelectedVertex = 0;
  TreeItemHandle m_hTreeItem = nullptr;
  IPanelProject* m_pProject;
  CPage* m_pPage;
  CElement* m_pOwner;
  IRenderObject* m_pRenderObject = nullptr;
};
