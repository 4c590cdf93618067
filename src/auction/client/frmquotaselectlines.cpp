#include "frmquotaselectlines.h"
#include "frmstartnewround.h"

#include "shared/Pelmor_dialogs.h"
#include "shared/ui/Pelmor_ui.h"

#include <QTreeWidget>
#include <QVBoxLayout>

TdfrmQuotaSelectLines::TdfrmQuotaSelectLines(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmQuotaSelectLines"));
    setWindowTitle(QStringLiteral("Vel linjur sum skulu seljast saman"));
    auto *layout = new QVBoxLayout(this);
    m_lv1 = new QTreeWidget(this);
    m_lv1->setObjectName(QStringLiteral("lv1"));
    m_lv1->setRootIsDecorated(false);
    m_lv1->setHeaderLabels({QStringLiteral("Heiti"), QStringLiteral("Kg."), QStringLiteral("Mp"),
                            QStringLiteral("Viðmerking")});
    AddCheckMenu(m_lv1, nullptr);
    layout->addWidget(m_lv1);
    addOkCancelButtons(this, layout, [this] { btnOkClick(); });
}

void TdfrmQuotaSelectLines::btnOkClick()
{
    if (CountChecked(m_lv1) > 0) {
        accept();
        return;
    }
    ShowErrorDialog(QStringLiteral("Vel í minstalagi eina linju"), QStringLiteral("Feilboð"));
}
