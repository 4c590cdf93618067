#pragma once
// The buyer-key dialogs: the buyer's own (enter the key, change the key) and the administrators'
// key list with its edit dialog. Each is created when opened and freed afterwards; one that waits
// for the server's answer stays open, and the answer (a session signal) acts on it only while it
// is open. Rows of the key list hold the key's id and look the record up again.
#include <QDialog>
#include <optional>

class AuctionSession;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct TBuyerKey;

// "Keypari lykil": the key is checked by the server (359); an accepted key is remembered as the
// check box says and gives the bidding right.
class TdfrmBuyerKey : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmBuyerKey(AuctionSession &session, QWidget *parent = nullptr);

private:
    void ok();
    void answered(bool accepted);
    AuctionSession &m_session;
    QCheckBox *m_remember = nullptr;
    QLineEdit *m_key = nullptr;
};

// "Broyt keyparalykil": the new key twice, sent with the current key (360).
class TdfrmBuyerKeyModify : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmBuyerKeyModify(AuctionSession &session, QWidget *parent = nullptr);

private:
    void ok();
    void answered(bool changed);
    AuctionSession &m_session;
    QLineEdit *m_current = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_again = nullptr;
    QString m_sentKey;
};

// "Lykil": a key of the administrators' list, or a new one (id -1), posted as 361; the dialog
// closes with OK when the stored record comes back.
class TdfrmBuyerKeyModifyAdmin : public QDialog
{
    Q_OBJECT
public:
    TdfrmBuyerKeyModifyAdmin(AuctionSession &session, std::optional<qint32> keyId, QWidget *parent = nullptr);

    // The first comma-separated entry that is not an integer; none when all are.
    static std::optional<QString> FirstNonInteger(const QString &buyers);

private:
    void ok();
    void checkBuyers();
    AuctionSession &m_session;
    std::optional<qint32> m_keyId;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_key = nullptr;
    QLineEdit *m_buyers = nullptr;
    bool m_waiting = false;
};

// "Keyparalyklar": the buyer-key list, sortable by each column, with new, edit and delete.
class TdfrmBuyerKeyAdmin : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmBuyerKeyAdmin(AuctionSession &session, QWidget *parent = nullptr);

    QTreeWidget *List() const { return m_lv; }
    // The order of two keys by a column (0 title, 1 first buyer number, 2 key); negative, 0 or
    // positive, ascending.
    static int CompareKeys(const TBuyerKey &a, const TBuyerKey &b, int column);
    void SortByColumn(int column);

private:
    void fill();
    void sort();
    void setRowTexts(QTreeWidgetItem *row, const TBuyerKey &key);
    std::optional<qint32> selectedId() const;
    void newKey();
    void editKey();
    void deleteKey();
    void deleteAnswered(qint32 keyId, bool deleted);
    void selectionChanged();

    AuctionSession &m_session;
    QTreeWidget *m_lv = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_delete = nullptr;
    int m_sortColumn = 0;
    bool m_ascending = true;
};
