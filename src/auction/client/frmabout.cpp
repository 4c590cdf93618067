/*
 * Builds the About dialog from the shared program header and one default OK button that accepts
 * it.
 */
#include "frmabout.h"

#include "frmlogin.h"

#include <QPushButton>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    // The version label is named lblVersion here, while the login dialog names its own lblVer.
    layout->addLayout(programHeader(this, QStringLiteral("lblVersion")));
    layout->addWidget(ok, 0, Qt::AlignRight);
}
