// What the Properties host asks of every panel it owns. A panel is a child widget of the host
// whose whole content is one task panel.
#pragma once

#include "ui/dialog.h"

#include <QWidget>

class CDialogProperties;
class CTaskPanel;
class IPropertiesFrame;

class CPropertyPanel : public QWidget {
  Q_OBJECT
public:
  // The empty template every panel is made from: 333 x 121 dialog units.
  static constexpr int kTemplateId = 1284;
  static constexpr int kTemplateCx = 333;
  static constexpr int kTemplateCy = 121;
  // The task panel's width at creation, until the first RepositionTaskPanel.
  static constexpr int kCreateWidth = 260;
  // The theme while no main window gives one.
  static constexpr int kDefaultTheme = 6;

  CPropertyPanel();
  ~CPropertyPanel() override;

  // Creates the hidden panel under `parent` (the host) and builds its content; false when it
  // cannot.
  virtual bool Create(QWidget* parent);
  // Fills every control from the object (a CSDevice or a record) and remembers it.
  virtual void UpdateFromDevice(void* /*object*/) {}
  // Lays the task panel over the host's area.
  virtual void RepositionTaskPanel();
  virtual void SetTaskPanelTheme(int theme);
  // The panel's own Read and Update buttons.
  virtual void Read() {}
  virtual void Update() {}
  // The object is about to go: the panel lets go of it.
  virtual void ForgetObject(const void* /*object*/) {}

  CTaskPanel* TaskPanel() const { return m_pTaskPanel; }
  IPropertiesFrame* MainFrame() const;

  CDialogProperties* m_pHost = nullptr;  // set by the host's constructor; not owned

protected:
  // Builds the content; the task panel is made by CreateTaskPanel first.
  virtual bool OnInitDialog() = 0;
  // Places `panel` over the client area cut to 260 pixels wide, themed; returns it.
  CTaskPanel* CreateTaskPanel(CTaskPanel* panel);
  // The toolkit's regular font for edits and lists.
  static QFont RegularFont();

private:
  CTaskPanel* m_pTaskPanel = nullptr;
};
