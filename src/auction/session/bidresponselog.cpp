#include "bidresponselog.h"

#include "shared/xmlguard.h"
#include "shared/Pelmor_conversions.h"
#include "shared/apppaths.h"
#include "shared/cp1252.h"
#include "shared/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {
const char *const Declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
const char *const EmptyLog = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<resonses>\r\n</resonses>";
const char *const ElementNames[] = {"ClientID",   "CurrPrice",  "LotinfoRECIDResponse", "Lottext",
                                    "PriceBegin", "lblCaption", "BidStatus",            "inserted"};
}

QString TBidResponseLog::BidStateText(int state)
{
    switch (state) {
    case 0: return QStringLiteral("isBidding");
    case 1: return QStringLiteral("lostConnection");
    case 2: return QStringLiteral("notBidding");
    default: return QStringLiteral("?");
    }
}

QStringList TBidResponseLog::Texts(const BidResponseEntry &e)
{
    return {QString::number(e.ClientId),
            XmlNumber2(e.Price),
            QString::number(e.LotId),
            e.LotText,
            XmlNumber2(e.PriceBegin),
            e.PriceCaption,
            BidStateText(e.BidState),
            e.At.time().toString(QStringLiteral("hh:mm:ss.zzz"))};
}

qint64 TBidResponseLog::Checksum(const QStringList &texts)
{
    const QByteArray bytes = cp1252::encode(texts.join(QString()));
    qint64 sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        sum += quint8(bytes.at(i));
    return sum;
}

QString TBidResponseLog::FileFor(const QDate &day)
{
    return QDir(AppPaths::programFolder()).filePath(QStringLiteral("BidResponseLog/%1cli.xml").arg(day.toString(QStringLiteral("yyyyMMdd"))));
}

bool TBidResponseLog::open(const QString &path, QString *error)
{
    if (path == m_path)
        return true;
    // Another day's document (or none) is open: start from what the file holds now, never from
    // the document of yesterday, which would overwrite today's earlier entries.
    m_path.clear();
    QDomDocument doc;
    if (!QFileInfo::exists(path)) {
        doc.setContent(QByteArray(EmptyLog));
    } else {
        QByteArray bytes;
        if (!safefile::load(path, &bytes, error, ReadCap))
            return false;
        QString why;
        int line = 0;
        if (!xmlguard::setContent(doc, bytes, Bounds, &why, &line) || doc.documentElement().tagName() != QLatin1String("resonses")) {
            if (error)
                *error = QStringLiteral("%1 is not a bid-response log (line %2: %3); it is left as it is")
                             .arg(path, QString::number(line), why.isEmpty() ? QStringLiteral("no root \"resonses\"") : why);
            return false;
        }
    }
    m_doc = doc;
    m_path = path;
    return true;
}

bool TBidResponseLog::Append(const BidResponseEntry &entry, QString *error)
{
    const QString path = FileFor(entry.At.date());
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    if (!open(path, error))
        return false;

    const QStringList texts = Texts(entry);
    QDomElement resp = m_doc.createElement(QStringLiteral("resp"));
    for (int i = 0; i < texts.size(); ++i) {
        QDomElement child = m_doc.createElement(QLatin1String(ElementNames[i]));
        child.appendChild(m_doc.createTextNode(texts.at(i)));
        resp.appendChild(child);
    }
    QDomElement sum = m_doc.createElement(QStringLiteral("checksum"));
    sum.appendChild(m_doc.createTextNode(QString::number(Checksum(texts))));
    resp.appendChild(sum);
    m_doc.documentElement().appendChild(resp);

    // The declaration as readers of these files have always found it; Qt would write its own.
    QString body;
    QTextStream out(&body);
    m_doc.documentElement().save(out, 2);
    const QByteArray bytes = QByteArray(Declaration) + "\r\n" + body.toUtf8();
    if (!safefile::save(path, bytes, error, false)) {
        // The entry stays in the document and goes out with the next save.
        return false;
    }
    return true;
}
