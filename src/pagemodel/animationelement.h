// The animation and special kind bodies: content a panel describes but does not play itself, an
// animation (a file list or an animation file) and a media player or web browser. Each keeps
// one value text and one type, saves and loads them, gives its element a plain render object
// (the element's frame) and takes every property without acting on it. The two are alike but
// for their kind and their type table.
#pragma once

#include "pagemodel/elementbody.h"

#include <QString>

class IRenderObject;

constexpr int kFrameBodyTypeCount = 2;
extern const char* const kAnimationTypes[kFrameBodyTypeCount];  // "fileList", "anmFile"
extern const char* const kSpecialTypes[kFrameBodyTypeCount];    // "mediaPlayer", "webBrowser"

class CFrameBody : public IElementBody {
public:
  ~CFrameBody() override;
  CFrameBody(const CFrameBody&) = delete;
  CFrameBody& operator=(const CFrameBody&) = delete;

  // "value" and "type", both plain texts.
  void SaveJson(Json::Value& target, int index, bool leaveSubElementsOut) override;
  // False, and nothing changed, when "value" is not a string; a "type" that names no entry
  // keeps the type. `noRenderObjects` keeps the render object as it is.
  bool LoadJson(const Json::Value& source, int index, bool noRenderObjects) override;
  // The archive form: the value only.
  void Serialize(QString& value, bool storing);
  // Value empty; the type stays.
  void Reset() { m_strValue.clear(); }

  void SetContext(CPage* page, IPanelProject* project) override;
  void CreateRenderObjects() override;
  void ReleaseRenderObjects() override;
  bool CopyFrom(const CElement& source) override;

  // Every property is taken and changes nothing; only "value" reads back.
  int SetProperty(const QString& name, const QString& value, int flag) override;
  QString GetProperty(const QString& name) override;
  void ListProperties(QStringList& list, int flags) override;

  const QString& GetValue() const { return m_strValue; }
  int GetTypeIndex() const { return m_nType; }
  const char* GetTypeName() const { return m_pTypes[m_nType]; }
  IRenderObject* GetRenderObject() const { return m_pRenderObject; }

protected:
  CFrameBody(int kind, const char* const* types, CElement& owner, CPage* page, IPanelProject* project);
  CPage* GetPage() const { return m_pPage; }
  IPanelProject* GetProject() const { return m_pProject; }
  // The value and type of this body, into a new body of the same kind.
  void CopyInto(CFrameBody& copy) const {
    copy.m_strValue = m_strValue;
    copy.m_nType = m_nType;
  }

private:
  void RecreateRenderObject();

  QString m_strValue;
  int m_nType = 0;  // index into m_pTypes
  IPanelProject* m_pProject;
  CPage* m_pPage;
  CElement* m_pOwner;
  IRenderObject* m_pRenderObject = nullptr;
  const int m_nKind;
  const char* const* m_pTypes;
};

// Kind 7, "animation".
class CAnimationElement final : public CFrameBody {
public:
  CAnimationElement(CElement& owner, CPage* page, IPanelProject* project);
  std::unique_ptr<IElementBody> Clone(CElement& owner) const override;
};

// Kind 8, "special".
class CSpecialElement final : public CFrameBody {
public:
  CSpecialElement(CElement& owner, CPage* page, IPanelProject* project);
  std::unique_ptr<IElementBody> Clone(CElement& owner) const override;
};
