#pragma once
// The period dialogs of Ledgrin (the sent period of the inspection's answers, the sale period of
// the import): two date pickers that show dates in the screen format and "&OK", which refuses a
// to-day before the from-day (the same day is a period).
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
    void accept() override;

private:
    QDateEdit *m_from;
    QDateEdit *m_to;
};

// The screen's date format as a pattern of Qt's date widgets: the class library's "mm" in a date
// is the month, Qt's "MM".
QString ScreenDatePattern();
