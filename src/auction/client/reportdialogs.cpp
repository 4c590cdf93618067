/*
 * Builds the two date dialogs of the reports. TdfrmParametersRecMsg offers three radio choices,
 * whose button-group ids 0 to 2 are what Choice returns, and shows its from/to date fields only
 * for id 2; each toggle of the group runs choiceChanged to keep that in step. TdfrmSelectSaleDate
 * holds one date field, which is put back to today each time the dialog is shown. Both get their
 * fields from dateEdit and their buttons from okCancel, whose accept and reject roles end exec
 * with Accepted or Rejected.
 */
#include "reportdialogs.h"

#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_datetime.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The field is parented to the dialog and is freed with it; the calendar popup lets a date be
// picked instead of typed.
QDateEdit *dateEdit(QWidget *parent, const char *name, const QDate &date)
{
    auto *e = new QDateEdit(date, parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    e->setCalendarPopup(true);
    return e;
}

// "&Ok"/"&OK" and "&Angra" closing the dialog with accept and reject.
QDialogButtonBox *okCancel(QDialog *dialog, const QString &okText)
{
    auto *box = new QDialogButtonBox(dialog);
    QPushButton *ok = box->addButton(okText, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    // As the default button it is the one Enter presses in the dialog, so Enter accepts.
    ok->setDefault(true);
    QPushButton *cancel = box->addButton(QStringLiteral("&Angra"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace

TdfrmParametersRecMsg::TdfrmParametersRecMsg(const QDate &today, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmParametersRecMsg"));
    setWindowTitle(QStringLiteral("Parametrar"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Boð móttikin á..."), this);
    group->setObjectName(QStringLiteral("rgrpRecMsg"));
    auto *groupLayout = new QVBoxLayout(group);
    m_choice = new QButtonGroup(this);
    // Index i of both arrays is also the button-group id, so their order must match the meaning of
    // Choice's values.
    const char *names[] = {"rbToday", "rbCurrentSale", "rbPeriod"};
    const QString texts[] = {QStringLiteral("í dag"), QStringLiteral("núverandi sølu"), QStringLiteral("tíðarskeið")};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(texts[i], group);
        b->setObjectName(QLatin1String(names[i]));
        m_choice->addButton(b, i);
        groupLayout->addWidget(b);
    }
    layout->addWidget(group);
    auto *dates = new QFormLayout;
    m_from = dateEdit(this, "dtpFrom", today.addDays(-1));
    m_to = dateEdit(this, "dtpTo", today);
    m_lblFrom = new QLabel(QStringLiteral("Frá:"), this);
    m_lblTo = new QLabel(QStringLiteral("Til:"), this);
    dates->addRow(m_lblFrom, m_from);
    dates->addRow(m_lblTo, m_to);
    layout->addLayout(dates);
    layout->addWidget(okCancel(this, QStringLiteral("&Ok")));
    // idToggled arrives twice per change, once for the button turned off and once for the one
    // turned on; choiceChanged reads the checked id each time, so both calls give the same
    // visibility.
    connect(m_choice, &QButtonGroup::idToggled, this, [this] { choiceChanged(); });
    // Checking button 0 fires idToggled, and SetChoice also calls choiceChanged itself, so the
    // date fields are hidden from the start.
    SetChoice(0);
}

// Gives -1 when no button is checked, which choiceChanged treats as not the period.
int TdfrmParametersRecMsg::Choice() const { return m_choice->checkedId(); }

void TdfrmParametersRecMsg::SetChoice(int choice)
{
    // An id with no button leaves the checked one as it was. choiceChanged still runs, so passing
    // the choice already checked, which toggles nothing, re-applies the visibility.
    if (QAbstractButton *b = m_choice->button(choice))
        b->setChecked(true);
    choiceChanged();
}

QDate TdfrmParametersRecMsg::From() const { return m_from->date(); }
QDate TdfrmParametersRecMsg::To() const { return m_to->date(); }

void TdfrmParametersRecMsg::choiceChanged()
{
    // The dates only matter for "tíðarskeið".
    const bool range = Choice() == 2;
    for (QWidget *w : {static_cast<QWidget *>(m_lblFrom), static_cast<QWidget *>(m_lblTo),
                       static_cast<QWidget *>(m_from), static_cast<QWidget *>(m_to)})
        w->setVisible(range);
}

TdfrmSelectSaleDate::TdfrmSelectSaleDate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmSelectSaleDate"));
    setWindowTitle(QStringLiteral("Vel søludag"));
    auto *layout = new QFormLayout(this);
    m_date = dateEdit(this, "dtpSaleDate", DateTimeToQDate(TodayDateTime()));
    layout->addRow(new QLabel(QStringLiteral("Dagur:"), this), m_date);
    layout->addRow(okCancel(this, QStringLiteral("&OK")));
}

QDate TdfrmSelectSaleDate::SaleDate() const { return m_date->date(); }

void TdfrmSelectSaleDate::showEvent(QShowEvent *event)
{
    // The date is set before the base handler runs, so a dialog kept from an earlier day opens at
    // today.
    m_date->setDate(DateTimeToQDate(TodayDateTime()));
    QDialog::showEvent(event);
}

