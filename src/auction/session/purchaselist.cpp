#include "purchaselist.h"

#include "shared/Pelmor_datetime.h"
#include "shared/latin1xml.h"
#include "shared/safefile.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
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

bool PurchasesVisible(const SaleData &data, UserRole role)
{
    const bool mackerel = data.TLFSale && data.TLFSale->MackerelSale;
    return !mackerel || role == UserRole::AuctionHolder || role == UserRole::Accounting;
}

QList<PurchaseListLine> PurchaseListLinesFor(const QString &text, int event, int widthPixels, bool visible)
{
    if (event == PurchaseSeparator || event == PurchaseBanner) {
        const PurchaseColour colour = PurchaseEventColour(event);
        const QString middle = event == PurchaseBanner ? QStringLiteral("* * *  NÝGGJUR SØLULISTI  * * *") : text;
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

void PurchaseList::Add(const QString &text, int event, int widthPixels, bool visible)
{
    const QList<PurchaseListLine> top = PurchaseListLinesFor(text, event, widthPixels, visible);
    if (top.isEmpty())
        return;
    m_lines = top + m_lines;
    m_addSizes.prepend(int(top.size()));
}

QList<PurchaseListLine> PurchaseList::Messages() const
{
    QList<PurchaseListLine> out;
    int at = 0;
    for (int size : m_addSizes) {
        PurchaseListLine joined{QString(), m_lines.at(at).colour};
        for (int i = 0; i < size; ++i)
            joined.text += m_lines.at(at + i).text;
        out.append(joined);
        at += size;
    }
    return out;
}

bool PurchaseLogAllowed(const SaleData &data, UserRole role)
{
    return !(data.TLFSale && data.TLFSale->MackerelSale) || role == UserRole::AuctionHolder;
}

TDateTime PurchaseLogSaleTime(const SaleData &data)
{
    TDateTime t = 0;
    if (data.TLFSale && data.TLFSale->SaleId > 0)
        t = data.TLFSale->SaleDateTime();
    if (t == 0 && data.GOLVSale)
        t = data.GOLVSale->SaleDateTime();
    return t;
}

PurchaseLog::PurchaseLog(const QString &folder, QObject *parent) : QObject(parent), m_folder(folder) {}

QString PurchaseLog::FileFor(TDateTime saleTime) const
{
    return QDir(m_folder).filePath(DateTimeToQDate(saleTime).toString(QStringLiteral("yyyyMMdd"))
                                   + QStringLiteral(".xml"));
}

PurchaseLog::Result PurchaseLog::Write(const QString &text, int event, TDateTime saleTime, QString *error)
{
    if (!m_enabled || saleTime == 0)
        return Result::Skipped;
    if (!QDir().mkpath(m_folder)) {
        m_enabled = false;
        if (error)
            *error = QStringLiteral("Failed to ForceDirectories ") + QDir::toNativeSeparators(m_folder);
        return Result::FolderFailed;
    }
    const QString path = FileFor(saleTime);
    QDomDocument doc;
    if (QFileInfo::exists(path)) {
        QByteArray bytes;
        QString why;
        if (!safefile::load(path, &bytes, &why)) {
            if (error)
                *error = why;
            return Result::Failed;
        }
        QString parseError;
        if (!doc.setContent(bytes, &parseError) || doc.documentElement().tagName() != QLatin1String("log")) {
            // Replacing it would lose the day's purchases; it stays for someone to look at.
            if (error)
                *error = QStringLiteral("The purchase log %1 cannot be read (%2); it is left as it is")
                             .arg(QDir::toNativeSeparators(path), parseError);
            qWarning("%s", qPrintable(QStringLiteral("Purchase log: %1 does not parse; not written")
                                          .arg(QDir::toNativeSeparators(path))));
            return Result::Failed;
        }
    } else {
        doc.setContent(QByteArray(latin1xml::Declaration) + "<log></log>");
    }
    QDomElement item = doc.createElement(QStringLiteral("item"));
    item.setAttribute(QStringLiteral("str"), text);
    item.setAttribute(QStringLiteral("evt"), QString::number(event));
    doc.documentElement().appendChild(item);
    QString why;
    if (!safefile::save(path, latin1xml::serialize(doc, -1), &why, false)) {
        if (error)
            *error = why;
        return Result::Failed;
    }
    return Result::Written;
}

PurchaseLog::Result PurchaseLog::WriteWithRetry(const QString &text, int event, TDateTime saleTime, QString *error)
{
    const Result first = Write(text, event, saleTime, error);
    if (first != Result::Failed)
        return first;
    const int pause = 100 + int(QRandomGenerator::global()->bounded(100));
    QTimer::singleShot(pause, this, [this, text, event, saleTime] {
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
