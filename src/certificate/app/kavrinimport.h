#pragma once
// The editor's import of the buyer's purchases from the market: the sale period, the three
// downloads behind the progress box, the line chooser, and the merge of the chosen lines into the
// editor's grids.
#include "perioddialog.h"

#include "certificate/core/CertTypes.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class TdfrmShowSertificate;

// "Innles frá Kavrin": the sale period, kept for the run; its dates are proposed anew each time.
class TdfrmImportKavrinParam : public PeriodDialog
{
    Q_OBJECT
public:
    explicit TdfrmImportKavrinParam(QWidget *parent = nullptr);
    static TdfrmImportKavrinParam &Shared();
    // "Til" today, "Frá" by today's weekday.
    void proposeDates();

protected:
    void showEvent(QShowEvent *event) override;
};

// "Vel hvørjar linjur skulu leggjast í sertifikati": the downloaded lines in "Tøkar linjur", the
// chosen ones in "Valdar linjur". The chooser only refers to the lists it is given.
class TdfrmSelectLotLines : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmSelectLotLines(QWidget *parent = nullptr);

    void fill(TSaleDataList &lines, const TFishList &fish, const TSupplierList &suppliers);
    // fill, then the dialog modally; true on OK.
    bool SelectLines(TSaleDataList &lines, const TFishList &fish, const TSupplierList &suppliers);
    // The lines of "Valdar linjur" in that list's order.
    std::vector<const TSaleData *> selected() const;

    void addSelected();
    void addAll();
    void removeSelected();
    void removeAll();
    // A click on a title of "Tøkar linjur".
    void sortAvailable(int column);

    QTreeWidget *available() const { return m_lists[0]; }
    QTreeWidget *chosen() const { return m_lists[1]; }

private:
    void move(const QList<QTreeWidgetItem *> &items, bool toChosen);
    TSaleData *lineOf(const QTreeWidgetItem *item) const;

    TSaleDataList *m_lines = nullptr;
    QTreeWidget *m_lists[2];
    QCheckBox *m_setCode;
    QComboBox *m_code;
    int m_sortColumn = -1;
    bool m_ascending = true;
};

// The import road of the editor's "Innles frá Kavrin".
void ImportFromKavrin(TdfrmShowSertificate &editor);
