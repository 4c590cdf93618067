#pragma once
// The login dialog "Innrita": log in as buyer ("Keypari") or seller ("Seljari") with a number and
// a password. The main window asks for a login through LoginProvider, whose default opens this
// dialog; tests install a scripted provider instead.
#include <QDialog>
#include <QPointer>
#include <optional>

class QLabel;
class QLineEdit;
class QRadioButton;
class QPushButton;

// Addresses the two pictures of the login and about windows open.
inline constexpr const char *MarketSiteUrl = "https://market.example.com/";
inline constexpr const char *MakerSiteUrl = "https://trivex.example.com/";

// A clickable picture that opens a web site through the desktop seam.
QLabel *makeSiteLink(const QString &objectName, const QString &text, const QString &url, QWidget *parent);
// "Ririrazevedezerazuv" credit line ending with the years "2000-" and the current year.
QString creditLine();
class QVBoxLayout;
// The head of the login and about windows: the program's name, the version caption (in a label
// named versionLabelName), the credit line and the two site pictures.
QVBoxLayout *programHeader(QWidget *parent, const QString &versionLabelName);

class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget *parent = nullptr);

    QString userText() const;
    QString password() const;
    bool sellerChosen() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateUserLabel();

    QRadioButton *m_buyer;
    QRadioButton *m_seller;
    QLabel *m_userLabel;
    QLineEdit *m_user;
    QLineEdit *m_password;
};

// Where the main window gets a login from.
class LoginProvider
{
public:
    struct Entry
    {
        QString user;
        QString password;
        bool seller = false;
    };
    virtual ~LoginProvider() = default;
    // Asks for a login, modally; nothing when the user cancels ("Angra"). Packets keep being
    // dispatched while it waits.
    virtual std::optional<Entry> ask(QWidget *parent) = 0;
    // The login is over: free what ask() kept for the next try.
    virtual void done() {}

    static LoginProvider &current();
    static void setCurrent(LoginProvider *provider); // nullptr restores the dialog
};

// The default: one TfrmLogin, created at the first ask and kept over the tries.
class DialogLoginProvider : public LoginProvider
{
public:
    ~DialogLoginProvider() override;
    std::optional<Entry> ask(QWidget *parent) override;
    void done() override;

private:
    QPointer<TfrmLogin> m_dialog;
};
