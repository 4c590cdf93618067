// What reading an answer of the market or of the auction server costs at the most. Each reading
// gets the largest answer its bounds admit, in the shapes that cost a reader most (many nodes of
// one attribute each, many attributes, one long text, markup that a page must escape), and must
// peak under 256 MB, the answer's own text counted; a real busy day's answer must still pass.
#include "auction/session/purchaselog.h"
#include "auction/session/reportpages.h"
#include "auction/session/saledataexport.h"
#include "auction/session/sessionreports.h"
#include "platform/ServiceInterfaceKavrin.h"
#include "shared/xmlguard.h"
#include "support/fixtures.h"
#include "shared/hostileinput.h"

#include "shared/peakmemory.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace hostileinput;

constexpr qint64 BudgetMb = 256;

qint64 textMb(const QString &text) { return qint64(text.size()) * 2 >> 20; }

// Elements under one root, each as `element` spells it, as many as the node bound admits when
// each is `nodes` nodes.
QString filled(const QString &root, const QString &element, int nodes, qint64 maxNodes)
{
    const qint64 count = (maxNodes - 1) / nodes;
    return QLatin1Char('<') + root + QLatin1Char('>') + element.repeated(count) + QStringLiteral("</") + root
           + QLatin1Char('>');
}

} // namespace

class TestAnswerReading : public QObject
{
    Q_OBJECT
private slots:
    void exportedAnswer_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("answer");
        const QString sale = QStringLiteral("DownloadSaledata");
        const qint64 saleNodes = IServiceInterfaceKavrin::answerBounds(sale).maxNodes;
        QTest::newRow("sale data: elements of one attribute up to the node bound")
            << sale << filled("saledata", QStringLiteral("<r a=\"1\"/>"), 2, saleNodes);
        QTest::newRow("sale data: elements of 31 attributes up to the node bound")
            << sale << filled("saledata", QStringLiteral("<r") + attributes(31) + QStringLiteral("/>"), 32, saleNodes);
        QTest::newRow("sale data: empty elements up to the node bound")
            << sale << filled("saledata", QStringLiteral("<r/>"), 1, saleNodes);
        // The answer travels as text in the envelope, so its own size is under the method's cap.
        QTest::newRow("sale data: one text up to the cap")
            << sale << QStringLiteral("<saledata>") + QString(16 << 20, QLatin1Char('x')) + QStringLiteral("</saledata>");
        QTest::newRow("sale data: CDATA of markup and euros up to the cap")
            << sale << QStringLiteral("<saledata><![CDATA[") + QStringLiteral("<&>\u20ac").repeated((16 << 20) / 6) + QStringLiteral("]]></saledata>");
        QTest::newRow("real: a hundred busy days, 20,000 sale lines") << sale << saleRows(20000);
        const qint64 listNodes = IServiceInterfaceKavrin::answerBounds(QStringLiteral("getSuppliers")).maxNodes;
        QTest::newRow("vessels: elements of one attribute up to the node bound")
            << QStringLiteral("getSuppliers") << filled("suppliers", QStringLiteral("<s a=\"1\"/>"), 2, listNodes);
    }
    void exportedAnswer()
    {
        QFETCH(QString, method);
        QFETCH(QString, answer);
        QHash<QString, QString> answers;
        for (const char *m : {"DownloadSaledata", "getFishNames", "getSuppliers", "getPorts", "getCatchMethods"})
            answers.insert(QString::fromLatin1(m), QStringLiteral("<x/>"));
        answers.insert(method, answer);
        answer.clear();
        xmlguard::releaseFreedMemory();
        const qint64 held = textMb(answers.value(method));
        const peakmemory::Meter meter;
        QByteArray file;
        QString error;
        QVERIFY2(saledataexport::JoinDocuments(answers, &file, &error), qPrintable(error));
        QVERIFY(file.size() > answers.value(method).size() / 2);
        QVERIFY2(meter.below(BudgetMb - held), qPrintable(QStringLiteral("%1 MB besides the answer's %2 MB").arg(meter.growthMb()).arg(held)));
    }

    // The price response is read into its page within its bounds: the longest day the market
    // runs is shown, each bound admits its largest shape and refuses one more, the answer's
    // cap in the shape whose page costs most; all of it within the budget.
    void priceResponse_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("refusal"); // a word of the reason; empty: the page is made
        const qint64 nodes = xmlguard::documents::PriceResponse.maxNodes;
        const QString shown;
        QTest::newRow("real: the longest day, 2,000 rounds of 50 joins")
            << priceResponseAnswer(LongestDayRounds, LongestDayJoins) << shown;
        QTest::newRow("empty clients up to their bound")
            << QStringLiteral("<r><lot>") + QStringLiteral("<state/>").repeated(MaxPriceResponseClients) + QStringLiteral("</lot></r>")
            << shown;
        QTest::newRow("one client more")
            << QStringLiteral("<r><lot>") + QStringLiteral("<state/>").repeated(MaxPriceResponseClients + 1)
                   + QStringLiteral("</lot></r>")
            << QString::fromUtf8("keyparalinjur");
        QTest::newRow("clients of all their attributes up to the node bound")
            << filled("lot", QStringLiteral("<state") + attributes(63) + QStringLiteral("/>"), 64, nodes - 2)
                   .prepend(QStringLiteral("<r>")).append(QStringLiteral("</r>"))
            << shown;
        QTest::newRow("one node past the bound")
            << QStringLiteral("<r><lot>") + QStringLiteral("<x/>").repeated(nodes - 1) + QStringLiteral("</lot></r>")
            << QString::fromUtf8("ov stórt");
        QTest::newRow("rounds up to their bound, each a table")
            << QStringLiteral("<r>") + QStringLiteral("<lot/>").repeated(MaxPriceResponseRounds) + QStringLiteral("</r>") << shown;
        QTest::newRow("one round more")
            << QStringLiteral("<r>") + QStringLiteral("<lot/>").repeated(MaxPriceResponseRounds + 1) + QStringLiteral("</r>")
            << QString::fromUtf8("boðrundir");
        // Every character a quote, which the page writes as six.
        QTest::newRow("quotes up to the page's bound")
            << quotedRounds(MaxPriceResponsePageChars / 6 - 200000)
            << shown;
        QTest::newRow("quotes up to the answer's cap")
            << quotedRounds(SessionReports::ReportAnswerCap - 200000)
            << QString::fromUtf8("ov stór");
        QTest::newRow("a text longer than any the server keeps")
            << QStringLiteral("<r><lot text='%1'/></r>").arg(QString(MaxPriceResponseTextChars + 1, QLatin1Char('x')))
            << QString::fromUtf8("longri");
        QTest::newRow("attributes past the bound on one element")
            << QStringLiteral("<r><lot") + attributes(80000) + QStringLiteral("/></r>") << QString::fromUtf8("eginleikar");
    }
    void priceResponse()
    {
        QFETCH(QString, answer);
        QFETCH(QString, refusal);
        xmlguard::releaseFreedMemory();
        const qint64 held = textMb(answer);
        const peakmemory::Meter meter;
        QString error;
        qint64 pageMb = 0;
        {
            const std::optional<QString> page = PriceResponsePage(answer, &error);
            if (refusal.isEmpty()) {
                QVERIFY2(page && !page->isEmpty(), qPrintable(error));
                pageMb = textMb(*page);
                // The session reads an answer of that size at all.
                QVERIFY2(answer.size() <= SessionReports::ReportAnswerCap, qPrintable(QString::number(answer.size())));
            } else {
                QVERIFY2(!page, "admitted");
                QVERIFY2(error.contains(refusal), qPrintable(error));
            }
        }
        QVERIFY2(meter.below(BudgetMb - held),
                 qPrintable(QStringLiteral("%1 MB besides the answer's %2 MB (a page of %3 MB)").arg(meter.growthMb()).arg(held).arg(pageMb)));
        // Nothing of the reading is held once the page has gone.
        QVERIFY2(meter.holdsBelow(32), qPrintable(QStringLiteral("%1 MB still held").arg(meter.heldMb())));
    }

    void purchaseLog_data()
    {
        QTest::addColumn<QByteArray>("log");
        const qint64 nodes = PurchaseLog::ReadBounds.maxNodes;
        QTest::newRow("items of one attribute up to the node bound")
            << filled("log", QStringLiteral("<item str=\"x\"/>"), 2, nodes).toUtf8();
        QTest::newRow("items up to the node bound")
            << filled("log", QStringLiteral("<item str=\"x\" evt=\"1\"/>"), 3, nodes).toUtf8();
        QTest::newRow("texts up to the file's cap")
            << QByteArray("<log><item str=\"") + QByteArray(PurchaseLog::ReadCap - 64, 'x') + QByteArray("\" evt=\"1\"/></log>");
        QTest::newRow("real: a busy day of 5,000 items")
            << filled("log", QStringLiteral("<item str=\"Toskur 3, 1.234 kg, 12,50 kr/kg, keypari 101 J\u00f3an\" evt=\"1\"/>"), 3, 15001).toUtf8();
    }
    void purchaseLog()
    {
        QFETCH(QByteArray, log);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("20240305.xml"));
        fixtures::writeAll(path, log);
        log.clear();
        xmlguard::releaseFreedMemory();
        const peakmemory::Meter meter;
        {
            QList<PurchaseLogItem> items;
            QString error;
            QVERIFY2(PurchaseLog::ReadItems(path, &items, &error), qPrintable(error));
            QVERIFY(!items.isEmpty());
        }
        QVERIFY2(meter.below(BudgetMb), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
    }

    // A day's file that does not read is said in our words first (what failed, and where); the
    // parser's own words, in English, only after them.
    void damagedDayFileIsSaidInOurWords_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("said");
        QTest::newRow("not XML") << QByteArray("Toskur 3, 1.234 kg") << QString::fromUtf8("fílan er ikki gilt XML (linja 1, teknur 1): ");
        QTest::newRow("cut short") << QByteArray("<log><item str=\"x\"") << QString::fromUtf8("fílan er ikki gilt XML (linja 1, teknur ");
        QTest::newRow("no log") << QByteArray("<items/>") << QString::fromUtf8("fílan er ikki ein keypsloggur");
        QTest::newRow("too deep") << QByteArray("<log>") + QByteArray("<item>").repeated(20) + QByteArray("</item>").repeated(20) + "</log>"
                                  << QString::fromUtf8("fílan verður ikki lisin (linja 1, teknur ");
    }
    void damagedDayFileIsSaidInOurWords()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("20240305.xml"));
        fixtures::writeAll(path, log);
        QList<PurchaseLogItem> items;
        QString error;
        QVERIFY(!PurchaseLog::ReadItems(path, &items, &error));
        QVERIFY2(error.startsWith(said), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestAnswerReading)
#include "tst_answerreading.moc"
