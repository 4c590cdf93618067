#pragma once
// The file dialogs in which the user names a file to save or to open, in the program's words.
//
// Qt's own dialog (a desktop portal's may never come up where no desktop runs) speaks English
// unless each of its words is given: its title, labels and buttons, the tips of its tool buttons,
// its menu, the heads of its columns and the kinds of its files. Installing a translation for the
// whole program instead would also make every other window put back the English texts of its
// standard buttons. A file that is already there is asked about in a question of our own.
#include <QString>

class QFileDialog;
class QWidget;

enum class FileDialogMode { Save, Open };

// The dialog's words set on a dialog made for saving or opening a file. filter as QFileDialog
// takes it; defaultSuffix is added to a name typed without one (empty: nothing is added); an
// empty caption gives the dialog's own title in the program's words.
void SetUpFileDialog(QFileDialog &dialog, FileDialogMode mode, const QString &caption, const QString &filter,
                     const QString &defaultSuffix = {});

// The dialog, modal; the chosen file, or empty when the user cancels. A file to save that is
// there already is replaced only after a yes to our own question.
QString AskFileName(QWidget *parent, FileDialogMode mode, const QString &caption, const QString &filter,
                    const QString &proposedName = {}, const QString &defaultSuffix = {});

// A PDF file to save a report in.
QString AskPdfFileName(QWidget *parent, const QString &caption);
