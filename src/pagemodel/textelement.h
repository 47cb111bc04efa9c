// The text kind body: one piece of text with font, size, colour, alignments and styles, drawn
// by one render object. Top-level texts and the text parts of buttons, sliders and graphic
// captions are all this body. Each visible attribute is kept twice: the design copy (saved,
// edited in the designer) and the shown copy (changed by the running panel, drawn).
#pragma once

#include "pagemodel/elementbody.h"

#include <QString>

class IRenderObject;

constexpr int kTextTypeCount = 2;
extern const char* const kTextTypes[kTextTypeCount];  // "string", "html"
constexpr int kHorizontalAlignCount = 3;
extern const char* const kHorizontalAligns[kHorizontalAlignCount];  // "left", "center", "right"
constexpr int kVerticalAlignCount = 3;
extern const char* const kVerticalAligns[kVerticalAlignCount];  // "center", "top", "bottom"

// Flag bits of a text.
constexpr uint16_t kTextFlagSaveCaption = 0x1;
constexpr uint16_t kTextFlagPassword = 0x2;

// The link of a text or picture after a rename of `oldName` to `newName`: the module part (before
// the first "." that is not the first character) is replaced when it is exactly the old name.
QString RenamedLink(const QString& link, const QString& newName, const QString& oldName);

// The two hexadecimal digits of a colour text at `from` as a byte; a missing slice or one that
// does not begin with a hexadecimal digit reads as 0.
int HexSlice(const QString& text, int from);

class CTextElement final : public IElementBody {
public:
  CTextElement(CElement& owner, CPage* page, IPanelProject* project);
  ~CTextElement() override;
  CTextElement& operator=(const CTextElement&) = delete;

  void SaveJson(Json::Value& target, int index, bool leaveSubElementsOut) override;
  // False, and nothing changed, without a string "value"; `noRenderObjects` keeps the render
  // object as it is.
  bool LoadJson(const Json::Value& source, int index, bool noRenderObjects) override;
  // The archive form: the design text only.
  void Serialize(QString& text, bool storing);
  // Every field to its default, shown copies equal to design copies.
  void Reset();
  std::unique_ptr<IElementBody> Clone(CElement& owner) const override;
  std::unique_ptr<IElementBody> CloneLoaded(CElement& owner) const override;
  // True (nothing copied) when the source has no text body.
  bool CopyFrom(const CElement& source) override;

  void SetContext(CPage* page, IPanelProject* project) override;
  void CreateRenderObjects() override;
  void ReleaseRenderObjects() override;
  void ApplyChanges(uint16_t flags) override;
  void RestoreRuntimeState() override;
  int SetProperty(const QString& name, const QString& value, int flag) override;
  QString GetProperty(const QString& name) override;
  void ListProperties(QStringList& list, int flags) override;
  bool CommitShownSize() override;
  bool RevertShownSize() override;
  bool HasText() const override { return true; }
  QString GetDisplayText() const override { return m_strShownText; }

  // The element library picks a preview background by it.
  double GetGrey() const { return (m_dRed + m_dGreen + m_dBlue) / 3.0; }
  void OnTouchDown() {}
  void RenameLink(const QString& newName, const QString& oldName);

  // --- for compound bodies and the render layer
  // Design and shown text at once (a button's text parts, a graphic's caption).
  void SetDesignText(const QString& text);
  const QString& GetDesignText() const { return m_strText; }
  const QString& GetSavedText() const { return m_strSavedText; }
  const QString& GetCaption() const { return m_strCaption; }
  int GetTextType() const { return m_nTextType; }
  int GetAlign() const { return m_nShownAlign; }
  int GetVerticalAlign() const { return m_nVerticalAlign; }
  const QString& GetFont() const { return m_strShownFont; }
  double GetSize() const { return m_dShownSize; }
  double GetDesignSize() const { return m_dSize; }
  void GetColor(double& r, double& g, double& b, double& a) const {
    r = m_dShownRed, g = m_dShownGreen, b = m_dShownBlue, a = m_dShownAlpha;
  }
  // Sets design and shown colour.
  void SetColor(double r, double g, double b, double a);
  // Sets design and shown size and alignment.
  void SetSize(double size);
  void SetShownSize(double size) { m_dShownSize = size; }
  // The part takes every design and shown attribute of `from` but caption, type, flags and link.
  void TakeLookOf(const CTextElement& from);
  void SetAlign(int align);
  bool IsBold() const { return m_bShownBold != 0; }
  bool IsItalic() const { return m_bShownItalic != 0; }
  bool IsUnderline() const { return m_bShownUnderline != 0; }
  int GetAutoSize() const { return m_nAutoSize; }
  uint16_t GetFlags() const { return m_nFlags; }
  int GetLineSpacing() const { return m_nLineSpacing; }
  bool HasLink() const { return m_bHasLink != 0; }
  const QString& GetLink() const { return m_strLink; }
  const QString& GetLinkKey() const { return m_strLinkKey; }
  IRenderObject* GetRenderObject() const { return m_pRenderObject; }

private:
  // Member-wise, owner and render object included: CloneLoaded points it at its own owner.
  CTextElement(const CTextElement&) = default;

  void ShowDesign();  // shown copies := design copies
  void Rebuild();     // the render object draws the shown copies again
  void RecreateRenderObject();
  // The shown text "format" gives for `argument`.
  QString Formatted(const QString& argument);

  QString m_strText;
  QString m_strCaption = QStringLiteral("Edit text");
  QString m_strSavedText;
  int m_nTextType = 0;
  int m_nAlign = 0;
  int m_nVerticalAlign = 0;
  QString m_strFont = QStringLiteral("HelveticaNeue");
  double m_dSize = 8.0;
  double m_dRed = 0.0, m_dGreen = 0.0, m_dBlue = 0.0, m_dAlpha = 1.0;
  int m_bBold = 0, m_bItalic = 0, m_bUnderline = 0;
  int m_nAutoSize = 0;
  uint16_t m_nFlags = 0;
  int m_bHasLink = 0;
  QString m_strLink;
  QString m_strLinkKey = QStringLiteral("value");
  int m_nLineSpacing = 1;
  QString m_strShownText;
  int m_nShownAlign = 0;
  QString m_strShownFont = QStringLiteral("HelveticaNeue");
  double m_dShownSize = 8.0;
  double m_dShownRed = 0.0, m_dShownGreen = 0.0, m_dShownBlue = 0.0, m_dShownAlpha = 1.0;
  int m_bShownBold = 0, m_bShownItalic = 0, m_bShownUnderline = 0;
  IRenderObject* m_pRenderObject = nullptr;
  IPanelProject* m_pProject;
  CPage* m_pPage;
  CElement* m_pOwner;
};
