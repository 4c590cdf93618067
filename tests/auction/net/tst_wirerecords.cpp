// Checks that hold for every wire record alike, walked over the one list of them, and the refusal
// of numbers that no record may carry.
#include "auction/net/wirerecords.h"
#include "tst_offsethelpers.h"

#include <QRegularExpression>
#include <QtTest>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace {

// Runs f.template operator()<T>() for the list's record whose name is the given one.
template <class F>
bool withRecord(const QString &name, F &&f)
{
    bool found = false;
    AllWireRecords::forEach([&]<class T>() {
        if (!found && name == QLatin1String(wireRecordName<T>())) {
            found = true;
            f.template operator()<T>();
        }
    });
    return found;
}

// Bytes that make every field hold something. Each is below 0x40, so no Double read from them is
// NaN or infinite (those need the top byte to be 0x7F or 0xFF).
QByteArray patterned(int size, int salt)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 37 + salt * 11 + 5) & 0x3F);
    return out;
}

void putDouble(QByteArray &image, int at, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian<quint64>(bits, image.data() + at);
}

} // namespace

class WireRecordsTest : public QObject
{
    Q_OBJECT
private slots:
    void namesAreUnique()
    {
        std::set<std::string> names;
        for (const WireRecordInfo &info : AllWireRecords::infos()) {
            QVERIFY2(names.insert(info.name).second, info.name);
            QVERIFY(info.size > 0);
        }
        QCOMPARE(int(names.size()), AllWireRecords::count);
    }

    void everyRecord_data()
    {
        QTest::addColumn<QString>("record");
        for (const WireRecordInfo &info : AllWireRecords::infos())
            QTest::newRow(info.name) << QString::fromLatin1(info.name);
    }
    // What is read from any image of the record's size is the whole record: it consumes exactly
    // its size, writes back to an image of that size, and reading that image again gives the same
    // image (so no field is lost or moved between reading and writing). One byte less is short.
    void everyRecord()
    {
        QFETCH(QString, record);
        const bool found = withRecord(record, [&]<class T>() {
            QCOMPARE(fieldsWidth<T>(), T::Size);
            for (int salt = 0; salt < 3; ++salt) {
                const QByteArray image = patterned(T::Size, salt);
                RecordReader r(image);
                const T first = T::read(r);
                QVERIFY(r.ok());
                QCOMPARE(r.pos(), T::Size);
                const QByteArray written = imageOf(first);
                QCOMPARE(written.size(), qsizetype(T::Size));
                QCOMPARE(imageOf(fromImage<T>(written)), written);
            }
            const QByteArray image = patterned(T::Size, 7);
            RecordReader shortReader(image.constData(), T::Size - 1);
            T::read(shortReader);
            QVERIFY(!shortReader.ok());

            // A list payload of two and a half records announced as five gives two.
            const QByteArray payload = patterned(T::Size, 1) + patterned(T::Size, 2) + image.left(T::Size / 2);
            QCOMPARE(readRecords<T>(payload, 5).size(), qsizetype(2));
        });
        QVERIFY2(found, qPrintable(record));
    }

    void nonFiniteNumbersDropTheRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("offset");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("kept");
        const struct
        {
            const char *record;
            int offset; // of a price (or rate) the record carries
        } prices[] = {
            {"TParti", 67},          {"TLotInfo", 105},          {"TIntervallPrice", 4},
            {"TRoundResult", 105},   {"TBidRequest", 4},         {"TTLFPurchaseRec", 72},
            {"TTLFPurchaseUpdate", 121}, {"TFloorPurchaseHead", 105}, {"TTLFSaleLineRec", 77},
            {"TOilotRateGOLV", 8},
        };
        const double inf = std::numeric_limits<double>::infinity();
        for (const auto &p : prices) {
            const QString name = QString::fromLatin1(p.record);
            QTest::addRow("%s NaN", p.record) << name << p.offset << std::numeric_limits<double>::quiet_NaN() << false;
            QTest::addRow("%s +inf", p.record) << name << p.offset << inf << false;
            QTest::addRow("%s -inf", p.record) << name << p.offset << -inf << false;
            QTest::addRow("%s finite", p.record) << name << p.offset << 1234.5 << true;
        }
    }
    // The bad record is dropped with a log line, like a short one; the sound record after it in
    // the same payload still arrives.
    void nonFiniteNumbersDropTheRecord()
    {
        QFETCH(QString, record);
        QFETCH(int, offset);
        QFETCH(double, value);
        QFETCH(bool, kept);
        const bool found = withRecord(record, [&]<class T>() {
            QByteArray bad = imageOf(T());
            putDouble(bad, offset, value);
            QVERIFY(offset + 8 <= T::Size);
            const T probe = fromImage<T>(bad);
            // The value lands in a field that carries all eight bytes.
            QCOMPARE(imageOf(probe).mid(offset, 8), bad.mid(offset, 8));

            T sound;
            const QByteArray payload = bad + imageOf(sound);
            if (!kept)
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression(QStringLiteral("^Record 0 of %1 bytes .*not finite").arg(T::Size)));
            const QList<T> records = readRecords<T>(payload, 2);
            QCOMPARE(records.size(), qsizetype(kept ? 2 : 1));
            QCOMPARE(imageOf(records.last()), imageOf(sound));

            // A packet of one record: nothing comes back, so the caller ignores the packet.
            if (!kept)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not finite")));
            QCOMPARE(readRecords<T>(bad, 1).isEmpty(), !kept);
        });
        QVERIFY2(found, qPrintable(record));
    }

    void numbersTheClientNeverReadsKeepTheRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("offset");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("read");
        const struct
        {
            const char *record;
            const char *field;
            int offset;
        } unread[] = {
            {"TLotInfo", "ResultTime", 359}, // set here when the round's result comes
            {"TLotInfo", "StopPrice", 342},  // the server's, to stop its counter at
            {"TOBuyerCredit", "CreditValue3", 24},
            {"TDayPurchase", "OwnVesselKg", 96},
            {"TOUser", "KgThisYear", 223}, // only shown
            {"TOUser", "KrThisYear", 231},
        };
        const double inf = std::numeric_limits<double>::infinity();
        for (const auto &u : unread) {
            const QString name = QString::fromLatin1(u.record);
            QTest::addRow("%s %s NaN", u.record, u.field) << name << u.offset << std::numeric_limits<double>::quiet_NaN() << 0.0;
            QTest::addRow("%s %s +inf", u.record, u.field) << name << u.offset << inf << 0.0;
            QTest::addRow("%s %s -inf", u.record, u.field) << name << u.offset << -inf << 0.0;
            QTest::addRow("%s %s finite", u.record, u.field) << name << u.offset << 46367.625 << 46367.625;
        }
    }
    // A figure the client never reads cannot cost it a lot, a credit or a day's purchase: the
    // record arrives whole, with nothing in that field that could show or go back on the wire.
    void numbersTheClientNeverReadsKeepTheRecord()
    {
        QFETCH(QString, record);
        QFETCH(int, offset);
        QFETCH(double, value);
        QFETCH(double, read);
        const bool found = withRecord(record, [&]<class T>() {
            QByteArray image = patterned(T::Size, 2);
            putDouble(image, offset, value);
            const QList<T> records = readRecords<T>(image + patterned(T::Size, 3), 2);
            QCOMPARE(records.size(), qsizetype(2));
            // The same record as one that carried the value read in the field.
            QByteArray expected = image;
            putDouble(expected, offset, read);
            QCOMPARE(imageOf(records.first()), imageOf(fromImage<T>(expected)));
            QCOMPARE(imageOf(records.first()).mid(offset, 8), expected.mid(offset, 8));
        });
        QVERIFY2(found, qPrintable(record));

        // Through the lot list as the clock loads it.
        if (record == QLatin1String("TLotInfo")) {
            TLotInfo lot;
            lot.RecId = 7;
            lot.PriceBegin = 20;
            QByteArray image = imageOf(lot);
            putDouble(image, offset, value);
            std::unique_ptr<TLotInfoList> lots;
            LoadLots(lots, image, 1);
            QVERIFY(lots);
            QCOMPARE(lots->Count(), 1);
            QCOMPARE(lots->Items(0).RecId, 7);
            QCOMPARE(lots->Items(0).PriceBegin, 20.0);
        }
    }

    // A list drops the bad record, keeps the others, and does not call the payload short.
    void listKeepsTheSoundRecords()
    {
        TLotInfo first;
        first.RecId = 1;
        first.PriceBegin = std::numeric_limits<double>::quiet_NaN();
        TLotInfo second;
        second.RecId = 2;
        second.PriceBegin = 20;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not finite")));
        TLotInfoList lots;
        lots.AddFromPayload(imageOf(first) + imageOf(second), 2);
        QCOMPARE(lots.Count(), 1);
        QCOMPARE(lots.Items(0).RecId, 2);
        QCOMPARE(lots.Items(0).PriceBegin, 20.0);
    }

    void userRoleAndBidStateByName()
    {
        TOUser u;
        QCOMPARE(u.bidState(), BidState::NotBidding);
        u.setRole(UserRole::AuctionHolder);
        u.setBidState(BidState::LostConnection);
        const QByteArray image = imageOf(u);
        QCOMPARE(i32At(image, 4 + 52 + 156), 2);
        QCOMPARE(u8At(image, 4 + 52 + 156 + 4 + 1), quint8(1));
        const TOUser back = fromImage<TOUser>(image);
        QCOMPARE(back.role(), UserRole::AuctionHolder);
        QCOMPARE(back.bidState(), BidState::LostConnection);
    }
};

QTEST_GUILESS_MAIN(WireRecordsTest)
#include "tst_wirerecords.moc"
