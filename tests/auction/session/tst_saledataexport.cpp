// The buyer's sale-data export against the market stand-in: the period check, the proposed name,
// the five fetches and the file joined under "kavrin" in Latin-1 with character references, and
// each failure's message with no file written (an existing file left as it was).
#include "auction/session/saledataexport.h"

#include "platform/ServiceInterfaceKavrin.h"
#include "standins/market_service/marketservice.h"
#include "support/fixtures.h"

#include <QDir>
#include <QDomDocument>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Builds the scenario that init loads into MarketService. It holds buyer 101 with its password,
// one entry in each lookup list, and two sale rows for that buyer. The row dated 5 March lies
// inside the 1 to 10 March period the tests ask for; the row dated 11 March lies past its end, and
// fileUnderKavrin expects only the first in the file.
QJsonObject scenario()
{
    // The master name mixes a Latin-1 letter ("ó") with one beyond Latin-1 ("Ω"), as the fish name
    // does with "–" and "€". fileUnderKavrin checks that the latter three come out as the
    // references &#937;, &#8211; and &#8364;.
    QJsonObject row{{"shipid", 101}, {"saleid", 7}, {"saledate", "2024-03-05T06:30:00"}, {"buyerid", 101},
                    {"fishid", 1}, {"weight", 120.5}, {"master", "Jógvan Ωmega"}};
    QJsonObject outside{{"shipid", 101}, {"saleid", 8}, {"saledate", "2024-03-11T06:30:00"}, {"buyerid", 101}};
    return QJsonObject{
        {"hello", "market here"},
        {"buyers", QJsonArray{QJsonObject{{"number", 101}, {"password", "keyp 101"}}}},
        {"suppliers", QJsonArray{QJsonObject{{"id", 101}, {"name", "Norðborg"}}}},
        {"fishnames", QJsonArray{QJsonObject{{"id", 1}, {"faroesesname", "Toskur – 5 €/kg"}}}},
        {"ports", QJsonArray{QJsonObject{{"id", 1}, {"name", "Tórshavn"}}}},
        {"catchmethods", QJsonArray{QJsonObject{{"id", 1}, {"name", "Trol"}}}},
        {"saledata", QJsonArray{row, outside}},
    };
}

// Records every call the export makes to its host, so a test can compare them as lists.
// askFileName answers with fileName, which is empty unless a test sets it;
// cancelledFileDialogCallsNothingMore relies on that empty answer to stand for a cancelled dialog.
class RecordingExportHost : public ExportHost
{
public:
    void showError(const QString &text) override { errors << text; }
    void showInformation(const QString &text) override { infos << text; }
    QString askFileName(const QString &proposedName) override
    {
        proposed << proposedName;
        return fileName;
    }
    void progressShown(int maximum) override { shownWith << maximum; }
    // Each step is kept as "position label", so one list comparison checks both the numbering and
    // the order of the labels.
    void progressStep(int position, const QString &label) override { steps << QStringLiteral("%1 %2").arg(position).arg(label); }
    void progressClosed() override { ++closed; }

    QString fileName;
    QStringList errors, infos, proposed, steps;
    QList<int> shownWith;
    // Counts progressClosed calls; a full run expects exactly one.
    int closed = 0;
};

// The market proxy with one answer replaced (a malformed document, say).
class OddAnswer : public IServiceInterfaceKavrin
{
public:
    // Passes every call through to the base proxy, except that getPorts or DownloadSaledata
    // returns m_answer when it is the method named here. That answer never reaches the service, so
    // failures expects one request fewer whenever oddAnswer is set.
    OddAnswer(const QString &address, QString method, QString answer)
        : IServiceInterfaceKavrin(false, address, nullptr), m_method(std::move(method)), m_answer(std::move(answer))
    {
    }
    QString getPorts() override { return m_method == "getPorts" ? m_answer : IServiceInterfaceKavrin::getPorts(); }
    QString DownloadSaledata(int b, const QString &p, const QString &f, const QString &t) override
    {
        return m_method == "DownloadSaledata" ? m_answer : IServiceInterfaceKavrin::DownloadSaledata(b, p, f, t);
    }

private:
    QString m_method, m_answer;
};

// Names of the requests in the order the service received them, hello included.
QStringList methods(const QList<SoapServerRequest> &requests)
{
    QStringList out;
    for (const SoapServerRequest &r : requests)
        out << r.method;
    return out;
}

} // namespace

// Each test gets a fresh MarketService from init and loses it in cleanup, so request logs and
// failure settings never carry over. m_dir lives as long as the test object, so every test shares
// one target path.
class SaleDataExportTest : public QObject
{
    Q_OBJECT

    MarketService *m_service = nullptr;
    QTemporaryDir m_dir;

    // All tests write to and check this one path in the shared temporary directory.
    QString target() const { return m_dir.filePath("SaleData.xml"); }

private slots:
    void init()
    {
        m_service = new MarketService;
        QString error;
        QVERIFY2(m_service->loadScenario(scenario(), &error), qPrintable(error));
        // Tests reach the service only through m_service->url(), never through a fixed address.
        QVERIFY(m_service->listen(0));
        // Removes the previous test's file so each test starts with no target. failures then
        // writes its own old file.
        QFile::remove(target());
    }
    void cleanup()
    {
        delete m_service;
        m_service = nullptr;
    }

    // The limits of CheckPeriod, measured from noon on 10 March; an empty error means the period
    // is accepted. The rows show that order is judged on dates while length is judged on the exact
    // span.
    void period_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QString>("error");
        const QDateTime noon(QDate(2024, 3, 10), QTime(12, 0));
        const QString order = "Tíðarskeið frá, kann ikki verða hæggri enn tíðarskeið til";
        const QString length = "Tíðarskeiðið kann ikki verða longri enn 100 dagar";
        QTest::newRow("ten days") << noon.addDays(-10) << noon << QString();
        QTest::newRow("same day") << noon << noon << QString();
        // From is one hour after to, yet on the same date, and it is accepted. So order compares
        // dates only.
        QTest::newRow("same day, from later in the day") << noon.addSecs(3600) << noon << QString();
        QTest::newRow("from the day after") << noon.addDays(1) << noon << order;
        QTest::newRow("exactly 100 days") << noon.addDays(-100) << noon << QString();
        QTest::newRow("101 days") << noon.addDays(-101) << noon << length;
        // Noon minus 100 days is 1 December at 12:00, and a minute less is 11:59 on the same date.
        // The previous row is accepted, this one refused, so length counts the exact time, not
        // calendar days.
        QTest::newRow("100 days and a minute") << noon.addDays(-100).addSecs(-60) << noon << length;
    }
    void period()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QString, error);
        // CheckPeriod returns an empty string for a valid period and the message text otherwise.
        QCOMPARE(saledataexport::CheckPeriod(from, to), error);
    }

    void proposedName()
    {
        // The name is "SaleData_" followed by both dates as yyyyMMdd.
        QCOMPARE(saledataexport::ProposedFileName(QDate(2024, 3, 1), QDate(2024, 3, 10)),
                 QStringLiteral("SaleData_20240301_20240310.xml"));
    }

    void fileUnderKavrin()
    {
        RecordingExportHost host;
        host.fileName = target();
        QVERIFY(SaleDataExport(host).Run(101, "keyp 101", QDate(2024, 3, 1), QDate(2024, 3, 10), m_service->url()));
        QCOMPARE(host.errors, QStringList{});
        QCOMPARE(host.infos, QStringList{"Liðugt!"});
        QCOMPARE(host.proposed, QStringList{"SaleData_20240301_20240310.xml"});
        // Six matches the six steps below: five fetches, then saving the file.
        QCOMPARE(host.shownWith, QList<int>{6});
        QCOMPARE(host.steps, (QStringList{"1 Innlesur fiskasløg", "2 Innlesur fiskifør", "3 Innlesur havnir",
                                          "4 Innlesur sølulinjur", "5 Innlesur veiðuhættir", "6 Goymir XML fílu"}));
        QCOMPARE(host.closed, 1);
        // hello comes first, then the five fetches in the same order as progress steps 1 to 5.
        // Nothing is requested after them.
        QCOMPARE(methods(m_service->requests()), (QStringList{"hello", "getFishNames", "getSuppliers", "getPorts",
                                                              "DownloadSaledata", "getCatchMethods"}));
        // Index 4 is DownloadSaledata, since hello sits at index 0.
        const SoapServerRequest sale = m_service->requests().at(4);
        QCOMPARE(sale.arg("BuyerNumber"), QStringLiteral("101"));
        QCOMPARE(sale.arg("Password"), QStringLiteral("keyp 101"));
        // Each date is sent as its midnight with no time zone, so the to value is the start of 10
        // March.
        QCOMPARE(sale.arg("SaleDateFrom"), QStringLiteral("2024-03-01T00:00:00"));
        QCOMPARE(sale.arg("SaleDateTo"), QStringLiteral("2024-03-10T00:00:00"));

        const QByteArray bytes = fixtures::readAll(target());
        // The declaration names Latin-1, so a parser decodes single bytes such as \xf3 as Latin-1
        // letters.
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
        // Beyond Latin-1 as references, Latin-1 itself as single bytes, nothing replaced by "?".
        QVERIFY(bytes.contains("&#8364;"));
        QVERIFY(bytes.contains("&#937;"));
        QVERIFY(bytes.contains("&#8211;"));
        QVERIFY(bytes.contains("T\xf3rshavn"));
        // "?/kg" would mean "€" had been lost in the encoding rather than written as a reference.
        QVERIFY(!bytes.contains('?' + QByteArray("/kg")));
        QDomDocument doc;
        // setContent decodes by the declaration and resolves the references back to the original
        // characters.
        QVERIFY(doc.setContent(bytes));
        const QDomElement root = doc.documentElement();
        QCOMPARE(root.tagName(), QStringLiteral("kavrin"));
        QStringList children;
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            children << e.tagName();
        // In the file, saledata comes first, then the lookups in fetch order. This differs from
        // the order in which the answers were fetched.
        QCOMPARE(children, (QStringList{"saledata", "fishnames", "suppliers", "ports", "catchmethods"}));
        // text() joins all descendant text, so the id "1" and the name appear run together with
        // nothing between them.
        QCOMPARE(root.firstChildElement("fishnames").text(), QStringLiteral("1Toskur – 5 €/kg"));
        // Only the row of 5 March is present; the row of 11 March lies past the period.
        QCOMPARE(root.firstChildElement("saledata").elementsByTagName("row").size(), 1);
        QVERIFY(root.firstChildElement("saledata").text().contains(QStringLiteral("Jógvan Ωmega")));
    }

    // Errors are matched with contains, so an empty entry accepts any text in that box.
    // askedForFile shows whether the dialog came before the failure, and calls counts requests
    // including hello.
    void failures_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("oddAnswer"); // through the proxy, for answers the stand-in cannot give
        QTest::addColumn<QStringList>("errors"); // each error box starts with its line
        QTest::addColumn<bool>("askedForFile");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("ports"); // in the stand-in's scenario, when not 0
        // A hello failure stops Run after one request and before the file dialog.
        QTest::newRow("hello empty") << "hello" << "empty" << QString()
                                     << QStringList{"Unable to esablish connection to Kavrin"} << false << 1 << 0;
        QTest::newRow("hello fault") << "hello" << "fault" << QString() << QStringList{"Kavrin is down"} << false << 1 << 0;
        // A fault in one fetch still lets all six requests happen. It yields two boxes: the fault
        // text, then the empty-answer message for that method.
        QTest::newRow("a fetch raises") << "getSuppliers" << "fault" << QString()
                                        << QStringList{"Kavrin is down", "getSuppliers: svarið er tómt"} << true << 6 << 0;
        QTest::newRow("an empty answer") << "getCatchMethods" << "empty" << QString()
                                         << QStringList{"getCatchMethods: svarið er tómt"} << true << 6 << 0;
        QTest::newRow("an unreadable envelope") << "getFishNames" << "malformed" << QString()
                                                << QStringList{"", "getFishNames: svarið er tómt"} << true << 6 << 0;
        // An empty mode means the service itself answers normally; the bad document comes from
        // OddAnswer.
        QTest::newRow("malformed document") << "getPorts" << "" << "<ports><port>Tórshavn</ports>"
                                            << QStringList{"getPorts: svarið er ikki gilt XML"} << true << 6 << 0;
        // A document type with an entity is refused unread: it could expand to gigabytes.
        QTest::newRow("a document type") << "getPorts" << ""
                                         << "<!DOCTYPE ports [<!ENTITY a \"aaaaaaaaaa\">]><ports>&a;&a;&a;</ports>"
                                         << QStringList{"getPorts: svarið verður ikki lisið: DTD"} << true << 6 << 0;
        QTest::newRow("no document element") << "DownloadSaledata" << "" << "<?xml version=\"1.0\"?>"
                                             << QStringList{"DownloadSaledata: svarið er ikki gilt XML"}
                                             << true << 6 << 0;
        // A list past its method's bounds is refused as it comes: one box, in our words, with the
        // reason; nothing more is said of it.
        QTest::newRow("an answer past its bounds") << "getPorts" << "" << QString()
                                                   << QStringList{"(getPorts) verður ikki lisið: skjalið er ov stórt"}
                                                   << true << 6 << 12000;
    }
    void failures()
    {
        QFETCH(QString, method);
        QFETCH(QString, mode);
        QFETCH(QString, oddAnswer);
        QFETCH(QStringList, errors);
        QFETCH(bool, askedForFile);
        QFETCH(int, calls);
        QFETCH(int, ports);
        // Replaces the ports list with `ports` numbered entries, keeping the rest of the scenario.
        if (ports > 0) {
            QJsonArray list;
            for (int i = 0; i < ports; ++i)
                list.append(QJsonObject{{"id", i + 1}, {"name", "Havn"}});
            QJsonObject many = scenario();
            many.insert("ports", list);
            QString error;
            QVERIFY2(m_service->loadScenario(many, &error), qPrintable(error));
        }
        if (!mode.isEmpty()) {
            SoapFailure failure;
            // The mode text must parse to a failure mode; the failure text is what the first
            // expected box contains.
            QVERIFY(soapFailureModeFromText(mode, &failure.mode));
            failure.text = QStringLiteral("Kavrin is down");
            m_service->server().setFailure(method, failure);
        }
        // An existing file whose content must survive every failure unchanged.
        fixtures::writeAll(target(), "the export of last week");
        RecordingExportHost host;
        host.fileName = target();
        SaleDataExport::ServiceFactory factory;
        if (!oddAnswer.isEmpty())
            factory = [&](const QString &address) { return std::make_unique<OddAnswer>(address, method, oddAnswer); };
        QVERIFY(!SaleDataExport(host, factory).Run(101, "keyp 101", QDate(2024, 3, 1), QDate(2024, 3, 10), m_service->url()));
        QCOMPARE(host.errors.size(), errors.size());
        for (int i = 0; i < errors.size(); ++i)
            QVERIFY2(host.errors[i].contains(errors[i]), qPrintable(host.errors[i]));
        QCOMPARE(host.infos, QStringList{});
        QCOMPARE(host.proposed.size(), askedForFile ? 1 : 0);
        // When OddAnswer answers a method itself, that request never reaches the service.
        QCOMPARE(m_service->requests().size(), calls - (oddAnswer.isEmpty() ? 0 : 1));
        // Nothing written: the file of last week is whole, and no other file was left beside it.
        QCOMPARE(fixtures::readAll(target()), QByteArray("the export of last week"));
        // Only the old file is in the directory, so no partial or temporary output remains.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"SaleData.xml"});
    }

    // The file chosen for the export is something other than a file: it is never opened (a named
    // pipe would hold the program for good, /dev/zero would take the export), nothing is written
    // in its place, and the error box says why.
    void targetThatIsNoFileIsRefused_data() { fixtures::addObstacleRows(); }
    // Each row puts something other than a plain file at the target. Its kind is read before and
    // after the run to show the run left it as it was.
    void targetThatIsNoFileIsRefused()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        QVERIFY(fixtures::putInTheWay(what, target()));
        const unsigned kind = fixtures::kindAt(target());
        RecordingExportHost host;
        host.fileName = target();
        const bool saved = SaleDataExport(host).Run(101, "keyp 101", QDate(2024, 3, 1), QDate(2024, 3, 10), m_service->url());
        const unsigned kindAfter = fixtures::kindAt(target());
        // The next test starts without it.
        if (!QDir(target()).removeRecursively())
            QFile::remove(target());
        QVERIFY(!saved);
        QCOMPARE(host.errors.size(), 1);
        // The single box must name both the path and the row's reason.
        QVERIFY2(host.errors.first().contains(target()) && host.errors.first().contains(reason), qPrintable(host.errors.first()));
        QCOMPARE(host.infos, QStringList{});
        QCOMPARE(kindAfter, kind);
    }

    // Text in CDATA that Latin-1 cannot hold reads back from the file as the same text, not as
    // the letters of a character reference.
    void cdataBeyondLatin1ReadsBack()
    {
        // Calls JoinDocuments directly with answers keyed by method name, without the service. The
        // four lookups get a minimal document.
        QHash<QString, QString> answers;
        for (const char *method : {"getFishNames", "getSuppliers", "getPorts", "getCatchMethods"})
            answers.insert(QLatin1String(method), QStringLiteral("<x/>"));
        answers.insert(QStringLiteral("DownloadSaledata"),
                       QStringLiteral("<saledata><name><![CDATA[Čapek € & <Þórshavn>]]></name></saledata>"));
        QByteArray file;
        QString error;
        QVERIFY2(saledataexport::JoinDocuments(answers, &file, &error), qPrintable(error));
        // A reference is not decoded inside CDATA. So "[&#" right after the CDATA opener would
        // mean "Č" had been written as the letters of a reference.
        QVERIFY(!file.contains("[&#"));
        QDomDocument doc;
        QVERIFY(doc.setContent(file));
        // The "&", "<" and ">" inside the CDATA come back literally, together with the characters
        // beyond Latin-1.
        QCOMPARE(doc.documentElement().firstChildElement("saledata").firstChildElement("name").text(),
                 QStringLiteral("Čapek € & <Þórshavn>"));
    }

    // An element's text reads back from the file as it came, whatever children stand in it: the
    // layout of the file goes only between elements that hold nothing but elements.
    void mixedTextReadsBackExactly_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("text followed by a child") << "<saledata><row>Jógvan <b>Ωmega</b></row></saledata>"
                                                  << "Jógvan Ωmega";
        QTest::newRow("text on both sides of a child") << "<saledata><row>Skip <b>Ωmega</b> av Vági</row></saledata>"
                                                       << "Skip Ωmega av Vági";
        QTest::newRow("a child first, its text after")
            << "<saledata><row><b>Ωmega</b> av Vági</row></saledata>" << "Ωmega av Vági";
        QTest::newRow("a blank between two children after text")
            << "<saledata><row>Skip<b>A</b> <b>B</b>\n</row></saledata>" << "SkipA B\n";
        // The comment adds no text, and the texts of nested elements join in document order: "a",
        // "b", "c", "d", then "\n  " and "f".
        QTest::newRow("children within children")
            << "<saledata><row>a<b>b<i>c</i><i/>d</b>\n  <!--x--><e>f</e></row></saledata>" << "abcd\n  f";
        // White space alone is kept as text, not dropped as layout.
        QTest::newRow("white space alone") << "<saledata><row> \n </row></saledata>" << " \n ";
    }
    void mixedTextReadsBackExactly()
    {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        QHash<QString, QString> answers;
        for (const char *method : {"getFishNames", "getSuppliers", "getPorts", "getCatchMethods"})
            answers.insert(QLatin1String(method), QStringLiteral("<x><y>1</y></x>"));
        answers.insert(QStringLiteral("DownloadSaledata"), answer);
        QByteArray file;
        QString error;
        QVERIFY2(saledataexport::JoinDocuments(answers, &file, &error), qPrintable(error));
        // The text of the first "row" and of all inside it, white space included.
        QXmlStreamReader xml(file);
        QString read;
        // inside counts the depth within the first row; reading stops when that row closes.
        int inside = 0;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement && (inside > 0 || xml.name() == QLatin1String("row")))
                ++inside;
            else if (token == QXmlStreamReader::EndElement && inside > 0 && --inside == 0)
                break;
            else if (token == QXmlStreamReader::Characters && inside > 0)
                read += xml.text();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(read, text);
        // The elements of elements alone keep their layout: one a line.
        QVERIFY2(file.contains("\n  <saledata>\n    <row>"), file.constData());
    }

    // fileName is left empty, which Run treats as a cancelled dialog. Only hello has been
    // requested by then, with no progress and no error shown.
    void cancelledFileDialogCallsNothingMore()
    {
        RecordingExportHost host;
        QVERIFY(!SaleDataExport(host).Run(101, "keyp 101", QDate(2024, 3, 1), QDate(2024, 3, 10), m_service->url()));
        QCOMPARE(host.proposed.size(), 1);
        QCOMPARE(methods(m_service->requests()), QStringList{"hello"});
        QVERIFY(host.errors.isEmpty());
        QVERIFY(host.shownWith.isEmpty());
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(SaleDataExportTest)
#include "tst_saledataexport.moc"
