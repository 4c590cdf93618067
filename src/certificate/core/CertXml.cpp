#include "CertXml.h"

#include "latin1xml.h"
#include "safefile.h"

#include <QFile>
#include <QLocale>

#include <cmath>

namespace certxml {

namespace {
const QDateTime &epoch()
{
    static const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return base;
}

QString formatFixed(double value, int decimals, bool thousands)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(thousands ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    // Half away from zero, as money and weights are rounded everywhere else.
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0)
        rounded = 0; // no "-0.00"
    return c.toString(rounded, 'f', decimals);
}
} // namespace

TDateTime ToDateTime(const QDateTime &at)
{
    QDateTime utcLike(at.date(), at.time(), Qt::UTC);
    return double(epoch().msecsTo(utcLike)) / 86400000.0;
}

QDateTime FromDateTime(TDateTime value)
{
    return epoch().addMSecs(qint64(std::llround(value * 86400000.0)));
}

QString XmlDateTime(TDateTime value)
{
    return FromDateTime(value).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

TDateTime ParseXmlDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    auto bad = [&] { return ConversionError(QStringLiteral("'%1' is not a valid date and time").arg(text)); };
    const int tPos = t.indexOf(QLatin1Char('T'));
    const QString datePart = tPos < 0 ? t : t.left(tPos);
    const QStringList ymd = datePart.split(QLatin1Char('-'));
    if (ymd.size() != 3)
        throw bad();
    bool ok1 = false, ok2 = false, ok3 = false;
    const QDate date(ymd[0].toInt(&ok1), ymd[1].toInt(&ok2), ymd[2].toInt(&ok3));
    if (!ok1 || !ok2 || !ok3 || !date.isValid())
        throw bad();
    double result = double(epoch().date().daysTo(date));
    if (tPos >= 0) {
        const QStringList hms = t.mid(tPos + 1, 8).split(QLatin1Char(':'));
        if (hms.size() < 2 || hms.size() > 3)
            throw bad();
        bool okh = false, okm = false, oks = true;
        const int h = hms[0].toInt(&okh), m = hms[1].toInt(&okm);
        const int s = hms.size() == 3 ? hms[2].toInt(&oks) : 0;
        const QTime time(h, m, s);
        if (!okh || !okm || !oks || !time.isValid())
            throw bad();
        result += time.msecsSinceStartOfDay() / 86400000.0;
    }
    return result;
}

QString XmlNumber2(double value)
{
    return formatFixed(value, 2, false);
}

double ParseXmlNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok || t.contains(QLatin1Char(',')))
        throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

QString XmlBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool ParseXmlBool(const QString &text)
{
    const QString t = text.trimmed();
    return t == QLatin1String("true") || t == QLatin1String("1");
}

QString FormatNumber0(double value)
{
    QString text = formatFixed(value, 0, true);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

QByteArray Base64Encode(const QByteArray &bytes)
{
    const QByteArray flat = bytes.toBase64();
    QByteArray out;
    out.reserve(flat.size() + flat.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < flat.size(); i += 76) {
        if (i > 0)
            out.append("\r\n");
        out.append(flat.mid(i, 76));
    }
    return out;
}

bool Base64Decode(const QString &text, QByteArray *bytes)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\r' || u == '\n' || u == ' ' || u == '\t')
            continue;
        const bool alphabet = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                              u == '+' || u == '/' || u == '=';
        if (!alphabet)
            return false;
        compact.append(char(u));
    }
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *bytes = *result;
    return true;
}

QDomElement child(QDomElement parent, const QString &name)
{
    QDomElement e = parent.firstChildElement(name);
    if (e.isNull()) {
        e = parent.ownerDocument().createElement(name);
        parent.appendChild(e);
    }
    return e;
}

QString childText(const QDomElement &parent, const QString &name)
{
    return parent.firstChildElement(name).text();
}

QString childText(const QDomElement &parent, const QString &name, const QString &name2)
{
    return parent.firstChildElement(name).firstChildElement(name2).text();
}

void setText(QDomElement element, const QString &text)
{
    while (!element.firstChild().isNull())
        element.removeChild(element.firstChild());
    if (!text.isEmpty())
        element.appendChild(element.ownerDocument().createTextNode(text));
}

void setChildText(QDomElement parent, const QString &name, const QString &text)
{
    setText(child(parent, name), text);
}

void SetXmlAttribute(QDomElement element, const QString &name, const QString &value)
{
    element.setAttribute(name, value);
}

QDomDocument loadDocument(const QString &path)
{
    if (!QFile::exists(path))
        throw CertError(path + QStringLiteral(" not found"));
    const QString bak = safefile::backupPath(path);
    QByteArray bytes;
    QString why;
    if (!safefile::load(path, &bytes, &why))
        throw DataFileError(path, why, bak, QFile::exists(bak));
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    if (!doc.setContent(bytes, &message, &line, &column) || doc.documentElement().isNull())
        throw DataFileError(path,
                            QStringLiteral("the file is not readable XML (line %1, column %2: %3)")
                                .arg(line).arg(column).arg(message),
                            bak, QFile::exists(bak));
    return doc;
}

QDomDocument parseText(const QString &text)
{
    QDomDocument doc;
    QString message;
    if (!doc.setContent(text, &message))
        throw CertError(QStringLiteral("XML text does not parse: %1").arg(message));
    return doc;
}

void saveBytes(const QByteArray &bytes, const QString &path)
{
    QString why;
    if (!safefile::save(path, bytes, &why))
        throw CertError(why);
}

void saveDocument(const QDomDocument &doc, const QString &path)
{
    saveBytes(latin1xml::serialize(doc), path);
}

} // namespace certxml
