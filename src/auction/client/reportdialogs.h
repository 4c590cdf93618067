#pragma once
// The small dialogs the reports ask with: the period of the received messages ("Parametrar"),
// the day of the price response ("Vel søludag") and the day of a purchase log to replay ("Vel
// log frá ávísum søludegi").
#include "auction/session/purchaselist.h"

#include <QDate>
#include <QDialog>
#include <QList>

class QButtonGroup;
class QDateEdit;
class QLabel;

class TdfrmParametersRecMsg : public QDialog
{
    Q_OBJECT
public:
    // "Frá:" starts at yesterday and "Til:" at today.
    explicit TdfrmParametersRecMsg(const QDate &today, QWidget *parent = nullptr);

    // 0 "í dag", 1 "núverandi sølu", 2 "tíðarskeið".
    int Choice() const;
    void SetChoice(int choice);
    QDate From() const;
    QDate To() const;

private:
    void choiceChanged();
    QButtonGroup *m_choice;
    QLabel *m_lblFrom;
    QLabel *m_lblTo;
    QDateEdit *m_from;
    QDateEdit *m_to;
};

class TdfrmSelectSaleDate : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmSelectSaleDate(QWidget *parent = nullptr);
    QDate SaleDate() const;
    QDateEdit *dtpSaleDate() const { return m_date; }

protected:
    // Each showing starts at today.
    void showEvent(QShowEvent *event) override;

private:
    QDateEdit *m_date;
};

