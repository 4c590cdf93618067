#pragma once
// The purchase log: one XML file per sale day in the folder "Keyp", one element per purchases
// line, written on a thread of its own; what cannot go into the day's file is held and put in a
// file beside it at once; the listing of the day files for the day chooser.
#include "saledata.h"

#include "auction/net/auctionroles.h"
#include "shared/Pelmor_datetime.h"
#include "shared/xmlguard.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <functional>
#include <memory>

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
    enum class Result { Skipped, FolderFailed, Queued };

    // The most items a day's file takes, far above a real day's (a busy one logs some thousands):
    // the items past it are held like those of a file that cannot be written. The writer also
    // never makes a day's file larger than ReadCap. So every file it writes is within the bounds
    // it reads with (ReadBounds, ReadCap), and a file past them was not written by it: it is
    // damaged, and kept aside.
    static constexpr qsizetype MaxDayItems = 50000;
    static constexpr qint64 ReadCap = qint64(8) << 20;
    // Three nodes an item (the element, "str", "evt"), and a few for the root and the declaration
    // before it; a log nests two deep.
    static constexpr xmlguard::Bounds ReadBounds{8, 3 * MaxDayItems + 8, 16};

    // An item for a day's file that could not be written.
    struct HeldItem
    {
        QString path; // the day's file
        PurchaseLogItem item;
        QString heldFile; // the held file that holds it; empty while none does
        friend bool operator==(const HeldItem &, const HeldItem &) = default;
    };

    // folder: the log folder ("Keyp" under the program's folder).
    explicit PurchaseLog(const QString &folder, QObject *parent = nullptr);
    // What was queued goes to the day's file, a held file or stderr (SettleFromAnyThread) before
    // the log goes; its writer is waited for no longer than EndingWaitMs.
    ~PurchaseLog() override;

    QString Folder() const { return m_folder; }
    // "yyyymmdd.xml" of the sale time in the folder.
    QString FileFor(TDateTime saleTime) const;

    // The item goes to the day's file on the log's own thread, so that reading, parsing and saving
    // a day's growing file never holds up the user-interface thread (the clock, the bids). Items
    // are written in the order appended; a failed write is tried once more there after a pause of
    // 100 to 199 ms. A second failure (a full disk, a read-only folder, a lock held by another
    // program) holds the items, in order, and puts every held item of that day at once into a
    // held file (HeldFolders): purchasesHeld says which items and where they are, writeFailed
    // why. A later round writes them to the day's file: the next Append, or the retry timer while
    // any are held; then the held file goes and caughtUp tells it. A day's file that is damaged
    // (empty, cut short, not a log, past ReadCap) or is no regular file (a folder, a named pipe,
    // a device) is kept aside under a new name that nothing stands at (dayFileSetAside) and a new
    // one started; it is never waited on. A purchase is never dropped for a failed write.
    // Skipped when there is no sale time. A folder that cannot be made is said once (FolderFailed,
    // the error says "Failed to ForceDirectories <folder>") and not made again in the run; that
    // item and every later one are held like those of any day's file that cannot be written.
    Result Append(const QString &text, int event, TDateTime saleTime, QString *error = nullptr);

    // Where the items of dayFile that it cannot take are put, tried in order: beside it, the home
    // folder, the temporary folder. Whether a file can be written there decides, when it is tried.
    static QStringList HeldFolders(const QString &dayFile);

    // What the end of a run left of the held items.
    struct Settled
    {
        QList<HeldItem> items; // in order, each with the held file that really holds it
        QString reason;        // why the day's file did not take them
        QStringList files;     // the held files that hold them
        bool allInFiles = true;
    };
    // At the end of a run, from any thread, within msec whatever the disk or the writer's thread
    // does: everything not yet written (held, queued, or in a batch the writer has not begun to
    // write) goes to the day's file if it can at once (never waiting for another program's lock),
    // else to a held file, else to stderr; nothing is written twice to one file. Those not in the
    // day's file are handed back in order (and no longer held) with the files they stand in. The
    // writer stands aside meanwhile and takes up what is appended later.
    Settled SettleFromAnyThread(int msec);
    // The same from the window's ending, within EndingWaitMs.
    Settled Settle();
    static constexpr int EndingWaitMs = 3000;
    // Items of dayFile that could not go into it, written to a new file named after it,
    // "<day>.held-<yyyyMMddHHmmss>.xml" (with "_n" when taken), in the form of a day's log so that
    // they can be read back: in the first of folders where one can be written. Never replaces
    // anything but replacing, the held file of the same day that it takes the place of: in that
    // file's folder it keeps that name, so that the name said when the first item was held stays
    // true. The file is whole under its name or not there. Its path, or empty with the reason of
    // the last folder tried.
    static QString WriteHeldFile(const QString &dayFile, const QList<PurchaseLogItem> &items, const QStringList &folders,
                                 QString *error = nullptr, const QString &replacing = QString());

    // The items of a log file in order; false with a reason when it cannot be read or parsed.
    static bool ReadItems(const QString &path, QList<PurchaseLogItem> *items, QString *error = nullptr);

signals:
    // Appended items could not be written, also on the second try; they are held. Once as writing
    // stops working, not at every later try while it does not.
    void writeFailed(const QString &error);
    // Items were held just now: heldFile holds every held item of their day, or is empty when no
    // folder took one (whyNoFile).
    void purchasesHeld(const QList<PurchaseLogItem> &items, const QString &heldFile, const QString &whyNoFile);
    // Every held item is written now.
    void caughtUp();
    // A damaged day's file (or something that is no file) was moved aside to asidePath (why: what
    // is wrong with it) and a new one started in its place.
    void dayFileSetAside(const QString &path, const QString &asidePath, const QString &why);

private:
    // The folder exists (made when missing); false, said once, when it cannot be made.
    bool folderReady(QString *error);

    QString m_folder;
    bool m_folderFailed = false;
    QThread *m_writerThread = nullptr;
    QObject *m_writer = nullptr; // lives on m_writerThread
    // How long the writer waits before it tries held items again, at first.
    static constexpr int RetryBaseMs = 5000;
    // What Append has queued for the writer and it has not taken yet.
    struct WriterQueue
    {
        using Item = HeldItem;
        mutable QMutex mutex;
        QWaitCondition changed; // the writer's or a settling's state changed
        QList<Item> items;
        QList<Item> held; // failed to write; written before anything newer
        // The writer's batch, and where each of its items is.
        enum class State : quint8 { Waiting, Writing, Written, Taken };
        QList<Item> inFlight;
        QList<State> inFlightState;
        bool heldFilesBusy = false; // the writer is writing or removing held files
        bool settling = false;      // the writer writes nothing while it is set
        int settlers = 0;
        quint64 settles = 0;        // a batch begun before the last settling began is not the writer's
        QList<Item> settleBusy;     // being written by a settling
        std::function<void()> resume; // starts a writer's round
        // Day's file -> the held file that holds held items of it, and how many it holds.
        struct HeldFile
        {
            QString path;
            qsizetype count = 0;
        };
        QHash<QString, HeldFile> heldFiles;
        QString lastError; // why the last write failed
        bool retryScheduled = false;
        int retryMs = RetryBaseMs;
    };
    std::shared_ptr<WriterQueue> m_queue = std::make_shared<WriterQueue>();
    static void drain(QPointer<PurchaseLog> self, std::shared_ptr<WriterQueue> queue, QObject *writer);
};

// The user's word that the purchase log cannot be written, with the reason; the purchases are kept.
QString PurchaseLogTroubleText(const QString &reason);
// The user's word that the day's file was damaged, kept aside under asidePath, and a new one begun.
QString PurchaseLogSetAsideText(const QString &asidePath);
// The box at the end of a run: how many purchases the day's log did not take and why, and only
// where they really are: their held files, and Bidmoor.log when inProgramLog. Those that are
// nowhere on disk are listed, each with its text (number, lot, price, kg), for the user to copy.
QString PurchaseLogHeldText(const PurchaseLog::Settled &settled, bool inProgramLog);

// A day's log in the chooser: the day's own file, or a held file of purchases it did not take.
struct PurchaseLogDay
{
    QDate day;
    QString fileName;   // the name in the folder
    bool held = false;  // a held file ("yyyymmdd.held-...")
    // "dd-mm-yyyy", for a held file followed by " (goymd við endan)".
    QString caption() const;
};

// The ".xml" files of the folder (extension in any case) named by a date "yyyymmdd...", newest day
// first, a day's own file before its held files. A file whose name does not start with a valid date is skipped with a log line, so one
// stray file does not keep the chooser from opening.
QList<PurchaseLogDay> ListPurchaseLogs(const QString &folder);
