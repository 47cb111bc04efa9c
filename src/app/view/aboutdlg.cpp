/*
 * Lays out an icon, three lines of text and an OK button in the constructor, then runs the box
 * modally and turns the dialog's result into a number.
 */
#include "app/view/aboutdlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromLatin1(kCaption));
  auto* grid = new QGridLayout(this);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  // Spans three rows, one for each text line, so the icon's height does not stretch the first.
  grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
  auto* version = new QLabel(QString::fromLatin1(kVersionText), this);
  version->setTextFormat(Qt::PlainText);
  version->setObjectName(QStringLiteral("VersionText"));
  grid->addWidget(version, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Copyright (C) Tessaly. All rights reserved."), this),
                  1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Tessaly is a trademark of its owner."), this), 2, 1);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  grid->addWidget(ok, 0, 2, Qt::AlignTop);
}

int CAboutDlg::DoModal() {
  // Escape or the close box rejects the dialog, which gives 2.
  return exec() == QDialog::Accepted ? 1 : 2;
}
