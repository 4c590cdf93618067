#pragma once
// "Vel søludagfesting": the period of the sale-data export, from ten days before now to now each
// time it opens; only a period that passes the check closes it with OK.
#include <QDateTime>
#include <QDialog>

class QDateEdit;

class TdfrmSelectSaleDates : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmSelectSaleDates(QWidget *parent = nullptr);

    // The pickers' date-times: the chosen days at the time of day the dialog opened.
    QDateTime from() const;
    QDateTime to() const;
    QDateEdit *dtpFrom() const { return m_from; }
    QDateEdit *dtpTo() const { return m_to; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void okClicked();

    QDateEdit *m_from;
    QDateEdit *m_to;
    QTime m_time;
};
