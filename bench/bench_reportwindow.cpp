// Bidmoor's own reports in the report window (800 x 600), at the sizes a day gives them:
// - "Boðrundir" of a 5,000- and a 20,000-round day, whole (as it was shown) and a part at a time;
// - the received messages and the registered purchases of a long day, likewise;
// - a lot's name of 300,000 letters from the server in the bid rounds and the price response;
// - the busy day's price response (500 rounds of 50 bidders, 25 parts) saved as one PDF.
// Figures: the processor time of the window's thread in milliseconds until laid out (or saved;
// on a shared machine the wall clock mostly measures the other processes), and the most memory the
// process held above what it held before, in MB. Each report is measured in parts before it is
// measured whole, so that what the whole page held is not counted to its parts. --quick leaves out
// the whole 20,000-round page.
#include "auction/client/htmlshow.h"
#include "auction/session/reportpages.h"
#include "shared/peakmemory.h"
#include "support/benchtiming.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFile>
#include <QTextBrowser>

#include <cstdio>

namespace {

// The report window as the reports open it, resized to 800 x 600: the time until the part shown
// is laid out, the first part on opening, each other one on "Næsta".
class Window
{
public:
    explicit Window(const QString &page, const QStringList &parts)
    {
        m_path = m_dir.filePath(QStringLiteral("report.html"));
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(page.toUtf8());
        m_window.resize(800, 600);
        m_parts = parts;
    }
    double open()
    {
        return timed([&] {
            m_window.NavigateParts(m_path, m_parts);
            m_window.show();
        });
    }
    double next()
    {
        return timed([&] { m_window.ShowPart(m_window.ShownPart() + 1); });
    }
    int parts() const { return m_window.PartCount(); }

private:
    template <typename F>
    double timed(F f)
    {
        const double start = benchtiming::threadCpuMs();
        f();
        QApplication::processEvents();
        m_window.Browser()->document()->documentLayout()->documentSize();
        return benchtiming::threadCpuMs() - start;
    }
    QTemporaryDir m_dir;
    QString m_path;
    QStringList m_parts;
    TformHtmlShow m_window;
};

void whole(const char *what, const QString &page)
{
    const peakmemory::Meter meter;
    const double ms = Window(page, {}).open();
    std::printf("  %-46s whole: %8.0f ms, %4lld MB\n", what, ms, meter.growthMb());
    std::fflush(stdout);
}

void inParts(const char *what, const QString &page, const QStringList &parts)
{
    const peakmemory::Meter meter;
    Window window(page, parts);
    const double first = window.open();
    double slowest = first;
    for (int i = 1; i < window.parts(); ++i)
        slowest = std::max(slowest, window.next());
    std::printf("  %-46s %3d parts: first %6.0f ms, slowest %6.0f ms, %4lld MB\n", what, window.parts(), first, slowest,
                meter.growthMb());
    std::fflush(stdout);
}

QList<TLotInfo> day(int rounds, const QString &text = QString())
{
    QList<TLotInfo> lots;
    for (int i = 0; i < rounds; ++i) {
        TLotInfo lot;
        lot.LotText = text.isEmpty() ? QStringLiteral("Toskur 2-3 kg, Norðborg KG 123 (%1)").arg(i + 1) : text;
        lot.PriceBegin = 20;
        lot.IntervallDown = 0.5;
        lot.IntervallUp = 0.25;
        lot.PriceEnd = 17.5;
        lot.Winner = QStringLiteral("Keypari %1").arg(100 + i % 50);
        lot.Activated = 45356.25 + i / 86400.0 * 20;
        lot.ResultTime = lot.Activated + 12.0 / 86400.0;
        lots << lot;
    }
    return lots;
}

QString priceResponseAnswer(int rounds, int bidders, const QString &lotText = QStringLiteral("Toskur"))
{
    const QString bidder = QStringLiteral("<state buyerid=\"1001\" buyername=\"Keypari\" price_begin=\"12.5\" "
                                          "price_end=\"11\" ntuser=\"pc\" computername=\"PC-1\"/>");
    QString answer = QStringLiteral("<r>");
    for (int r = 0; r < rounds; ++r)
        answer += QStringLiteral("<lot recid=\"%1\" text=\"%2\" pricebegin=\"20\">").arg(r + 1).arg(lotText)
                  + bidder.repeated(bidders) + QStringLiteral("</lot>");
    return answer + QStringLiteral("</r>");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QLatin1String("--quick"));

    std::printf("Bid rounds (\"Boðrundir\"), %d rounds a part:\n", TableRowsPerPart);
    for (const int rounds : {5000, 20000}) {
        const QList<TLotInfo> lots = day(rounds);
        const QByteArray what = QByteArray::number(rounds) + " rounds";
        const QString page = BidRoundsPage(lots);
        inParts(what.constData(), page, TablePageParts(page, TableRowsPerPart));
        if (rounds == 5000 || !quick)
            whole(what.constData(), page);
    }

    std::printf("Other reports of a long day, %d rows a part:\n", TableRowsPerPart);
    QStringList messages;
    for (int i = 0; i < 5000; ++i)
        messages << QStringLiteral("105-03-2024 %1:%2:%3 <Keypari %4>Hevur tú fingið boðini um Toskin?")
                        .arg(6 + i / 3600, 2, 10, QLatin1Char('0'))
                        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                        .arg(i % 60, 2, 10, QLatin1Char('0'))
                        .arg(i % 40);
    const QString received =
        ReceivedMessagesPage(messages, ReceivedMessagesPeriod(PeriodRange, 0, 0, QDate(2024, 3, 5), QDate(2024, 3, 5)));
    inParts("5,000 received messages", received, TablePageParts(received, TableRowsPerPart));
    whole("5,000 received messages", received);
    PurchaseList purchases;
    for (int i = 0; i < 5000; ++i)
        purchases.Add(QStringLiteral("Keypt: 1.250 kg Toskur 2-3 kg frá Norðborg KG 123 á 17,50 kr (%1)").arg(i), 1, 400,
                      true);
    const QString registered = RegisteredPurchasesPage(purchases, 45356.5);
    inParts("5,000 registered purchases", registered, TablePageParts(registered, TableRowsPerPart));
    whole("5,000 registered purchases", registered);

    std::printf("A lot's name of 300,000 letters from the server:\n");
    const QString word(300000, QLatin1Char('W'));
    whole("bid rounds, one round", BidRoundsPage(day(1, word)));
    whole("price response, one round of 5 bidders", *PriceResponsePage(priceResponseAnswer(1, 5, word)));

    std::printf("The busy day's price response saved as PDF (A4), part after part:\n");
    {
        const QString page = *PriceResponsePage(priceResponseAnswer(500, 50));
        const QStringList parts = PriceResponseParts(page, PriceResponseRowsPerPart);
        QTemporaryDir dir;
        TformHtmlShow window;
        window.NavigateParts(dir.filePath(QStringLiteral("report.html")), parts);
        const peakmemory::Meter meter;
        const double start = benchtiming::threadCpuMs();
        const bool saved = window.SavePdf(dir.filePath(QStringLiteral("report.pdf")));
        const double ms = benchtiming::threadCpuMs() - start;
        std::printf("  25,000 bidder rows in %lld parts: %s in %8.0f ms, %4lld MB, %lld kB of PDF\n", qint64(parts.size()),
                    saved ? "saved" : "NOT saved", ms, meter.growthMb(),
                    QFileInfo(dir.filePath(QStringLiteral("report.pdf"))).size() / 1024);
    }
    return 0;
}
