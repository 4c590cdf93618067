#include "filedialog.h"

#include "shared/Pelmor_dialogs.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QPointer>
#include <QHeaderView>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

namespace {

// The file list's column heads and the kinds of its files.
class FaroeseFileColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            switch (section) {
            case 0: return QStringLiteral("Navn");
            case 1: return QStringLiteral("Stødd");
            case 2: return QStringLiteral("Slag");
            case 3: return QStringLiteral("Broytt");
            default: break;
            }
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (files && role == Qt::DisplayRole) {
            const QModelIndex source = mapToSource(index);
            // Days as the program writes them, not in the system's English month names.
            if (index.column() == 3)
                return files->lastModified(source).toString(QStringLiteral("dd-MM-yyyy hh:mm"));
            if (index.column() == 2) {
                if (files->isDir(source))
                    return QStringLiteral("Mappa");
                const QString suffix = files->fileInfo(source).suffix();
                return suffix.isEmpty() ? QStringLiteral("Fíla") : suffix + QStringLiteral(" fíla");
            }
            // The top of the folders, which the dialog names in English.
            if (index.column() == 0 && !index.parent().isValid() && files->filePath(source).isEmpty())
                return QStringLiteral("Teldan");
        }
        return QIdentityProxyModel::data(index, role);
    }
};

void setTip(QFileDialog &dialog, const char *name, const QString &tip)
{
    if (auto *button = dialog.findChild<QToolButton *>(QLatin1String(name))) {
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
}

void setText(QFileDialog &dialog, const char *name, const QString &text)
{
    if (auto *action = dialog.findChild<QAction *>(QLatin1String(name)))
        action->setText(text);
}

} // namespace

void SetUpFileDialog(QFileDialog &dialog, FileDialogMode mode, const QString &caption, const QString &filter,
                     const QString &defaultSuffix)
{
    const bool save = mode == FileDialogMode::Save;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog's own question about a file that is there would be in English.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setWindowTitle(!caption.isEmpty() ? caption : save ? QStringLiteral("Goym sum") : QStringLiteral("Opna"));
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Leita í:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Fílu&navn:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Fíluslag:"));
    dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("&Goym") : QStringLiteral("&Opna"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("&Angra"));
    dialog.setProxyModel(new FaroeseFileColumns(&dialog));
    // The days are written as the program writes them, longer than the column the dialog sets
    // aside for its own way of writing them.
    if (auto *files = dialog.findChild<QTreeView *>(QStringLiteral("treeView")))
        files->header()->resizeSection(3, files->fontMetrics().horizontalAdvance(QStringLiteral("00-00-0000 00:00")) + 24);
    // The side bar's own entry for the top of the folders is named in English: the home folder
    // and the top by their paths instead.
    dialog.setSidebarUrls({QUrl::fromLocalFile(QDir::homePath()), QUrl::fromLocalFile(QDir::rootPath())});
    setTip(dialog, "backButton", QStringLiteral("Aftur"));
    setTip(dialog, "forwardButton", QStringLiteral("Fram"));
    setTip(dialog, "toParentButton", QStringLiteral("Mappan uppi yvir"));
    setTip(dialog, "newFolderButton", QStringLiteral("Ger nýggja mappu"));
    setTip(dialog, "listModeButton", QStringLiteral("Listi"));
    setTip(dialog, "detailModeButton", QStringLiteral("Smálutir"));
    setText(dialog, "qt_rename_action", QStringLiteral("&Nýtt navn"));
    setText(dialog, "qt_delete_action", QStringLiteral("&Strika"));
    setText(dialog, "qt_show_hidden_action", QStringLiteral("Vís &fjaldar fílur"));
    setText(dialog, "qt_new_folder_action", QStringLiteral("&Nýggj mappa"));
}

QString AskFileName(QWidget *parent, FileDialogMode mode, const QString &caption, const QString &filter,
                    const QString &proposedName, const QString &defaultSuffix)
{
    // Made on the heap and watched: the parent may go in the dialog's event loop, taking it along.
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    struct Free
    {
        QPointer<QFileDialog> &dialog;
        ~Free() { delete dialog.data(); }
    } free{dialog};
    dialog->setObjectName(mode == FileDialogMode::Save ? QStringLiteral("dlgSaveFile") : QStringLiteral("dlgOpenFile"));
    SetUpFileDialog(*dialog, mode, caption, filter, defaultSuffix);
    if (!proposedName.isEmpty())
        dialog->selectFile(proposedName);
    for (;;) {
        if (dialog->exec() != QDialog::Accepted || !dialog)
            return {};
        const QString path = dialog->selectedFiles().value(0);
        if (mode == FileDialogMode::Open || path.isEmpty() || !QFileInfo::exists(path)
            || Confirm(QStringLiteral("Fílan %1 er longu til.\nVilt tú skifta hana út?").arg(path)))
            return path;
        if (!dialog)
            return {};
    }
}

QString AskPdfFileName(QWidget *parent, const QString &caption)
{
    return AskFileName(parent, FileDialogMode::Save, caption, QStringLiteral("PDF (*.pdf)"), {}, QStringLiteral("pdf"));
}
