#pragma once
// The buyer's credit frame in the main window's panel panCredit: the page "Peningur" with the nine
// rows of his credit, and the page of messages from accounting. It renders the session's figures
// (SessionCredit::creditFrame) and keeps nothing of its own.
#include <QDialog>
#include <QStringList>
#include <QWidget>

class AuctionSession;
class QListWidget;
class QTabWidget;
class QTableWidget;

class TfrmCredit : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmCredit(QWidget *parent = nullptr);
    void Render(const AuctionSession &session);

    QTableWidget *Grid() const { return m_grid; }
    QListWidget *Messages() const { return m_messages; }
    QTabWidget *Pages() const { return m_pages; }

private:
    QTabWidget *m_pages = nullptr;
    QTableWidget *m_grid = nullptr;
    QListWidget *m_messages = nullptr;
    QStringList m_shownMessages; // what m_messages holds
};

// The credit-low dialog: the credit-warning text of the server, read only, and "Lat aftur".
class TdfrmCreditLow : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmCreditLow(const QString &warningText, QWidget *parent = nullptr);
};
