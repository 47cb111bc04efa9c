// The base of the docking panes' views: an optional toolbar along the top and one content
// window filling the rest. A view supplies its content by overriding CreatePaneContent.
#pragma once

#include <QWidget>

class QToolBar;
class QVBoxLayout;

class CPaneView : public QWidget {
  Q_OBJECT
public:
  explicit CPaneView(int toolbarId, QWidget* parent = nullptr);
  ~CPaneView() override;

  // Builds the toolbar and the content once; later calls do nothing.
  void EnsureCreated();
  QWidget* ContentWindow() const { return m_pContent; }
  QToolBar* ToolBar() const { return m_pToolBar; }
  int ToolBarId() const { return m_nToolBarId; }

protected:
  // The content window; the default is an empty placeholder.
  virtual QWidget* CreatePaneContent();
  // Adds the view's buttons to its toolbar.
  virtual void FillToolBar(QToolBar*) {}

private:
  int m_nToolBarId;  // 0: no toolbar
  QToolBar* m_pToolBar = nullptr;
  QWidget* m_pContent = nullptr;
  QVBoxLayout* m_pLayout = nullptr;
};
