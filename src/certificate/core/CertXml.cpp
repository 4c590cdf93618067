/*
 * Holds the XML helpers the certificate files share: a strict base64 check, access to children by
 * name, text reading and writing, and loading, parsing and saving whole documents. Loading reads
 * the bytes through storedfile and parses them with xmlguard, raising CertError or DataFileError.
 * Saving serializes with orderedxml and hands the bytes to safefile, which raises CertError on
 * failure.
 */
#include "CertXml.h"

#include "orderedxml.h"
#include "storedfile.h"

#include "shared/safefile.h"
#include "shared/xmlguard.h"

#include <QFile>

namespace certxml {

// Whitespace is skipped and padding counts as a significant character. For example, "QQ" passes (2
// % 4 != 1), "QQ=" fails (3 is no multiple of four) and "Q" fails.
bool IsBase64Text(const QString &text)
{
    qsizetype significant = 0, padding = 0;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\r' || u == '\n' || u == ' ' || u == '\t')
            continue;
        if (u == '=') {
            ++padding;
            ++significant;
            continue;
        }
        const bool alphabet = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                              u == '+' || u == '/';
        if (!alphabet || padding > 0) // nothing may follow the padding
            return false;
        ++significant;
    }
    // Padding is optional (many encoders leave it out), but a group of four characters must then be
    // short by one or two; a single character left over holds no byte and is no base64.
    if (padding > 0)
        return significant % 4 == 0 && padding <= 2;
    // Without padding, "QUJD" (4) and "QUI" (3) pass, but "QUJDR" (5) fails.
    return significant % 4 != 1;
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
    // Element children are removed as well as text, so the element is left holding only the new
    // text.
    while (!element.firstChild().isNull())
        element.removeChild(element.firstChild());
    // Empty text leaves the element with no children at all.
    if (!text.isEmpty())
        element.appendChild(element.ownerDocument().createTextNode(text));
}

void setChildText(QDomElement parent, const QString &name, const QString &text)
{
    setText(child(parent, name), text);
}

QDomDocument loadDocument(const QString &path)
{
    if (!QFile::exists(path))
        throw CertError(path + QStringLiteral(" not found"));
    // The backup path goes into the error, together with whether that file exists.
    const QString bak = safefile::backupPath(path);
    const QByteArray bytes = storedfile::load(path);
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    // A document that parses but has no root element is refused in the same way as unreadable XML.
    if (!xmlguard::setContent(doc, bytes, &message, &line, &column) || doc.documentElement().isNull())
        throw DataFileError(path,
                            QString::fromUtf8("fílan er ikki lesilig XML (linja %1, teknur %2: %3)")
                                .arg(QString::number(line), QString::number(column), message),
                            bak, QFile::exists(bak));
    return doc;
}

QDomDocument parseText(const QString &text)
{
    QDomDocument doc;
    QString message;
    if (!xmlguard::setContent(doc, text, &message))
        throw CertError(QString::fromUtf8("XML-teksturin kann ikki lesast: %1").arg(message));
    return doc;
}

void saveBytes(const QByteArray &bytes, const QString &path)
{
    QString why;
    // On failure safefile fills why, and that text becomes the CertError message unchanged.
    if (!safefile::save(path, bytes, &why))
        throw CertError(why);
}

void saveDocument(const QDomDocument &doc, const QString &path)
{
    saveBytes(orderedxml::serialize(doc), path);
}

} // namespace certxml
