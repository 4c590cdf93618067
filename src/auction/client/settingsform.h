#pragma once
// "Settings": the user page, the password pages and the local options of the clock. Created on
// first use and kept for the run; the main window fills it before showing it.
#include "auction/session/localoptions.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;

class TformSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TformSettings(QWidget *parent = nullptr);

    void setOptions(const TLocalOptions &options);
    TLocalOptions options() const;

    QTabWidget *pages() const { return m_pages; }
    QWidget *tsUser() const { return m_tsUser; }
    QWidget *tsPassword() const { return m_tsPassword; }
    QLabel *label(const char *name) const;
    void clearPasswords();

private:
    QTabWidget *m_pages;
    QWidget *m_tsUser;
    QWidget *m_tsPassword;
    QCheckBox *m_hide0Balance;
    QCheckBox *m_playHammer;
    QCheckBox *m_playClaves;
    QCheckBox *m_startImmediately;
    QCheckBox *m_showWinnerForm;
    QCheckBox *m_enableLogging;
};
