// Stamps the control-system project's last input time whenever the user acts in the main
// window or anything it holds (its panes, floating panes, its menus): a left, right or middle
// press or double click, a highlighted menu item, a key press. A key hook sees each key press
// of the window's own widgets first, before the window's shortcuts; a key it takes goes no
// further and stamps nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class CSProject;
class QAction;
class QKeyEvent;
class QWidget;

class CInputActivityFilter : public QObject {
  Q_OBJECT
public:
  // Answers whether the hook took the key; `activity` whether the press counts as input.
  using KeyHook = std::function<bool(const QKeyEvent& key, bool& activity)>;

  // `project` is asked at each input (it may answer null).
  CInputActivityFilter(QWidget* window, std::function<CSProject*()> project);
  // Watches every event of the application from now on.
  void Install();
  void SetKeyHook(KeyHook hook) { m_KeyHook = std::move(hook); }

  // True when `target` is a text input that keeps this key: what its shortcut override
  // claims, and its editing keys (erase, Escape, arrows, copy, cut, paste, undo, redo,
  // select all) whatever state it is in.
  static bool TextInputClaims(QObject* target, const QKeyEvent& key);

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  bool IsInWindow(const QObject* object) const;
  // A widget of the window itself or of its panes: not of a dialog, menu or popup it opened.
  bool IsKeyTarget(const QObject* object) const;
  void Stamp();
  void OnMenuHovered(QAction*) { Stamp(); }
  // The first sight of a key event, not its propagation to a parent widget.
  bool IsFirstDelivery(const QEvent* e, QObject* watched);
  // Runs the hook once for one key press; true when taken.
  bool PreTranslate(QObject* watched, const QKeyEvent& key);

  QPointer<QWidget> m_pWindow;
  std::function<CSProject*()> m_Project;
  KeyHook m_KeyHook;
  // The key event being delivered and its latest receiver.
  const QEvent* m_pSeenEvent = nullptr;
  int m_nSeenType = 0;
  QPointer<QObject> m_pSeenReceiver;
  // What the shortcut override decided for the key press that follows it.
  struct Decision {
    bool valid = false;
    int key = 0;
    int modifiers = 0;
    bool taken = false;
  } m_Decision;
};
