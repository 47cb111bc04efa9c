// Pictures to look at: the splash screen over its parent window with the key colour cut out,
// the switcher wizard, the compile box, the version and choice dialogs, an embedded themed
// dialog and a toolbar with two history boxes. Run under a display with a window manager:
// choiceshots DIR writes splash.png, wizard.png, compile.png and one picture per dialog.
#include "common/fakeswitcherdialogowner.h"
#include "common/testutil.h"
#include "device/csdevice.h"
#include "platform/appglobals.h"
#include "ui/commondlg.h"
#include "ui/dialogflowcompiler.h"
#include "ui/namingdialogs.h"
#include "ui/selectdialogs.h"
#include "ui/splashscreenex.h"
#include "ui/toolbarex.h"
#include "ui/versiondialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

namespace {

QString g_dir;

void Grab(const QRect& area, const char* file) {
  const QRect r = area.adjusted(-8, -8, 8, 8);
  QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height())
      .save(g_dir + u'/' + QString::fromLatin1(file));
}

// Runs the dialog; set-up runs once it is open, and a moment later the screen around it is
// saved and the dialog closed.
void Shoot(CDialog& d, const char* file, const std::function<void()>& setUp = {}) {
  QTimer::singleShot(0, &d, [&d, file, setUp] {
    if (setUp)
      setUp();
    QTimer::singleShot(400, &d, [&d, file] {
      Grab(d.frameGeometry(), file);
      d.EndDialog(qxms::IDCANCEL);
    });
  });
  d.DoModal();
}

// A rounded badge on a magenta key colour, with a lighter band for the heading.
QImage SplashPicture() {
  QImage image(380, 210, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  QPainter p(&image);
  QPainterPath badge;
  badge.addRoundedRect(QRectF(0, 0, 380, 210), 48, 48);
  QLinearGradient fill(0, 0, 0, 210);
  fill.setColorAt(0, QColor(34, 72, 128));
  fill.setColorAt(1, QColor(12, 30, 60));
  p.fillPath(badge, fill);  // no antialiasing: the corners stay pure key colour
  p.fillRect(QRect(40, 40, 300, 44), QColor(70, 120, 190));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  g_strResFolder = FixturePath("/../res/");

  // The splash over a pale main window: its rounded corners let the window show through.
  QWidget main;
  main.setWindowTitle(QStringLiteral("Main window"));
  main.setStyleSheet(QStringLiteral("background: #e8e0c8;"));
  main.setGeometry(60, 60, 640, 400);
  main.show();
  QTemporaryDir temp;
  const QString picture = temp.filePath(QStringLiteral("splash.png"));
  SplashPicture().save(picture);
  auto* splash = new CSplashScreenEx;
  splash->Create(&main, QStringLiteral("Varnak Corvane"), 0, CSplashScreenEx::CSS_CENTERAPP);
  splash->SetBitmap(picture, 255, 0, 255);
  splash->SetHeadingFont(QStringLiteral("Sans Serif"), 160, 1);
  splash->SetHeadingColor(Qt::white);
  splash->SetHeadingRect(QRect(40, 40, 300, 44));
  splash->SetMessageFont(QStringLiteral("Sans Serif"), 90, 2);
  splash->SetMessageColor(QColor(210, 220, 240));
  splash->SetMessageRect(QRect(20, 120, 340, 40));
  splash->SetMessage(QStringLiteral("Loading the device library..."));
  splash->Show();
  QTimer::singleShot(700, &app, [&] {
    Grab(main.frameGeometry(), "splash.png");
    splash->Hide();
    app.quit();
  });
  app.exec();
  main.hide();

  FakeSwitcherDialogOwner owner;
  CDialogNewWizard wizard;
  wizard.m_pOwner = &owner;
  wizard.m_strInfo1 = QStringLiteral("The wizard makes the inputs, outputs and groups.");
  wizard.m_strInfo2 = QStringLiteral("Step 1: name and size.");
  Shoot(wizard, "wizard.png", [&] { wizard.Item<QLineEdit>(IDC_EDIT_NAME)->setText(QStringLiteral("Lobby")); });

  QWidget frame;
  frame.setGeometry(80, 80, 500, 300);
  frame.show();
  uint8_t running = 1;
  CCompileFlagOwner compileOwner(&frame, running);
  CDialogFlowCompiler compile;
  compile.m_pOwner = &compileOwner;
  Shoot(compile, "compile.png");
  frame.hide();

  CDialogAppVersion appVersion;
  Shoot(appVersion, "appversion.png");
  CDialogVersionLoad versionLoad;
  versionLoad.m_strNotice = QStringLiteral("An updated version of Varnak Corvane is now available for download.");
  versionLoad.m_bAutoCheck = 1;
  Shoot(versionLoad, "versionload.png");
  CStartTypeDlg startType;
  Shoot(startType, "starttype.png");
  CSelectDialog select;
  select.m_strTitle = QStringLiteral("Creat New Event");
  for (const char* choice : {"Power On", "Power Off", "Volume Up"})
    select.AddChoice(QString::fromLatin1(choice));
  select.m_strCurrent = QStringLiteral("Power Off");
  Shoot(select, "select.png");
  CScreenProperties screen;
  Shoot(screen, "screen.png");
  CDialogModelName modelName;
  modelName.m_strOldName = QStringLiteral("QX-HC4100");
  Shoot(modelName, "modelname.png");
  CDialogParam4 params;
  params.m_nCount = 4;
  params.m_strParam = {QStringLiteral("1"), QStringLiteral("20"), QStringLiteral("300"), QString()};
  Shoot(params, "param4.png");
  CSDevice hall;
  hall.m_Edit.m_strName = QStringLiteral("Hall Controller");
  CDeviceChangeDialog change;
  change.m_arrEntries = {{QStringLiteral("Hall Controller"), &hall}};
  change.m_strDeviceName = QStringLiteral("Hall");
  change.SetDevice(&hall);
  Shoot(change, "devicechange.png");

  // An embedded themed dialog and a toolbar with two history boxes, in one window.
  QWidget host;
  host.setWindowTitle(QStringLiteral("Embedded dialog and toolbar"));
  host.setGeometry(80, 80, 460, 220);
  auto* layout = new QVBoxLayout(&host);
  auto* bar = new CToolBarEx;
  for (const char* text : {"Run", "Box1", "Stop", "Box2"})
    bar->addAction(QString::fromLatin1(text));
  bar->CreateComboBox(bar->m_wndComboBox1, 1, 32001, 140, 120);
  bar->CreateComboBox(bar->m_wndComboBox2, 3, 32002, 140, 120);
  for (const char* text : {"PWR ON", "INPUT 2", "VOL 30"})
    bar->m_wndComboBox1.AddString(QString::fromLatin1(text));
  bar->m_wndComboBox2.setEditText(QStringLiteral("MUTE"));
  layout->addWidget(bar);
  struct Theme : IColourSource {
    QColor BackgroundColour() const override { return QColor(214, 226, 240); }
  } theme;
  auto* embedded = new CCommonDlg;
  embedded->m_pColourSource = &theme;
  embedded->SetTemplate(200, 50, DialogFont(8));
  embedded->AddControl(0, new QLabel(QStringLiteral("A label on the themed background")), 7, 7, 186, 10);
  embedded->AddControl(0, new QCheckBox(QStringLiteral("A check box")), 7, 22, 120, 10);
  layout->addWidget(embedded);
  host.show();
  QTimer::singleShot(500, &app, [&] {
    Grab(host.frameGeometry(), "embedded.png");
    app.quit();
  });
  app.exec();
  return 0;
}
