#include "shared/xmlguard.h"

#include <QDomDocument>
#include <QtTest>

class XmlGuard : public QObject
{
    Q_OBJECT
private slots:
    void docTypeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain document") << QByteArray("<?xml version=\"1.0\"?><a><b>1</b></a>") << false;
        QTest::newRow("comment and processing instruction before the root")
            << QByteArray("<?xml version=\"1.0\"?><!-- c --><?pi x?><a/>") << false;
        QTest::newRow("predefined entities only") << QByteArray("<a>&amp;&lt;&#268;</a>") << false;
        QTest::newRow("external DTD") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"a.dtd\"><a/>") << true;
        QTest::newRow("empty internal subset") << QByteArray("<!DOCTYPE a []><a/>") << true;
        // Thousands of references to one entity of thousands of characters: gigabytes if expanded.
        QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]><a>";
        for (int i = 0; i < 20000; ++i)
            bomb += "&e;";
        bomb += "</a>";
        QTest::newRow("entity expansion") << bomb << true;
        QTest::newRow("not XML at all") << QByteArray("INF") << false;
    }
    void docTypeIsRefused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, refused);
        QCOMPARE(xmlguard::declaresDocType(xml), refused);
        QCOMPARE(xmlguard::declaresDocType(QString::fromLatin1(xml)), refused);
        QDomDocument doc;
        QString message;
        const bool parsed = xmlguard::setContent(doc, xml, &message);
        if (refused) {
            QVERIFY(!parsed);
            QCOMPARE(message, xmlguard::docTypeRefusedText());
            QVERIFY(doc.documentElement().isNull());
        }
    }
};

QTEST_GUILESS_MAIN(XmlGuard)
#include "tst_xmlguard.moc"
