#include "terms.h"

#include "shared/ui/sealedtextdocument.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

TdfrmTerms::TdfrmTerms(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmTerms"));
    setWindowTitle(QStringLiteral("Treytir"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The market's banner above the terms.
    auto *picture = new QLabel(QStringLiteral("Fiskamarknaður"), this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("background: #1f4e79; color: white; font-size: 18pt; font-weight: bold; padding: 8px;"));
    auto *browser = new QTextBrowser(this);
    browser->setFrameShape(QFrame::StyledPanel);
    browser->setObjectName(QStringLiteral("WebBrowser1"));
    // The terms are the server's HTML: links are not followed inside the window, and nothing they
    // name is fetched.
    browser->setOpenLinks(false);
    sealTextEdit(browser);
    auto *accept = new QPushButton(QStringLiteral("Góðtak treytir"), this);
    accept->setObjectName(QStringLiteral("btnAccept"));
    accept->setDefault(true);
    auto *reject = new QPushButton(QStringLiteral("Avvís treytir"), this);
    reject->setObjectName(QStringLiteral("btnReject"));
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(reject, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept);
    buttons->addWidget(reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(browser);
    layout->addLayout(buttons);
    resize(640, 480);
}

void TdfrmTerms::setHtml(const QString &html)
{
    showPage(findChild<QTextBrowser *>(QStringLiteral("WebBrowser1")), html);
}
