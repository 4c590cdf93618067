#include "shared/hostileinput.h"
#include "shared/peakmemory.h"
#include "shared/ui/pageshape.h"
#include "shared/ui/sealedtextdocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QTextBrowser>
#include <QtTest>

namespace {

using namespace hostileinput;

// Terms as a server writes them by hand: paragraphs left open, a font around them.
QString handWrittenTerms(int paragraphs)
{
    return QStringLiteral("<html><head><title>Treytir</title><style>p { margin: 4px }</style></head><body><font face=Arial>"
                          "<h2>Treytir fyri keyp</h2>")
           + QStringLiteral("<p>Keyparin gongur inn &aacute; treytirnar <b>til fulnar</b>, <i>eisini</i> fyri "
                            "<a href='https://example.invalid'>flutning</a>.")
                 .repeated(paragraphs)
           + QStringLiteral("<ul><li>Gjalda&eth;<li>Flutt<li>Goymt</ul></body></html>");
}

// The received messages as the report writes them: one table, a row per message.
QString messageList(int rows)
{
    return QStringLiteral("<table width='90%' cellspacing='0' cellpadding='0'align='center'><tr bgcolor='#53A6A6'>"
                          "<td>M&oacute;ttiki&eth;</td><td>Send av</td><td>On-line</td><td>Bo&eth;</td></tr>"
                          "</font><font face='Arial' size='-1'>")
           + QStringLiteral("<tr><td>05-03-2024 10:15:00</td><td>Gestur</td><td>ja</td><td>Gott bo&eth;</td></tr>").repeated(rows)
           + QStringLiteral("</table></font>");
}

const QString OwnPicture = QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-ok-16.png");

} // namespace

class PageShape : public QObject
{
    Q_OBJECT
private slots:
    // Each page is shown in a sealed text browser as a window does: pages as the programs and their
    // server write them are laid out; pages whose layout would cost without end show their words
    // as plain text, with a log line. Laying out what is shown takes memory far below any limit.
    void pagesShowLaidOutOrAsText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("refusal"); // a word of the log line; empty: laid out
        QTest::newRow("terms of 300 open paragraphs") << handWrittenTerms(300) << QString();
        QTest::newRow("the price response of a day, 300 rounds of 20 bidders") << priceResponse(300, 20) << QString();
        QTest::newRow("a message list of 2,000 rows") << messageList(2000) << QString();
        QTest::newRow("tables three deep") << nestedTables(3) << QString();
        QTest::newRow("tables as deep as the bound") << nestedTables(DefaultPageBounds.maxTableDepth) << QString();
        QTest::newRow("18 nested tables (774 bytes)") << nestedTables(18) << QStringLiteral("tables nested more than 8");
        QTest::newRow("5,000 nested tables (215 KB)") << nestedTables(5000) << QStringLiteral("tables nested");
        QTest::newRow("many tables each eight deep") << nestedTables(8).repeated(1000) << QStringLiteral("steps to lay out");
        QTest::newRow("cells without a row find the row before them") << QStringLiteral("<td><table>").repeated(5000)
                                                                       << QString();
        QTest::newRow("tables behind a quote inside a word")
            << QStringLiteral("<b x=a\"b><table><tr><td>").repeated(20) << QStringLiteral("tables nested");
        QTest::newRow("tables in paragraphs in cells")
            << QStringLiteral("<p><table><tr><td>x").repeated(20) << QStringLiteral("tables nested");
        QTest::newRow("10,000 nested bold") << QStringLiteral("<b>").repeated(10000) + QStringLiteral("x")
                                            << QStringLiteral("elements nested");
        QTest::newRow("100,000 fonts never closed") << QStringLiteral("<font>x").repeated(100000)
                                                    << QStringLiteral("elements nested");
        QTest::newRow("names the parser does not know nest") << QStringLiteral("<?x>").repeated(5000)
                                                             << QStringLiteral("elements nested");
        QTest::newRow("200,000 paragraphs") << QStringLiteral("<p>x").repeated(200000) << QStringLiteral("elements");
        QTest::newRow("400 references to an own picture")
            << QStringLiteral("<img src=\"qrc%1\">").arg(OwnPicture).repeated(400) << QString();
        QTest::newRow("20,000 references to an own picture")
            << QStringLiteral("<img src=\"qrc%1\">").arg(OwnPicture).repeated(20000) << QStringLiteral("pictures");
        QTest::newRow("backgrounds of cells") << QStringLiteral("<table>") + QStringLiteral("<tr><td background=x>x").repeated(5000)
                                              << QStringLiteral("pictures");
        QTest::newRow("a paragraph of 20,000 words") << QStringLiteral("<p>") + QStringLiteral("xxxxxxxxx ").repeated(20000)
                                                    << QStringLiteral("break into lines");
        QTest::newRow("a million characters between line breaks")
            << QStringLiteral("xxxxxxxxx <br>").repeated(100000) << QStringLiteral("break into lines");
        // Shown as text, the words are cut and broken without looking back over what came before.
        QTest::newRow("a million ampersands without an end") << QStringLiteral("&").repeated(1000000)
                                                               << QStringLiteral("break into lines");
        QTest::newRow("one long word after an early blank")
            << QStringLiteral("x ") + QStringLiteral("x").repeated(1900000) << QStringLiteral("break into lines");
        QTest::newRow("a thousand paragraphs of 3,000 characters")
            << (QStringLiteral("<p>") + QStringLiteral("xxxxxxxxx ").repeated(300) + QStringLiteral("</p>")).repeated(1000)
            << QString();
        QTest::newRow("16 MB of text in short paragraphs")
            << (QStringLiteral("<p>") + QStringLiteral("xxxxxxxxx ").repeated(100)).repeated(16 * 1024)
            << QStringLiteral("characters");
        QTest::newRow("a style sheet's picture behind every paragraph")
            << QStringLiteral("<style>p { background-image: u\\72 l(x) }</style>") + QStringLiteral("<p>x").repeated(5000)
            << QStringLiteral("pictures");
    }
    void pagesShowLaidOutOrAsText()
    {
        QFETCH(QString, html);
        QFETCH(QString, refusal);
        QCOMPARE(pageRefusal(html).isEmpty(), refusal.isEmpty());
        QVERIFY2(pageRefusal(html).contains(refusal), qPrintable(pageRefusal(html)));
        const peakmemory::Meter meter;
        QTextBrowser browser;
        browser.resize(800, 600);
        sealTextEdit(&browser);
        if (!refusal.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is shown as plain text: it has .*%1")
                                                                      .arg(QRegularExpression::escape(refusal))));
        showPage(&browser, html);
        browser.show();
        QVERIFY(browser.document()->documentLayout()->documentSize().height() > 0);
        if (!refusal.isEmpty())
            QCOMPARE(browser.toPlainText(), pageText(html));
        QVERIFY2(meter.below(200), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
    }

    void textOfARefusedPage()
    {
        const QString page = QStringLiteral("<html><head><title>Treytir</title><style>p {}</style></head><body>"
                                            "<h1>Treytir</h1><p>Fyrsta <b>grein</b> &aacute;   t&iacute;&eth;\n"
                                            "<p>Onnur&nbsp;grein &amp; &#248;ll<br>n&aelig;sta linja<table><tr><td>a<td>b"
                                            "<tr><td>c</table>&unknown; endi</body></html>");
        QCOMPARE(pageText(page), QString::fromUtf8("Treytir\n\nFyrsta grein á tíð\n\nOnnur grein & øll\nnæsta linja\n\n"
                                                   "a\tb\nc\n\n&unknown; endi"));
        // What a window shows of a refused page at once: lines broken at a blank, or where there
        // is none, and the text cut with a line that says so.
        const QStringList lines = pageText(QStringLiteral("xxxxxxxxx ").repeated(250) + QStringLiteral("y").repeated(2500))
                                      .split(u'\n');
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.at(0), QStringLiteral("xxxxxxxxx ").repeated(99) + QStringLiteral("xxxxxxxxx"));
        QCOMPARE(lines.at(3).size(), MaxTextLine);
        const QString note = QString::fromUtf8("(Restin av síðuni er ikki víst: hon er ov stór.)");
        const QString cut = pageText(QStringLiteral("<p>xxxxxxxxx ").repeated(100).repeated(4000));
        QVERIFY(cut.size() < MaxText + 100);
        QVERIFY(cut.endsWith(note));
        const QString shortLines = pageText(QStringLiteral("x<br>").repeated(200000));
        QCOMPARE(shortLines.count(u'\n'), MaxTextLines + 1);
        QVERIFY(shortLines.endsWith(note));
    }

    void anOwnPictureIsDecodedOnce()
    {
        QVERIFY(QFile::exists(OwnPicture));
        SealedTextDocument document;
        const QUrl url(QStringLiteral("qrc") + OwnPicture);
        const QImage first = document.resource(QTextDocument::ImageResource, url).value<QImage>();
        const QImage again = document.resource(QTextDocument::ImageResource, url).value<QImage>();
        QVERIFY(!first.isNull());
        QCOMPARE(again.cacheKey(), first.cacheKey());
    }
};

QTEST_MAIN(PageShape)
#include "tst_pageshape.moc"
