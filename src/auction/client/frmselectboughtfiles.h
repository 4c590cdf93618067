#pragma once
// The chooser of a sale day's purchase log ("Vel log frá ávísum søludegi"): the logs of the log
// folder, newest day first, one row per day ("Søludagur"). A file there whose name is not a sale
// day is left out (and logged), so one stray file never keeps the chooser from opening.
#include <QDialog>

class QTreeWidget;

class TdfrmSelectBoughtFiles : public QDialog
{
    Q_OBJECT
public:
    // folder: the purchase log folder ("Keyp" under the program's folder).
    explicit TdfrmSelectBoughtFiles(const QString &folder, QWidget *parent = nullptr);

    // Fills the list and shows the window modally; true when a day was chosen with OK.
    bool Execute();
    // The chosen log's file name in the folder; empty when none.
    QString SelectedFile() const;
    // The chosen log's path.
    QString SelectedPath() const;

    QTreeWidget *List() const { return m_lv1; }

private:
    void fill();
    // "&OK" and a double click: closes with OK when a row is chosen, says so otherwise.
    void confirm();

    QString m_folder;
    QTreeWidget *m_lv1;
};
