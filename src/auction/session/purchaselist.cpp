#include "purchaselist.h"

#include "salelistchain.h"

#include "shared/Pelmor_datetime.h"
#include "shared/latin1xml.h"
#include "shared/safefile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>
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

// Items added to a day's file: the file read into a document of this operation's own, the items
// appended in order, the whole saved once. A file that does not parse is left as it is: it holds
// the day's purchases and is not replaced by a new log.
PurchaseLog::Result appendItems(const QString &path, const QList<PurchaseLogItem> &items, QString *error)
{
    QDomDocument doc;
    if (QFileInfo::exists(path)) {
        QByteArray bytes;
        QString why;
        if (!safefile::load(path, &bytes, &why)) {
            if (error)
                *error = why;
            return PurchaseLog::Result::Failed;
        }
        QString parseError;
        if (!doc.setContent(bytes, &parseError) || doc.documentElement().tagName() != QLatin1String("log")) {
            if (error)
                *error = QStringLiteral("The purchase log %1 cannot be read (%2); it is left as it is")
                             .arg(QDir::toNativeSeparators(path), parseError);
            qWarning("%s", qPrintable(QStringLiteral("Purchase log: %1 does not parse; not written")
                                          .arg(QDir::toNativeSeparators(path))));
            return PurchaseLog::Result::Failed;
        }
    } else {
        doc.setContent(QByteArray(latin1xml::Declaration) + "<log></log>");
    }
    for (const PurchaseLogItem &i : items) {
        QDomElement item = doc.createElement(QStringLiteral("item"));
        item.setAttribute(QStringLiteral("str"), i.text);
        item.setAttribute(QStringLiteral("evt"), QString::number(i.event));
        doc.documentElement().appendChild(item);
    }
    QString why;
    if (!safefile::save(path, latin1xml::serialize(doc, -1), &why, false)) {
        if (error)
            *error = why;
        return PurchaseLog::Result::Failed;
    }
    return PurchaseLog::Result::Written;
}

PurchaseLog::Result appendItem(const QString &path, const QString &text, int event, QString *error)
{
    return appendItems(path, {PurchaseLogItem{text, event}}, error);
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
    // One writing round takes whatever has been queued by then: a burst of purchases is read,
    // parsed and saved once, not once per purchase.
    if (first)
        QMetaObject::invokeMethod(m_writer, [self = QPointer<PurchaseLog>(this), pending = m_pending, queue = m_queue] {
            for (;;) {
                QList<WriterQueue::Item> items;
                {
                    const QMutexLocker lock(&queue->mutex);
                    items.swap(queue->items);
                }
                if (items.isEmpty())
                    return;
                for (qsizetype from = 0; from < items.size();) {
                    // The run of items for one day's file, in order.
                    qsizetype to = from;
                    QList<PurchaseLogItem> run;
                    while (to < items.size() && items.at(to).path == items.at(from).path)
                        run.append(items.at(to++).item);
                    const QString &path = items.at(from).path;
                    QString why;
                    if (appendItems(path, run, &why) != Result::Written) {
                        // The pause is the writer's own; nothing else waits for it.
                        QThread::msleep(ulong(retryPauseMs()));
                        if (appendItems(path, run, &why) != Result::Written) {
                            qWarning("%s", qPrintable(QStringLiteral("Purchase log: second try failed: ") + why));
                            QMetaObject::invokeMethod(self, [self, why] {
                                if (self)
                                    emit self->writeFailed(why);
                            }, Qt::QueuedConnection);
                        }
                    }
                    *pending -= int(run.size());
                    from = to;
                }
            }
        }, Qt::QueuedConnection);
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
    return appendItem(FileFor(saleTime), text, event, error);
}

PurchaseLog::Result PurchaseLog::WriteWithRetry(const QString &text, int event, TDateTime saleTime, QString *error)
{
    const Result first = Write(text, event, saleTime, error);
    if (first != Result::Failed)
        return first;
    QTimer::singleShot(retryPauseMs(), this, [this, text, event, saleTime] {
        QString why;
        const bool written = Write(text, event, saleTime, &why) == Result::Written;
        if (!written)
            qWarning("%s", qPrintable(QStringLiteral("Purchase log: second try failed: ") + why));
        emit retried(written);
    });
    return first;
}

bool PurchaseLog::ReadItems(const QString &path, QList<PurchaseLogItem> *items, QString *error)
{
    QByteArray bytes;
    if (!safefile::load(path, &bytes, error))
        return false;
    QDomDocument doc;
    QString parseError;
    if (!doc.setContent(bytes, &parseError) || doc.documentElement().tagName() != QLatin1String("log")) {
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
