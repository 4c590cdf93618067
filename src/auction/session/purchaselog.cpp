#include "purchaselog.h"


#include "salelistchain.h"

#include "shared/xmlguard.h"
#include "shared/Pelmor_datetime.h"
#include "shared/latin1xml.h"
#include "shared/safefile.h"
#include "shared/systemreason.h"
#include "shared/clock.h"
#include "shared/apppaths.h"
#include "auction/net/bidmoorutils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTextStream>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PurchaseLogAllowed(const TSale *tlfSale, UserRole role)
{
    return !(tlfSale && tlfSale->MackerelSale) || role == UserRole::AuctionHolder;
}

bool PurchaseLogAllowed(const SaleData &data, UserRole role) { return PurchaseLogAllowed(data.TLFSale.get(), role); }

TDateTime PurchaseLogSaleTime(const TSale *tlfSale, const TSale *golvSale)
{
    TDateTime t = 0;
    if (tlfSale && tlfSale->SaleId > 0)
        t = tlfSale->SaleDateTime();
    if (t == 0 && golvSale)
        t = golvSale->SaleDateTime();
    return t;
}

TDateTime PurchaseLogSaleTime(const SaleData &data)
{
    return PurchaseLogSaleTime(data.TLFSale.get(), data.GOLVSale.get());
}

namespace {

// The log's text with every item's attributes in one order, "str" then "evt" (then any others by
// name): the document model keeps attributes in a hash whose order changes from run to run, and
// the same day must give the same bytes.
QByteArray logBytes(const QDomDocument &doc)
{
    QString text = QStringLiteral("<log>");
    const QDomElement root = doc.documentElement();
    for (QDomNode n = root.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QDomElement e = n.toElement();
        if (e.isNull() || e.tagName() != QLatin1String("item") || e.hasChildNodes()) {
            QTextStream stream(&text);
            n.save(stream, -1);
            continue;
        }
        QStringList names;
        const QDomNamedNodeMap attributes = e.attributes();
        for (int i = 0; i < attributes.count(); ++i)
            names.append(attributes.item(i).nodeName());
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            const auto rank = [](const QString &name) {
                return name == QLatin1String("str") ? 0 : name == QLatin1String("evt") ? 1 : 2;
            };
            return std::pair(rank(a), a) < std::pair(rank(b), b);
        });
        text += QStringLiteral("<item");
        for (const QString &name : std::as_const(names)) {
            text += QLatin1Char(' ') + name + QStringLiteral("=\"");
            latin1xml::appendAttributeText(text, e.attribute(name));
            text += QLatin1Char('"');
        }
        text += QStringLiteral("/>");
    }
    text += QStringLiteral("</log>");
    return QByteArray(latin1xml::Declaration) + '\n' + latin1xml::encode(text);
}

// How long a writer waits for another program (a second Bidmoor on the same folder) to finish
// its change to the same day's file.
constexpr int LockWaitMs = 5000;

QString nativePath(const QString &path) { return QDir::toNativeSeparators(path); }

// Why the folder cannot be written in, by the system's own reason (a read-only volume, no
// permission); 0 when it can.
int folderWriteErrno(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0 ? 0 : errno;
}

// Why the day's lock file could not be made: the lock says no more than that, so the reason is
// the folder's (a read-only volume, no permission), or failing that a disk known to be full.
QString lockNotMadeText(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const int folderErrno = folderWriteErrno(folder);
    const qint64 available = safefile::bytesAvailableAt(folder);
    const QString reason = folderErrno == 0 && !safefile::diskFull(available, 0)
        ? QStringLiteral("lásfílan kundi ikki gerast")
        : safefile::writeErrorText(QFileDevice::OpenError, QString(), folderErrno, available, 0);
    return QStringLiteral("%1 kundi ikki skrivast: %2").arg(nativePath(path), reason);
}

// Why a day's file takes no more items.
QString dayFullText(const QString &path, qsizetype items)
{
    return QStringLiteral("%1 kundi ikki skrivast: keypsloggurin fyri dagin er fullur (%2 keyp)")
        .arg(nativePath(path), QString::number(items));
}

// The items as elements of a log's root, in order.
void addItems(QDomDocument &doc, const QList<PurchaseLogItem> &items)
{
    for (const PurchaseLogItem &i : items) {
        QDomElement item = doc.createElement(QStringLiteral("item"));
        item.setAttribute(QStringLiteral("str"), i.text);
        item.setAttribute(QStringLiteral("evt"), QString::number(i.event));
        doc.documentElement().appendChild(item);
    }
}

// Why a folder that a file was to go in is not there.
QString folderNotMadeText(const QString &folder)
{
    return QStringLiteral("%1 kundi ikki skrivast: mappan kundi ikki gerast").arg(nativePath(folder));
}

// The bytes as the whole of the file at path, or false with why (which names the file). A link
// planted at a name only the log writes is replaced, never written through.
bool writeLogFile(const QString &path, const QByteArray &bytes, QString *why)
{
    QString reason;
    if (safefile::write(path, bytes, &reason, safefile::AtLink::Replace))
        return true;
    *why = QStringLiteral("%1 kundi ikki skrivast: %2").arg(nativePath(path), reason);
    return false;
}

// What is wrong with the day's file that stands at path (st: its lstat): empty for a log that
// can be read, the damage for one that cannot (it does not parse, is not a log, is past the cap,
// or is no regular file at all: a link, a folder, a named pipe, a device). What is read is what
// was checked: the file is opened without following a link and must be the one st describes. A
// regular file that cannot be read is a failure of its own (*readError), not damage.
QString damageOf(const QString &path, const struct stat &st, QDomDocument *doc, QString *readError)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("a symbolic link");
    if (!S_ISREG(st.st_mode)) {
        const QString reason = safefile::whyNotRegularOrAbsent(path);
        return reason.isEmpty() ? QStringLiteral("no regular file") : reason;
    }
    if (st.st_size > PurchaseLog::ReadCap)
        return QStringLiteral("%1 bytes").arg(qint64(st.st_size));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        const int openErrno = errno;
        if (fd >= 0)
            ::close(fd);
        // Changed since it was looked at: the next try looks again.
        *readError = QStringLiteral("%1 kundi ikki lesast: %2")
                         .arg(nativePath(path), fd < 0 ? systemreason::text(openErrno) : QStringLiteral("fílan broyttist"));
        return {};
    }
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *readError = QStringLiteral("%1 kundi ikki lesast: %2").arg(nativePath(path), in.errorString());
        return {};
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(opened.st_size));
    char piece[64 * 1024];
    for (qint64 n; (n = in.read(piece, sizeof piece)) != 0;) {
        if (n < 0) {
            *readError = QStringLiteral("%1 kundi ikki lesast: %2").arg(nativePath(path), in.errorString());
            return {};
        }
        if (bytes.size() + n > PurchaseLog::ReadCap)
            return QStringLiteral("more than %1 bytes").arg(PurchaseLog::ReadCap);
        bytes.append(piece, n);
    }
    QString parseError;
    if (!xmlguard::setContent(*doc, bytes, PurchaseLog::ReadBounds, &parseError))
        return parseError.isEmpty() ? QStringLiteral("not XML") : parseError;
    if (doc->documentElement().tagName() != QLatin1String("log"))
        return QStringLiteral("no log element");
    return {};
}

// How a day's file is taken. The writer's thread waits for another program's change to the day
// (lockWaitMs); the end of the run never does (0), but waits out its own writer's change until
// ownWait. claim runs with the lock taken, before anything is read, and may refuse the write; done
// runs once the new file stands under the day's name, before the lock goes.
struct AppendControl
{
    int lockWaitMs = LockWaitMs;
    QDeadlineTimer ownWait{0};
    std::function<bool()> claim;
    std::function<void()> done;
};

bool takeLock(QLockFile &lock, const AppendControl &control)
{
    if (control.lockWaitMs > 0)
        return lock.tryLock(control.lockWaitMs);
    for (;;) {
        if (lock.tryLock(0))
            return true;
        // A lock file that is being made or removed this moment tells no owner yet: looked at again.
        qint64 pid = 0;
        QString host, app;
        if (lock.error() != QLockFile::LockFailedError || control.ownWait.hasExpired()
            || (lock.getLockInfo(&pid, &host, &app) && pid != qint64(::getpid())))
            return false;
        QThread::msleep(2);
    }
}

// Items added to a day's file: the file read into a document of this operation's own, the items
// appended in order, the whole saved once. Two programs on one folder log the same day: the
// day's file is locked from the reading to the saving, so that neither writes over the other's
// items. A day's file that is damaged or no regular file would stop the day's log for good: it
// is moved aside, whole, to a name nothing stands at (never over anything, never by copying),
// and a new file begun; *asidePath and *damage then say where and why.
bool appendItems(const QString &path, const QList<PurchaseLogItem> &items, QString *error,
                 QString *asidePath = nullptr, QString *damage = nullptr, const AppendControl &control = {})
{
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        if (error)
            *error = folderNotMadeText(QFileInfo(path).absolutePath());
        return false;
    }
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!takeLock(lock, control)) {
        if (error) {
            // The lock file is the first thing written: a full disk or a folder that may not be
            // written in fails here first.
            *error = lock.error() == QLockFile::LockFailedError
                ? QStringLiteral("%1 verður brúkt av øðrum forriti").arg(nativePath(path))
                : lockNotMadeText(path);
        }
        return false;
    }
    if (control.claim && !control.claim()) {
        if (error)
            *error = QStringLiteral("%1: the end of the run took the items").arg(nativePath(path));
        return false;
    }
    QDomDocument doc;
    bool begun = true;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        QString readError;
        const QString damaged = damageOf(path, st, &doc, &readError);
        if (damaged.isEmpty() && !readError.isEmpty()) {
            if (error)
                *error = readError;
            return false;
        }
        begun = !damaged.isEmpty();
        if (begun) {
            const QString name = FreeLogName(folder,
                                             info.fileName() + QStringLiteral(".damaged-")
                                                 + Clock::now().toString(QStringLiteral("yyyyMMddHHmmss")),
                                             QString());
            QString why;
            if (name.isEmpty() || !safefile::renameNoReplace(path, QDir(folder).filePath(name), &why)) {
                if (error)
                    *error = QStringLiteral("%1 er skaddur og kundi ikki flytast til síðis%2")
                                 .arg(nativePath(path), why.isEmpty() ? QString() : QStringLiteral(": ") + why);
                return false;
            }
            if (asidePath)
                *asidePath = QDir(folder).filePath(name);
            if (damage)
                *damage = damaged;
        }
    }
    if (begun)
        doc.setContent(QByteArray(latin1xml::Declaration) + "<log></log>");
    // The day's file stays one the log reads back.
    const qsizetype before = doc.documentElement().childNodes().count();
    if (before + items.size() > PurchaseLog::MaxDayItems) {
        if (error)
            *error = dayFullText(path, before);
        return false;
    }
    addItems(doc, items);
    const QByteArray bytes = logBytes(doc);
    if (bytes.size() > PurchaseLog::ReadCap) {
        if (error)
            *error = dayFullText(path, before);
        return false;
    }
    // Whatever stands at the day's name now (a link planted since it was read included) is
    // replaced, never written through.
    QString why;
    if (!writeLogFile(path, bytes, &why)) {
        if (error)
            *error = why;
        return false;
    }
    if (control.done)
        control.done();
    return true;
}

// The document of a log holding items, as a day's file holds them.
QByteArray logOf(const QList<PurchaseLogItem> &items)
{
    QDomDocument doc;
    doc.setContent(QByteArray(latin1xml::Declaration) + "<log></log>");
    addItems(doc, items);
    return logBytes(doc);
}

int retryPauseMs() { return 100 + int(QRandomGenerator::global()->bounded(100)); }

} // namespace

PurchaseLog::PurchaseLog(const QString &folder, QObject *parent) : QObject(parent), m_folder(folder) {}

PurchaseLog::~PurchaseLog()
{
    if (!m_writerThread)
        return;
    {
        const QMutexLocker lock(&m_queue->mutex);
        m_queue->resume = nullptr;
    }
    // What was appended goes to the day's file, a held file or stderr, within the ending's time
    // whatever the disk does; the writer is waited for no longer than that either.
    SettleFromAnyThread(EndingWaitMs);
    m_writerThread->quit();
    if (m_writerThread->wait(QDeadlineTimer(EndingWaitMs))) {
        delete m_writer;
        delete m_writerThread;
        return;
    }
    // A thread still running cannot be destroyed: the writer, stuck on its disk, is left to the
    // end of the process, with nothing of this log's but the queue it shares.
    qWarning("Purchase log: the writer did not finish in %d ms; left behind", EndingWaitMs);
}

bool PurchaseLog::folderReady(QString *error)
{
    if (m_folderFailed)
        return true; // said once; its items are held
    if (QDir().mkpath(m_folder))
        return true;
    m_folderFailed = true;
    if (error)
        *error = QStringLiteral("Failed to ForceDirectories ") + QDir::toNativeSeparators(m_folder);
    return false;
}

QStringList PurchaseLog::HeldFolders(const QString &dayFile)
{
    // Each is tried in turn, and whether a file can be written there decides: the names of their
    // volumes do not (every memory-backed volume has the same).
    QStringList folders;
    for (const QString &folder : {QFileInfo(dayFile).absolutePath(), QDir::homePath(), AppPaths::tempFolder()}) {
        const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (!folder.isEmpty() && !folders.contains(clean))
            folders << clean;
    }
    return folders;
}

namespace {

// The held items of one day's file, in order.
QList<PurchaseLogItem> heldOf(const QList<PurchaseLog::HeldItem> &held, const QString &path)
{
    QList<PurchaseLogItem> items;
    for (const PurchaseLog::HeldItem &h : held)
        if (h.path == path)
            items << h.item;
    return items;
}

// Whether the day's held file holds exactly its held items: every one of them, and nothing since
// written to the day's file.
bool heldFileIsWhole(const QList<PurchaseLog::HeldItem> &held, const QString &path, const QString &file, qsizetype count)
{
    qsizetype n = 0;
    for (const PurchaseLog::HeldItem &h : held) {
        if (h.path != path)
            continue;
        if (h.heldFile != file)
            return false;
        ++n;
    }
    return !file.isEmpty() && n == count;
}

} // namespace

// One writing round on the writer's thread: the items held after a failure first, then whatever
// has been queued, in order, so that a burst of purchases is read, parsed and saved once, not once
// per purchase. A day's file that cannot be written (a full disk, a read-only folder, a lock held
// by another program) keeps its items, in order, until a later round writes them: the next item
// appended starts one, and so does a timer while any are held. Meanwhile every held item of the
// day stands in its held file, from the round that held it on; the round that writes the last of
// them to the day's file removes it. The batch being written stays in the queue (inFlight), item
// by item waiting, being written or written, so that the end of the run, on any thread, knows
// which items it may take over and which another hand is writing: once it has begun, the round
// writes nothing more and leaves the rest to it.
void PurchaseLog::drain(QPointer<PurchaseLog> self, std::shared_ptr<WriterQueue> queue, QObject *writer)
{
    using State = WriterQueue::State;
    bool hadHeld = false;
    bool first = true;
    bool toldFailure = false;
    // The files that failed in this round: their later items wait behind the earlier ones.
    QStringList failedPaths;
    QString lastError;
    const auto post = [&self](auto &&call) {
        QMetaObject::invokeMethod(self, [self, call] {
            if (self)
                call(self.data());
        }, Qt::QueuedConnection);
    };
    for (;;) {
        QList<WriterQueue::Item> items;
        qsizetype retried = 0;
        quint64 round = 0;
        {
            const QMutexLocker lock(&queue->mutex);
            if (queue->settling)
                return;
            round = queue->settles;
            if (first) {
                hadHeld = !queue->held.isEmpty();
                retried = queue->held.size();
                items = queue->held + queue->items;
                queue->held.clear();
            } else {
                items = queue->items;
            }
            queue->items.clear();
            queue->inFlight = items;
            queue->inFlightState = QList<State>(items.size(), State::Waiting);
        }
        first = false;
        if (items.isEmpty())
            break;
        // Whether the end of the run has taken over: then the batch is its own no more.
        const auto takenOver = [&queue, round] { return queue->settling || queue->settles != round; };
        const auto mark = [&](qsizetype from, qsizetype to, State was, State now) {
            const QMutexLocker lock(&queue->mutex);
            for (qsizetype i = from; i < to && i < queue->inFlightState.size(); ++i)
                if (queue->inFlightState.at(i) == was)
                    queue->inFlightState[i] = now;
            queue->changed.wakeAll();
            return takenOver();
        };
        QList<WriterQueue::Item> stillHeld;
        // Per day's file, the items this batch holds that were not held before.
        QList<QPair<QString, QList<PurchaseLogItem>>> newlyHeld;
        QStringList writtenPaths;
        for (qsizetype from = 0; from < items.size();) {
            // The run of items for one day's file, in order.
            qsizetype to = from;
            QList<PurchaseLogItem> run;
            while (to < items.size() && items.at(to).path == items.at(from).path)
                run.append(items.at(to++).item);
            const QString &path = items.at(from).path;
            QString why;
            bool written = false;
            if (!failedPaths.contains(path)) {
                AppendControl control;
                control.claim = [&] {
                    const QMutexLocker lock(&queue->mutex);
                    if (takenOver())
                        return false;
                    for (qsizetype i = from; i < to; ++i)
                        queue->inFlightState[i] = State::Writing;
                    return true;
                };
                control.done = [&] { mark(from, to, State::Writing, State::Written); };
                const auto append = [&] {
                    QString aside, damage;
                    written = appendItems(path, run, &why, &aside, &damage, control);
                    if (!aside.isEmpty())
                        post([path, aside, damage](PurchaseLog *log) { emit log->dayFileSetAside(path, aside, damage); });
                    // A write that failed leaves its items to whoever takes them next; once the
                    // end of the run has begun, that is the end of the run.
                    return written || !mark(from, to, State::Writing, State::Waiting);
                };
                if (!append())
                    return;
                if (!written) {
                    // The pause is the writer's own; nothing else waits for it.
                    QThread::msleep(ulong(retryPauseMs()));
                    if (!append())
                        return;
                }
                if (!written) {
                    failedPaths.append(path);
                    lastError = why;
                }
            }
            if (written) {
                writtenPaths << path;
            } else {
                stillHeld.append(items.mid(from, to - from));
                QList<PurchaseLogItem> added;
                for (qsizetype i = qMax(from, retried); i < to; ++i)
                    added << items.at(i).item;
                if (!added.isEmpty())
                    newlyHeld.append({path, added});
            }
            from = to;
        }
        retried = 0;
        QList<WriterQueue::Item> held;
        QHash<QString, WriterQueue::HeldFile> heldFiles;
        {
            const QMutexLocker lock(&queue->mutex);
            queue->inFlight.clear();
            queue->inFlightState.clear();
            queue->changed.wakeAll();
            if (takenOver())
                return;
            queue->held += stillHeld;
            if (!lastError.isEmpty())
                queue->lastError = lastError;
            held = queue->held;
            heldFiles = queue->heldFiles;
            queue->heldFilesBusy = true;
        }
        // Every held item of a day in a file at once: a held file with all of them takes the place
        // of the one before, which until then stays as the record of what it holds. A write that
        // fails leaves the items it did not hold without a file, and a later round tries again. A
        // day without held items has none.
        QStringList heldPaths;
        for (const WriterQueue::Item &h : std::as_const(held))
            if (!heldPaths.contains(h.path))
                heldPaths << h.path;
        QHash<QString, QString> nowIn; // day's file -> the held file written just now
        for (const QString &path : std::as_const(heldPaths)) {
            const auto added = std::find_if(newlyHeld.cbegin(), newlyHeld.cend(), [&](const auto &n) { return n.first == path; });
            const WriterQueue::HeldFile old = heldFiles.value(path);
            // The file that holds the items held just now, if any does.
            QString file = old.path;
            QString whyNoFile;
            if (!heldFileIsWhole(held, path, old.path, old.count)) {
                const QList<PurchaseLogItem> dayHeld = heldOf(held, path);
                file = WriteHeldFile(path, dayHeld, HeldFolders(path), &whyNoFile, old.path);
                if (!file.isEmpty()) {
                    if (!old.path.isEmpty() && old.path != file)
                        QFile::remove(old.path);
                    heldFiles.insert(path, {file, dayHeld.size()});
                    nowIn.insert(path, file);
                }
            }
            if (added != newlyHeld.cend())
                post([items = added->second, file, whyNoFile](PurchaseLog *log) { emit log->purchasesHeld(items, file, whyNoFile); });
        }
        for (const QString &path : std::as_const(writtenPaths))
            if (!heldPaths.contains(path) && heldFiles.contains(path))
                QFile::remove(heldFiles.take(path).path);
        {
            const QMutexLocker lock(&queue->mutex);
            queue->heldFilesBusy = false;
            queue->changed.wakeAll();
            if (takenOver())
                return;
            queue->heldFiles = heldFiles;
            for (WriterQueue::Item &h : queue->held)
                if (nowIn.contains(h.path))
                    h.heldFile = nowIn.value(h.path);
        }
        // Told once when writing stops working, not at every try while it does not.
        if (!failedPaths.isEmpty() && !hadHeld && !toldFailure) {
            toldFailure = true;
            qWarning("%s", qPrintable(QStringLiteral("Purchase log: items kept to be written later: %1").arg(lastError)));
            post([lastError](PurchaseLog *log) { emit log->writeFailed(lastError); });
        }
    }
    bool caughtUp = false;
    {
        const QMutexLocker lock(&queue->mutex);
        caughtUp = hadHeld && queue->held.isEmpty();
        // A disk that stays full is tried less and less often, up to once a minute.
        if (caughtUp)
            queue->retryMs = RetryBaseMs;
        else if (hadHeld)
            queue->retryMs = qMin(queue->retryMs * 2, 60000);
        if (!queue->held.isEmpty() && !queue->retryScheduled) {
            queue->retryScheduled = true;
            QTimer::singleShot(queue->retryMs, writer, [self, queue, writer] {
                {
                    const QMutexLocker lock(&queue->mutex);
                    queue->retryScheduled = false;
                }
                drain(self, queue, writer);
            });
        }
    }
    if (caughtUp)
        post([](PurchaseLog *log) { emit log->caughtUp(); });
}

PurchaseLog::Result PurchaseLog::Append(const QString &text, int event, TDateTime saleTime, QString *error)
{
    if (saleTime == 0)
        return Result::Skipped;
    const Result result = folderReady(error) ? Result::Queued : Result::FolderFailed;
    if (!m_writerThread) {
        m_writerThread = new QThread;
        m_writerThread->setObjectName(QStringLiteral("PurchaseLog"));
        m_writer = new QObject;
        m_writer->moveToThread(m_writerThread);
        m_writerThread->start(QThread::LowPriority);
        const QMutexLocker lock(&m_queue->mutex);
        m_queue->resume = [self = QPointer<PurchaseLog>(this), queue = std::weak_ptr(m_queue), writer = m_writer] {
            QMetaObject::invokeMethod(writer, [self, queue, writer] {
                if (const auto q = queue.lock())
                    drain(self, q, writer);
            }, Qt::QueuedConnection);
        };
    }
    bool first = false;
    {
        const QMutexLocker lock(&m_queue->mutex);
        first = m_queue->items.isEmpty();
        m_queue->items.append({FileFor(saleTime), {text, event}, {}});
    }
    if (first)
        m_queue->resume();
    return result;
}

QString PurchaseLog::FileFor(TDateTime saleTime) const
{
    return QDir(m_folder).filePath(DateTimeToQDate(saleTime).toString(QStringLiteral("yyyyMMdd"))
                                   + QStringLiteral(".xml"));
}

PurchaseLog::Settled PurchaseLog::Settle() { return SettleFromAnyThread(EndingWaitMs); }

namespace {

// One end-of-run settling, shared by the caller, who waits for it until its deadline, and the
// thread that does the writing, which may outlive the wait (a volume that hangs in fsync).
struct SettleJob
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // Per item taken: whether it is known to be in the day's file (written) or in which held file.
    QList<PurchaseLog::HeldItem> items;
    QList<bool> written;
    QString reason;
};

void warnNotWritten(const PurchaseLog::HeldItem &i)
{
    const QByteArray line = QStringLiteral("Purchase log: not written to %1 at the end of the run: %2 (%3)\n")
                                .arg(QDir::toNativeSeparators(i.path), i.item.text, QString::number(i.item.event))
                                .toLocal8Bit();
    // Straight to the descriptor: nothing here may wait on a lock the thread that ends the program
    // could hold.
    for (qsizetype done = 0; done < line.size();) {
        const ssize_t n = ::write(STDERR_FILENO, line.constData() + done, size_t(line.size() - done));
        if (n <= 0 && errno != EINTR)
            break;
        done += qMax<ssize_t>(n, 0);
    }
}

} // namespace

// Everything still to be written is taken from the writer under the queue's lock: the items held,
// the writer's batch where it has not begun writing, and the queue. Once it has, the writer writes
// nothing more (settling), so nothing is written twice to one file. A day whose change the writer
// is in the middle of (it may be stuck in fsync or on a hung volume) is waited for, up to half the
// time; past that its items also go to a held file, since whether they reached the day's file
// cannot be known. The writing itself runs on a thread of its own, so that the caller never waits
// longer than msec, whatever the disk does: what is not known to stand in a file by then goes to
// stderr.
PurchaseLog::Settled PurchaseLog::SettleFromAnyThread(int msec)
{
    const QDeadlineTimer deadline(qMax(msec, 0));
    const std::shared_ptr<WriterQueue> queue = m_queue;
    struct Taken
    {
        HeldItem item;
        bool mine = true; // false: another hand may be writing it to the day's file
    };
    QList<Taken> taken;
    QHash<QString, WriterQueue::HeldFile> heldFiles;
    bool alone = false;
    QString reason;
    {
        const QMutexLocker lock(&queue->mutex);
        queue->settling = true;
        ++queue->settles;
        ++queue->settlers;
        const auto busy = [&] {
            return queue->heldFilesBusy || !queue->settleBusy.isEmpty()
                || queue->inFlightState.contains(WriterQueue::State::Writing);
        };
        const QDeadlineTimer waitEnd(deadline.remainingTime() / 2);
        while (busy() && !waitEnd.hasExpired())
            queue->changed.wait(&queue->mutex, waitEnd);
        alone = !busy();
        for (const WriterQueue::Item &h : std::as_const(queue->settleBusy))
            taken.append({h, false});
        for (const WriterQueue::Item &h : std::as_const(queue->held))
            taken.append({h, true});
        for (qsizetype i = 0; i < queue->inFlight.size(); ++i) {
            WriterQueue::State &state = queue->inFlightState[i];
            if (state == WriterQueue::State::Written || state == WriterQueue::State::Taken)
                continue;
            taken.append({queue->inFlight.at(i), state == WriterQueue::State::Waiting});
            state = WriterQueue::State::Taken;
        }
        for (const WriterQueue::Item &h : std::as_const(queue->items))
            taken.append({h, true});
        queue->held.clear();
        queue->items.clear();
        heldFiles = queue->heldFiles;
        if (alone)
            queue->heldFiles.clear();
        for (const Taken &t : std::as_const(taken))
            if (t.mine)
                queue->settleBusy.append(t.item);
        reason = queue->lastError;
    }
    auto job = std::make_shared<SettleJob>();
    for (const Taken &t : std::as_const(taken)) {
        job->items.append(t.item);
        job->written.append(false);
    }
    job->reason = reason;
    std::thread([job, queue, taken, heldFiles, alone, deadline] {
        // The days in the order of their first item; each day's items in order.
        QStringList paths;
        for (const Taken &t : taken)
            if (!paths.contains(t.item.path))
                paths << t.item.path;
        for (const QString &path : std::as_const(paths)) {
            QList<qsizetype> indexes;
            bool allMine = true;
            for (qsizetype i = 0; i < taken.size(); ++i)
                if (taken.at(i).item.path == path) {
                    indexes << i;
                    allMine = allMine && taken.at(i).mine;
                }
            const WriterQueue::HeldFile old = heldFiles.value(path);
            QString why;
            if (allMine && !deadline.hasExpired()) {
                QList<PurchaseLogItem> run;
                for (qsizetype i : std::as_const(indexes))
                    run << taken.at(i).item.item;
                AppendControl control;
                control.lockWaitMs = 0;
                // The writer's own change of the day (it holds the lock only while it writes)
                // is waited out for a part of the time; the held file needs the rest.
                control.ownWait = QDeadlineTimer(deadline.remainingTime() / 4);
                QString aside, damage;
                if (appendItems(path, run, &why, &aside, &damage, control)) {
                    if (!aside.isEmpty())
                        qWarning("%s", qPrintable(QStringLiteral("Purchase log: %1 is damaged (%2); kept as %3, a new one begun")
                                                      .arg(path, damage, aside)));
                    if (alone && !old.path.isEmpty())
                        QFile::remove(old.path);
                    const std::lock_guard lock(job->mutex);
                    for (qsizetype i : std::as_const(indexes))
                        job->written[i] = true;
                    continue;
                }
            }
            // Not in the day's file: in the held file that already holds exactly these, or in a
            // new one that takes its place.
            QList<PurchaseLogItem> dayItems;
            bool inOld = alone && !old.path.isEmpty() && old.count == indexes.size();
            for (qsizetype i : std::as_const(indexes)) {
                dayItems << taken.at(i).item.item;
                inOld = inOld && taken.at(i).item.heldFile == old.path;
            }
            QString whyNoFile;
            const QString file = inOld ? old.path
                                       : PurchaseLog::WriteHeldFile(path, dayItems, PurchaseLog::HeldFolders(path), &whyNoFile,
                                                                    alone ? old.path : QString());
            if (!file.isEmpty() && !inOld && alone && !old.path.isEmpty() && old.path != file)
                QFile::remove(old.path);
            const std::lock_guard lock(job->mutex);
            if (!why.isEmpty())
                job->reason = why;
            // A held file that could not be replaced still holds what it held.
            for (qsizetype i : std::as_const(indexes))
                job->items[i].heldFile = !file.isEmpty() ? file
                    : alone && !old.path.isEmpty() && taken.at(i).item.heldFile == old.path ? old.path
                                                                                              : QString();
        }
        {
            const QMutexLocker lock(&queue->mutex);
            for (const Taken &t : taken)
                if (t.mine)
                    queue->settleBusy.removeOne(t.item);
            if (--queue->settlers == 0) {
                queue->settling = false;
                // What was appended meanwhile waits for the writer, which stood aside.
                if ((!queue->items.isEmpty() || !queue->held.isEmpty()) && queue->resume)
                    queue->resume();
            }
            queue->changed.wakeAll();
        }
        const std::lock_guard lock(job->mutex);
        job->finished = true;
        job->done.notify_all();
    }).detach();

    Settled settled;
    std::unique_lock lock(job->mutex);
    job->done.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax<qint64>(deadline.remainingTime(), 0)),
                         [&] { return job->finished; });
    settled.reason = job->reason;
    for (qsizetype i = 0; i < job->items.size(); ++i) {
        if (job->written.at(i))
            continue;
        const HeldItem &h = job->items.at(i);
        settled.items.append(h);
        if (h.heldFile.isEmpty()) {
            settled.allInFiles = false;
            warnNotWritten(h);
        } else if (!settled.files.contains(h.heldFile)) {
            settled.files << h.heldFile;
        }
    }
    return settled;
}

QString PurchaseLog::WriteHeldFile(const QString &dayFile, const QList<PurchaseLogItem> &items, const QStringList &folders,
                                   QString *error, const QString &replacing)
{
    const QByteArray bytes = logOf(items);
    const QString stem = QFileInfo(dayFile).completeBaseName() + QStringLiteral(".held-")
        + Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString why;
    for (const QString &folder : folders) {
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            why = folderNotMadeText(folder);
            continue;
        }
        const QString first = QDir(folder).filePath(stem + QStringLiteral(".xml"));
        if (!replacing.isEmpty() && QFileInfo(replacing).absolutePath() == QFileInfo(first).absolutePath()) {
            if (writeLogFile(replacing, bytes, &why))
                return replacing;
            continue;
        }
        // A new name only: nothing that stands there, another run's held purchases included, is
        // replaced. Another run may take the name while the file is written: the next one then.
        QString name = FreeLogName(folder, stem, QStringLiteral(".xml"));
        safefile::Writer out(name.isEmpty() ? first : QDir(folder).filePath(name), safefile::AtLink::Replace);
        QString reason = systemreason::text(EEXIST);
        if (!name.isEmpty() && out.open(&reason)) {
            out.device()->write(bytes);
            for (int tries = 0; tries < 3 && !name.isEmpty(); ++tries) {
                if (out.finishUnder(name, &reason))
                    return out.target();
                if (!out.nameTaken())
                    break;
                name = FreeLogName(folder, stem, QStringLiteral(".xml"));
            }
        }
        why = QStringLiteral("%1 kundi ikki skrivast: %2").arg(nativePath(out.target()), reason);
    }
    if (error)
        *error = why;
    return {};
}

bool PurchaseLog::ReadItems(const QString &path, QList<PurchaseLogItem> *items, QString *error)
{
    // Read as the writer treats the day's files: a link at a day's name was planted, not written.
    safefile::Loaded loaded = safefile::load(path, ReadCap, safefile::Links::Refuse);
    if (!loaded) {
        if (error)
            *error = loaded.error;
        return false;
    }
    const QByteArray bytes = std::move(loaded.bytes);
    const xmlguard::ReleaseFreedMemoryAtEnd release;
    QDomDocument doc;
    xmlguard::Failure failure;
    if (!xmlguard::setContent(doc, bytes, PurchaseLog::ReadBounds, &failure)) {
        // What failed in our words; the parser's own, in English, only after them.
        if (error)
            *error = QString::fromUtf8(failure.refused ? "fílan verður ikki lisin (linja %1, teknur %2): %3"
                                                       : "fílan er ikki gilt XML (linja %1, teknur %2): %3")
                         .arg(QString::number(failure.line), QString::number(failure.column), failure.message);
        return false;
    }
    if (doc.documentElement().tagName() != QLatin1String("log")) {
        if (error)
            *error = QString::fromUtf8("fílan er ikki ein keypsloggur: rótarelementið er ikki \"log\"");
        return false;
    }
    items->clear();
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("item")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("item")))
        items->append({e.attribute(QStringLiteral("str")), e.attribute(QStringLiteral("evt")).toInt()});
    return true;
}

QString PurchaseLogTroubleText(const QString &reason)
{
    return QStringLiteral("Keypsloggurin kann ikki skrivast: %1. Keypini verða goymd og skrivað í loggin, "
                          "tá ið tað aftur ber til.")
        .arg(reason);
}

QString PurchaseLogSetAsideText(const QString &asidePath)
{
    return QStringLiteral("Keypsloggurin fyri dagin var skaddur. Hann er goymdur sum %1, og ein nýggjur keypsloggur er byrjaður.")
        .arg(nativePath(asidePath));
}

QString PurchaseLogHeldText(const PurchaseLog::Settled &settled, bool inProgramLog)
{
    QString text = QStringLiteral("%1 keyp kundu ikki skrivast í keypsloggin: %2.").arg(QString::number(settled.items.size()), settled.reason);
    QStringList files;
    for (const QString &f : settled.files)
        files << nativePath(f);
    if (!files.isEmpty())
        text += (settled.allInFiles ? QStringLiteral("\nTey eru goymd í %1.") : QStringLiteral("\nSummi eru goymd í %1."))
                    .arg(files.join(QStringLiteral(", ")));
    if (settled.allInFiles && !files.isEmpty())
        return inProgramLog ? text + QStringLiteral(" Tey standa eisini í Bidmoor.log.") : text;
    if (inProgramLog)
        return text + (files.isEmpty() ? QStringLiteral("\nTey kundu ikki goymast í aðra fílu, men standa í Bidmoor.log.")
                                       : QStringLiteral("\nØll standa í Bidmoor.log."));
    // Nowhere on disk: the user is the last place they can go.
    text += files.isEmpty() ? QStringLiteral("\nTey eru ikki goymd nakrastaðni á diskinum. Skriva tey av:")
                            : QStringLiteral("\nHini eru ikki goymd nakrastaðni á diskinum. Skriva tey av:");
    int n = 0;
    for (const PurchaseLog::HeldItem &h : settled.items)
        if (h.heldFile.isEmpty())
            text += QStringLiteral("\n%1. %2").arg(QString::number(++n), h.item.text);
    return text;
}

QString PurchaseLogDay::caption() const
{
    const QString date = day.toString(QStringLiteral("dd-MM-yyyy"));
    return held ? date + QStringLiteral(" (goymd við endan)") : date;
}

QList<PurchaseLogDay> ListPurchaseLogs(const QString &folder)
{
    QList<PurchaseLogDay> days;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &info : entries) {
        if (info.suffix().toLower() != QLatin1String("xml"))
            continue;
        const QString name = info.fileName();
        const QDate day = QDate::fromString(name.left(8), QStringLiteral("yyyyMMdd"));
        bool digits = name.size() >= 8;
        for (int i = 0; i < 8 && digits; ++i)
            digits = name.at(i).isDigit();
        if (!digits || !day.isValid()) {
            qWarning("%s", qPrintable(QStringLiteral("Purchase logs: %1 is not named by a sale day; skipped")
                                          .arg(name)));
            continue;
        }
        days.append({day, name, name.mid(8).startsWith(QLatin1String(".held-"), Qt::CaseInsensitive)});
    }
    std::stable_sort(days.begin(), days.end(), [](const PurchaseLogDay &a, const PurchaseLogDay &b) {
        return a.day != b.day ? a.day > b.day : !a.held && b.held;
    });
    return days;
}
