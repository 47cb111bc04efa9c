// The image kind body: one picture of the project's image store, drawn by one render object.
// With its touch mode set the element is a touch pad whose presses, drags and releases go to
// the project. Button and slider image parts are this body too.
#pragma once

#include "pagemodel/elementbody.h"
#include "pagemodel/panelgeometry.h"

#include <QString>

class IRenderObject;

// 0.3 as a single-precision value: the pad time a page file gets when none was set.
constexpr double kDefaultPadTime = static_cast<double>(0.3f);

class CImageElement final : public IElementBody {
public:
  CImageElement(CElement& owner, CPage* page, IPanelProject* project);
  ~CImageElement() override;
  CImageElement& operator=(const CImageElement&) = delete;

  void SaveJson(Json::Value& target, int index, bool leaveSubElementsOut) override;
  // False, and nothing changed, without a string "value"; `noRenderObjects` keeps the render
  // object as it is.
  bool LoadJson(const Json::Value& source, int index, bool noRenderObjects) override;
  // The archive form: the design picture only.
  void Serialize(QString& picture, bool storing);
  void Reset();
  std::unique_ptr<IElementBody> Clone(CElement& owner) const override;
  std::unique_ptr<IElementBody> CloneLoaded(CElement& owner) const override;
  bool CopyFrom(const CElement& source) override;

  void SetContext(CPage* page, IPanelProject* project) override;
  void CreateRenderObjects() override;
  void ReleaseRenderObjects() override;
  // Bit 0x10: the picture is made again.
  void ApplyChanges(uint16_t flags) override;
  void RestoreRuntimeState() override;
  int SetProperty(const QString& name, const QString& value, int flag) override;
  QString GetProperty(const QString& name) override;
  void ListProperties(QStringList& list, int flags) override;
  void ReloadImages() override { ReloadImage(); }
  bool LoadTextures(QIODevice* packFile, ITextureCache* cache, int libraryMark) override;

  void ReloadImage();
  // The touch pad: the point relative to the element's drawing origin, passed on to the project
  // while touch is set.
  void OnTouchPadDown(PanelPoint point);
  void OnTouchPadDrag(PanelPoint point);
  void OnTouchPadUp(PanelPoint point);
  void RenameLink(const QString& newName, const QString& oldName);

  // --- for compound bodies
  // Design and shown picture at once.
  void SetPicture(const QString& picture) { m_strPicture = m_strShownPicture = picture; }
  const QString& GetPicture() const { return m_strPicture; }
  const QString& GetShownPicture() const { return m_strShownPicture; }
  bool HasLink() const { return m_nHasLink != 0; }
  const QString& GetLink() const { return m_strLink; }
  const QString& GetLinkKey() const { return m_strLinkKey; }
  int GetTouch() const { return m_nTouch; }
  const QString& GetXVariable() const { return m_strXVar; }
  const QString& GetYVariable() const { return m_strYVar; }
  double GetTime() const { return m_dTime; }
  IRenderObject* GetRenderObject() const { return m_pRenderObject; }

private:
  // Member-wise, owner and render object included: CloneLoaded points it at its own owner.
  CImageElement(const CImageElement&) = default;

  void RecreatePicture();
  // The picture setter's common step; `always` makes it again even when unchanged.
  void SetShownPicture(const QString& picture, bool always);

  QString m_strPicture;
  QString m_strShownPicture;
  int m_nHasLink = 0;
  QString m_strLink;
  QString m_strLinkKey = QStringLiteral("value");
  int m_nTouch = 0;
  QString m_strXVar;
  QString m_strYVar;
  int m_nXVarType = 1;
  int m_nYVarType = 1;
  int m_nRType = 0;
  double m_dTime = kDefaultPadTime;
  IRenderObject* m_pRenderObject = nullptr;
  IPanelProject* m_pProject;
  CPage* m_pPage;
  CElement* m_pOwner;
};
