#include "standins/auction_server/auctionscenario.h"
#include "standins/auction_server/auctionserver.h"
#include "auction/net/bidrecords.h"
#include "auction/net/buyerkeyrequests.h"
#include "auction/net/buyerkeys.h"
#include "auction/net/floorsale.h"
#include "auction/net/lotrecords.h"
#include "auction/net/qlxtypes.h"
#include "auction/net/salerecords.h"
#include "support/qlxlogin.h"
#include "tst_auctionclient.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {
// Every field of a layout with a value of its own, so a field at the wrong offset shows.
QJsonObject distinctValues(Rec rec)
{
    // Fields are numbered from 1 in layout order, and a Skip field also takes a number. The third
    // field therefore gets 1003 as an I32, 203 as a U16, 3 as a U8 or 3.25 as an F64. Strings are
    // ð followed by the field name, cut to the field's width. Bools are all true.
    QJsonObject o;
    int i = 0;
    for (const WireField &f : wireLayout(rec).fields) {
        ++i;
        switch (f.type) {
        case WireType::I32: o.insert(f.name, 1000 + i); break;
        case WireType::U16: o.insert(f.name, 200 + i); break;
        case WireType::U8: o.insert(f.name, i); break;
        case WireType::F64: o.insert(f.name, i + 0.25); break;
        case WireType::Bool: o.insert(f.name, true); break;
        case WireType::Str: o.insert(f.name, QStringLiteral("ð%1").arg(f.name).left(f.width)); break;
        case WireType::Skip: break;
        }
    }
    return o;
}

// The server's image read by the client's record class and written back is the same bytes.
template <class T>
bool sameImage(Rec rec)
{
    // Encodes with the server's table and reads with the client's class. It then writes back into
    // a buffer of T::Size and compares the bytes; the reader must also report ok. A mismatch names
    // the layout in a warning.
    const QByteArray image = encodeRecord(rec, distinctValues(rec));
    RecordReader r(image);
    const T record = T::read(r);
    RecordWriter w(T::Size);
    record.write(w);
    if (w.data() != image || !r.ok()) {
        qWarning("%s differs", qPrintable(wireLayout(rec).name));
        return false;
    }
    return true;
}
} // namespace

class AuctionScenarioTest : public QObject
{
    Q_OBJECT
private slots:
    void layoutsAddUp()
    {
        // In every layout the field widths must add up to the declared size.
        for (Rec rec : allRecs()) {
            const WireLayout &l = wireLayout(rec);
            QVERIFY2(l.fieldsSize() == l.size, qPrintable(l.name));
        }
        // The server's tables and the client's record classes agree on the sizes.
        QCOMPARE(wireLayout(Rec::Landing).size, TTLFLandingRec::Size);
        QCOMPARE(wireLayout(Rec::SaleLine).size, TTLFSaleLineRec::Size);
        QCOMPARE(wireLayout(Rec::Purchase).size, TTLFPurchaseRec::Size);
        QCOMPARE(wireLayout(Rec::Detail).size, TStikkDetailsRec::Size);
        QCOMPARE(wireLayout(Rec::PurchaseUpdate).size, TTLFPurchaseUpdate::Size);
        QCOMPARE(wireLayout(Rec::SaleListSort).size, TSaleListSort::Size);
        QCOMPARE(wireLayout(Rec::BidRequest).size, TBidRequest::Size);
        QCOMPARE(wireLayout(Rec::RoundResult).size, TRoundResult::Size);
        QCOMPARE(wireLayout(Rec::KeyCheck).size, TBuyerKeyCheck::Size);
        QCOMPARE(wireLayout(Rec::KeyChange).size, TBuyerKeyChange::Size);

        QVERIFY(sameImage<TOUser>(Rec::User));
        QVERIFY(sameImage<TSale>(Rec::Sale));
        QVERIFY(sameImage<TOBuyerCredit>(Rec::Credit));
        QVERIFY(sameImage<TDayPurchase>(Rec::DayPurchase));
        QVERIFY(sameImage<TKeypariNrSkipaNr>(Rec::BuyerSellerNos));
        QVERIFY(sameImage<TBuyerKey>(Rec::BuyerKey));
        QVERIFY(sameImage<TBuyerLock>(Rec::BuyerLock));
        QVERIFY(sameImage<TLotInfo>(Rec::Lot));
        QVERIFY(sameImage<TAuctionUser>(Rec::AuctionUser));
        QVERIFY(sameImage<TIntervallPrice>(Rec::IntervalPrice));
        QVERIFY(sameImage<TParti>(Rec::Parti));
        QVERIFY(sameImage<TBuyer>(Rec::FloorBuyer));
        QVERIFY(sameImage<TAvrLine>(Rec::LandingLine));
        QVERIFY(sameImage<TAvr>(Rec::FloorLanding));
        QVERIFY(sameImage<TIlot>(Rec::Container));
        QVERIFY(sameImage<TPlaceName>(Rec::SalePlace));
        QVERIFY(sameImage<TOilotRateGOLV>(Rec::ContainerRate));
        QVERIFY(sameImage<TFishGroup>(Rec::FishGroup));
        QVERIFY(sameImage<TFishName>(Rec::FishName));
        QVERIFY(sameImage<TPortName>(Rec::Port));
        QVERIFY(sameImage<TCatchMethod>(Rec::CatchMethod));
        QVERIFY(sameImage<TTLFLandingRec>(Rec::Landing));
        QVERIFY(sameImage<TTLFSaleLineRec>(Rec::SaleLine));
        QVERIFY(sameImage<TTLFPurchaseRec>(Rec::Purchase));
        QVERIFY(sameImage<TStikkDetailsRec>(Rec::Detail));
        QVERIFY(sameImage<TTLFPurchaseUpdate>(Rec::PurchaseUpdate));
        QVERIFY(sameImage<TSaleListSort>(Rec::SaleListSort));
        QVERIFY(sameImage<TBidRequest>(Rec::BidRequest));
        QVERIFY(sameImage<TRoundResult>(Rec::RoundResult));
        QVERIFY(sameImage<TBuyerKeyCheck>(Rec::KeyCheck));
        QVERIFY(sameImage<TBuyerKeyChange>(Rec::KeyChange));

        // One field pinned through both: the landing's seller number at 197.
        const QByteArray image = encodeRecord(Rec::Landing, QJsonObject{{QStringLiteral("SellerNo"), 512},
                                                                        {QStringLiteral("VesselCode"), QStringLiteral("KG 690")}});
        RecordReader r(image);
        const TTLFLandingRec l = TTLFLandingRec::read(r);
        QCOMPARE(l.SellerNo, 512);
        QCOMPARE(l.VesselCode, QStringLiteral("KG 690"));
    }

    // Dates become days since 1899-12-30, with the time as a fraction of a day: 2025-12-09 is day
    // 46000, 06:00 adds 0.25 and noon adds 0.5. The "today" rows follow the clock, so their
    // expected values are computed when the rows are built.
    void datesInScenarios_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << "46000.25" << 46000.25;
        QTest::newRow("date") << "\"2025-12-09\"" << 46000.0;
        QTest::newRow("date and time") << "\"2025-12-09T06:00\"" << 46000.25;
        QTest::newRow("today") << "\"today\"" << double(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
        QTest::newRow("today at noon") << "\"today 12:00\""
                                       << double(QDate(1899, 12, 30).daysTo(QDate::currentDate())) + 0.5;
    }
    void datesInScenarios()
    {
        QFETCH(QString, json);
        QFETCH(double, expected);
        // The value is wrapped in an array because QJsonDocument::fromJson parses only an object
        // or an array at the top level.
        const QJsonDocument doc = QJsonDocument::fromJson(("[" + json + "]").toUtf8());
        bool ok = false;
        QCOMPARE(wireDateTime(doc.array().at(0), &ok), expected);
        QVERIFY(ok);
    }

    void badScenariosAreReported_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("mentions");
        // Each row pairs a broken scenario with the text its error must contain, mostly the
        // offending field or section name.
        QTest::newRow("not JSON") << QByteArray("{\"users\": [") << "not valid JSON";
        QTest::newRow("misspelt field") << QByteArray(R"({"users":[{"UserNo":1,"Nmae1":"x"}]})") << "Nmae1";
        QTest::newRow("text for a number") << QByteArray(R"({"lots":[{"RecId":"one"}]})") << "RecId";
        QTest::newRow("role out of range") << QByteArray(R"({"users":[{"UserNo":1,"Role":7}]})") << "Role";
        QTest::newRow("bad date") << QByteArray(R"({"telephoneSale":{"sale":{"SaleDate":"tomorrow"}}})") << "SaleDate";
        QTest::newRow("floor sale without header") << QByteArray(R"({"floorSale":{"partis":[]}})") << "sale";
    }
    void badScenariosAreReported()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, mentions);
        QString error;
        // A failing parse gives an empty result and writes the reason into error.
        QVERIFY(!AuctionScenario::fromJson(json, &error));
        QVERIFY2(error.contains(mentions), qPrintable(error));
    }

    void daysWithoutSales()
    {
        // A scenario with one role-1 user and no sales at all. The error pointer may be null.
        auto s = AuctionScenario::fromJson(R"({"users":[{"UserNo":7,"Role":1,"password":"pw"}]})", nullptr);
        QVERIFY(s);
        AuctionServer server(*s);
        QVERIFY(server.start(0));
        ScriptedClient c;
        QVERIFY(c.connectTo(server.port()));
        // This login sends no 202 build check, and 201 still succeeds.
        c.negotiate();
        ScriptedClient::Packet p;
        QVERIFY(c.ask(211, &p));
        QVERIFY(c.ask(201, &p, 0, 0, 0, loginPayload(QStringLiteral("7"), QStringLiteral("pw"))));
        QCOMPARE(p.header.Count, quint16(1));
        // With no sales, both downloads answer step 0 with Count 0 and no bytes.
        for (quint16 op : {quint16(112), quint16(102)}) {
            QVERIFY(c.ask(op, &p, 0, 0));
            QCOMPARE(p.header.Count, quint16(0));
            QVERIFY(p.payload.isEmpty());
        }
        // With no lots, the 343 answer has N1 0 and N2 -1; the demo gives 3 and 3.
        QVERIFY(c.ask(343, &p));
        QCOMPARE(p.header.N1, 0);
        QCOMPARE(p.header.N2, -1);
    }

    void programRunsFromTheCommandLine()
    {
        const QString bin = QDir(QString::fromLocal8Bit(qgetenv("STANDIN_BIN_DIR"))).filePath(QStringLiteral("auction-server"));
        QVERIFY2(QFile::exists(bin), qPrintable(bin));
        QProcess server;
        server.start(bin, {QStringLiteral("--scenario"), fixtures::demoScenarioPath(), QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(server.waitForStarted());
        QVERIFY(ScriptedClient::spin([&] { return server.canReadLine(); }, 10000));
        const QString line = QString::fromUtf8(server.readLine()).trimmed();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$")).match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));

        ScriptedClient c;
        QVERIFY(c.connectTo(quint16(m.captured(1).toUInt())));
        c.negotiate();
        ScriptedClient::Packet p;
        QVERIFY(c.next(1, &p));
        // N2 40 is the answer to a matching protocol version, as in the server's negotiation test.
        QCOMPARE(p.header.N2, 40);
        QVERIFY(c.ask(211, &p));
        QCOMPARE(p.header.Count, quint16(1));
        // The process is killed and waited for, so it is gone before the QProcess object is
        // destroyed.
        server.kill();
        server.waitForFinished();

        // A scenario that does not read stops the program with the reason.
        QTemporaryDir dir;
        const QString bad = dir.filePath(QStringLiteral("bad.json"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"users":[{"UserNo":1,"Nmae1":"x"}]})");
        f.close();
        // A scenario with a misspelt field makes the program exit with code 1 and name the field
        // on standard error.
        QProcess failing;
        failing.start(bin, {QStringLiteral("--scenario"), bad, QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(failing.waitForFinished(10000));
        QCOMPARE(failing.exitCode(), 1);
        QVERIFY(failing.readAllStandardError().contains("Nmae1"));
    }
};

QTEST_GUILESS_MAIN(AuctionScenarioTest)
#include "tst_auctionscenario.moc"
