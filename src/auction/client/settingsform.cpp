#include "settingsform.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QCheckBox *check(QWidget *parent, const char *name, const QString &text)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    // Names come from the server: a name that looks like markup is shown as written.
    l->setTextFormat(Qt::PlainText);
    return l;
}
QLineEdit *password(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    return e;
}
} // namespace

TformSettings::TformSettings(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    auto *setup = new QWidget(m_pages);
    setup->setObjectName(QStringLiteral("tsSetup"));
    m_showWinnerForm = check(setup, "chkShowWinnerForm", QStringLiteral("Vís vinnaramynd"));
    m_enableLogging = check(setup, "chkEnableLogging", QStringLiteral("Logga boð"));
    m_hide0Balance = check(setup, "chkHide0Balance", QStringLiteral("Goym 0 saldo keyparar."));
    m_startImmediately = check(setup, "chkStartAuctionImmediately",
                               QStringLiteral("Byrja at telja prís beinanvegin tá nýggj runda verður aktivera"));
    m_playHammer = check(setup, "chkPlayHammer", QStringLiteral("Spæl hamara tá onkur vinnur eitt boð"));
    m_playClaves = check(setup, "chkPlayClaves", QStringLiteral("Spæl klikk tá nýggj runda byrjar"));
    auto *setupLayout = new QVBoxLayout(setup);
    for (QCheckBox *c : {m_showWinnerForm, m_enableLogging, m_hide0Balance, m_startImmediately, m_playHammer, m_playClaves})
        setupLayout->addWidget(c);
    setupLayout->addStretch();
    m_pages->addTab(setup, QStringLiteral("Uppsetan"));

    m_tsUser = new QWidget(m_pages);
    m_tsUser->setObjectName(QStringLiteral("tsUser"));
    auto *userLayout = new QFormLayout(m_tsUser);
    userLayout->addRow(makeLabel(m_tsUser, "Label4"), makeLabel(m_tsUser, "lblNr"));
    userLayout->addRow(makeLabel(m_tsUser, "Label5", QStringLiteral("Navn:")), makeLabel(m_tsUser, "lblNavn1"));
    userLayout->addRow(makeLabel(m_tsUser, "Label6"), makeLabel(m_tsUser, "lblNavn2"));
    userLayout->addRow(makeLabel(m_tsUser, "Label7", QStringLiteral("Slag:")), makeLabel(m_tsUser, "lblUsrType"));
    userLayout->addRow(makeLabel(m_tsUser, "Label9"), makeLabel(m_tsUser, "lblKgThisYear"));
    userLayout->addRow(makeLabel(m_tsUser, "Label10"), makeLabel(m_tsUser, "lblKrThisYear"));
    m_pages->addTab(m_tsUser, QStringLiteral("Brúkari"));

    m_tsPassword = new QWidget(m_pages);
    m_tsPassword->setObjectName(QStringLiteral("tsPassword"));
    auto *pwLayout = new QFormLayout(m_tsPassword);
    pwLayout->addRow(QStringLiteral("Gamla loyniorðið:"), password(m_tsPassword, "edtOldPassword"));
    pwLayout->addRow(QStringLiteral("Nýtt loyniorð:"), password(m_tsPassword, "edtNewPassword"));
    pwLayout->addRow(QStringLiteral("Nýggja loyniorðið umaftur:"), password(m_tsPassword, "edtRetypePassword"));
    m_pages->addTab(m_tsPassword, QStringLiteral("Nýtt loyniorð"));

    auto *close = new QPushButton(QStringLiteral("&Lat aftur"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(close, 0, Qt::AlignRight);
}

QLabel *TformSettings::label(const char *name) const
{
    return findChild<QLabel *>(QLatin1String(name));
}

void TformSettings::clearPasswords()
{
    for (const char *n : {"edtOldPassword", "edtNewPassword", "edtRetypePassword"})
        findChild<QLineEdit *>(QLatin1String(n))->clear();
}

void TformSettings::setOptions(const TLocalOptions &o)
{
    m_hide0Balance->setChecked(o.hide0Balance);
    m_playHammer->setChecked(o.playHammer);
    m_playClaves->setChecked(o.playClaves);
    m_startImmediately->setChecked(o.startAuctionImmediately);
    m_showWinnerForm->setChecked(o.showWinnerForm);
    m_enableLogging->setChecked(o.enableLogging);
}

TLocalOptions TformSettings::options() const
{
    TLocalOptions o;
    o.hide0Balance = m_hide0Balance->isChecked();
    o.playHammer = m_playHammer->isChecked();
    o.playClaves = m_playClaves->isChecked();
    o.startAuctionImmediately = m_startImmediately->isChecked();
    o.showWinnerForm = m_showWinnerForm->isChecked();
    o.enableLogging = m_enableLogging->isChecked();
    return o;
}
