// Hostile pages and answers, as a server, a market service or a line between may send them, each
// measured the way it was handled before it was measured (laid out or parsed whole, in a child
// process of its own with a time limit, since some of them crash or take minutes) and the way it is
// handled now:
//  - pages shown in a sealed text browser of 800 x 600: wall time until the window has laid out
//    what it shows;
//  - answers of the market service: before, the answer parsed into a tree (and, for the export,
//    copied into the export's tree and written); now, the call through the interface from a
//    loopback service until the answer is refused (or, for a real answer, returned).
//  - readings of answers at the largest size their bounds admit (and real busy days): before, the
//    answer parsed whole into a tree (for the export also copied into a second tree and written);
//    now, the reading as the program does it (token by token into its own records, or a tree
//    only where the bounds keep it small).
// Each figure is the wall time in milliseconds and the most memory the process held (MB; now: above
// what it held before the case, since a child before held nothing else).
#include "auction/session/purchaselog.h"
#include "auction/session/reportpages.h"
#include "auction/session/saledataexport.h"
#include "certificate/core/CertDownloads.h"
#include "platform/ServiceInterfaceKavrin.h"
#include "shared/hostileinput.h"
#include "shared/ui/pagereader.h"
#include "shared/ui/sealedtextdocument.h"
#include "standins/soapserver/soapserver.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <cstdio>
#include <functional>

namespace {

using namespace hostileinput;

constexpr int ChildLimitMs = 30000;

qint64 statusMb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong() / 1024;
    return 0;
}

qint64 peakMb()
{
    return statusMb("VmHWM:");
}

// Starts the peak over from what the process holds now, and returns that.
qint64 resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusMb("VmRSS:");
}

struct Page
{
    const char *name;
    std::function<QString()> html;
};

const QList<Page> &pages()
{
    static const QList<Page> list = {
        {"terms of 5,000 nested tables (215 KB)", [] { return nestedTables(5000); }},
        {"terms of 18 nested tables (774 bytes)", [] { return nestedTables(18); }},
        {"20,000 references to an own picture",
         [] { return QStringLiteral("<img src=\"qrc:/qt-project.org/styles/commonstyle/images/standardbutton-ok-16.png\">").repeated(20000); }},
        {"a paragraph of 100,000 words (1 MB)", [] { return QStringLiteral("<p>") + QStringLiteral("xxxxxxxxx ").repeated(100000); }},
        {"100,000 fonts never closed", [] { return QStringLiteral("<font>x").repeated(100000); }},
        {"20 tables spelt <t&#97;ble> (under 1 KB)", [] { return QStringLiteral("<t&#97;ble><tr><td>x").repeated(20); }},
        {"5,000 tables spelt <T&#65;BLE> (190 KB)", [] { return QStringLiteral("<T&#65;BLE><TR><TD>x").repeated(5000); }},
        {"60 own pictures of 200,000 x 150,000 (6 KB)",
         [] {
             return QStringLiteral("<img src=\":/qt-project.org/styles/commonstyle/images/standardbutton-ok-16.png\" "
                                   "width=200000 height=150000>")
                 .repeated(60);
         }},
        {"120 blocks with margin-top:90000px (4 KB)",
         [] { return QStringLiteral("<p style=\"margin-top:90000px\">x</p>").repeated(120); }},
        {"8 million attributes on one element (16 MB)",
         [] { return QStringLiteral("<p ") + QStringLiteral("a ").repeated(8000000) + QStringLiteral(">x"); }},
        {"a table of 29,900 x 4 cells (1.4 MB)",
         [] {
             return QStringLiteral("<table>") + QStringLiteral("<tr><td>1</td><td>2</td><td>3</td><td>4</td></tr>").repeated(29900);
         }},
        {"real: a day's price response, 300 rounds of 20", [] { return priceResponse(300, 20); }},
    };
    return list;
}

// Shows the page as a window does and returns the milliseconds until it is laid out.
double showMs(const QString &html, bool measured)
{
    QElapsedTimer clock;
    clock.start();
    QTextBrowser browser;
    browser.resize(800, 600);
    sealTextEdit(&browser);
    if (measured)
        showPage(&browser, html);
    else
        browser.setHtml(html);
    browser.show();
    QApplication::processEvents();
    browser.document()->documentLayout()->documentSize();
    return double(clock.nsecsElapsed()) / 1e6;
}

struct Answer
{
    const char *name;
    const char *method;
    std::function<QString()> text;
};

const QList<Answer> &answers()
{
    static const QList<Answer> list = {
        {"getFishNames nested 5,000 deep (35 KB), exported", "getFishNames", [] { return nestedElements(5000); }},
        {"version answer nested 100,000 deep (700 KB)", "ChkLedgrinSystemVersionNumber", [] { return nestedElements(100000); }},
        {"version answer nested 20,000 deep (140 KB)", "ChkLedgrinSystemVersionNumber", [] { return nestedElements(20000); }},
        {"sale data of 16 MB of small elements", "DownloadSaledata",
         [] { return QStringLiteral("<r>") + QStringLiteral("<a/>").repeated(4 << 20) + QStringLiteral("</r>"); }},
        {"sale data of 4 MB of small elements", "DownloadSaledata",
         [] { return QStringLiteral("<r>") + QStringLiteral("<a/>").repeated(1 << 20) + QStringLiteral("</r>"); }},
        {"real: 2,000 species", "getFishNames", [] { return fishNames(2000); }},
    };
    return list;
}

// The answer read as before: parsed whole into a tree; the export also copied it into its own tree
// and wrote that.
void parseAsBefore(const Answer &a)
{
    QDomDocument doc;
    doc.setContent(a.text());
    if (QByteArray(a.method) == "getFishNames") {
        QDomDocument result;
        result.appendChild(result.createElement(QStringLiteral("kavrin")));
        result.documentElement().appendChild(result.importNode(doc.documentElement(), true));
        (void)result.toByteArray();
    }
}

// The call through the interface from a loopback service, and the export's reading of what it got.
QString callNow(const Answer &a)
{
    SoapHttpServer server(QStringLiteral("/kavrin/webservice.exe/soap/IServiceInterface"),
                          QStringLiteral("urn:serviceInterface-IServiceInterface"));
    server.listen(0);
    const QString text = a.text();
    server.setHandler([&](const SoapServerRequest &) { return text; });
    auto kavrin = GetIServiceInterfaceKavrin(false, server.url());
    const QString method = QString::fromLatin1(a.method);
    try {
        QString answer;
        if (method == QLatin1String("getFishNames"))
            answer = kavrin->getFishNames();
        else if (method == QLatin1String("DownloadSaledata"))
            answer = kavrin->DownloadSaledata(1, QStringLiteral("p"), QStringLiteral("2026-12-01T00:00:00"),
                                              QStringLiteral("2026-12-13T00:00:00"));
        else
            answer = kavrin->ChkLedgrinSystemVersionNumber(QStringLiteral("v"));
        QHash<QString, QString> all;
        for (const char *m : {"DownloadSaledata", "getFishNames", "getSuppliers", "getPorts", "getCatchMethods"})
            all.insert(QString::fromLatin1(m), QStringLiteral("<x/>"));
        all.insert(method, answer);
        QByteArray file;
        QString error;
        saledataexport::JoinDocuments(all, &file, &error);
        return QStringLiteral("returned, %1 bytes exported").arg(file.size());
    } catch (const ESoapError &e) {
        return QStringLiteral("refused: ") + e.message().section(QStringLiteral(": "), -2);
    }
}

QString elementsOf(const QString &element, qint64 count)
{
    return QStringLiteral("<r>") + element.repeated(count) + QStringLiteral("</r>");
}

enum class Reader { Export, PriceResponse, LedgrinSaleData, PurchaseLog };

struct Reading
{
    const char *name;
    Reader reader;
    std::function<QString()> text;
};

const QList<Reading> &readings()
{
    static const QList<Reading> list = {
        {"export: sale data, 31,200 elements of 31 attributes (998k nodes)", Reader::Export,
         [] { return elementsOf(QStringLiteral("<e") + attributes(31) + QStringLiteral("/>"), 31200); }},
        {"export: sale data, 999,990 empty elements (4 MB)", Reader::Export, [] { return elementsOf(QStringLiteral("<e/>"), 999990); }},
        {"export: sale data, 499,999 elements of one attribute", Reader::Export,
         [] { return elementsOf(QStringLiteral("<e a=\"1\"/>"), 499999); }},
        {"export: real, 20,000 sale lines", Reader::Export, [] { return saleRows(20000); }},
        {"price response: 56,000 rounds of two clients (~1M nodes)", Reader::PriceResponse, [] { return priceResponseAnswer(56000, 2); }},
        {"price response: 399,998 empty clients in a round", Reader::PriceResponse,
         [] { return QStringLiteral("<r><lot>") + QStringLiteral("<state/>").repeated(399998) + QStringLiteral("</lot></r>"); }},
        {"price response: real, 500 rounds of 50 bidders", Reader::PriceResponse, [] { return priceResponseAnswer(500, 50); }},
        {"Ledgrin sale lines: 58,823 rows of their required fields", Reader::LedgrinSaleData,
         [] {
             return QStringLiteral("<d>")
                    + QStringLiteral("<row><shipid>1</shipid><saleid>7</saleid><landingid>70</landingid><catchlineid>1</catchlineid>"
                                     "<lotid>11</lotid><sample>0</sample><buyerid>1</buyerid><fishid>1</fishid></row>")
                          .repeated(58823)
                    + QStringLiteral("</d>");
         }},
        {"Ledgrin sale lines: real, 20,000 sale lines", Reader::LedgrinSaleData, [] { return saleRows(20000); }},
        {"purchase log: 29,999 items of one attribute", Reader::PurchaseLog,
         [] { return QStringLiteral("<log>") + QStringLiteral("<item str=\"x\"/>").repeated(29999) + QStringLiteral("</log>"); }},
        {"purchase log: 16 MB of item text", Reader::PurchaseLog,
         [] { return QStringLiteral("<log><item str=\"") + QString((16 << 20) - 64, QLatin1Char('x')) + QStringLiteral("\" evt=\"1\"/></log>"); }},
    };
    return list;
}

void readAsBefore(const Reading &r)
{
    QDomDocument doc;
    doc.setContent(r.text());
    if (r.reader == Reader::Export) {
        QDomDocument result;
        result.appendChild(result.createElement(QStringLiteral("kavrin")));
        result.documentElement().appendChild(result.importNode(doc.documentElement(), true));
        (void)result.toByteArray();
    }
}

QString readNow(const Reading &r, const QString &text)
{
    switch (r.reader) {
    case Reader::Export: {
        QHash<QString, QString> all;
        for (const char *m : {"DownloadSaledata", "getFishNames", "getSuppliers", "getPorts", "getCatchMethods"})
            all.insert(QString::fromLatin1(m), QStringLiteral("<x/>"));
        all.insert(QStringLiteral("DownloadSaledata"), text);
        QByteArray file;
        QString error;
        return saledataexport::JoinDocuments(all, &file, &error) ? QStringLiteral("exported, %1 MB").arg(file.size() >> 20)
                                                                 : QStringLiteral("refused: ") + error;
    }
    case Reader::PriceResponse: {
        QString error;
        const std::optional<QString> page = PriceResponsePage(text, &error);
        return page ? QStringLiteral("a page of %1 MB").arg((page->size() * 2) >> 20) : QStringLiteral("refused: ") + error;
    }
    case Reader::LedgrinSaleData:
        try {
            return QStringLiteral("%1 records").arg(ParseSaleData(text)->Count());
        } catch (const EAppError &e) {
            return QStringLiteral("refused: ") + e.message();
        }
    case Reader::PurchaseLog: {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("20240305.xml"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return QStringLiteral("not written");
        file.close();
        QList<PurchaseLogItem> items;
        QString error;
        return PurchaseLog::ReadItems(path, &items, &error) ? QStringLiteral("%1 items").arg(items.size())
                                                             : QStringLiteral("refused: ") + error;
    }
    }
    return {};
}

// "before N" in a child of its own: its milliseconds and peak, or how it ended.
QString before(const QString &kind, int index)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--before"), kind, QString::number(index)});
    if (!child.waitForFinished(ChildLimitMs)) {
        child.kill();
        child.waitForFinished();
        return QStringLiteral("still running after %1 s (stopped)").arg(ChildLimitMs / 1000);
    }
    if (child.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("crashed");
    return QString::fromLatin1(child.readAllStandardOutput().trimmed());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--before")) {
        const int index = args.at(3).toInt();
        QElapsedTimer clock;
        clock.start();
        if (args.at(2) == QLatin1String("page"))
            showMs(pages().at(index).html(), false);
        else if (args.at(2) == QLatin1String("reading"))
            readAsBefore(readings().at(index));
        else
            parseAsBefore(answers().at(index));
        std::printf("%.0f ms, %lld MB\n", double(clock.nsecsElapsed()) / 1e6, peakMb());
        return 0;
    }

    std::printf("Pages in a sealed text browser (800 x 600), until laid out:\n");
    for (int i = 0; i < pages().size(); ++i) {
        const Page &p = pages().at(i);
        const QString html = p.html();
        const QString was = before(QStringLiteral("page"), i);
        const qint64 held = resetPeak();
        const double now = showMs(html, true);
        const qint64 peak = peakMb() - held;
        const QString refusal = pagereader::read(html).refusal;
        std::printf("  %-50s before: %-36s now: %6.0f ms, %lld MB (%s)\n", p.name, qPrintable(was), now, peak,
                    refusal.isEmpty() ? "laid out" : qPrintable(QStringLiteral("plain text: ") + refusal));
    }
    std::printf("Market answers, until refused or returned:\n");
    for (int i = 0; i < answers().size(); ++i) {
        const Answer &a = answers().at(i);
        const QString was = before(QStringLiteral("answer"), i);
        const qint64 held = resetPeak();
        QElapsedTimer clock;
        clock.start();
        const QString outcome = callNow(a);
        std::printf("  %-50s before: %-36s now: %6.0f ms, %lld MB (%s)\n", a.name, qPrintable(was),
                    double(clock.nsecsElapsed()) / 1e6, peakMb() - held, qPrintable(outcome));
    }
    std::printf("Readings of answers at their largest, until read (now: the answer's text counted):\n");
    for (int i = 0; i < readings().size(); ++i) {
        const Reading &r = readings().at(i);
        const QString was = before(QStringLiteral("reading"), i);
        xmlguard::releaseFreedMemory();
        const qint64 held = resetPeak();
        QElapsedTimer clock;
        clock.start();
        QString outcome;
        {
            const QString text = r.text();
            outcome = readNow(r, text);
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const qint64 peak = peakMb() - held;
        std::printf("  %-62s before: %-36s now: %6.0f ms, %lld MB, %lld MB held after (%s)\n", r.name, qPrintable(was), ms,
                    peak, statusMb("VmRSS:") - held, qPrintable(outcome.left(90)));
    }
    return 0;
}
