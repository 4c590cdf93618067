// The terms window: a page laid out as it came, or, past what a window lays out at once, its text
// with a line that tells the buyer why it shows so.
#include "auction/client/terms.h"
#include "shared/hostileinput.h"
#include "shared/outsidepages.h"

#include <QLabel>
#include <QTextBrowser>
#include <QtTest>

class Terms : public QObject
{
    Q_OBJECT
private slots:
    void aPageShownAsTextSaysSo_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("asText");
        QTest::newRow("the stand-in's terms")
            << QString::fromUtf8("<html><body><h1>Treytir</h1><p>Keypari góðtekur treytirnar.</p></body></html>") << false;
        QTest::newRow("200 KB of legal text") << outsidepages::legalTerms(200000, false) << false;
        QTest::newRow("tables nested 18 deep") << hostileinput::nestedTables(18) << true;
        QTest::newRow("200,000 paragraphs") << QStringLiteral("<p>x").repeated(200000) << true;
    }
    void aPageShownAsTextSaysSo()
    {
        QFETCH(QString, html);
        QFETCH(bool, asText);
        if (asText)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is shown as plain text")));
        TdfrmTerms terms;
        terms.setHtml(html);
        terms.show();
        QVERIFY(QTest::qWaitForWindowExposed(&terms));
        auto *browser = terms.findChild<QTextBrowser *>(QStringLiteral("WebBrowser1"));
        QVERIFY(browser);
        auto *note = terms.findChild<QLabel *>(QStringLiteral("lblShownAsText"));
        QVERIFY2(note, "the window has no line for a page shown as text");
        QCOMPARE(note->isVisible(), asText);
        if (asText) {
            // In the buyer's words: that the terms show as text, and why.
            QVERIFY2(note->text().contains(QString::fromUtf8("tekstur")), qPrintable(note->text()));
            QVERIFY2(note->text().contains(QString::fromUtf8("ov stór")), qPrintable(note->text()));
            QVERIFY(!note->text().contains(QLatin1String("tables")));
        }
    }
};

QTEST_MAIN(Terms)
#include "tst_terms.moc"
