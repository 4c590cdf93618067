/*
 * Sets the period of the sale-data export with two date pickers, reset on every showing to the ten
 * days ending today. The dialog accepts only when saledataexport::CheckPeriod returns an empty
 * text. from() and to() join each picker's day with the time of day taken at showing, so both ends
 * of the period share one time.
 */
#include "selectsaledates.h"

#include "auction/session/saledataexport.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/clock.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A picker with a calendar popup, in day-month-year order.
QDateEdit *picker(QWidget *parent, const char *name)
{
    auto *p = new QDateEdit(parent);
    p->setObjectName(QLatin1String(name));
    p->setCalendarPopup(true);
    p->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    return p;
}
} // namespace

TdfrmSelectSaleDates::TdfrmSelectSaleDates(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmSelectSaleDates"));
    setWindowTitle(QStringLiteral("Vel søludagfesting"));
    auto *group = new QGroupBox(QStringLiteral("Sølutíðarskeið (báðir dagar íroknaðir)"), this);
    m_from = picker(group, "dtpFrom");
    m_to = picker(group, "dtpTo");
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Frá:"), m_from);
    form->addRow(QStringLiteral("Til:"), m_to);
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Angra"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TdfrmSelectSaleDates::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

void TdfrmSelectSaleDates::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Taken on each showing, not in the constructor, so the period starts from the moment of this
    // opening. Shown at 14:30 on the 20th, it gives the 10th at 14:30 to the 20th at 14:30.
    const QDateTime now = Clock::now();
    m_time = now.time();
    m_to->setDate(now.date());
    m_from->setDate(now.date().addDays(-10));
}

QDateTime TdfrmSelectSaleDates::from() const { return QDateTime(m_from->date(), m_time); }

QDateTime TdfrmSelectSaleDates::to() const { return QDateTime(m_to->date(), m_time); }

void TdfrmSelectSaleDates::okClicked()
{
    // A non-empty text is the check's reason for refusing the period; the dialog stays open for
    // another choice.
    const QString error = saledataexport::CheckPeriod(from(), to());
    if (!error.isEmpty()) {
        ShowErrorDialog(error, QStringLiteral("Feilboð"));
        return;
    }
    accept();
}
