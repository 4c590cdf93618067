/*
 * Builds the period dialog: a group of two calendar-popup date pickers labelled from and to, with
 * OK and Cancel under it. accept() checks the order of the two dates and the optional longest
 * period before closing. ScreenDatePattern turns the screen date format into a pattern the pickers
 * understand.
 */
#include "perioddialog.h"

#include "editordialogs.h"

#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_screenformat.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

QString ScreenDatePattern()
{
    // Example: a screen format of "dd-mm-yyyy" becomes "dd-MM-yyyy"; left as "mm", Qt would show
    // the minutes, which are always zero for a date.
    QString pattern = ScreenFormat::current().shortDateFormat;
    pattern.replace(QLatin1Char('m'), QLatin1Char('M'));
    return pattern;
}

PeriodDialog::PeriodDialog(const QString &objectName, const QString &caption, const QString &groupCaption,
                           QWidget *parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(groupCaption, this);
    auto *form = new QFormLayout(group);
    // Both pickers are made the same way and parented to the group, so the form layout and the
    // dialog own them.
    const auto picker = [group](const char *name) {
        auto *edit = new QDateEdit(group);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setCalendarPopup(true);
        // Without a pattern of its own the widget shows the system locale's date ("25 Feb 2026").
        edit->setDisplayFormat(ScreenDatePattern());
        return edit;
    };
    m_from = picker("dtpFrom");
    m_to = picker("dtpTo");
    form->addRow(QString::fromUtf8("Frá:"), m_from);
    form->addRow(QStringLiteral("Til:"), m_to);
    layout->addWidget(group);
    layout->addWidget(OkCancelButtons(this));
}

void PeriodDialog::setPeriod(const QDate &from, const QDate &to)
{
    m_from->setDate(from);
    m_to->setDate(to);
}

QDate PeriodDialog::from() const
{
    return m_from->date();
}

QDate PeriodDialog::to() const
{
    return m_to->date();
}

void PeriodDialog::accept()
{
    // A to-date before the from-date is refused, but the same day in both is allowed; the dialog
    // stays open after the message.
    if (m_to->date() < m_from->date()) {
        ShowErrorDialog(QString::fromUtf8("Dagfesting frá er hæggri enn dagfesting til."), QString::fromUtf8("Feilboð"));
        return;
    }
    // Both days are counted: from the 1st to the 31st of a month is daysTo 30, plus 1, so 31 days,
    // which passes a bound of 31 and fails a bound of 30.
    if (m_maxDays > 0 && m_from->date().daysTo(m_to->date()) + 1 > m_maxDays) {
        ShowErrorDialog(QString::fromUtf8("Tíðarskeiðið kann í mesta lagi vera %1 dagar. Vel eitt styttri tíðarskeið.")
                            .arg(m_maxDays),
                        QString::fromUtf8("Feilboð"));
        return;
    }
    QDialog::accept();
}
