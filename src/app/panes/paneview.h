// The base of the docking panes' views: an optional toolbar along the top and one content
// window filling the rest, inside the frame of the visual theme's border style. A view supplies its content by overriding CreatePaneContent; some
// toolbars carry a combo box as their first control.
#pragma once

#include <QStringList>
#include <QFrame>

class QComboBox;
class QToolBar;

class CPaneView : public QFrame {
  Q_OBJECT
public:
  static constexpr int kButtonSize = 23;
  static constexpr int kToolBarControlId = 0xE800;
  static constexpr char kNotSelected[] = "Not Selected";

  explicit CPaneView(int toolbarId, QWidget* parent = nullptr);
  ~CPaneView() override;

  // Builds the toolbar and the content once; later calls do nothing.
  CPaneView* EnsureCreated();
  QWidget* ContentWindow() const { return m_pContent; }
  QToolBar* ToolBar() const { return m_pToolBar; }
  int ToolBarId() const { return m_nToolBarId; }

  // --- the toolbar's combo box (toolbars 364, 368, 363 and 355)
  QComboBox* Combo() const { return m_pCombo; }
  // Toolbars 364 and 368 only: the items, then the selection; an index out of range adds
  // "Not Selected" and selects it. False (nothing changed) elsewhere or for null items.
  bool FillCombo(const QStringList* items, int select);
  // Toolbar 355 sets the edit text; 364 selects the item of exactly that text, if any.
  void SelectComboText(const QString& text);
  // The combo's text and selected index; "" and -1 without a combo of 364, 368 or 355.
  QString GetComboText(int& index) const;

protected:
  // The content window; the default is an empty placeholder.
  virtual QWidget* CreatePaneContent();
  // Adds the view's buttons to its toolbar.
  virtual void FillToolBar(QToolBar*) {}
  void resizeEvent(QResizeEvent* event) override;
  // A new border changes the room inside the frame.
  void changeEvent(QEvent* event) override;

private:
  void SetUpCombo();
  void LayOut();

  int m_nToolBarId;  // 0: no toolbar
  QToolBar* m_pToolBar = nullptr;
  QComboBox* m_pCombo = nullptr;
  QWidget* m_pContent = nullptr;
  bool m_bCreated = false;
};
