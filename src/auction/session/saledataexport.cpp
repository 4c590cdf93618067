#include "saledataexport.h"

#include "platform/ServiceInterfaceKavrin.h"
#include "platform/soapclient.h"
#include "shared/xmlguard.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_errors.h"
#include "shared/latin1xml.h"
#include "shared/safefile.h"

#include <QHash>
#include <algorithm>
#include <QDebug>
#include <QXmlStreamReader>
#include <vector>

namespace {

const QString kSaleData = QStringLiteral("DownloadSaledata");

} // namespace

namespace saledataexport {

QString ProposedFileName(const QDate &from, const QDate &to)
{
    return QStringLiteral("SaleData_%1_%2.xml").arg(from.toString(QStringLiteral("yyyyMMdd")),
                                                    to.toString(QStringLiteral("yyyyMMdd")));
}

QString CheckPeriod(const QDateTime &from, const QDateTime &to)
{
    if (to.date() < from.date())
        return QStringLiteral("Tíðarskeið frá, kann ikki verða hæggri enn tíðarskeið til");
    const double days = std::abs(QDateTimeToDateTime(to) - QDateTimeToDateTime(from));
    if (days > 100.0)
        return QStringLiteral("Tíðarskeiðið kann ikki verða longri enn 100 dagar");
    return {};
}

const QList<Fetch> &Fetches()
{
    static const QList<Fetch> fetches = {
        {1, QStringLiteral("Innlesur fiskasløg"), QStringLiteral("getFishNames")},
        {2, QStringLiteral("Innlesur fiskifør"), QStringLiteral("getSuppliers")},
        {3, QStringLiteral("Innlesur havnir"), QStringLiteral("getPorts")},
        {4, QStringLiteral("Innlesur sølulinjur"), kSaleData},
        {5, QStringLiteral("Innlesur veiðuhættir"), QStringLiteral("getCatchMethods")},
    };
    return fetches;
}

namespace {

// Copies the document element of an answer, token by token, into the export's text: one element a
// line, indented two blanks a level. The answers of a buyer's hundred days run to a million nodes;
// read into a tree and copied into another, that costs gigabytes, while this holds no more than
// the text in and the text out.
//
// Line breaks and blanks put between elements become text of the element that holds them, so only
// an element made of child elements alone is laid out that way. An element that holds text, or
// holds nothing but text, is copied exactly as it came, with all inside it: a blank or a line
// break added there (before a child that follows its text, say) would change what it says.
class ElementCopy
{
public:
    explicit ElementCopy(QByteArray &out) : m_out(out) {}

    bool copy(const QString &method, const QString &text, QString *error)
    {
        const xmlguard::Bounds bounds = IServiceInterfaceKavrin::answerBounds(method);
        m_exact = exactElements(text, bounds);
        m_element = 0;
        xmlguard::BoundedReader reader(text, bounds);
        QXmlStreamReader &xml = reader.xml();
        xml.setNamespaceProcessing(false);
        int depth = 0;
        bool seenRoot = false;
        while (!xml.atEnd()) {
            switch (reader.next()) {
            case QXmlStreamReader::StartElement:
                if (depth == 0 && seenRoot)
                    xml.raiseError(QString::fromUtf8("aftan á rótarelementið stendur meira"));
                else
                    startElement(xml, ++depth);
                seenRoot = true;
                break;
            case QXmlStreamReader::EndElement: endElement(xml, --depth); break;
            case QXmlStreamReader::Characters:
                if (depth > 0 && (m_exactFrom > 0 || !xml.isWhitespace() || xml.isCDATA()))
                    characters(xml);
                break;
            case QXmlStreamReader::Comment:
                if (depth > 0)
                    markup(depth, QStringLiteral("<!--") + xml.text().toString() + QStringLiteral("-->"));
                break;
            case QXmlStreamReader::ProcessingInstruction:
                if (depth > 0)
                    markup(depth, QStringLiteral("<?") + xml.processingInstructionTarget().toString() + QLatin1Char(' ')
                                      + xml.processingInstructionData().toString() + QStringLiteral("?>"));
                break;
            default: break;
            }
        }
        if (reader.refused()) {
            *error = QString::fromUtf8("%1: svarið verður ikki lisið: %2 (linja %3)")
                         .arg(method, reader.reason(), QString::number(reader.lineNumber()));
            return false;
        }
        if (xml.hasError()) {
            // The parser's own words go to the log; the box says what is wrong and where.
            qWarning().noquote() << QStringLiteral("%1: the answer is not well-formed XML (line %2, column %3): %4")
                                        .arg(method, QString::number(xml.lineNumber()), QString::number(xml.columnNumber()),
                                             xml.errorString());
            *error = QString::fromUtf8("%1: svarið er ikki gilt XML: %2 (linja %3, teknur %4)")
                         .arg(method, reader.reason(), QString::number(xml.lineNumber()), QString::number(xml.columnNumber()));
            return false;
        }
        if (!seenRoot) {
            *error = QString::fromUtf8("%1: svarið hevur einki rótarelement").arg(method);
            return false;
        }
        return true;
    }

private:
    // Which elements, in the order their start tags come, are copied exactly: those that hold
    // text (white space alone does not count where child elements stand beside it) and those
    // without child elements. Read before the copy, with the same bounds; a document the copy
    // then refuses is refused there, with its reason.
    static std::vector<bool> exactElements(const QString &text, const xmlguard::Bounds &bounds)
    {
        struct Open
        {
            size_t index;
            bool text = false;
            bool children = false;
        };
        std::vector<bool> exact;
        std::vector<Open> open;
        xmlguard::BoundedReader reader(text, bounds);
        QXmlStreamReader &xml = reader.xml();
        xml.setNamespaceProcessing(false);
        while (!xml.atEnd()) {
            switch (reader.next()) {
            case QXmlStreamReader::StartElement:
                if (!open.empty())
                    open.back().children = true;
                open.push_back({exact.size()});
                exact.push_back(false);
                break;
            case QXmlStreamReader::EndElement:
                if (!open.empty()) {
                    exact[open.back().index] = open.back().text || !open.back().children;
                    open.pop_back();
                }
                break;
            case QXmlStreamReader::Characters:
                if (!open.empty() && (!xml.isWhitespace() || xml.isCDATA()))
                    open.back().text = true;
                break;
            default: break;
            }
        }
        return exact;
    }

    void put(const QString &text) { m_out += latin1xml::encode(text); }
    // A text of the answer, which may be most of its megabytes: escaped and encoded a piece at a
    // time, never copied whole. A piece of CDATA is a section of its own, which reads the same.
    void putText(QStringView text, bool cdata)
    {
        constexpr qsizetype Piece = 1 << 16;
        for (qsizetype at = 0; at < text.size();) {
            qsizetype n = std::min(Piece, text.size() - at);
            if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate())
                --n;
            const QStringView piece = text.mid(at, n);
            at += n;
            QString out;
            if (cdata) {
                out = QStringLiteral("<![CDATA[") + piece.toString() + QStringLiteral("]]>");
            } else {
                out.reserve(n);
                for (const QChar c : piece) {
                    if (c == QLatin1Char('&'))
                        out += QLatin1String("&amp;");
                    else if (c == QLatin1Char('<'))
                        out += QLatin1String("&lt;");
                    else if (c == QLatin1Char('>'))
                        out += QLatin1String("&gt;");
                    else
                        out += c;
                }
            }
            put(out);
        }
    }
    void closeStartTag()
    {
        if (m_open)
            m_out += '>';
        m_open = false;
    }
    void newLine(int depth)
    {
        if (m_exactFrom > 0)
            return;
        m_out += '\n';
        m_out += QByteArray(2 * depth, ' ');
    }
    void startElement(const QXmlStreamReader &xml, int depth)
    {
        closeStartTag();
        newLine(depth);
        const size_t element = m_element++;
        if (m_exactFrom == 0 && element < m_exact.size() && m_exact[element])
            m_exactFrom = depth;
        QString tag = QLatin1Char('<') + xml.qualifiedName().toString();
        for (const QXmlStreamAttribute &a : xml.attributes()) {
            tag += QLatin1Char(' ') + a.qualifiedName().toString() + QStringLiteral("=\"");
            latin1xml::appendAttributeText(tag, a.value().toString());
            tag += QLatin1Char('"');
        }
        put(tag);
        m_open = true;
        m_afterText = false;
    }
    void endElement(const QXmlStreamReader &xml, int depth)
    {
        if (m_open) {
            m_out += "/>";
            m_open = false;
        } else {
            if (!m_afterText)
                newLine(depth + 1);
            put(QStringLiteral("</") + xml.qualifiedName().toString() + QLatin1Char('>'));
        }
        if (m_exactFrom == depth + 1)
            m_exactFrom = 0;
        m_afterText = false;
    }
    void characters(const QXmlStreamReader &xml)
    {
        closeStartTag();
        putText(xml.text(), xml.isCDATA());
        m_afterText = true;
    }
    void markup(int depth, const QString &text)
    {
        closeStartTag();
        newLine(depth + 1);
        put(text);
        m_afterText = false;
    }

    QByteArray &m_out;
    bool m_open = false;
    bool m_afterText = false;
    std::vector<bool> m_exact;
    size_t m_element = 0;
    // The depth of the element copied exactly that the copy is in, 0 when none.
    int m_exactFrom = 0;
};

} // namespace

bool JoinDocuments(const QHash<QString, QString> &answers, QByteArray *file, QString *error)
{
    const xmlguard::ReleaseFreedMemoryAtEnd release;
    QByteArray out(latin1xml::Declaration);
    qsizetype size = 64;
    for (const QString &text : answers)
        size += text.size();
    out.reserve(size);
    out += "\n<kavrin>";
    for (const QString &method : {kSaleData, QStringLiteral("getFishNames"), QStringLiteral("getSuppliers"),
                                  QStringLiteral("getPorts"), QStringLiteral("getCatchMethods")}) {
        const QString text = answers.value(method);
        if (text.trimmed().isEmpty()) {
            *error = QString::fromUtf8("%1: svarið er tómt, tað hevur einki XML-skjal").arg(method);
            return false;
        }
        if (!ElementCopy(out).copy(method, text, error))
            return false;
    }
    out += "\n</kavrin>\n";
    *file = std::move(out);
    return true;
}

} // namespace saledataexport

SaleDataExport::SaleDataExport(ExportHost &host, ServiceFactory factory) : m_host(host), m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [](const QString &address) { return GetIServiceInterfaceKavrin(false, address); };
}

QString SaleDataExport::TestConnection(const QString &address)
{
    try {
        if (m_factory(address)->hello().isEmpty())
            return QStringLiteral("Unable to esablish connection to Kavrin");
        return {};
    } catch (...) {
        return CurrentExceptionText();
    }
}

QString SaleDataExport::Call(const QString &address, const std::function<QString(IServiceInterfaceKavrin &)> &call,
                             bool *refused)
{
    try {
        return call(*m_factory(address));
    } catch (const ESoapError &e) {
        // An answer past its method's bounds: its box says why, and no other need follow.
        if (e.kind() == ESoapError::TooLarge)
            *refused = true;
        m_host.showError(e.message());
    } catch (...) {
        m_host.showError(CurrentExceptionText());
    }
    return {};
}

bool SaleDataExport::Run(int buyerNumber, const QString &password, const QDate &from, const QDate &to,
                         const QString &address)
{
    using namespace saledataexport;
    const QString error = TestConnection(address);
    if (!error.isEmpty()) {
        m_host.showError(error);
        return false;
    }
    const QString fileName = m_host.askFileName(ProposedFileName(from, to));
    if (fileName.isEmpty()) {
        m_host.progressClosed();
        return false;
    }
    m_host.progressShown(Fetches().size() + 1);
    // Both ends as midnight of their days.
    const QString fromText = XmlDateTime(QDateToDateTime(from));
    const QString toText = XmlDateTime(QDateToDateTime(to));
    QHash<QString, QString> answers;
    bool refused = false;
    for (const Fetch &f : Fetches()) {
        m_host.progressStep(f.position, f.label);
        answers.insert(f.method, Call(address, [&](IServiceInterfaceKavrin &service) {
                           if (f.method == QLatin1String("getFishNames"))
                               return service.getFishNames();
                           if (f.method == QLatin1String("getSuppliers"))
                               return service.getSuppliers();
                           if (f.method == QLatin1String("getPorts"))
                               return service.getPorts();
                           if (f.method == QLatin1String("getCatchMethods"))
                               return service.getCatchMethods();
                           return service.DownloadSaledata(buyerNumber, password, fromText, toText);
                       }, &refused));
    }
    if (refused) {
        m_host.progressClosed();
        return false;
    }
    m_host.progressStep(Fetches().size() + 1, QStringLiteral("Goymir XML fílu"));
    QByteArray file;
    QString joinError;
    bool saved = false;
    if (!JoinDocuments(answers, &file, &joinError)) {
        m_host.showError(joinError);
    } else {
        QString saveError;
        // The user chose the name and said yes to replacing a file: no backup copy beside it.
        if (safefile::save(fileName, file, &saveError, false)) {
            saved = true;
            m_host.showInformation(QStringLiteral("Liðugt!"));
        } else {
            m_host.showError(saveError);
        }
    }
    // The answers of a hundred days are tens of megabytes: given back, not kept for the next export.
    answers.clear();
    file.clear();
    xmlguard::releaseFreedMemory();
    m_host.progressClosed();
    return saved;
}
