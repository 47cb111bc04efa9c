// The templates of the small choice, version, wizard and compile dialogs: every control lies
// inside the dialog, none covers another, and no caption is cut.
#include "ui/dialogflowcompiler.h"
#include "ui/modal.h"
#include "ui/namingdialogs.h"
#include "ui/selectdialogs.h"
#include "ui/versiondialogs.h"

#include <QAbstractButton>
#include <QLabel>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Labels a failure message with object name and caption; a widget that is neither button nor label
// gets an empty caption.
std::string Name(const QWidget* w) {
  const auto* button = qobject_cast<const QAbstractButton*>(w);
  const auto* label = qobject_cast<const QLabel*>(w);
  return w->objectName().toStdString() + " '" +
         (button ? button->text() : label ? label->text() : QString()).toStdString() + "'";
}

// Call it while the dialog is open: children of a hidden window are not visible, so the list would
// come out empty.
void CheckLayout(CDialog& d) {
  std::vector<QWidget*> controls;
  // Direct children only, since the inner parts of a compound control lie within their parent and
  // would count as overlaps.
  for (QWidget* w : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isVisible())
      controls.push_back(w);
  ASSERT_FALSE(controls.empty());
  for (size_t i = 0; i < controls.size(); ++i) {
    const QWidget* a = controls[i];
    // Both rectangles are in the dialog's coordinates, as a child's geometry is relative to its
    // parent.
    EXPECT_TRUE(d.rect().contains(a->geometry())) << Name(a);
    if (qobject_cast<const QAbstractButton*>(a) || qobject_cast<const QLabel*>(a)) {
      // The caption fits: its one-line width and its height.
      EXPECT_LE(a->sizeHint().width(), a->width()) << Name(a);
      // The height check uses the font rather than the size hint, so a button's style margins do
      // not count.
      EXPECT_LE(a->fontMetrics().height(), a->height()) << Name(a);
    }
    // Starting at i + 1 compares a pair once: three controls give 0-1, 0-2 and 1-2. Controls that
    // merely touch do not intersect.
    for (size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(a->geometry().intersects(controls[j]->geometry())) << Name(a) << " / " << Name(controls[j]);
  }
}

TEST(DialogLayout, NoControlIsCutOrCovered) {
  struct Case {
    const char* name;
    // A factory, so a dialog is built when its turn comes and its fields can be filled before it
    // opens.
    std::function<std::unique_ptr<CDialog>()> make;
  };
  const Case cases[] = {
      {"app version", [] { return std::make_unique<CDialogAppVersion>(); }},
      {"version load",
       [] {
         auto d = std::make_unique<CDialogVersionLoad>();
         d->m_strNotice = QStringLiteral("An updated version of Varnak Corvane is now available for download.");
         return d;
       }},
      {"start type", [] { return std::make_unique<CStartTypeDlg>(); }},
      {"select", [] { return std::make_unique<CSelectDialog>(); }},
      {"screen", [] { return std::make_unique<CScreenProperties>(); }},
      {"model name", [] { return std::make_unique<CDialogModelName>(); }},
      {"parameters",
       [] {
         auto d = std::make_unique<CDialogParam4>();
         d->m_nCount = 4;
         return d;
       }},
      {"device change", [] { return std::make_unique<CDeviceChangeDialog>(); }},
      {"wizard",
       [] {
         auto d = std::make_unique<CDialogNewWizard>();
         d->m_strInfo1 = QStringLiteral("The wizard makes the inputs, outputs and groups.");
         d->m_strInfo2 = QStringLiteral("Step 1: name and size.");
         return d;
       }},
      {"compile", [] { return std::make_unique<CDialogFlowCompiler>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDialog> d = c.make();
    RunModal(*d, [&] {
      CheckLayout(*d);
      // Ends the modal loop. A failed ASSERT in CheckLayout returns from that function alone, so
      // this line is still reached and the next case runs.
      d->EndDialog(qxms::IDCANCEL);
    });
  }
}

}  // namespace
