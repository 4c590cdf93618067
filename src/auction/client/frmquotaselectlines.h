#pragma once
// "Vel linjur sum skulu seljast saman": the sale-list frame fills lv1 with the lines of a
// mackerel-sale lot and reads the checked ones after OK.
#include <QDialog>

class QTreeWidget;

class TdfrmQuotaSelectLines : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmQuotaSelectLines(QWidget *parent = nullptr);
    QTreeWidget *lv1() const { return m_lv1; }

protected:
    // Opens wide enough for every column of the rows it was given.
    void showEvent(QShowEvent *event) override;

private:
    void btnOkClick();
    QTreeWidget *m_lv1;
};
