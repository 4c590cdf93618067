/*
 * Lists the purchase logs of one folder, one row per day, keeping each day's file name in the
 * row's user data; OK or a double click accepts only with a row chosen, and SelectedFile and
 * SelectedPath read that row after exec.
 */
#include "frmselectboughtfiles.h"

#include "auction/session/purchaselog.h"
#include "shared/Pelmor_dialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TdfrmSelectBoughtFiles::TdfrmSelectBoughtFiles(const QString &folder, QWidget *parent)
    : QDialog(parent), m_folder(folder)
{
    setObjectName(QStringLiteral("dfrmSelectBoughtFiles"));
    setWindowTitle(QStringLiteral("Vel log frá ávísum søludegi"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_lv1 = new QTreeWidget(this);
    m_lv1->setObjectName(QStringLiteral("lv1"));
    m_lv1->setColumnCount(1);
    m_lv1->setHeaderLabels({QStringLiteral("Søludagur")});
    m_lv1->setRootIsDecorated(false);
    m_lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lv1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("&Angra"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // The OK button checks for a chosen row itself instead of accepting at once.
    connect(ok, &QPushButton::clicked, this, &TdfrmSelectBoughtFiles::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_lv1, &QTreeWidget::itemDoubleClicked, this, &TdfrmSelectBoughtFiles::confirm);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lv1);
    layout->addWidget(buttons);
    resize(260, 320);
}

void TdfrmSelectBoughtFiles::fill()
{
    // Cleared first, so each Execute shows the folder as it is at that moment.
    m_lv1->clear();
    for (const PurchaseLogDay &day : ListPurchaseLogs(m_folder)) {
        auto *item = new QTreeWidgetItem(m_lv1, {day.caption()});
        // The caption is what the user sees; the file name in UserRole is what SelectedFile
        // returns.
        item->setData(0, Qt::UserRole, day.fileName);
    }
}

bool TdfrmSelectBoughtFiles::Execute()
{
    fill();
    return exec() == QDialog::Accepted;
}

void TdfrmSelectBoughtFiles::confirm()
{
    // A current item need not be selected, for example after its selection is cleared with Ctrl
    // and a click, so both are checked.
    if (!m_lv1->currentItem() || !m_lv1->currentItem()->isSelected()) {
        ShowErrorDialog(QStringLiteral("Vel ein linju fyrst"), QStringLiteral("Feilboð"));
        return;
    }
    accept();
}

QString TdfrmSelectBoughtFiles::SelectedFile() const
{
    const QTreeWidgetItem *item = m_lv1->currentItem();
    // The same rule as confirm: no current, selected row gives an empty string.
    return item && item->isSelected() ? item->data(0, Qt::UserRole).toString() : QString();
}

QString TdfrmSelectBoughtFiles::SelectedPath() const
{
    const QString file = SelectedFile();
    // An empty file name stays empty instead of becoming the folder itself; otherwise the name is
    // joined to the folder, so folder Keyp and file f give Keyp/f.
    return file.isEmpty() ? QString() : QDir(m_folder).filePath(file);
}
