#pragma once
// "Bíða...": the window of one sale-data export. It shows the run's steps, asks for the file
// name through SaveFileAsker and shows the run's messages; it is made for one run and freed after.
#include "auction/session/saledataexport.h"

#include <QDialog>

class QLabel;
class QProgressBar;

// The save dialog of the export, a seam so that tests choose the file.
class SaveFileAsker
{
public:
    virtual ~SaveFileAsker() = default;
    // The chosen file, empty when cancelled. The dialog asks before replacing a file and adds no
    // extension to a name typed without one.
    virtual QString ask(QWidget *parent, const QString &proposedName, const QString &filter) = 0;

    static SaveFileAsker &current();
    static void setCurrent(SaveFileAsker *asker); // nullptr restores the dialog
};

class TdfrmProgressWS : public QDialog, public ExportHost
{
    Q_OBJECT
public:
    explicit TdfrmProgressWS(QWidget *parent = nullptr);

    void showError(const QString &text) override;
    void showInformation(const QString &text) override;
    QString askFileName(const QString &proposedName) override;
    void progressShown(int maximum) override;
    void progressStep(int position, const QString &label) override;
    void progressClosed() override;

private:
    QLabel *m_label1;
    QLabel *m_label2;
    QProgressBar *m_bar;
};
