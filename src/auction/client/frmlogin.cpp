/*
 * Builds the login dialog and the header it shares with the About window, and holds the provider
 * through which a login is asked for. LoginProvider::current() returns the installed provider or,
 * when none is set, a static DialogLoginProvider that keeps one TfrmLogin across tries, runs it
 * with exec() and reads number, password and role from it; done() deletes that dialog.
 */
#include "frmlogin.h"

#include "auction/net/bidmoorutils.h"
#include "shared/clock.h"
#include "shared/seams.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A framed, centred label that opens its address through the desktop seam on a left-button
// release.
class SiteLink : public QLabel
{
public:
    SiteLink(const QString &text, const QString &url, QWidget *parent) : QLabel(text, parent), m_url(url)
    {
        setCursor(Qt::PointingHandCursor);
        setFrameShape(QFrame::Panel);
        setAlignment(Qt::AlignCenter);
        // Keeps a 96 by 48 target even for a short text.
        setMinimumSize(96, 48);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            DesktopOpener::current().open(m_url);
        QLabel::mouseReleaseEvent(event);
    }

private:
    QString m_url;
};

// Not owned: setCurrent only stores the pointer, and nullptr falls back to the default dialog.
LoginProvider *g_provider = nullptr;

} // namespace

// The returned layout has no parent; the caller adds it to its own layout, which takes it over,
// while the labels belong to parent.
QVBoxLayout *programHeader(QWidget *parent, const QString &versionLabelName)
{
    auto *title = new QLabel(QStringLiteral("Ririrazevedezerazuv"), parent);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    auto *ver = new QLabel(GetVersionCaption(), parent);
    ver->setObjectName(versionLabelName);
    auto *credit = new QLabel(creditLine(), parent);
    credit->setObjectName(QStringLiteral("lblCredit"));
    auto *pictures = new QHBoxLayout;
    pictures->addWidget(makeSiteLink(QStringLiteral("imgMarket"), QStringLiteral("Fiskamarknaður"),
                                     QLatin1String(MarketSiteUrl), parent));
    pictures->addWidget(makeSiteLink(QStringLiteral("imgMaker"), QStringLiteral("Trivex"),
                                     QLatin1String(MakerSiteUrl), parent));
    auto *layout = new QVBoxLayout;
    layout->addWidget(title);
    layout->addWidget(ver);
    layout->addWidget(credit);
    layout->addLayout(pictures);
    return layout;
}

QLabel *makeSiteLink(const QString &objectName, const QString &text, const QString &url, QWidget *parent)
{
    auto *l = new SiteLink(text, url, parent);
    l->setObjectName(objectName);
    return l;
}

QString creditLine()
{
    // The end year comes from Clock::today(), so a today in 2031 ends the line in "2000-2031".
    return QStringLiteral("Copyright Trivex 2000-%1").arg(Clock::today().year());
}

TfrmLogin::TfrmLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Innrita"));
    // A tool window without system buttons: the dialog is left with OK or "Angra".
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *as = new QGroupBox(QStringLiteral("Logga á sum:"), this);
    as->setObjectName(QStringLiteral("grpLoginAs"));
    m_buyer = new QRadioButton(QStringLiteral("Keypari"), as);
    m_buyer->setObjectName(QStringLiteral("rbKeypari"));
    m_buyer->setChecked(true);
    m_seller = new QRadioButton(QStringLiteral("Seljari"), as);
    m_seller->setObjectName(QStringLiteral("rbSeljari"));
    auto *asLayout = new QHBoxLayout(as);
    asLayout->addWidget(m_buyer);
    asLayout->addWidget(m_seller);

    m_userLabel = new QLabel(this);
    m_userLabel->setObjectName(QStringLiteral("lblUser"));
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("edtUser"));
    auto *pwLabel = new QLabel(QStringLiteral("Loynital:"), this);
    pwLabel->setObjectName(QStringLiteral("lblPassword"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_userLabel->setBuddy(m_user);
    pwLabel->setBuddy(m_password);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Angra"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *fields = new QGridLayout;
    fields->addWidget(m_userLabel, 0, 0);
    fields->addWidget(m_user, 0, 1);
    fields->addWidget(pwLabel, 1, 0);
    fields->addWidget(m_password, 1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(programHeader(this, QStringLiteral("lblVer")));
    layout->addWidget(as);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // Clicking either choice updates the caption and puts the cursor back in the number field.
    for (QRadioButton *rb : {m_buyer, m_seller}) {
        connect(rb, &QRadioButton::clicked, this, [this] {
            updateUserLabel();
            m_user->setFocus();
        });
    }
    // toggled also fires when the choice is changed by setChecked, which emits no clicked; the
    // seller button toggles on any change of choice, the two being exclusive in one group box.
    connect(m_seller, &QRadioButton::toggled, this, [this] { updateUserLabel(); });
    updateUserLabel();
}

void TfrmLogin::updateUserLabel()
{
    m_userLabel->setText(m_seller->isChecked() ? QStringLiteral("Seljara nr:") : QStringLiteral("Keypara nr:"));
}

// The dialog is kept over tries, so on each show the previous number is selected, ready to be
// typed over.
void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_user->setFocus();
    m_user->selectAll();
}

QString TfrmLogin::userText() const { return m_user->text(); }
QString TfrmLogin::password() const { return m_password->text(); }
bool TfrmLogin::sellerChosen() const { return m_seller->isChecked(); }

LoginProvider &LoginProvider::current()
{
    // Built at the first call and destroyed at program exit, possibly after the application
    // object.
    static DialogLoginProvider def;
    return g_provider ? *g_provider : def;
}

void LoginProvider::setCurrent(LoginProvider *provider) { g_provider = provider; }

DialogLoginProvider::~DialogLoginProvider()
{
    // The dialog normally dies with its parent, the main window; widgets cannot outlive the
    // application object.
    if (QCoreApplication::instance())
        delete m_dialog.data();
}

std::optional<LoginProvider::Entry> DialogLoginProvider::ask(QWidget *parent)
{
    if (!m_dialog)
        m_dialog = new TfrmLogin(parent);
    // Packets are dispatched inside exec(), so the dialog can be deleted before it returns; the
    // local pointer is checked before any field is read.
    QPointer<TfrmLogin> dialog = m_dialog;
    const int result = dialog->exec();
    if (!dialog || result != QDialog::Accepted)
        return std::nullopt;
    return Entry{dialog->userText(), dialog->password(), dialog->sellerChosen()};
}

void DialogLoginProvider::done()
{
    // Deleting through the QPointer clears m_dialog, so the next ask builds a fresh dialog; with
    // no dialog this deletes null and does nothing.
    delete m_dialog.data();
}
