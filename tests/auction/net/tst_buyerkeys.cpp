/*
 * Tests the buyer key and buyer lock records, their lists, and the settings store that can
 * remember a buyer's key. The records are checked against fixed wire images: one id, then
 * 255-character string slots of 256 bytes at 4, 260 and 516, and for a key 16 zero bytes at 772.
 * The lists are checked for which match they find and delete when ids repeat. The registry keeps
 * its values in QSettings; init points QSettings at a temporary folder and clears the values
 * there, so each test starts with nothing stored. Tests that need another place call useSettingsIn
 * themselves.
 */
#include "auction/net/buyerkeys.h"
#include "wireimage.h"

#include "shared/Pelmor_errors.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

class BuyerKeysTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_settingsDir;

    void useSettingsIn(const QString &dir)
    {
        // Both the native and the ini user paths are set, so the settings land in the given folder
        // whichever of the two formats the registry uses.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
    }

private slots:
    void init()
    {
        QVERIFY(m_settingsDir.isValid());
        useSettingsIn(m_settingsDir.path());
        // QtTest runs init before each test function, so clearing here means no test sees values
        // saved by an earlier one.
        QSettings(QStringLiteral("Trivex"), QStringLiteral("Bidmoor")).clear();
    }

    void keyLayout()
    {
        WireImage img(TBuyerKey::Size);
        // Slots start at 4, 260 and 516, each 256 bytes apart; 516 + 256 = 772, and the 16
        // trailing bytes make TBuyerKey::Size 788.
        img.i32(0, 31)
            .str(4, 255, QStringLiteral("Fiskakeypararnir í Klaksvík"))
            .str(260, 255, QStringLiteral("7, 70,140"))
            .str(516, 255, QStringLiteral("høgur-laksur"));
        TBuyerKey k;
        ROUND_TRIP(img, k);  // the 16 bytes at 772 come back as zeros
        QCOMPARE(k.KeyId, 31);
        QCOMPARE(k.Title, QStringLiteral("Fiskakeypararnir í Klaksvík"));
        QCOMPARE(k.KeyBuyers, QStringLiteral("7, 70,140"));
        QCOMPARE(k.Key, QStringLiteral("høgur-laksur"));
    }

    void lockLayout()
    {
        WireImage img(TBuyerLock::Size);
        img.i32(0, -77001);
        TBuyerLock l;
        ROUND_TRIP(img, l);  // the 255 bytes after the id come back as zeros
        QCOMPARE(l.LockId, -77001);
    }

    void overlongKeyStringsClamp()
    {
        WireImage img(TBuyerKey::Size);
        img.i32(0, 5);
        QByteArray wire = img.wire();
        wire[4] = char(0xFF);  // 255 is the width itself: nothing to clamp, nothing spills
        wire[260] = char(0xFF);
        wire[516] = char(0xFF);
        // The length bytes of 255 are read back as full 255-character strings from one record,
        // with no bytes taken from the next slot.
        const QList<TBuyerKey> keys = readRecords<TBuyerKey>(wire, 1);
        QCOMPARE(keys.size(), 1);
        QCOMPARE(keys[0].Title.size(), 255);
        QCOMPARE(keys[0].Key.size(), 255);
        TBuyerKey longer;
        // A 400-character key is written as 255 characters, so its length byte at 516 is 255, and
        // the record keeps its size with the tail still zero.
        longer.Key = QString(400, QLatin1Char('k'));
        const QByteArray out = writeRecords(QList<TBuyerKey>{longer});
        QCOMPARE(out.size(), TBuyerKey::Size);
        QCOMPARE(quint8(out[516]), quint8(255));
        QCOMPARE(out.mid(772), QByteArray(16, '\0'));
    }

    void hasBuyer_data()
    {
        QTest::addColumn<QString>("buyers");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("has");
        // Numbers are compared whole after trimming blanks, so 7 matches neither 17 nor 27 but
        // does match the 7 in "7,70". An empty list holds no buyer, not even 0.
        QTest::newRow("no partial match") << "17,27" << 7 << false;
        QTest::newRow("exact among longer") << "7,70" << 7 << true;
        QTest::newRow("blanks around") << " 12 , 7 " << 7 << true;
        QTest::newRow("empty") << "" << 0 << false;
    }
    void hasBuyer()
    {
        QFETCH(QString, buyers);
        QFETCH(int, number);
        QFETCH(bool, has);
        TBuyerKey k;
        k.KeyBuyers = buyers;
        QCOMPARE(k.HasBuyer(number), has);
    }

    void listsFindAndDeleteFirstOnly()
    {
        TBuyerKeyList keys;
        // Ids 4, 9, 4 get titles "0", "1", "2", the count before each add, so the title shows
        // which duplicate a lookup returned.
        for (int id : {4, 9, 4}) {
            TBuyerKey k;
            k.KeyId = id;
            k.Title = QString::number(keys.Count());
            keys.Add(k);
        }
        // FindById returns the first match and DeleteById removes only the first. After the delete
        // the remaining 4 is the one titled "2", and an unknown id changes nothing.
        QCOMPARE(keys.FindById(4)->Title, QStringLiteral("0"));
        keys.DeleteById(4);
        QCOMPARE(keys.Count(), 2);
        QCOMPARE(keys.GetItem(0).KeyId, 9);
        QCOMPARE(keys.FindById(4)->Title, QStringLiteral("2"));
        keys.DeleteById(123);
        QCOMPARE(keys.Count(), 2);
        QVERIFY(!keys.FindById(123));

        TBuyerLockList locks;
        TBuyerLock l;
        l.LockId = 3;
        locks.Add(l);
        locks.Add(l);
        locks.DeleteById(3);
        QCOMPARE(locks.Count(), 1);
        QVERIFY(locks.FindById(3));
    }

    void loadingReplacesTheList()
    {
        // The list pointer starts empty, and LoadBuyerKeys creates the list it fills.
        std::unique_ptr<TBuyerKeyList> BuyerKeys;
        QList<TBuyerKey> sent;
        for (int i = 1; i <= 3; ++i) {
            TBuyerKey k;
            k.KeyId = i;
            sent.append(k);
        }
        const QByteArray payload = writeRecords(sent);
        LoadBuyerKeys(BuyerKeys, payload, 3);
        QCOMPARE(BuyerKeys->Count(), 3);
        // A count beyond the payload takes only the whole records there.
        LoadBuyerKeys(BuyerKeys, payload.left(2 * TBuyerKey::Size + 10), 3);
        QCOMPARE(BuyerKeys->Count(), 2);
        QCOMPARE(BuyerKeys->GetItem(1).KeyId, 2);
        // An empty payload with a count of 0 still leaves a list, now empty, rather than a null
        // pointer.
        LoadBuyerKeys(BuyerKeys, QByteArray(), 0);
        QVERIFY(BuyerKeys);
        QCOMPARE(BuyerKeys->Count(), 0);
    }

    void registryFirstStartWritesDefaults()
    {
        // Building a registry when nothing is stored writes the defaults at once: RememberBuyerKey
        // as 0 and BuyerKey as empty.
        TBuyerKeyRegistry reg;
        QCOMPARE(reg.Remember, false);
        QCOMPARE(reg.Key, QString());
        QSettings stored(QStringLiteral("Trivex"), QStringLiteral("Bidmoor"));
        QVERIFY(stored.contains(QStringLiteral("RememberBuyerKey")));
        QVERIFY(stored.contains(QStringLiteral("BuyerKey")));
        QCOMPARE(stored.value(QStringLiteral("RememberBuyerKey")).toInt(), 0);
        QCOMPARE(stored.value(QStringLiteral("BuyerKey")).toString(), QString());
    }

    void registrySavesAndReadsBack()
    {
        {
            // The first registry goes out of scope before the second is built, so the second one
            // reads its values from storage; Remember is stored as the integer 1.
            TBuyerKeyRegistry reg;
            reg.Remember = true;
            reg.Key = QStringLiteral("høgur-laksur");
            reg.Save();
        }
        TBuyerKeyRegistry again;
        QCOMPARE(again.Remember, true);
        QCOMPARE(again.Key, QStringLiteral("høgur-laksur"));
        QSettings stored(QStringLiteral("Trivex"), QStringLiteral("Bidmoor"));
        QCOMPARE(stored.value(QStringLiteral("RememberBuyerKey")).toInt(), 1);
    }

    // Something other than the settings file where the remembered key is kept: QSettings would
    // read a named pipe for good and /dev/zero without end. Nothing is read or written there; the
    // reason names the file, for the box at the start.
    void registryThatIsNoFileIsNotRead_data() { fixtures::addObstacleRows(QStringLiteral("1 MB")); }
    void registryThatIsNoFileIsNotRead()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        // A folder of its own: what is put in the way stays there after the row.
        QTemporaryDir dir;
        useSettingsIn(dir.path());
        const QString file = TBuyerKeyRegistry::FileName();
        // The settings file is a .conf file in a subfolder of the folder the settings were pointed
        // at.
        QCOMPARE(file, QDir(dir.path()).filePath(QStringLiteral("Trivex/Bidmoor.conf")));
        QString error;
        QVERIFY2(TBuyerKeyRegistry::Readable(&error), qPrintable(error));
        // This registry is built while the file is still normal, so that Save can later be tried
        // on an existing object.
        TBuyerKeyRegistry reg;
        QFile::remove(file);
        // The real file is removed first so the obstacle can take its path, and its kind is noted
        // to check afterwards that nothing touched it.
        QVERIFY(fixtures::putInTheWay(what, file, TBuyerKeyRegistry::ReadCap));
        const unsigned kind = fixtures::kindAt(file);

        QVERIFY(!TBuyerKeyRegistry::Readable(&error));
        // The reason must name the file and say why it was refused, so the box shown at the start
        // can report both.
        QVERIFY2(error.contains(QStringLiteral("Bidmoor.conf")) && error.contains(reason), qPrintable(error));
        QVERIFY_THROWS_EXCEPTION(EInOutError, TBuyerKeyRegistry());
        reg.Remember = true;
        QVERIFY_THROWS_EXCEPTION(EInOutError, reg.Save());
        QCOMPARE(fixtures::kindAt(file), kind);
    }

    void registryThatCannotBeCreatedRaises()
    {
        // Settings kept under a path that is a plain file can never be stored.
        QTemporaryDir dir;
        // An empty plain file is made, and the settings path is then pointed at it, so no settings
        // file can ever be created below it.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        useSettingsIn(blocker.fileName());
        try {
            TBuyerKeyRegistry reg;
            QFAIL("no exception");
        } catch (const std::runtime_error &e) {
            // The constructor fails with a std::runtime_error carrying this message, not with a
            // silent default.
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Failed to create registry key"));
        }
    }
};

// The GUI-less main is enough here, since no test in this file makes a widget.
QTEST_GUILESS_MAIN(BuyerKeysTest)
#include "tst_buyerkeys.moc"
