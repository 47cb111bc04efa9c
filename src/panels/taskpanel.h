// The collapsible group panel that carries every property panel's content: captioned groups
// whose items are a label or a control, each control under its label. CPropTaskPanel adds the
// routing of its controls' notifications to the panel that built it.
#pragma once

#include <QColor>
#include <QFrame>
#include <QScrollArea>
#include <QString>
#include <QToolButton>
#include <functional>
#include <vector>

class CTaskPanel;
class CTaskPanelGroup;
class QLabel;
class QVBoxLayout;

// The notifications a control reports, by the names the routing table uses.
enum class TaskNotify { Change, KillFocus, Clicked, SelEndOk };

// One item of a group: a label or a hosted control (a field or a sub-dialog).
class CTaskPanelItem : public QWidget {
  Q_OBJECT
public:
  CTaskPanelItem(CTaskPanelGroup* group, QWidget* content);
  CTaskPanelGroup* Group() const { return m_pGroup; }
  QWidget* Content() const { return m_pContent; }
  // The space around the content, in pixels; sub-dialogs sit with 0.
  void SetMargins(int margin);

private:
  CTaskPanelGroup* m_pGroup;
  QWidget* m_pContent;
};

// A group's caption: it folds the group, and a caption wider than the panel ends in an ellipsis
// and shows its whole text as a tooltip, so that it never sets the panel's least width.
class CTaskPanelCaption : public QToolButton {
  Q_OBJECT
public:
  explicit CTaskPanelCaption(QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  // The text as drawn at the present width.
  QString ShownText() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
};

class CTaskPanelGroup : public QFrame {
  Q_OBJECT
public:
  CTaskPanelGroup(CTaskPanel* panel, const QString& caption);

  CTaskPanel* TaskPanel() const { return m_pPanel; }
  QString Caption() const;
  CTaskPanelCaption* CaptionButton() const { return m_pCaption; }
  void SetIconIndex(int index) { m_nIconIndex = index; }
  int IconIndex() const { return m_nIconIndex; }

  CTaskPanelItem* AddTextItem(const QString& label) { return InsertTextItem(-1, label); }
  // Hosts `control` (owned by the item from then on); a non-zero id names it "id<id>" and
  // routes its notifications through the task panel. Under a text item, the control takes the
  // label's text as its accessible name.
  CTaskPanelItem* AddControlItem(QWidget* control, int id = 0) { return InsertControlItem(-1, control, id); }
  // The same at a position (-1 appends), for panels that add rows as they fill themselves.
  CTaskPanelItem* InsertTextItem(int index, const QString& label);
  CTaskPanelItem* InsertControlItem(int index, QWidget* control, int id = 0);
  // Takes the item out of the group and deletes it with its control.
  void RemoveItem(CTaskPanelItem* item);
  int ItemCount() const { return static_cast<int>(m_Items.size()); }
  CTaskPanelItem* Item(int index) const;
  int IndexOf(const CTaskPanelItem* item) const;

  // A group that is not expandable always stays open; its caption does not fold it.
  void SetExpandable(bool expandable);
  bool IsExpandable() const { return m_bExpandable; }
  void SetExpanded(bool expanded);
  bool IsExpanded() const { return m_bExpanded; }

  void ApplyTheme();

private:
  CTaskPanelItem* Insert(int index, CTaskPanelItem* item);

  CTaskPanel* m_pPanel;
  CTaskPanelCaption* m_pCaption;
  QWidget* m_pBody;
  QVBoxLayout* m_pBodyLayout;
  std::vector<CTaskPanelItem*> m_Items;
  int m_nIconIndex = 0;
  bool m_bExpandable = true;
  bool m_bExpanded = true;
};

class CTaskPanel : public QScrollArea {
  Q_OBJECT
public:
  // The height of an edit row and the creation height of a drop-down list.
  static constexpr int kItemHeight = 24;

  explicit CTaskPanel(QWidget* parent = nullptr);
  ~CTaskPanel() override;

  // Places the panel at `rect` inside `parent` and shows it.
  virtual bool Create(const QRect& rect, QWidget* parent);

  CTaskPanelGroup* AddGroup(const QString& caption);
  int GroupCount() const { return static_cast<int>(m_Groups.size()); }
  CTaskPanelGroup* Group(int index) const;

  // The toolkit theme number; the colours follow it, sub-dialogs included at their next paint.
  void SetTheme(int theme);
  int Theme() const { return m_nTheme; }
  QColor BackColor() const;
  QColor CaptionColor() const;
  QColor CaptionTextColor() const;
  QColor GroupClientColor() const;

  // A hosted control reported a notification. The plain panel routes nothing.
  virtual void OnNotify(int /*id*/, TaskNotify /*code*/) {}
  // Wires a control's notifications and the swallowing of Enter and Esc.
  void Attach(QWidget* control, int id);
  // The text being typed in one of this panel's fields is whole: its field gets the KillFocus
  // notification, as when the focus leaves it or Enter is pressed there. Nothing when no field
  // of the panel has the focus.
  void EndTyping();
  // Runs `fill`, the panel filling its fields from its object again (a reply, a Read, a
  // rescan), around what the user is typing: a field of this panel that has the focus and was
  // typed in keeps its text, caret and selection, takes the fill's value only once the user
  // finishes it (its rule then judges the text whole), and meanwhile its rule sees the kept text
  // as after the user's last key. A focused field not typed in takes the new value and keeps its
  // caret; one the fill made read-only takes the fill's text. Every other field takes the fill's.
  void RefillKeepingTyping(const std::function<void()>& fill);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QWidget* m_pContent;
  QVBoxLayout* m_pLayout;
  std::vector<CTaskPanelGroup*> m_Groups;
  int m_nTheme = 0;
};

// True for the keys that the panels and their sub-dialogs swallow: Enter and Esc.
bool IsSwallowedKey(const QEvent* event);
