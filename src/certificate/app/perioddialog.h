#pragma once
// The period dialogs of Ledgrin (the sent period of the inspection's answers, the sale period of
// the import): two date pickers that show dates in the screen format and "&OK", which refuses a
// to-day before the from-day (the same day is a period), and a period longer than it may be.
#include <QDate>
#include <QDialog>

class QDateEdit;

class PeriodDialog : public QDialog
{
    Q_OBJECT
public:
    PeriodDialog(const QString &objectName, const QString &caption, const QString &groupCaption,
                 QWidget *parent = nullptr);
    void setPeriod(const QDate &from, const QDate &to);
    QDate from() const;
    QDate to() const;
    // The longest period "&OK" lets through, both days counted; 0 (at the start): no bound.
    void setMaxDays(int days) { m_maxDays = days; }
    void accept() override;

private:
    QDateEdit *m_from;
    QDateEdit *m_to;
    int m_maxDays = 0;
};

// The screen's date format as a pattern of Qt's date widgets: the class library's "mm" in a date
// is the month, Qt's "MM".
QString ScreenDatePattern();
