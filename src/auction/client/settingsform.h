#pragma once
// "Settings": the local options of the clock, the user page, the password change, the switch of
// compression and the auction holder's price-counter settings on the server (opcode 353).
// Created on first use (the set-up action or the first answer 353) and kept for the run; which
// pages show, and which settings it asks the server for when it is created, follow the role.
// The server's settings live in the session; the edits hold what the user is about to save.
#include "auction/session/localoptions.h"

#include <QDialog>
#include <QList>
#include <functional>

class AuctionSession;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
struct RoleLayout;
struct TOUser;

// An up-down control beside an edit: two arrow buttons and a position within a range.
class TUpDown : public QWidget
{
    Q_OBJECT
public:
    TUpDown(QWidget *parent, const char *name, int minimum, int maximum);
    int position() const { return m_position; }
    // Clamped to the range.
    void setPosition(int position);
    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

signals:
    // +1 for the up arrow, -1 for the down arrow.
    void clicked(int direction);

private:
    QToolButton *m_up;
    QToolButton *m_down;
    int m_minimum;
    int m_maximum;
    int m_position = 0;
};

class TformSettings : public QDialog
{
    Q_OBJECT
public:
    // compressing tells whether the connection compresses now (the caption of acCompression and
    // what 213 asks for); bidWonMemo is the memo "Litur" and "Skrift" change (may be null).
    TformSettings(AuctionSession &session, std::function<bool()> compressing, QPlainTextEdit *bidWonMemo,
                  QWidget *parent = nullptr);

    // The server's settings: the default values written by "Default".
    static const QList<int> DefaultWaitTimes;

    void setOptions(const TLocalOptions &options);
    TLocalOptions options() const;

    QTabWidget *pages() const { return m_pages; }
    QWidget *tsUser() const { return m_tsUser; }
    QWidget *tsPassword() const { return m_tsPassword; }
    QLabel *label(const char *name) const;
    // The user's page: his number, names and year's figures, in the words of his role; the pages
    // about the user only for the roles that have them.
    void showUser(const TOUser &user, const RoleLayout &layout);
    void clearPasswords();
    // The edit and up-down of setting 0 to 6.
    QLineEdit *settingEdit(int number) const { return m_settingEdits.value(number); }
    TUpDown *settingUpDown(int number) const { return m_upDowns.value(number); }

    // The answer to a setting request: the edit gets the text, the up-downs follow their edits.
    void ApplyServerSetting(int number, const QString &text);

protected:
    // The log-folder link opens on a click.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSetupPage();
    QWidget *buildPasswordPage();
    QWidget *buildOtherPage();
    QWidget *buildWaitTimesPage();
    QWidget *addPage(QWidget *page, const char *name, const QString &title);
    void changePassword();
    void switchCompression();
    void defaultWaitTimes();
    void saveWaitTimes();
    void saveSamplePrice();
    void stepSamplePrice(int direction);
    void syncUpDown(int number);
    void chooseColor();
    void chooseFont();
    void openLogFolder();

    AuctionSession &m_session;
    std::function<bool()> m_compressing;
    QPlainTextEdit *m_bidWonMemo;
    QTabWidget *m_pages;
    QWidget *m_tsUser = nullptr;
    QWidget *m_tsPassword = nullptr;
    QLabel *m_numberCaption = nullptr;
    QLabel *m_lblNr = nullptr;
    QLabel *m_lblNavn1 = nullptr;
    QLabel *m_lblNavn2 = nullptr;
    QLabel *m_lblUsrType = nullptr;
    QLabel *m_kgThisYearCaption = nullptr;
    QLabel *m_lblKgThisYear = nullptr;
    QLabel *m_krThisYearCaption = nullptr;
    QLabel *m_lblKrThisYear = nullptr;
    QAction *m_acCompression = nullptr;
    QCheckBox *m_hide0Balance = nullptr;
    QCheckBox *m_playHammer = nullptr;
    QCheckBox *m_playClaves = nullptr;
    QCheckBox *m_startImmediately = nullptr;
    QCheckBox *m_showWinnerForm = nullptr;
    QCheckBox *m_enableLogging = nullptr;
    QList<QLineEdit *> m_settingEdits;
    QList<TUpDown *> m_upDowns;
};
