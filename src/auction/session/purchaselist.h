#pragma once
// The purchases list of the main window as data (the lines a purchase, a separator or a new sale
// list puts at its top, wrapped to the list's width, with their colours) and the purchase log: one
// XML file per sale day in the folder "Keyp", one element per line, and the listing of those
// files for the day chooser.
#include "saledata.h"
#include "saleupdates.h"

#include "auction/net/auctionroles.h"
#include "shared/Pelmor_datetime.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

enum class PurchaseColour { Black, Red, Green, Blue, Maroon };

struct PurchaseListLine
{
    QString text;
    PurchaseColour colour = PurchaseColour::Black;
    // The lines of one message (its wrapped pieces, or a separator with its two empty lines) share
    // a group, numbered from 1 in the order added, so a report can join a message again.
    int group = 0;
    friend bool operator==(const PurchaseListLine &, const PurchaseListLine &) = default;
};

// The colour of an event: 0 red, 1 green, 2 blue, -1 maroon, anything else black.
PurchaseColour PurchaseEventColour(int event);

// What the main window shows of the lot list and the purchases list: in a mackerel sale, roles
// other than the auction holder and accounting see neither list (the winners and buyers are
// not theirs to read), only the panels behind them with a text saying so.
struct LotsAndPurchasesView
{
    bool listsShown = true;
    QString lotsPanel;   // panLots
    QString boughtPanel; // panBought
    friend bool operator==(const LotsAndPurchasesView &, const LotsAndPurchasesView &) = default;
};
LotsAndPurchasesView LotsAndPurchasesViewFor(const TSale *tlfSale, UserRole role);

// The text cut into pieces for a list widthPixels wide: a piece ends at the first "," or " " after
// more than round(widthPixels / 6.67) characters, the rest is the last piece.
QStringList WrapPurchaseText(const QString &text, int widthPixels);

// Whether purchases show at all: not in a mackerel sale, except to the auction holder and
// accounting. tlfSale is the telephone sale's header, nullptr before the first.
bool PurchasesVisible(const TSale *tlfSale, UserRole role);
bool PurchasesVisible(const SaleData &data, UserRole role);

// The lines an event puts at the top of the list, in top-down order. -2: the text between two empty
// lines; -1: the new-sale-list banner likewise; other events: the text's non-blank pieces, none
// when purchases are not visible.
QList<PurchaseListLine> PurchaseListLinesFor(const QString &text, int event, int widthPixels, bool visible);

// The list itself: newest on top. Lines are copies of the texts, never pointers into the sale
// data, so a download or a removed record cannot leave the list showing freed objects.
class PurchaseList
{
public:
    // The number of lines the event put at the top (none for a purchase that is not visible).
    int Add(const QString &text, int event, int widthPixels, bool visible);
    void Clear() { m_lines.clear(); }
    const QList<PurchaseListLine> &Lines() const { return m_lines; }
    // The lines of each Add as one, newest first: a purchase message wrapped over several lines
    // is one text again (its pieces joined without a separator), a separator with its empty
    // lines likewise.
    QList<PurchaseListLine> Messages() const;

private:
    QList<PurchaseListLine> m_lines;
    int m_lastGroup = 0;
};

// The purchases list as a model for the main window's list: one row per line, newest on top; the
// text on the display role, the colour and the group on roles of their own.
class PurchaseListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { ColourRole = Qt::UserRole + 1, GroupRole };

    // The width new lines are wrapped to while no list that shows them tells its own.
    static constexpr int DefaultWrapWidth = 400;

    explicit PurchaseListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void Add(const QString &text, int event, int widthPixels, bool visible);
    // Wrapped to the width of the list that shows the lines, asked as they arrive: lines already
    // there keep the width they were wrapped to.
    void Add(const QString &text, int event, bool visible) { Add(text, event, WrapWidth(), visible); }
    // The list showing the lines tells its width in pixels through this (a narrow list wraps
    // into more lines).
    void setWrapWidth(std::function<int()> width) { m_wrapWidth = std::move(width); }
    int WrapWidth() const { return m_wrapWidth ? m_wrapWidth() : DefaultWrapWidth; }
    void Clear();
    const PurchaseList &List() const { return m_list; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    PurchaseList m_list;
    std::function<int()> m_wrapWidth;
};

// Whether this user logs purchases: not in a mackerel sale, except the auction holder.
bool PurchaseLogAllowed(const TSale *tlfSale, UserRole role);
bool PurchaseLogAllowed(const SaleData &data, UserRole role);

// The sale time a log is named after: the telephone sale's when it has an id above 0 and a time,
// otherwise the floor sale's; 0 when neither gives one.
TDateTime PurchaseLogSaleTime(const TSale *tlfSale, const TSale *golvSale);
TDateTime PurchaseLogSaleTime(const SaleData &data);

// One item of a log.
struct PurchaseLogItem
{
    QString text;
    int event = 0;
    friend bool operator==(const PurchaseLogItem &, const PurchaseLogItem &) = default;
};

class PurchaseLog : public QObject
{
    Q_OBJECT
public:
    enum class Result { Written, Skipped, FolderFailed, Failed, Queued };

    // Far above any real day's log (a busy day writes well under a megabyte): a larger file is not
    // read; it is kept aside like a damaged one.
    static constexpr qint64 ReadCap = qint64(64) << 20;

    // An item for a day's file that could not be written.
    struct HeldItem
    {
        QString path; // the day's file
        PurchaseLogItem item;
    };

    // folder: the log folder ("Keyp" under the program's folder).
    explicit PurchaseLog(const QString &folder, QObject *parent = nullptr);
    // What was queued is written before the log goes.
    ~PurchaseLog() override;

    QString Folder() const { return m_folder; }
    // "yyyymmdd.xml" of the sale time in the folder.
    QString FileFor(TDateTime saleTime) const;
    bool Enabled() const { return m_enabled; }

    // Appends one item to the day's file. Skipped while logging is off or there is no sale time.
    // A folder that cannot be made turns logging off for the run (FolderFailed, the error says
    // "Failed to ForceDirectories <folder>"). A day's file that is damaged (empty, cut short, not
    // a log, past ReadCap) is kept aside under a new name (dayFileSetAside) and a new one started:
    // it must not stop the day's log, and what it holds stays. What stands there but is no file
    // (a folder, a named pipe, a device) fails with the reason, never waited on.
    Result Write(const QString &text, int event, TDateTime saleTime, QString *error = nullptr);
    // Write, and when it fails (not for a folder error) once more after a pause of 100 to 199 ms,
    // without blocking the caller: the second try runs from the event loop and its failure is
    // only logged. Returns the first try's result.
    Result WriteWithRetry(const QString &text, int event, TDateTime saleTime, QString *error = nullptr);

    // Append: the item goes to the day's file on the log's own thread, so that reading, parsing
    // and saving a day's growing file never holds up the user-interface thread (the clock, the
    // bids). Items are written in the order appended; a failed write is tried once more there
    // after a pause of 100 to 199 ms. A second failure (a full disk, a read-only folder, a file
    // that does not parse) is reported by writeFailed and the items are held, in order, to be
    // written by a later round: the next Append, or the retry timer while any are held; caughtUp
    // tells when the last held item is written. A purchase is never dropped for a failed write.
    // Skipped and FolderFailed are known at once; otherwise the result is Queued.
    Result Append(const QString &text, int event, TDateTime saleTime, QString *error = nullptr);
    // Waits (running the event loop) until everything appended is written or held after a failure.
    bool WaitWritten(int timeoutMs = 10000);
    // The items held after a failed write, not written yet.
    int Held() const;
    // How long the writer waits before it tries held items again (by default 5 s).
    void setRetryInterval(int ms);

    // At the end of the run: after everything appended, the held items are tried once more; those
    // still not written are handed back in order (and no longer held), with the reason of the last
    // failure.
    QList<HeldItem> Settle(QString *reason = nullptr);
    // Items of dayFile that could not go into it, written to a new file named after it,
    // "<day>.held-<yyyyMMddHHmmss>.xml" (with "_n" when taken), in the form of a day's log so that
    // they can be read back: in the first of folders where one can be written. Never replaces a
    // file. Its path, or empty with the reason of the last folder tried.
    static QString WriteHeldFile(const QString &dayFile, const QList<PurchaseLogItem> &items, const QStringList &folders,
                                 QString *error = nullptr);

    // The items of a log file in order; false with a reason when it cannot be read or parsed.
    static bool ReadItems(const QString &path, QList<PurchaseLogItem> *items, QString *error = nullptr);

signals:
    // Appended items could not be written, also on the second try; they are held. Once as writing
    // stops working, not at every later try while it does not.
    void writeFailed(const QString &error);
    // Every held item is written now.
    void caughtUp();
    // A damaged day's file was moved aside to asidePath (why: what is wrong with it) and a new one
    // started in its place.
    void dayFileSetAside(const QString &path, const QString &asidePath, const QString &why);

private:
    // The folder exists (made when missing); false turns logging off for the run.
    bool folderReady(QString *error);

    QString m_folder;
    bool m_enabled = true;
    QThread *m_writerThread = nullptr;
    QObject *m_writer = nullptr; // lives on m_writerThread
    std::shared_ptr<std::atomic<int>> m_pending = std::make_shared<std::atomic<int>>(0);
    // What Append has queued for the writer and it has not taken yet.
    struct WriterQueue
    {
        using Item = HeldItem;
        mutable QMutex mutex;
        QList<Item> items;
        QList<Item> held; // failed to write; written before anything newer
        QString lastError; // why the last write failed
        bool retryScheduled = false;
        int retryBaseMs = 5000;
        int retryMs = 5000;
    };
    std::shared_ptr<WriterQueue> m_queue = std::make_shared<WriterQueue>();
    static void drain(QPointer<PurchaseLog> self, std::shared_ptr<std::atomic<int>> pending,
                      std::shared_ptr<WriterQueue> queue, QObject *writer);
};

// The user's word that the purchase log cannot be written, with the reason; the purchases are kept.
QString PurchaseLogTroubleText(const QString &reason);
// The user's word that the day's file was damaged, kept aside under asidePath, and a new one begun.
QString PurchaseLogSetAsideText(const QString &asidePath);
// The box at the end of a run: count purchases could not be written to the day's log (reason);
// savedFiles hold them (some of them when not allSaved); all are in Bidmoor.log.
QString PurchaseLogHeldText(int count, const QString &reason, const QStringList &savedFiles, bool allSaved);

// A day's log in the chooser.
struct PurchaseLogDay
{
    QDate day;
    QString fileName;   // the name in the folder
    QString caption() const { return day.toString(QStringLiteral("dd-MM-yyyy")); }
};

// The ".xml" files of the folder (extension in any case) named by a date "yyyymmdd...", newest day
// first. A file whose name does not start with a valid date is skipped with a log line, so one
// stray file does not keep the chooser from opening.
QList<PurchaseLogDay> ListPurchaseLogs(const QString &folder);
