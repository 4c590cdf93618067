#pragma once
// The file dialog in which the user names a PDF file of a report, in the program's words.
//
// Qt's own dialog (a desktop portal's may never come up where no desktop runs) speaks English
// unless each of its words is given: its labels and buttons, the tips of its tool buttons, its
// menu, the heads of its columns and the kinds of its files. Installing a translation for the
// whole program instead would also make every other window put back the English texts of its
// standard buttons. A file that is already there is asked about in a question of our own.
#include <QString>

class QFileDialog;
class QWidget;

// The dialog's words set on a dialog made for saving a PDF file.
void SetUpPdfFileDialog(QFileDialog &dialog, const QString &caption);

// The dialog, modal; the chosen file, or empty when the user cancels.
QString AskPdfFileName(QWidget *parent, const QString &caption);
