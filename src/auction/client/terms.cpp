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
    // Said above the terms when they show as their text only, so that the buyer knows why the
    // page looks bare.
    auto *asText = new QLabel(this);
    asText->setObjectName(QStringLiteral("lblShownAsText"));
    asText->setWordWrap(true);
    asText->setStyleSheet(QStringLiteral("background: #fff4c2; color: black; padding: 4px;"));
    asText->hide();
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
    layout->addWidget(asText);
    layout->addWidget(browser);
    layout->addLayout(buttons);
    resize(640, 480);
}

void TdfrmTerms::setHtml(const QString &html)
{
    const bool laidOut = showPage(findChild<QTextBrowser *>(QStringLiteral("WebBrowser1")), html);
    auto *asText = findChild<QLabel *>(QStringLiteral("lblShownAsText"));
    asText->setText(laidOut ? QString() : pageShownAsTextNote());
    asText->setVisible(!laidOut);
}
