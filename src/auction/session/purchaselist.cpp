#include "purchaselist.h"

#include "salelistchain.h"

#include "shared/xmlguard.h"
#include "shared/Pelmor_datetime.h"
#include "shared/latin1xml.h"
#include "shared/safefile.h"
#include "shared/clock.h"
#include "auction/net/bidmoorutils.h"

#include <QCoreApplication>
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
#include <QStorageInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>

PurchaseColour PurchaseEventColour(int event)
{
    switch (event) {
    case PurchaseDeleted: return PurchaseColour::Red;
    case PurchaseNew: return PurchaseColour::Green;
    case PurchaseChanged: return PurchaseColour::Blue;
    case PurchaseBanner: return PurchaseColour::Maroon;
    default: return PurchaseColour::Black;
    }
}

QStringList WrapPurchaseText(const QString &text, int widthPixels)
{
    const int width = int(std::lround(widthPixels / 6.67));
    QStringList pieces;
    QString piece;
    int count = 0;
    for (const QChar ch : text) {
        piece += ch;
        ++count;
        if (count > width && (ch == QLatin1Char(',') || ch == QLatin1Char(' '))) {
            pieces.append(piece);
            piece.clear();
            count = 0;
        }
    }
    pieces.append(piece);
    return pieces;
}

bool PurchasesVisible(const TSale *tlfSale, UserRole role)
{
    const bool mackerel = tlfSale && tlfSale->MackerelSale;
    return !mackerel || role == UserRole::AuctionHolder || role == UserRole::Accounting;
}

LotsAndPurchasesView LotsAndPurchasesViewFor(const TSale *tlfSale, UserRole role)
{
    if (PurchasesVisible(tlfSale, role))
        return {true, salelisttexts::ListsShownPanel, salelisttexts::ListsShownPanel};
    return {false, salelisttexts::MackerelNoLots, salelisttexts::MackerelNoPurchases};
}

bool PurchasesVisible(const SaleData &data, UserRole role) { return PurchasesVisible(data.TLFSale.get(), role); }

QList<PurchaseListLine> PurchaseListLinesFor(const QString &text, int event, int widthPixels, bool visible)
{
    if (event == PurchaseSeparator || event == PurchaseBanner) {
        const PurchaseColour colour = PurchaseEventColour(event);
        const QString middle = event == PurchaseBanner ? salelisttexts::NewSaleListBanner : text;
        return {{QString(), colour}, {middle, colour}, {QString(), colour}};
    }
    QList<PurchaseListLine> lines;
    if (!visible)
        return lines;
    for (const QString &piece : WrapPurchaseText(text, widthPixels))
        if (!piece.trimmed().isEmpty())
            lines.append({piece, PurchaseEventColour(event)});
    return lines;
}

int PurchaseList::Add(const QString &text, int event, int widthPixels, bool visible)
{
    QList<PurchaseListLine> top = PurchaseListLinesFor(text, event, widthPixels, visible);
    if (top.isEmpty())
        return 0;
    const int group = ++m_lastGroup;
    // Prepended last piece first, so that the pieces read top-down; the list grows all day, and
    // a prepend does not copy what is already there.
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        it->group = group;
        m_lines.prepend(std::move(*it));
    }
    return int(top.size());
}

QList<PurchaseListLine> PurchaseList::Messages() const
{
    // The pieces of one message share its group and lie together, top-down.
    QList<PurchaseListLine> out;
    int group = -1;
    for (const PurchaseListLine &line : m_lines) {
        if (out.isEmpty() || line.group != group) {
            out.append(PurchaseListLine{QString(), line.colour});
            out.last().group = line.group;
            group = line.group;
        }
        out.last().text += line.text;
    }
    return out;
}

void PurchaseListModel::Add(const QString &text, int event, int widthPixels, bool visible)
{
    const QList<PurchaseListLine> top = PurchaseListLinesFor(text, event, widthPixels, visible);
    if (top.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, int(top.size()) - 1);
    m_list.Add(text, event, widthPixels, visible);
    endInsertRows();
}

void PurchaseListModel::Clear()
{
    beginResetModel();
    m_list.Clear();
    endResetModel();
}

int PurchaseListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_list.Lines().size());
}

QVariant PurchaseListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_list.Lines().size())
        return {};
    const PurchaseListLine &line = m_list.Lines().at(index.row());
    switch (role) {
    case Qt::DisplayRole: return line.text;
    case ColourRole: return int(line.colour);
    case GroupRole: return line.group;
    default: return {};
    }
}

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

// The reason a save failed, in the user's words where the cause is plain: a full disk, a folder
// that may not be written in; otherwise the file layer's own reason.
QString saveFailureText(const QString &path, qint64 bytesNeeded, const QString &why)
{
    const QString folder = QFileInfo(path).absolutePath();
    QStorageInfo volume(folder);
    volume.refresh();
    if (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < bytesNeeded)
        return QStringLiteral("%1 kundi ikki skrivast: diskurin er fullur").arg(nativePath(path));
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("%1 kundi ikki skrivast: ikki loyvt at skriva í mappuna").arg(nativePath(path));
    return why;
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

// Items added to a day's file: the file read into a document of this operation's own, the items
// appended in order, the whole saved once. Two programs on one folder log the same day: the
// day's file is locked from the reading to the saving, so that neither writes over the other's
// items. A file that is damaged (it does not parse, is not a log, or is past the cap) would stop
// the day's log for good: it is moved aside under a new name, with whatever it holds, and a new
// file begun; *asidePath and *damage then say where and why. What is no file at all is not
// touched.
PurchaseLog::Result appendItems(const QString &path, const QList<PurchaseLogItem> &items, QString *error,
                                QString *asidePath = nullptr, QString *damage = nullptr)
{
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs)) {
        if (error)
            *error = lock.error() == QLockFile::LockFailedError
                ? QStringLiteral("%1 verður brúkt av øðrum forriti").arg(nativePath(path))
                : QStringLiteral("%1 kundi ikki skrivast: lásfílan kundi ikki gerast").arg(nativePath(path));
        return PurchaseLog::Result::Failed;
    }
    QDomDocument doc;
    bool begun = false;
    const QFileInfo info(path);
    if (info.exists()) {
        QString damaged;
        if (info.isFile() && info.size() > PurchaseLog::ReadCap) {
            damaged = QStringLiteral("%1 bytes").arg(info.size());
        } else {
            QByteArray bytes;
            QString why;
            if (!safefile::load(path, &bytes, &why, PurchaseLog::ReadCap)) {
                if (error)
                    *error = why;
                return PurchaseLog::Result::Failed;
            }
            QString parseError;
            if (!xmlguard::setContent(doc, bytes, &parseError))
                damaged = parseError.isEmpty() ? QStringLiteral("not XML") : parseError;
            else if (doc.documentElement().tagName() != QLatin1String("log"))
                damaged = QStringLiteral("no log element");
        }
        if (!damaged.isEmpty()) {
            const QString folder = info.absolutePath();
            const QString name = FreeLogName(folder,
                                             info.fileName() + QStringLiteral(".damaged-")
                                                 + Clock::now().toString(QStringLiteral("yyyyMMddHHmmss")),
                                             QString());
            if (name.isEmpty() || !QFile::rename(path, QDir(folder).filePath(name))) {
                if (error)
                    *error = QStringLiteral("%1 er skaddur og kundi ikki flytast til síðis").arg(nativePath(path));
                return PurchaseLog::Result::Failed;
            }
            if (asidePath)
                *asidePath = QDir(folder).filePath(name);
            if (damage)
                *damage = damaged;
            begun = true;
        }
    } else {
        begun = true;
    }
    if (begun)
        doc.setContent(QByteArray(latin1xml::Declaration) + "<log></log>");
    addItems(doc, items);
    const QByteArray bytes = logBytes(doc);
    QString why;
    if (!safefile::save(path, bytes, &why, false)) {
        if (error)
            *error = saveFailureText(path, bytes.size(), why);
        return PurchaseLog::Result::Failed;
    }
    return PurchaseLog::Result::Written;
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
    // Queued after every item appended: once it has run, they are written.
    QMetaObject::invokeMethod(m_writer, [] {}, Qt::BlockingQueuedConnection);
    m_writerThread->quit();
    m_writerThread->wait();
    delete m_writer;
    delete m_writerThread;
    // What was not settled at the end of the run is at least on stderr.
    const QMutexLocker lock(&m_queue->mutex);
    for (const WriterQueue::Item &i : std::as_const(m_queue->held))
        qWarning("%s", qPrintable(QStringLiteral("Purchase log: not written to %1 at the end of the run: %2 (%3)")
                                      .arg(QDir::toNativeSeparators(i.path), i.item.text)
                                      .arg(i.item.event)));
}

bool PurchaseLog::folderReady(QString *error)
{
    if (QDir().mkpath(m_folder))
        return true;
    m_enabled = false;
    if (error)
        *error = QStringLiteral("Failed to ForceDirectories ") + QDir::toNativeSeparators(m_folder);
    return false;
}

int PurchaseLog::Held() const
{
    const QMutexLocker lock(&m_queue->mutex);
    return int(m_queue->held.size());
}

void PurchaseLog::setRetryInterval(int ms)
{
    const QMutexLocker lock(&m_queue->mutex);
    m_queue->retryBaseMs = m_queue->retryMs = ms;
}

// One writing round on the writer's thread: the items held after a failure first, then whatever
// has been queued, in order, so that a burst of purchases is read, parsed and saved once, not once
// per purchase. A day's file that cannot be written (a full disk, a read-only folder, a file that
// does not parse) keeps its items, in order, until a later round writes them: the next item
// appended starts one, and so does a timer while any are held.
void PurchaseLog::drain(QPointer<PurchaseLog> self, std::shared_ptr<std::atomic<int>> pending,
                        std::shared_ptr<WriterQueue> queue, QObject *writer)
{
    bool hadHeld = false;
    bool first = true;
    // The held items this round tries again stay in the held list until the round knows which of
    // them are written: a waiter that reads the count meanwhile sees them held, not gone. Only
    // this thread changes the held list, so they are still its first items when the round ends.
    qsizetype retried = 0;
    // The files that failed in this round: their later items wait behind the earlier ones.
    QStringList failedPaths;
    QString lastError;
    for (;;) {
        QList<WriterQueue::Item> items;
        int fresh = 0;
        {
            const QMutexLocker lock(&queue->mutex);
            fresh = int(queue->items.size());
            if (first) {
                hadHeld = !queue->held.isEmpty();
                items = queue->held + queue->items;
                retried = queue->held.size();
            } else {
                items = queue->items;
            }
            queue->items.clear();
        }
        first = false;
        if (items.isEmpty())
            break;
        QList<WriterQueue::Item> stillHeld;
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
                const auto append = [&] {
                    QString aside, damage;
                    written = appendItems(path, run, &why, &aside, &damage) == Result::Written;
                    if (!aside.isEmpty())
                        QMetaObject::invokeMethod(self, [self, path, aside, damage] {
                            if (self)
                                emit self->dayFileSetAside(path, aside, damage);
                        }, Qt::QueuedConnection);
                };
                append();
                if (!written) {
                    // The pause is the writer's own; nothing else waits for it.
                    QThread::msleep(ulong(retryPauseMs()));
                    append();
                }
                if (!written) {
                    failedPaths.append(path);
                    lastError = why;
                    // Once when writing stops working, not at every try while it does not.
                    if (!hadHeld)
                        qWarning("%s", qPrintable(QStringLiteral("Purchase log: %1 items kept to be written later: %2")
                                                      .arg(run.size()).arg(why)));
                }
            }
            if (!written)
                stillHeld.append(items.mid(from, to - from));
            from = to;
        }
        {
            // Held before the count drops, so that a waiter sees them held, not lost.
            const QMutexLocker lock(&queue->mutex);
            queue->held.remove(0, retried);
            retried = 0;
            queue->held += stillHeld;
            if (!lastError.isEmpty())
                queue->lastError = lastError;
        }
        *pending -= fresh;
    }
    bool caughtUp = false;
    {
        const QMutexLocker lock(&queue->mutex);
        caughtUp = hadHeld && queue->held.isEmpty();
        // A disk that stays full is tried less and less often, up to once a minute.
        if (caughtUp)
            queue->retryMs = queue->retryBaseMs;
        else if (hadHeld)
            queue->retryMs = qMin(queue->retryMs * 2, 60000);
        if (!queue->held.isEmpty() && !queue->retryScheduled) {
            queue->retryScheduled = true;
            QTimer::singleShot(queue->retryMs, writer, [self, pending, queue, writer] {
                {
                    const QMutexLocker lock(&queue->mutex);
                    queue->retryScheduled = false;
                }
                drain(self, pending, queue, writer);
            });
        }
    }
    if (!failedPaths.isEmpty() && !hadHeld)
        QMetaObject::invokeMethod(self, [self, lastError] {
            if (self)
                emit self->writeFailed(lastError);
        }, Qt::QueuedConnection);
    if (caughtUp)
        QMetaObject::invokeMethod(self, [self] {
            if (self)
                emit self->caughtUp();
        }, Qt::QueuedConnection);
}

PurchaseLog::Result PurchaseLog::Append(const QString &text, int event, TDateTime saleTime, QString *error)
{
    if (!m_enabled || saleTime == 0)
        return Result::Skipped;
    if (!folderReady(error))
        return Result::FolderFailed;
    if (!m_writerThread) {
        m_writerThread = new QThread;
        m_writerThread->setObjectName(QStringLiteral("PurchaseLog"));
        m_writer = new QObject;
        m_writer->moveToThread(m_writerThread);
        m_writerThread->start(QThread::LowPriority);
    }
    ++*m_pending;
    bool first = false;
    {
        const QMutexLocker lock(&m_queue->mutex);
        first = m_queue->items.isEmpty();
        m_queue->items.append({FileFor(saleTime), {text, event}});
    }
    if (first)
        QMetaObject::invokeMethod(m_writer, [self = QPointer<PurchaseLog>(this), pending = m_pending, queue = m_queue,
                                             writer = m_writer] { drain(self, pending, queue, writer); },
                                  Qt::QueuedConnection);
    return Result::Queued;
}

bool PurchaseLog::WaitWritten(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (*m_pending > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents(); // the failure reports queued back to this thread
    return *m_pending == 0;
}

QString PurchaseLog::FileFor(TDateTime saleTime) const
{
    return QDir(m_folder).filePath(DateTimeToQDate(saleTime).toString(QStringLiteral("yyyyMMdd"))
                                   + QStringLiteral(".xml"));
}

PurchaseLog::Result PurchaseLog::Write(const QString &text, int event, TDateTime saleTime, QString *error)
{
    if (!m_enabled || saleTime == 0)
        return Result::Skipped;
    if (!folderReady(error))
        return Result::FolderFailed;
    const QString path = FileFor(saleTime);
    QString aside, damage;
    const Result result = appendItems(path, {PurchaseLogItem{text, event}}, error, &aside, &damage);
    if (!aside.isEmpty())
        emit dayFileSetAside(path, aside, damage);
    return result;
}

PurchaseLog::Result PurchaseLog::WriteWithRetry(const QString &text, int event, TDateTime saleTime, QString *error)
{
    const Result first = Write(text, event, saleTime, error);
    if (first != Result::Failed)
        return first;
    QTimer::singleShot(retryPauseMs(), this, [this, text, event, saleTime] {
        QString why;
        if (Write(text, event, saleTime, &why) != Result::Written)
            qWarning("%s", qPrintable(QStringLiteral("Purchase log: second try failed: ") + why));
    });
    return first;
}

QList<PurchaseLog::HeldItem> PurchaseLog::Settle(QString *reason)
{
    if (!m_writerThread)
        return {};
    // One more round on the writer's thread, queued behind every round that the items appended
    // so far have started: the held items go first in it. What is still held is taken on that
    // thread too, right after the round: a retry round started later by its timer can then find
    // nothing half-taken.
    QList<HeldItem> left;
    QString why;
    QMetaObject::invokeMethod(m_writer, [&left, &why, self = QPointer<PurchaseLog>(this), pending = m_pending,
                                         queue = m_queue, writer = m_writer] {
        drain(self, pending, queue, writer);
        const QMutexLocker lock(&queue->mutex);
        left.swap(queue->held);
        why = queue->lastError;
    }, Qt::BlockingQueuedConnection);
    if (reason)
        *reason = why;
    return left;
}

QString PurchaseLog::WriteHeldFile(const QString &dayFile, const QList<PurchaseLogItem> &items, const QStringList &folders,
                                   QString *error)
{
    const QByteArray bytes = logOf(items);
    const QString stem = QFileInfo(dayFile).completeBaseName() + QStringLiteral(".held-")
        + Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString why;
    for (const QString &folder : folders) {
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            why = QStringLiteral("%1 kundi ikki skrivast: mappan kundi ikki gerast").arg(nativePath(folder));
            continue;
        }
        const QString name = FreeLogName(folder, stem, QStringLiteral(".xml"));
        const QString path = QDir(folder).filePath(name);
        // A new file only: nothing that stands there, another run's held purchases included, is
        // written over.
        QFile out(path);
        if (name.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            why = QStringLiteral("%1 kundi ikki skrivast: %2").arg(nativePath(path), out.errorString());
            continue;
        }
        const bool written = out.write(bytes) == bytes.size() && out.flush();
        out.close();
        if (written && out.error() == QFileDevice::NoError)
            return path;
        why = saveFailureText(path, bytes.size(), QStringLiteral("%1 kundi ikki skrivast: %2").arg(nativePath(path), out.errorString()));
        QFile::remove(path);
    }
    if (error)
        *error = why;
    return {};
}

bool PurchaseLog::ReadItems(const QString &path, QList<PurchaseLogItem> *items, QString *error)
{
    QByteArray bytes;
    if (!safefile::load(path, &bytes, error, ReadCap))
        return false;
    QDomDocument doc;
    QString parseError;
    if (!xmlguard::setContent(doc, bytes, &parseError) || doc.documentElement().tagName() != QLatin1String("log")) {
        if (error)
            *error = parseError.isEmpty() ? QStringLiteral("no log element") : parseError;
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

QString PurchaseLogHeldText(int count, const QString &reason, const QStringList &savedFiles, bool allSaved)
{
    QString text = QStringLiteral("%1 keyp kundu ikki skrivast í keypsloggin: %2.").arg(count).arg(reason);
    QStringList files;
    for (const QString &f : savedFiles)
        files << nativePath(f);
    if (savedFiles.isEmpty())
        text += QStringLiteral("\nTey kundu heldur ikki goymast í aðra fílu, men standa í Bidmoor.log.");
    else if (allSaved)
        text += QStringLiteral("\nTey eru goymd í %1 og standa eisini í Bidmoor.log.").arg(files.join(QStringLiteral(", ")));
    else
        text += QStringLiteral("\nSummi eru goymd í %1; øll standa í Bidmoor.log.").arg(files.join(QStringLiteral(", ")));
    return text;
}

QList<PurchaseLogDay> ListPurchaseLogs(const QString &folder)
{
    QList<PurchaseLogDay> days;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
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
        days.append({day, name});
    }
    std::stable_sort(days.begin(), days.end(),
                     [](const PurchaseLogDay &a, const PurchaseLogDay &b) { return a.day > b.day; });
    return days;
}
