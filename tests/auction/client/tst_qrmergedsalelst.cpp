// The printed merged sale list laid out from a generated sale day: pages and their footers, the
// blocks each on a page of their own with the cancelled landings last, the separators between
// lines, the lines' labels, and the refusal to print a list that a newer one has replaced.
#include "auction/client/qrmergedsalelst.h"
#include "platform/ui/reportpreview.h"
#include "shared/Pelmor_conversions.h"
#include "support/saleday.h"
#include "support/testdoubles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using report::Band;
using report::Element;
using H = SaleListBandHeights;

namespace {

// 5 March 2024 14:30.
constexpr TDateTime PrintTime = 45356.0 + 14.5 / 24;

// The small generated day with its second landing cancelled and the first floor line holding two
// containers.
void loadDay(SaleData &data)
{
    // The landing at index 1 is replaced by one built from its own fields with Cancelled set. The
    // block test expects it printed under "Ógilda", last.
    loadSaleDay(makeSaleDay(SaleDaySize::small()), data);
    TTLFLanding &landing = data.TLFLandings->Items(1);
    TTLFLandingRec fields = landing.Fields();
    fields.Cancelled = true;
    data.TLFLandings->ReplaceLanding(&landing, TLandingImage::of(fields));

    TSaleLineGOLV &floor = data.GOLVLines->Items(0);
    floor.Text = QStringLiteral("Partí (K12, K14)");
    for (const char *code : {"TN 101", "VA 202"}) {
        TSaleLineGOLV sub;
        sub.ParentLineNo = floor.LineNo;
        sub.VesselName = QStringLiteral("Sub");
        sub.VesselCode = QString::fromLatin1(code);
        sub.Qty = 1250;
        floor.SubLines.push_back(sub);
    }
}

TMergedSaleList sortedList(const SaleData &data)
{
    // The list is sorted before any form is built, so the block order the tests compute from
    // list.Items matches the printed order.
    TMergedSaleList list = BuildMergedSaleList(data);
    list.SortLists();
    return list;
}

// The text of the label at (x, y) of a band, x being its left edge, its right edge when it is
// right-aligned, its centre when centred; null when there is none.
QString labelAt(const Band &band, qreal x, qreal y)
{
    for (const Element &e : band.elements) {
        // Both sides get 1 added because qFuzzyCompare cannot compare against 0, and detail labels
        // sit at y = 0.
        if (e.kind != Element::Text || !qFuzzyCompare(e.rect.top() + 1, y + 1))
            continue;
        // The anchor is the right edge for right-aligned text, the centre for centred text, and
        // otherwise the left edge. A caller therefore passes whichever point the label is pinned
        // by.
        const qreal anchor = e.alignment & Qt::AlignRight     ? e.rect.right()
                             : e.alignment & Qt::AlignHCenter ? e.rect.center().x()
                                                              : e.rect.left();
        if (qFuzzyCompare(anchor, x))
            return e.text;
    }
    return QString();
}

bool isLine(const Band &band)
{
    // Line bands are known only by their height, so another band of the same height would count as
    // a line.
    return band.height == H::TelephoneLine || band.height == H::FloorLine;
}

QString runTool(const QString &tool, const QStringList &args)
{
    QProcess process;
    process.start(tool, args);
    // A start failure, a run past 60 seconds or a non-zero exit all give an empty string, and the
    // caller's contains checks then fail.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestQrMergedSaleLst : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each test gets a new prompter and a new generated day; cleanup drops the data before the
        // prompter.
        m_prompter.emplace();
        m_data = std::make_unique<SaleData>();
        loadDay(*m_data);
    }
    void cleanup()
    {
        m_data.reset();
        m_prompter.reset();
    }

    void everyPageHasTitleCaptionAndPageOfPages()
    {
        const TqrMergedSaleLst form(sortedList(*m_data), QStringLiteral("05-03-2024 14:00 (7) Telefon"), PrintTime);
        const int pages = form.PageCount();
        // The small day yields at least four pages. Each page must have the title once, the
        // caption, the print time from PrintTime to the second, and "Síða n av N".
        QVERIFY(pages >= 4);
        QCOMPARE(int(form.Pages().pages.size()), pages);
        for (int n = 0; n < pages; ++n) {
            const QStringList texts = form.Pages().pages[size_t(n)].texts();
            QCOMPARE(texts.count(QStringLiteral("Samlaður sølulisti")), 1);
            QVERIFY(texts.contains(QStringLiteral("05-03-2024 14:00 (7) Telefon")));
            QVERIFY(texts.contains(QStringLiteral("Prenta tann: 05-03-2024 14:30:00")));
            QVERIFY2(texts.contains(QStringLiteral("Síða %1 av %2").arg(n + 1).arg(pages)), qPrintable(texts.join('|')));
        }
        // Made from the day's lists, the form carries the sale's caption and the same pages.
        const auto fromData = TqrMergedSaleLst::FromSaleData(*m_data, PrintTime);
        QCOMPARE(fromData->PageCount(), pages);
        QVERIFY(!SaleCaption(*m_data).isEmpty());
        QVERIFY(fromData->Pages().pages.back().texts().contains(SaleCaption(*m_data)));
    }

    // Each block starts a page, in the order of its kind, the cancelled landings last as "Ógilda".
    void blocksOnNewPagesCancelledLast()
    {
        const TMergedSaleList list = sortedList(*m_data);
        QStringList expected;
        // The expected headers go kind 0, then 1, then 2, and each kind-2 block is named "Ógilda"
        // instead of its own name.
        for (int kind : {0, 1, 2})
            for (int i = 0; i < list.Count(); ++i)
                if (list.Items(i).Kind == kind)
                    expected << (kind == 2 ? QStringLiteral("Ógilda") : list.Items(i).Name);
        QVERIFY(expected.size() >= 3);
        QCOMPARE(expected.last(), QStringLiteral("Ógilda"));

        const TqrMergedSaleLst form(list, QString(), PrintTime);
        QStringList printed;
        int previousPage = -1;
        for (int n = 0; n < form.PageCount(); ++n)
            for (const report::DrawOp &op : form.Pages().pages[size_t(n)].ops)
                if (op.element.kind == Element::Text && op.element.color == Qt::white) {
                    QVERIFY(n > previousPage);
                    previousPage = n;
                    printed << op.element.text;
                }
        QCOMPARE(printed, expected);
    }

    // Lines at one sale place are parted by a dotted rule, at another by a solid one; the first
    // line under a sale-kind header has none.
    void separatorsFollowTheSalePlace()
    {
        const report::Report report = BuildMergedSaleListReport(sortedList(*m_data), QString(), PrintTime);
        QString previousPlace;
        // previousPlace carries over a sale-kind header, so the first line after a header is
        // exempt while the line after it is still compared with the last place seen.
        bool afterKindHeader = false;
        int dotted = 0, solid = 0, none = 0;
        for (const Band &band : report.body) {
            if (band.height == H::SaleKindHeader)
                afterKindHeader = true;
            if (!isLine(band))
                continue;
            // The place is the label at (56, 20) of a line band. The band's first element is the
            // rule above the line: dotted when the place repeats, solid when it changes.
            const QString place = labelAt(band, 56, 20);
            const Element &first = band.elements.front();
            if (afterKindHeader) {
                QVERIFY(first.kind != Element::Line);
                ++none;
            } else {
                QCOMPARE(first.kind, Element::Line);
                const Qt::PenStyle expected = place == previousPlace ? Qt::DotLine : Qt::SolidLine;
                QCOMPARE(first.pen.style(), expected);
                (expected == Qt::DotLine ? dotted : solid)++;
            }
            afterKindHeader = false;
            previousPlace = place;
        }
        QVERIFY(dotted > 0);
        QVERIFY(solid > 0);
        QVERIFY(none > 0);
    }

    void lineLabels()
    {
        const report::Report report = BuildMergedSaleListReport(sortedList(*m_data), QString(), PrintTime);
        const TTLFLanding &landing = m_data->TLFLandings->Items(0);
        const TTLFSaleLine &line = *landing.Lines().front();
        const QString vessel = landing.VesselName() + QStringLiteral(" - ") + landing.VesselCode();
        bool telephoneSeen = false, floorSeen = false, sampledSeen = false;
        for (size_t i = 0; i < report.body.size(); ++i) {
            const Band &band = report.body[i];
            // This picks the first telephone band showing landing 0's vessel at (56, 4) and its
            // first line's quantity, in whole kilos, at (483, 4). Its other labels are then
            // checked at rows 20, 36, 52 and 68.
            if (band.height == H::TelephoneLine && labelAt(band, 56, 4) == vessel &&
                labelAt(band, 483, 4) == FormatNumber(0, line.Qty(), ScreenFormat::faroese()) + " kg" && !telephoneSeen) {
                telephoneSeen = true;
                QCOMPARE(labelAt(band, 379, 4), FormatNumber(2, line.MinPrice(), ScreenFormat::faroese()) + " kr");
                QCOMPARE(labelAt(band, 56, 20), landing.PlaceName());
                QCOMPARE(labelAt(band, 56, 36), "Veiðuháttur: " + landing.CatchMethod());
                QVERIFY(labelAt(band, 56, 52).startsWith(QStringLiteral("Veiðurbyrjan: ")));
                QCOMPARE(labelAt(band, 56, 68), "Landa: " + landing.LandingPlace());
                // The landing time at (240, 68) must read like "05-03 kl 14:00": day, month, "kl",
                // and hour and minute.
                QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d kl \\d\\d:\\d\\d$"))
                             .match(labelAt(band, 240, 68)).hasMatch(), qPrintable(labelAt(band, 240, 68)));
            }
            // A telephone line whose next band is a detail band counts as sampled, and the three
            // bands after it must each end in " %" at 286 and " kg" at 484.
            if (band.height == H::TelephoneLine && i + 1 < report.body.size() &&
                report.body[i + 1].height == H::LineDetail) {
                sampledSeen = true;
                // A sampled line lists its three sample details.
                for (size_t d = 1; d <= 3; ++d) {
                    const Band &detail = report.body[i + d];
                    QCOMPARE(detail.height, H::LineDetail);
                    QVERIFY(labelAt(detail, 286, 0).endsWith(QStringLiteral(" %")));
                    QVERIFY(labelAt(detail, 484, 0).endsWith(QStringLiteral(" kg")));
                }
            }
            // The floor line changed in loadDay is found by its container label, and the two bands
            // after it hold its sub-lines in the order they were added.
            if (band.height == H::FloorLine && labelAt(band, 240, 4) == QStringLiteral("KAR: K12, K14")) {
                floorSeen = true;
                QVERIFY(labelAt(band, 112, 4).startsWith(QStringLiteral("VB: ")));
                QCOMPARE(labelAt(report.body[i + 1], 184, 0), QStringLiteral("Sub - TN 101"));
                QCOMPARE(labelAt(report.body[i + 2], 184, 0), QStringLiteral("Sub - VA 202"));
                QCOMPARE(labelAt(report.body[i + 2], 484, 0), QStringLiteral("1.250 kg"));
            }
        }
        QVERIFY(telephoneSeen);
        QVERIFY(floorSeen);
        QVERIFY(sampledSeen);
    }

    // A line starts a new page when less than 220 px are left; a species header when its
    // sale-kind header, a line and five details would not fit below it.
    void pageBreaksLeaveRoomBelowLinesAndSpecies()
    {
        const TqrMergedSaleLst form(sortedList(*m_data), QString(), PrintTime);
        const QRectF content = form.Pages().page.contentRectPx();
        // Text at or above the body top belongs to the page header and is skipped; the 0.001
        // allows for rounding of the offsets.
        const qreal bodyTop = content.top() + H::PageHeader;
        const qreal bodyBottom = content.bottom() - H::PageFooter;
        int lines = 0, species = 0;
        for (const report::Page &page : form.Pages().pages)
            for (const report::DrawOp &op : page.ops) {
                const Element &e = op.element;
                if (e.kind != Element::Text || op.offset.y() <= bodyTop + 0.001)
                    continue;
                // A line's vessel label sits at (56, 4) and needs at least 220 px left below it. A
                // species header is 12-point text at (0, 4) and needs room for a sale-kind header,
                // a telephone line and five details.
                if (e.rect.topLeft() == QPointF(56, 4)) {
                    ++lines;
                    QVERIFY(bodyBottom - op.offset.y() >= 220);
                } else if (e.rect.topLeft() == QPointF(0, 4) && e.font.pointSize() == 12) {
                    ++species;
                    QVERIFY(bodyBottom - op.offset.y() >= H::SaleKindHeader + H::TelephoneLine + 5 * H::LineDetail);
                }
            }
        QVERIFY(lines > 20);
        QVERIFY(species > 5);
    }

    // The pages hold no reference to the sale data: the form outlives it and still saves.
    void outdatedListIsNotPrinted()
    {
        TqrMergedSaleLst form(sortedList(*m_data), QStringLiteral("Dagurin"), PrintTime);
        // The preview is made before the data is dropped, so the save below shows that the pages
        // no longer depend on it.
        std::unique_ptr<report::ReportPreview> preview(form.CreatePreview());
        m_data.reset();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.pdf"));
        // While outdated, the save fails, no file appears, and exactly one plain prompt shows the
        // text below.
        form.SetOutdated(true);
        (*m_prompter)->answer(mrOk);
        QVERIFY(!preview->savePdf(path));
        QVERIFY(!QFile::exists(path));
        QCOMPARE((*m_prompter)->seen.size(), 1);
        QCOMPARE((*m_prompter)->seen.front().kind, PromptKind::Plain);
        QCOMPARE((*m_prompter)->seen.front().text,
                 QStringLiteral("Nýggjur sølulisti er skrásettur, tískil tað ber ikki til at prenta listan. \r\n"
                                "Trýst á Close, og vel útskriftina av nýggjum."));

        // Once cleared, the save succeeds. The text checks are skipped only when pdftotext is
        // missing.
        form.SetOutdated(false);
        QVERIFY(form.MayPrint());
        QVERIFY(preview->savePdf(path));
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils are not installed");
        const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        // pdftotext ends each page with a form feed, so splitting on it must give one piece per
        // page of the form.
        const QStringList pages = text.split(QChar('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), form.PageCount());
        for (int n = 0; n < form.PageCount(); ++n) {
            QVERIFY(pages[n].contains(QStringLiteral("Samlaður sølulisti")));
            QVERIFY(pages[n].contains(QStringLiteral("Síða %1 av %2").arg(n + 1).arg(form.PageCount())));
        }
        QVERIFY(pages.last().contains(QStringLiteral("Ógilda")));
        QVERIFY(text.contains(QStringLiteral("Telefon")));
        QVERIFY(text.contains(QStringLiteral("Gólv")));
        QVERIFY(text.contains(QStringLiteral("Veiðuháttur: ")));
        const QString info = runTool(QStringLiteral("pdfinfo"), {path});
        // The page must be A4 in points, 595 wide and 841 or 842 high.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595[.\\d]* x 84[12][.\\d]* pts"))),
                 qPrintable(info));
    }

private:
    // Kept optional so init can make a new prompter for each test and cleanup can destroy it;
    // (*m_prompter)-> reaches the prompter itself.
    std::optional<ScopedPrompter> m_prompter;
    std::unique_ptr<SaleData> m_data;
};

QTEST_MAIN(TestQrMergedSaleLst)
#include "tst_qrmergedsalelst.moc"
