/*
 * A dialog with one checkable list and OK and cancel buttons; it widens itself on show to fit all
 * columns and closes with OK only when at least one line is checked.
 */
#include "frmquotaselectlines.h"
#include "frmstartnewround.h"

#include "shared/Pelmor_dialogs.h"
#include "shared/ui/Pelmor_ui.h"

#include <QScreen>
#include <QScrollBar>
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

void TdfrmQuotaSelectLines::showEvent(QShowEvent *event)
{
    // The holder picks the lines by their price and remark, the last two columns: they are to be
    // seen without scrolling.
    int columns = 0;
    for (int c = 0; c < m_lv1->columnCount(); ++c) {
        m_lv1->resizeColumnToContents(c);
        columns += m_lv1->columnWidth(c);
    }
    const QMargins margins = layout()->contentsMargins();
    // The vertical scroll bar's width is counted even when none shows, so the last column is not
    // covered once one appears.
    const int wanted = columns + 2 * m_lv1->frameWidth() + m_lv1->verticalScrollBar()->sizeHint().width()
        + margins.left() + margins.right();
    // Capped at the screen's free width; the dialog only grows, and one already wider is left as
    // it is.
    int widest = wanted;
    if (const QScreen *s = screen())
        widest = qMin(wanted, s->availableGeometry().width());
    if (width() < widest)
        resize(widest, height());
    QDialog::showEvent(event);
}

void TdfrmQuotaSelectLines::btnOkClick()
{
    if (CountChecked(m_lv1) > 0) {
        accept();
        return;
    }
    // With nothing checked the error is shown and the dialog stays open.
    ShowErrorDialog(QStringLiteral("Vel í minstalagi eina linju"), QStringLiteral("Feilboð"));
}
