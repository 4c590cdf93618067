// The printed certificate forms: titles and references by import country in the PDF text, the
// document number and the rejection, the footer, long certificates over many pages, the authority
// pictures (and damaged ones), and the word-processor document with its pictures in page order.
#include "certificate/app/certprint.h"
#include "certificate/app/qrcertificate.h"
#include "certificate/core/JpegDecoder.h"
#include "certificate/core/commandline.h"
#include "platform/ui/reportengine.h"
#include "shared/peakmemory.h"
#include "support/externaltool.h"
#include "support/fixedclock.h"
#include "support/fixtures.h"
#include "support/jpegmaker.h"
#include "support/testdoubles.h"

#include "certfixture.h"

#include <QBuffer>
#include <QClipboard>
#include <QDomDocument>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest>

#include <malloc.h>

namespace {

// Tests the printed certificate forms by building certificates from certfixture and laying them
// out through pagesOf, which creates the form for the certificate's type, reads the authority
// picture texts and calls SetUpReport before taking Pages. Most tests inspect the laid-out draw
// operations directly, using the anonymous-namespace helpers that walk every page's ops in page
// and drawing order to collect pictures and texts or to measure texts against their rectangles.
// Others write a PDF and read it back with the external pdftotext and pdfinfo tools, skipping when
// those are not installed. init gives each test a fresh program folder, a loaded context, a
// prompter and a fixed clock, and cleanup fails the test on unexpected prompts before releasing
// them in reverse order. These four constants are the ODF namespaces that the word-document test
// passes to namespace-aware element and attribute lookups.
const QString DrawNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString OfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString FoNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
const QString StyleNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");

// Fills an image of the given size with one colour and encodes it as JPEG into memory through Qt's
// image writer; authorityPictures stores these bytes and then looks for their decoded forms among
// the drawn pictures.
QByteArray jpegBytes(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A picture node as the inspection's answer carries it.
QDomElement pictureNode(QDomDocument &doc, const QString &tag, int id, const QByteArray &base64)
{
    QDomElement e = doc.createElement(tag);
    e.setAttribute(QStringLiteral("id"), id);
    e.setAttribute(QStringLiteral("extension"), QStringLiteral("jpg"));
    e.setAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
    // The payload is the element's text child; base64 is pure ASCII, so Latin-1 conversion keeps
    // it byte for byte.
    e.appendChild(doc.createTextNode(QString::fromLatin1(base64)));
    return e;
}

// Collects the image of each picture element in page order and, within a page, drawing order;
// callers test membership with QImage equality, which compares pixel contents.
QList<QImage> pictures(const report::LaidOutReport &pages)
{
    QList<QImage> out;
    for (const report::Page &page : pages.pages)
        for (const report::DrawOp &op : page.ops)
            if (op.element.kind == report::Element::Picture)
                out << op.element.picture;
    return out;
}

// Returns the first picture op whose image equals the given one pixel for pixel, or nullptr when
// there is none, which the tests read as "not shown"; the pointer points into pages and is valid
// only while pages lives.
const report::DrawOp *pictureOp(const report::LaidOutReport &pages, const QImage &image)
{
    for (const report::Page &page : pages.pages)
        for (const report::DrawOp &op : page.ops)
            if (op.element.kind == report::Element::Picture && op.element.picture == image)
                return &op;
    return nullptr;
}

// Keeps page order, so a label and the value drawn after it stay adjacent; validationStates relies
// on this to read the document number after its box label.
QStringList allTexts(const report::LaidOutReport &pages)
{
    QStringList out;
    for (const report::Page &page : pages.pages)
        out << page.texts();
    return out;
}

// The texts of the pages that need more room than the rectangle they are drawn in, measured as the
// form lays them out (96 pixels per inch): a line may be no wider, wrapped lines no wider and no
// taller.
QStringList textsLargerThanTheirCells(const report::LaidOutReport &pages)
{
    // The 1x1 image is used only for its resolution: font metrics taken on it measure in form
    // pixels instead of screen pixels.
    QImage device(1, 1, QImage::Format_RGB32);
    // Dots per inch divided by 0.0254 gives dots per metre; at 96 that is 3779.5..., rounded to
    // 3780.
    device.setDotsPerMeterX(qRound(report::FormDpi / 0.0254));
    device.setDotsPerMeterY(qRound(report::FormDpi / 0.0254));
    QStringList out;
    for (const report::Page &page : pages.pages) {
        for (const report::DrawOp &op : page.ops) {
            const report::Element &e = op.element;
            // Empty texts need no room and are not measured.
            if (e.kind != report::Element::Text || e.text.isEmpty())
                continue;
            const QFontMetricsF metrics(e.font, &device);
            // Word wrap is applied only to wrapping elements, so a non-wrapping text that is wider
            // than its cell is reported by its width.
            const int flags = int(Qt::AlignLeft | Qt::AlignTop) | (e.wrap ? Qt::TextWordWrap : 0);
            // The width is bounded by the cell so wrapping happens at the cell's width, and the
            // height of 1e6 lets the measured height be the full height of all wrapped lines.
            const QSizeF needed = metrics.boundingRect(QRectF(0, 0, e.rect.width(), 1e6), flags, e.text).size();
            // The 0.01 margin absorbs floating-point rounding: a text needing 120.005 in a cell
            // 120 wide still passes, while one needing 120.02 is reported.
            if (needed.width() > e.rect.width() + 0.01 || needed.height() > e.rect.height() + 0.01)
                out << QStringLiteral("\"%1\" (%2 pt) needs %3 x %4 in %5 x %6")
                           .arg(e.text)
                           .arg(e.font.pointSizeF())
                           .arg(needed.width(), 0, 'f', 1)
                           .arg(needed.height(), 0, 'f', 1)
                           .arg(e.rect.width(), 0, 'f', 1)
                           .arg(e.rect.height(), 0, 'f', 1);
        }
    }
    return out;
}

// Finds the first text element whose text equals the given string exactly; nullptr when none does.
const report::Element *textElement(const report::LaidOutReport &pages, const QString &text)
{
    for (const report::Page &page : pages.pages)
        for (const report::DrawOp &op : page.ops)
            if (op.element.kind == report::Element::Text && op.element.text == text)
                return &op.element;
    return nullptr;
}

// Each field at the longest value it takes in practice: a field of the editor's grids at its
// width there (20 characters), names and addresses as long as the market's and the inspection's
// longest, licence numbers of seven digits, weights of a whole pelagic landing.
void fillLongest(TGenericSertificate &c)
{
    c.ValidationNo = QStringLiteral("2026-1234567");
    c.ValidationName = QString::fromUtf8("Fiskiveiðieftirlitið - Faroese Fisheries Inspection");
    c.ValidationAddress = QString::fromUtf8("Yviri við Strond 3, Postboks 1238, FO-110 Tórshavn, Faroe Islands");
    c.ValidationTel = QStringLiteral("+298 35 30 40 / +298 55 30 40");
    c.ValidationEmail = QStringLiteral("veidivattan@fiskiveidieftirlitid.fo");
    c.ValidationEmployee = QString::fromUtf8("Hanna Maria Olsen-Jacobsen, eftirlitsleiðari");
    c.ValidationSignDate = certfixture::at(2026, 12, 28);
    c.ExporterName = QString::fromUtf8("P/F Varðin Pelagic Fiskavirkið á Tvøroyri");
    // Multi-line values use CR LF inside the field, so the form must lay out line breaks that the
    // value carries itself.
    c.ExporterAddress = QString::fromUtf8("Vestara Bryggja 15, Postboks 112\r\nFO-800 Tvøroyri, Faroe Islands");
    c.ExporterSign = QString::fromUtf8("Jóannes Pauli Joensen, framkvæmdarstjóri");
    c.ExporterSignDate = certfixture::at(2026, 12, 27);
    c.DepartureCountry = QStringLiteral("Faroe Islands");
    c.DeparturePlace = QString::fromUtf8("Tórshavn, Eystara Bryggja container terminal");
    c.TransportVessel = QString::fromUtf8("Norröna (Faroe Islands flag), IMO 9227390");
    c.TransportFlight = QStringLiteral("FO 0301 / AWB 176-12345675");
    c.TransportTruck = QStringLiteral("FO XY 123 / trailer FO AB 456 (Faroe Islands)");
    c.TransportRailway = QStringLiteral("CIM 2026/0012345678");
    c.TransportOther = QStringLiteral("CMR 2026-0012345, packing list of 12 pages");
    // Twelve container numbers stepping by 1111: i = 0 gives MSKU1234565 and i = 11 gives
    // MSKU1246786.
    for (int i = 0; i < 12; ++i)
        c.Containers << QStringLiteral("MSKU%1").arg(1234565 + 1111 * i);
    c.TransportCompanies = QStringList{QStringLiteral("Smyril Line P/F"),
                                       QString::fromUtf8("Yviri við Strond 1, FO-110 Tórshavn, Faroe Islands"),
                                       QString::fromUtf8("Eimskip Føroyar P/F"),
                                       QString::fromUtf8("Hoyvíksvegur 51, FO-100 Tórshavn, Faroe Islands")};
    // Six lines joined by CR LF, to test the tallest importer cell.
    c.ImporterNameAndAddress = QStringLiteral("Grimsby Fish Merchants & Processors Ltd\r\nUnit 14, Fish Dock Road\r\n"
                                              "Grimsby Docks\r\nGrimsby DN31 3NW, North East Lincolnshire\r\n"
                                              "United Kingdom\r\nVAT GB 123 4567 89, EORI GB123456789000");
    c.ImporterDate = certfixture::at(2026, 12, 30);
    c.ImporterSeal = QStringLiteral("GFM & P Ltd official seal no. 2026/0017");
    c.ImporterProdCnCode = QStringLiteral("0302 51 10, 0302 52 00, 0302 53 00\r\n0303 63 10, 0303 64 00\r\n"
                                          "0304 71 10, 0304 72 00, 0304 73 00\r\n0304 75 00, 0305 62 00");
    // The rejection message is long enough that it has to wrap over several lines in its cell.
    c.RejectedMsg = QString::fromUtf8(
        "Vektin á toski í linju 3 samsvarar ikki við avreiðingarseðilin frá fiskavirkinum, loyvisnummarið hjá "
        "Norðborg manglar, og gildistíðin á loyvinum hjá Gullfinni er útgingin. Vinarliga rætta umbønina og send "
        "hana av nýggjum til Fiskiveiðieftirlitið.");
}

// For ctAdvanced, builds three catch rows and the transshipment block at their longest; any other
// kind yields a simple certificate with three product and three vessel lines. Both then pass
// through fillLongest. Licence numbers run 7700101 to 7700103, so longestTextsFitTheirCells finds
// "7700101 31122026", and a weight of 2345678.9 should print as "2.345.679".
std::unique_ptr<TGenericSertificate> longestCertificate(TCertType kind)
{
    if (kind == ctAdvanced) {
        // The empty row list leaves the three rows added below as the only catch rows.
        auto a = certfixture::advanced(9999999, csOpen, {});
        for (int i = 0; i < 3; ++i) {
            auto *r = new TRowAdvanced;
            r->VesselName = QString::fromUtf8("Jóannes Patursson á Kirkjubø");
            r->RegNo = QString::fromUtf8("FO KG 1234 Klaksvík");
            r->CallSign = QStringLiteral("OW2345X");
            r->LicensNo = 7700101 + i;
            r->LicensValidTo = certfixture::at(2026, 12, 31);
            r->CatchArea = QStringLiteral("27.5.b.1, 27.5.b.2");
            r->TripStart = certfixture::at(2026, 11, 28, 6, 0);
            r->TripEnd = certfixture::at(2026, 12, 24, 18, 0);
            r->Species = QStringLiteral("GHL");
            r->ProductCode = QStringLiteral("0304.71.90.10");
            // The largest weight the form has to print; with no decimals and dot grouping it
            // becomes "2.345.679".
            r->Weight = 2345678.9;
            r->Management = QStringLiteral("Fiskidagar (Effort)");
            r->LogbookNo = 202612345;
            r->Master = QString::fromUtf8("Rógvi Hans Jákup Jacobsen á Heygum");
            a->Rows.Add(r);
        }
        a->TransshipmentShipDate = certfixture::at(2026, 12, 20);
        a->TransshipmentArea = QStringLiteral("27.5.b.1");
        a->TransshipmentPosition = QString::fromUtf8("62°01'N 006°45'W");
        a->TransshipmentPortDate = certfixture::at(2026, 12, 21);
        a->TransshipmentPort = QString::fromUtf8("Runavík, Eystara havnarlag");
        a->ReceivingVesselName = QStringLiteral("Polar Princess of the North Atlantic");
        a->ReceivingVesselCallSign = QStringLiteral("OW2345X");
        a->ReceivingVesselImo = 9227390;
        a->ReceivingVesselMaster = QString::fromUtf8("Sjúrður Jákupsson Poulsen á Heygum");
        // Printed with two decimals and a comma, like the 1500.5 in lineTexts that becomes
        // "1.500,50".
        a->TransshipmentWeight = 1234567.89;
        fillLongest(*a);
        return a;
    }
    auto s = certfixture::simple(9999999, csOpen, {}, 0);
    s->ProdDescription = QStringLiteral("Frozen fillets of cod (Gadus morhua), skinless and boneless, interleaved, "
                                        "in blocks of 7.5 kg, 4 blocks to a carton");
    s->Management = QString::fromUtf8("Fiskidagaskipan undir Føroyum (Effort)");
    for (int i = 0; i < 3; ++i) {
        auto *p = new TProductSimple;
        p->Species = QStringLiteral("Gadus morhua (COD)");
        p->Code = QStringLiteral("0304.71.90.10 frozen");
        p->Weight = 2345678.9;
        s->Products.Add(p);
        auto *v = new TVesselSimple;
        v->Name = QString::fromUtf8("Christian í Grótinum");
        v->RegNo = QString::fromUtf8("FO KG 1234 Klaksvík");
        v->LicensNo = 7700101 + i;
        v->LicensValidTo = certfixture::at(2026, 12, 31);
        v->Weight = 2345678.9;
        s->Vessels.Add(v);
    }
    fillLongest(*s);
    return s;
}

} // namespace

// QTest runs the private slots in declaration order and calls init before, and cleanup after, each
// test function; each _data slot supplies the rows that its test function runs once per row.
class TestCertPrintouts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void titlesAndReferences_data();
    void titlesAndReferences();
    void validationStates_data();
    void validationStates();
    void invalidImportCountry();
    void footer_data();
    void footer();
    void lineTexts();
    void longestTextsFitTheirCells_data();
    void longestTextsFitTheirCells();
    void listColumnOneSizeNothingCut_data();
    void listColumnOneSizeNothingCut();
    void manyRowsOverManyPages_data();
    void manyRowsOverManyPages();
    void authorityPictures_data();
    void authorityPictures();
    void largePicturesPrintAtTheirPrintedSize();
    void wordDocument_data();
    void wordDocument();

private:
    // The form's pages for the certificate, as an output sets them up.
    report::LaidOutReport pagesOf(const TGenericSertificate &certificate);
    // The PDF's text in drawing order, pages separated by form feeds; the PDF's facts in *info.
    QString pdfText(const report::LaidOutReport &pages, QString *info = nullptr);

    // These four are created in init and reset in cleanup, so no state survives from one test to
    // the next.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<CertContext> m_context;
    std::unique_ptr<ScopedPrompter> m_prompter;
    std::unique_ptr<FixedClock> m_clock;
};

// A new folder per test keeps pictures and signatures stored by one test out of the next; the
// context loads its data from that folder before anything is printed.
void TestCertPrintouts::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_context = std::make_unique<CertContext>(m_folder->path());
    m_context->LoadAllData();
    m_prompter = std::make_unique<ScopedPrompter>();
    // The footer test expects the printed date to be this moment in dd-MM-yyyy hh:mm:ss form.
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2026, 3, 5), QTime(10, 11, 12)));
}

void TestCertPrintouts::cleanup()
{
    // Fails the test if the code under test raised a prompt that the test did not expect; this is
    // checked before the prompter is released.
    QCOMPARE(m_prompter->get().unexpected, 0);
    // Release runs in reverse order of creation, so the context is gone before the folder it reads
    // from.
    m_clock.reset();
    m_prompter.reset();
    m_context.reset();
    m_folder.reset();
}

report::LaidOutReport TestCertPrintouts::pagesOf(const TGenericSertificate &certificate)
{
    const auto form = CreateCertificateForm(*m_context, certificate.CertType);
    // Picture texts are read when pagesOf is called, so pictures a test has stored beforehand are
    // what the form receives.
    const AuthorityPictureTexts texts = ReadAuthorityPictures(*m_context, certificate);
    form->SetUpReport(certificate, texts.signature, texts.stamp);
    return form->Pages();
}

QString TestCertPrintouts::pdfText(const report::LaidOutReport &pages, QString *info)
{
    // Every call writes to the same file and overwrites the previous PDF.
    const QString path = m_folder->file(QStringLiteral("certificate.pdf"));
    QString error;
    // A failed write only logs a warning; the test then fails on the text that the tools return.
    if (!report::writePdf(pages, path, &error))
        qWarning("%s", qPrintable(error));
    if (info)
        *info = runExternalTool(QStringLiteral("pdfinfo"), {path});
    // -raw keeps the content stream's order and "-" sends the text to standard output; pdftotext
    // separates pages with form feeds, which manyRowsOverManyPages splits on.
    return runExternalTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
}

// Three import countries for each of the two kinds give six rows; "absent" is a phrase from
// another country's wording that must not appear in this one's print-out.
void TestCertPrintouts::titlesAndReferences_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("country");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("absent");

    const QString euTitleAdvanced = QStringLiteral(
        "Catch certification scheme for fishery products exported from Faroes to the European Community under Articles "
        "12(4) and 20(4) of the Council Regulation EC 1005/2008 and the Commission Regulation EC 1010/2009 laying down "
        "the detailed rules for the implementaion of the same Regulation to replace the European Community catch "
        "certificate.");
    const QString euTitleSimple = QStringLiteral(
        "Catch certification scheme for fishery products exported from Faroes to the European Community - Simplified "
        "Form for fishery products fulfilling the requirements in Article 6 in Commission Regulation (EC) No 1010/2009 "
        "of 22 October 2009 laying down detailed rules for the implementation of Council Regulation (EC) No 1005/2008 "
        "establishing a Community system to prevent, deter and eliminate illegal, unreported and unregulated fishing.");
    const QString euReference = QStringLiteral("Documents under Article 14(1),(2) of Regulation (EC 1005/2008)");
    const QString ukTitle =
        QStringLiteral("Catch certification scheme for fishery products exported from Faroes to the United Kingdom");
    const QString ukReference = QStringLiteral("Documents under Article 14(1),(2) of Regulation (EC 1005/2008), as it "
                                               "forms part of United Kingdom domestic law, as retained EU law");
    const QString japanTitle =
        QStringLiteral("Catch certification scheme for fishery products exported from Faroe Islands to Japan");
    const QString japanReference = QString::fromUtf8(
        "Flag State Notification on Japan\u2019s Catch Documentation Scheme under Act on Ensuring the Proper Domestic "
        "Distribution and Importation of Specified Aquatic Animals and Plants");

    for (const int kind : {int(ctAdvanced), int(ctSimple)}) {
        const char *name = kind == ctAdvanced ? "advanced" : "simple";
        // Only the EU wording differs between the advanced and simple forms; the UK and Japan
        // titles are the same for both kinds.
        QTest::addRow("EU %s", name) << kind << int(icEU) << (kind == ctAdvanced ? euTitleAdvanced : euTitleSimple)
                                     << euReference << QStringLiteral("United Kingdom");
        QTest::addRow("UK %s", name) << kind << int(icUK) << ukTitle << ukReference
                                     << QStringLiteral("European Community");
        QTest::addRow("Japan %s", name) << kind << int(icJapan) << japanTitle << japanReference
                                        << QStringLiteral("Regulation (EC 1005/2008)");
    }
}

void TestCertPrintouts::titlesAndReferences()
{
    QFETCH(int, kind);
    QFETCH(int, country);
    QFETCH(QString, title);
    QFETCH(QString, reference);
    QFETCH(QString, absent);
    if (!externalToolFound(QStringLiteral("pdftotext")))
        QSKIP("pdftotext is not installed");
    std::unique_ptr<TGenericSertificate> c;
    // Both kinds are waiting, with one cod line, so the title and reference are printed.
    if (kind == ctAdvanced)
        c = certfixture::advanced(21, csWaiting, {{"COD", 1200}});
    else
        c = certfixture::simple(22, csWaiting, {{"COD", 1200}}, 1);
    c->ImportCountry = TCertImportCountry(country);
    // simplified() collapses the line breaks from wrapping into single blanks, so a title spread
    // over several lines still matches as one string.
    const QString text = pdfText(pagesOf(*c)).simplified();
    // Only the first 600 characters go into the failure message, since the whole text is long.
    QVERIFY2(text.contains(title), qPrintable(text.left(600)));
    QVERIFY2(text.contains(reference), qPrintable(text));
    QVERIFY(!text.contains(absent));
}

// The value under "Document number" is the validation number only for confirmed certificates and
// "Not validated" otherwise; the logo column says which InspectionLogo must be drawn, and the row
// names give the numbers at which the choice changes.
void TestCertPrintouts::validationStates_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("validationNo");
    QTest::addColumn<QString>("documentNumber"); // the authority box's value
    QTest::addColumn<int>("logo");               // -1 none, 0 the older, 1 the newer

    QTest::newRow("waiting, with a number already") << int(csWaiting) << "2013-1467" << "Not validated" << 1;
    QTest::newRow("open") << int(csOpen) << "" << "Not validated" << 1;
    QTest::newRow("confirmed up to 2013-1467: the older logo") << int(csConfirmed) << "2013-1467" << "2013-1467" << 0;
    QTest::newRow("confirmed from 2013-1468: the newer logo") << int(csConfirmed) << "2013-1468" << "2013-1468" << 1;
    QTest::newRow("confirmed, number not year-number") << int(csConfirmed) << "A/77" << "A/77" << 1;
    QTest::newRow("rejected: no title, no logo") << int(csRejected) << "" << "Not validated" << -1;
}

void TestCertPrintouts::validationStates()
{
    QFETCH(int, status);
    QFETCH(QString, validationNo);
    QFETCH(QString, documentNumber);
    QFETCH(int, logo);
    // Each row is checked on both forms, since each form sets up its own box, logo and title.
    for (const TCertType kind : {ctAdvanced, ctSimple}) {
        std::unique_ptr<TGenericSertificate> c;
        if (kind == ctAdvanced)
            c = certfixture::advanced(31, TCertStatus(status), {{"COD", 10}});
        else
            c = certfixture::simple(32, TCertStatus(status), {{"COD", 10}}, 1);
        c->ValidationNo = validationNo;
        // Set for every status, so the rejection text must appear only for rejected certificates
        // and not merely whenever a message exists.
        c->RejectedMsg = QStringLiteral("Manglar undirskrift \r\nfrá skipara");
        const report::LaidOutReport pages = pagesOf(*c);
        const QStringList texts = allTexts(pages);
        // The box's label and its value are consecutive texts; value(box + 1) yields an empty
        // string instead of failing if the label comes last.
        const int box = texts.indexOf(QStringLiteral("Document number"));
        QVERIFY(box >= 0);
        QCOMPARE(texts.value(box + 1), documentNumber);

        const QList<QImage> drawn = pictures(pages);
        // Exactly one of the two logos is drawn, or neither when the row says -1.
        QCOMPARE(drawn.contains(InspectionLogo(false)), logo == 0);
        QCOMPARE(drawn.contains(InspectionLogo(true)), logo == 1);
        const bool titled = std::any_of(texts.begin(), texts.end(), [](const QString &t) {
            return t.startsWith(QStringLiteral("Catch certification scheme"));
        });
        QCOMPARE(titled, status != csRejected);
        // On the form the message's CR LF pairs become plain line feeds, and the message follows a
        // heading line.
        const bool rejection = texts.contains(QStringLiteral("Rejceted: \nManglar undirskrift \nfrá skipara"));
        QCOMPARE(rejection, status == csRejected);
    }
}

// An import country outside the known ones makes SetUpReport throw EAppError with the raw value in
// its message; QFAIL runs only when nothing is thrown. SetUpReport is called directly with empty
// picture texts, without pagesOf.
void TestCertPrintouts::invalidImportCountry()
{
    auto c = certfixture::advanced(41, csOpen, {});
    c->ImportCountry = TCertImportCountry(7);
    const auto form = CreateCertificateForm(*m_context, ctAdvanced);
    try {
        form->SetUpReport(*c, QString(), QString());
        QFAIL("no error");
    } catch (const EAppError &e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid ImportCountry:7"));
    }
}

// A number made only of blanks is treated as no number, and the footer then has no centre text.
void TestCertPrintouts::footer_data()
{
    QTest::addColumn<QString>("validationNo");
    QTest::addColumn<QString>("centre");
    QTest::newRow("with a document number") << "2024-0815" << "Document number: 2024-0815";
    QTest::newRow("blank document number") << "   " << "";
}

void TestCertPrintouts::footer()
{
    QFETCH(QString, validationNo);
    QFETCH(QString, centre);
    // A confirmed certificate, so the footer carries its number.
    auto c = certfixture::advanced(51, csConfirmed, {{"COD", 10}});
    c->ValidationNo = validationNo;
    const report::LaidOutReport pages = pagesOf(*c);
    // At least two pages, so the footer is checked beyond the first page as well.
    QVERIFY(pages.pageCount() >= 2);
    // The printed date comes from the fixed clock set in init, followed by the program's version
    // text in parentheses.
    const QString printed = QStringLiteral("Printed date: 05-03-2026 10:11:12 (") + GetVersionText() + QLatin1Char(')');
    for (int n = 0; n < pages.pageCount(); ++n) {
        const QStringList texts = pages.pages[size_t(n)].texts();
        QVERIFY(texts.contains(printed));
        QVERIFY(texts.contains(QStringLiteral("Page %1 of %2").arg(n + 1).arg(pages.pageCount())));
        // Each page has exactly one "Document number: " text, or none when the number is blank.
        const QStringList numbers = texts.filter(QRegularExpression(QStringLiteral("^Document number: ")));
        QCOMPARE(numbers, centre.isEmpty() ? QStringList() : QStringList{centre});
    }
}

void TestCertPrintouts::lineTexts()
{
    // The weights 1234567.4 and 0.6 test rounding: the first prints as "1.234.567", with dots as
    // thousands separators and no decimals.
    auto c = certfixture::advanced(61, csOpen, {{"COD", 1234567.4}, {"HAD", 0.6}});
    c->Rows[0]->LicensNo = 1234;
    c->Rows[1]->LicensNo = 77;
    c->Rows[1]->LicensValidTo = certfixture::at(2026, 12, 31);
    c->Rows[1]->TripStart = certfixture::at(2026, 1, 2, 6, 0);
    c->TransshipmentWeight = 1500.5;
    c->ReceivingVesselImo = 0;
    const QStringList texts = allTexts(pagesOf(*c));
    // Without a valid-to date the licence number is followed by a blank alone.
    QVERIFY(texts.contains(QStringLiteral("1234 ")));
    // With a valid-to date the licence number is followed by the date as ddMMyyyy, with no
    // separators.
    QVERIFY(texts.contains(QStringLiteral("77 31122026")));
    QVERIFY(texts.contains(QStringLiteral("1.234.567")));
    // Trip start dates print as dd-MM-yyyy.
    QVERIFY(texts.contains(QStringLiteral("02-01-2026")));
    // The transshipment weight of 1500.5 keeps two decimals with a comma: "1.500,50".
    QVERIFY(texts.contains(QStringLiteral("1.500,50")));
    // An unset date prints nothing, never the first day of the calendar.
    QVERIFY(!texts.join(QLatin1Char(' ')).contains(QStringLiteral("1899")));
}

// Four combinations of status, import country and document number for each kind, so that each
// title, reference, logo and rejection layout is measured with the longest field values.
void TestCertPrintouts::longestTextsFitTheirCells_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("country");
    QTest::addColumn<QString>("validationNo");
    for (const int kind : {int(ctAdvanced), int(ctSimple)}) {
        const char *name = kind == ctAdvanced ? "advanced" : "simple";
        QTest::addRow("%s, open, EU", name) << kind << int(csOpen) << int(icEU) << "";
        QTest::addRow("%s, confirmed, Japan", name) << kind << int(csConfirmed) << int(icJapan) << "2026-1234567";
        QTest::addRow("%s, confirmed with the older logo, EU", name)
            << kind << int(csConfirmed) << int(icEU) << "2013-1467";
        QTest::addRow("%s, rejected, UK", name) << kind << int(csRejected) << int(icUK) << "";
    }
}

void TestCertPrintouts::longestTextsFitTheirCells()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(int, country);
    QFETCH(QString, validationNo);
    auto c = longestCertificate(TCertType(kind));
    // Status, country and number are set after longestCertificate, so one set of longest values
    // serves every row.
    c->Status = TCertStatus(status);
    c->ImportCountry = TCertImportCountry(country);
    c->ValidationNo = validationNo;
    const report::LaidOutReport pages = pagesOf(*c);
    const QStringList tooLarge = textsLargerThanTheirCells(pages);
    QVERIFY2(tooLarge.isEmpty(), qPrintable(tooLarge.join(QLatin1Char('\n'))));
    // A seven-digit licence with its date needs no smaller type than the rest of its line.
    const report::Element *licence = textElement(pages, QStringLiteral("7700101 31122026"));
    QVERIFY(licence);
    // The licence text must keep the 8 pt size of its line and not shrink to fit.
    QCOMPARE(licence->font.pointSizeF(), 8.0);
    QVERIFY(textElement(pages, QStringLiteral("2.345.679")));
}

void TestCertPrintouts::listColumnOneSizeNothingCut_data()
{
    QTest::addColumn<QString>("field"); // the list field the lines differ in
    QTest::addColumn<QStringList>("values"); // one line each, the others as in certfixture
    QTest::newRow("catch rows: call signs short, long, unbroken 20 characters")
        << "CallSign" << QStringList{"OW2345", "XP", "OW2345XYZABCDEFGHIJK", "OW 2345 XYZ ABCDE FGHI"};
    QTest::newRow("catch rows: trip start dates") << "TripStart"
                                                  << QStringList{"11-12-2026", "10-12-2026", "08-08-2028"};
    QTest::newRow("catch rows: vessel names with and without blanks")
        << "VesselName" << QStringList{QString::fromUtf8("Norðborg"), QString::fromUtf8("Jóannes Patursson á Kirkjubø"),
                                       QString::fromUtf8("JóannesPaturssonáKirkjubøíFøroyum")};
    QTest::newRow("catch rows: a vessel name with a line break of its own")
        << "VesselName" << QStringList{QString::fromUtf8("Norðborg"), QString::fromUtf8("Polarhav\nTórshavn")};
    QTest::newRow("product lines: codes") << "Code"
                                          << QStringList{"0304", "0304.71.90.10", "0304.71.90.10frozenwholeroundcartons"};
    QTest::newRow("vessel lines: registrations")
        << "RegNo" << QStringList{"FO KG 1", QString::fromUtf8("FO KG 1234 Klaksvík"), "FOKG1234KLAKSVIKHAVN"};
}

// The "Code" and "RegNo" rows build a simple certificate with one product and one vessel line per
// value, and every other field builds advanced catch rows; only the field under test varies, and
// the other fields get one fixed value.
void TestCertPrintouts::listColumnOneSizeNothingCut()
{
    QFETCH(QString, field);
    QFETCH(QStringList, values);
    std::unique_ptr<TGenericSertificate> c;
    if (field == QLatin1String("Code") || field == QLatin1String("RegNo")) {
        auto simple = certfixture::simple(41, csOpen, {}, 0);
        for (const QString &value : values) {
            auto *p = new TProductSimple;
            p->Species = QStringLiteral("COD");
            p->Code = field == QLatin1String("Code") ? value : QStringLiteral("0304");
            p->Weight = 10;
            simple->Products.Add(p);
            auto *v = new TVesselSimple;
            v->Name = QString::fromUtf8("Norðborg");
            v->RegNo = field == QLatin1String("RegNo") ? value : QStringLiteral("FO KG 1");
            v->Weight = 10;
            simple->Vessels.Add(v);
        }
        c = std::move(simple);
    } else {
        auto advanced = certfixture::advanced(41, csOpen, {});
        for (const QString &value : values) {
            auto *r = new TRowAdvanced;
            r->Species = QStringLiteral("COD");
            r->Weight = 10;
            r->VesselName = field == QLatin1String("VesselName") ? value : QString::fromUtf8("Norðborg");
            r->CallSign = field == QLatin1String("CallSign") ? value : QStringLiteral("OW2345");
            // A trip-start value is parsed as dd-MM-yyyy and given a null time; the other rows
            // share one fixed date.
            r->TripStart = field == QLatin1String("TripStart")
                               ? QDateTimeToDateTime(QDate::fromString(value, QStringLiteral("dd-MM-yyyy")), QTime())
                               : certfixture::at(2026, 12, 1);
            advanced->Rows.Add(r);
        }
        c = std::move(advanced);
    }
    const report::LaidOutReport pages = pagesOf(*c);
    // Nothing is cut: every text fits its cell as drawn.
    const QStringList tooLarge = textsLargerThanTheirCells(pages);
    QVERIFY2(tooLarge.isEmpty(), qPrintable(tooLarge.join(QLatin1Char('\n'))));
    // Each value prints whole (a wrapped one in lines), in the one type size of its column, never
    // below 6 pt.
    const auto bare = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
    QList<qreal> sizes;
    QList<qreal> lefts;
    for (const QString &value : values) {
        // When several texts match, the last one drawn is kept.
        const report::Element *found = nullptr;
        for (const report::Page &page : pages.pages)
            for (const report::DrawOp &op : page.ops)
                if (op.element.kind == report::Element::Text && bare(op.element.text) == bare(value))
                    found = &op.element;
        QVERIFY2(found, qPrintable(value));
        sizes << found->font.pointSizeF();
        lefts << found->rect.left();
    }
    for (int i = 1; i < values.size(); ++i) {
        // The same left edge shows that all values sit in the same column.
        QCOMPARE(lefts[i], lefts[0]);
        // Every value of a column has the same type size, so a long value may not be shrunk on its
        // own line.
        QVERIFY2(sizes[i] == sizes[0], qPrintable(QStringLiteral("\"%1\" at %2 pt, \"%3\" at %4 pt")
                                                      .arg(values[0]).arg(sizes[0]).arg(values[i]).arg(sizes[i])));
    }
    // Because all sizes are equal, checking the first value is enough to hold the whole column at
    // 6 pt or larger.
    QVERIFY2(sizes[0] >= 6, qPrintable(QString::number(sizes[0])));
}

// The advanced form is laid out in A4 landscape and the simple form in A4 portrait; pdfinfo's page
// size confirms the orientation.
void TestCertPrintouts::manyRowsOverManyPages_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("advanced: A4 landscape") << int(ctAdvanced) << true;
    QTest::newRow("simple: A4 portrait") << int(ctSimple) << false;
}

// 300 advanced rows, or 150 product and 150 vessel lines, named R000 to R299, so that each name
// appears exactly once in the whole text. For the simple form, R000 to R149 are species and R150
// to R299 are vessel names.
void TestCertPrintouts::manyRowsOverManyPages()
{
    QFETCH(int, kind);
    QFETCH(bool, landscape);
    if (!externalToolFound(QStringLiteral("pdftotext")) || !externalToolFound(QStringLiteral("pdfinfo")))
        QSKIP("poppler-utils are not installed");
    std::unique_ptr<TGenericSertificate> c;
    if (kind == ctAdvanced) {
        auto a = certfixture::advanced(71, csConfirmed, {});
        for (int i = 0; i < 300; ++i) {
            auto *row = new TRowAdvanced;
            // arg(i, 3, 10, '0') pads with zeros to three digits: i = 7 gives "R007".
            row->VesselName = QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'));
            row->Species = QStringLiteral("COD");
            row->Weight = 100 + i;
            a->Rows.Add(row);
        }
        c = std::move(a);
    } else {
        auto s = certfixture::simple(72, csConfirmed, {}, 0);
        for (int i = 0; i < 150; ++i) {
            auto *p = new TProductSimple;
            p->Species = QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'));
            s->Products.Add(p);
            auto *v = new TVesselSimple;
            v->Name = QStringLiteral("R%1").arg(150 + i, 3, 10, QLatin1Char('0'));
            s->Vessels.Add(v);
        }
        c = std::move(s);
    }
    c->ValidationNo = QStringLiteral("2024-0001");
    const report::LaidOutReport pages = pagesOf(*c);
    const int n = pages.pageCount();
    // At least five pages, so the page breaks are tested across several pages.
    QVERIFY2(n >= 5, qPrintable(QString::number(n)));
    QString info;
    const QString text = pdfText(pages, &info);
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts \\(A4\\)")).match(info);
    QVERIFY2(size.hasMatch(), qPrintable(info));
    QCOMPARE(size.captured(1).toDouble() > size.captured(2).toDouble(), landscape);
    // The PDF's page count must equal the laid-out count; the trailing \n stops, for example,
    // "Pages: 5" from matching "Pages: 50".
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(n))), qPrintable(info));
    // pdftotext ends each page with a form feed, so the list has one piece per page and the i-th
    // piece must carry "Page i+1 of n".
    const QStringList pdfPages = text.split(QLatin1Char('\f'));
    for (int i = 0; i < n; ++i)
        QVERIFY2(pdfPages.value(i).contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(n)), qPrintable(pdfPages.value(i)));
    // Every line is printed once.
    for (int i = 0; i < 300; ++i)
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("\\bR%1\\b").arg(i, 3, 10, QLatin1Char('0')))), 1);
}

void TestCertPrintouts::authorityPictures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("signatureId");
    QTest::addColumn<int>("stampId");
    QTest::addColumn<bool>("signatureShown");
    QTest::addColumn<bool>("stampShown");
    // The note columns hold message prefixes, because the full note continues with details from
    // the decoder.
    QTest::addColumn<QString>("signatureNote"); // how the note in its frame begins, when there is one
    QTest::addColumn<QString>("stampNote");
    // Pictures stored: 11 a signature, 12 a large stamp, 13 not a JPEG, 14 not base64, 15 a stamp of
    // 20000 x 20000 pixels and 16 one of 5000 scans (stored before pictures were checked on their
    // way in).
    const QString none;
    // The shared beginning of the note shown when a JPEG cannot be read; each row appends the rest
    // of its expected text.
    const QString refused = QString::fromUtf8("Myndin kann ikki vísast. JPG myndin kann ikki lesast: ");
    QTest::newRow("confirmed") << int(csConfirmed) << 11 << 12 << true << true << none << none;
    // Pictures are shown only on confirmed certificates, whatever ids a certificate holds.
    QTest::newRow("waiting with picture ids") << int(csWaiting) << 11 << 12 << false << false << none << none;
    QTest::newRow("rejected with picture ids") << int(csRejected) << 11 << 12 << false << false << none << none;
    // Ids with no stored picture show neither a picture nor a note.
    QTest::newRow("confirmed, ids not stored") << int(csConfirmed) << 98 << 99 << false << false << none << none;
    QTest::newRow("confirmed, damaged signature")
        << int(csConfirmed) << 13 << 12 << false << true << refused + QString::fromUtf8("hetta er ikki ein JPEG mynd")
        << none;
    QTest::newRow("confirmed, stamp not base64") << int(csConfirmed) << 11 << 14 << true << false << none
                                                 << QString::fromUtf8("Myndin kann ikki vísast. Myndateksturin er ikki base64");
    QTest::newRow("confirmed, stamp past the bounds")
        << int(csConfirmed) << 11 << 15 << true << false << none
        << QString::fromUtf8("Myndin kann ikki vísast. Myndin er ov stór: 20000x20000 pix");
    QTest::newRow("confirmed, stamp of 5000 scans")
        << int(csConfirmed) << 11 << 16 << true << false << none
        << QString::fromUtf8("Myndin kann ikki vísast. Myndin er ov tung at lesa: hon er goymd í ");
}

// Pictures 11, 12, 13, 15 and 16 are stored through StoreSignature into the context's signature
// file before any certificate is laid out; picture 14 is written into the file's XML afterwards.
void TestCertPrintouts::authorityPictures()
{
    QFETCH(int, status);
    QFETCH(int, signatureId);
    QFETCH(int, stampId);
    QFETCH(bool, signatureShown);
    QFETCH(bool, stampShown);
    QFETCH(QString, signatureNote);
    QFETCH(QString, stampNote);
    const QByteArray signature = jpegBytes(QSize(170, 50), Qt::darkBlue);
    // A stamp far larger than its frame, 4:3.
    const QByteArray stamp = jpegBytes(QSize(800, 600), Qt::darkRed);
    QDomDocument doc;
    const QString file = m_context->file(certfiles::Signature);
    StoreSignature(pictureNode(doc, QStringLiteral("signatureimage"), 11, signature.toBase64()), file);
    StoreSignature(pictureNode(doc, QStringLiteral("stamp"), 12, stamp.toBase64()), file);
    StoreSignature(pictureNode(doc, QStringLiteral("signatureimage"), 13, QByteArray("no jpeg at all").toBase64()), file);
    StoreSignature(pictureNode(doc, QStringLiteral("stamp"), 15, fixtures::flatJpeg(20000, 20000).toBase64()), file);
    const QByteArray stray("\xFF\x00\x00\x06", 4);
    // Picture 16 is a progressive JPEG from jpegmaker with its first scan repeated 5000 times and
    // the stray bytes placed before each scan.
    const QByteArray scans = jpegmaker::beforeEachScan(jpegmaker::firstScanRepeated(jpegmaker::encode({.progressive = true}), 5000), stray);
    StoreSignature(pictureNode(doc, QStringLiteral("stamp"), 16, scans.toBase64()), file);
    // Written past the store's own check, as a damaged file would hold it.
    QString xml = QString::fromLatin1(fixtures::readAll(file));
    // The element for id 14 goes just before the root's closing tag, with text that is not base64.
    xml.replace(QStringLiteral("</signatures>"),
                QStringLiteral("<signature id=\"14\" extension=\"jpg\" encoding=\"base64\">%%%% ###</signature></signatures>"));
    fixtures::writeAll(file, xml.toLatin1());

    for (const TCertType kind : {ctAdvanced, ctSimple}) {
        std::unique_ptr<TGenericSertificate> c;
        if (kind == ctAdvanced)
            c = certfixture::advanced(81, TCertStatus(status), {{"COD", 10}});
        else
            c = certfixture::simple(82, TCertStatus(status), {{"COD", 10}}, 1);
        c->ValidationNo = QStringLiteral("2024-0001");
        c->ValidationSignatureImageId = signatureId;
        c->ValidationStampId = stampId;
        // This exporter signature id matches no user signature, so no exporter picture is drawn
        // from it.
        c->ExporterSignatureImageId = QStringLiteral("{not-a-picture-of-ours}");
        // ignoreMessage must be registered before pagesOf; the expected warning is then swallowed,
        // and the test fails if it is never logged.
        if (stampId == 15) // left out, and said so in the log
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("stamp picture .*20000x20000 pix")));
        if (stampId == 16)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("stamp picture .*skanningum")));
        const report::LaidOutReport pages = pagesOf(*c);
        // The frames differ between the two forms, so they are looked up per kind.
        const CertificatePictureFrames frames = AuthorityPictureFrames(kind);

        // Each drawn at the size its frame is printed.
        const report::DrawOp *signatureOp = pictureOp(pages, DecodeJpeg(signature, nullptr, nullptr, PrintedPixels(frames.signature)));
        QCOMPARE(signatureOp != nullptr, signatureShown);
        if (signatureOp)
            QCOMPARE(signatureOp->element.rect, frames.signature); // stretched into its frame
        const report::DrawOp *stampOp = pictureOp(pages, DecodeJpeg(stamp, nullptr, nullptr, PrintedPixels(frames.stamp)));
        QCOMPARE(stampOp != nullptr, stampShown);
        if (stampOp) {
            // Scaled into its frame in its own proportions, never at its own size.
            const QRectF r = stampOp->element.rect;
            // The 0.01 margin absorbs rounding in the scaled rectangle.
            QVERIFY(frames.stamp.adjusted(-0.01, -0.01, 0.01, 0.01).contains(r));
            // 800 / 600 = 1.333...; the drawn rectangle must keep that ratio to within 0.01.
            QVERIFY2(qAbs(r.width() / r.height() - 800.0 / 600.0) < 0.01, qPrintable(QString::number(r.width() / r.height())));
            // One side fills the frame, so the stamp is scaled as large as its proportions allow.
            QVERIFY(qFuzzyCompare(r.height(), frames.stamp.height()) || qFuzzyCompare(r.width(), frames.stamp.width()));
        }
        // A picture named but not shown is said in its frame.
        const auto noteIn = [&](const QRectF &frame) {
            for (const report::Page &page : pages.pages)
                for (const report::DrawOp &op : page.ops)
                    if (op.element.kind == report::Element::Text && op.element.rect == frame)
                        return op.element.text;
            return QString();
        };
        for (const auto &[frame, expected] : {std::pair{frames.signature, signatureNote}, std::pair{frames.stamp, stampNote}}) {
            const QString seen = noteIn(frame);
            // An empty expectation means nothing may be written in the frame; otherwise the note
            // only has to begin with the expected prefix.
            QVERIFY2(expected.isEmpty() ? seen.isEmpty() : seen.startsWith(expected), qPrintable(seen));
        }
        // Damaged pictures still give a whole print-out.
        QVERIFY(report::writePdf(pages, m_folder->file(QStringLiteral("pictures.pdf"))));
    }
}

// Pictures of a phone's 16 Mpx as the exporter's signature and as the authority's signature and
// stamp: the form and its PDF cost the memory of the pictures at the size they are printed.
void TestCertPrintouts::largePicturesPrintAtTheirPrintedSize()
{
    // 4608 x 3456 is 15,925,248 pixels; decoded at 4 bytes each, that is about 61 MB per picture,
    // or about 182 MB for all three, which is above the bound checked below.
    const QByteArray photo = jpegmaker::photo(4608, 3456, false, false);
    // An empty string from CheckIncomingPicture means the photo is accepted, so the test uses a
    // picture that passes the store's checks.
    QCOMPARE(CheckIncomingPicture(photo), QString());
    QDomDocument doc;
    const QString file = m_context->file(certfiles::Signature);
    StoreSignature(pictureNode(doc, QStringLiteral("signatureimage"), 21, photo.toBase64()), file);
    StoreSignature(pictureNode(doc, QStringLiteral("stamp"), 22, photo.toBase64()), file);
    const QString jpeg = m_folder->file(QStringLiteral("photo.jpg"));
    fixtures::writeAll(jpeg, photo);
    AddSignatureUser(jpeg, true, m_context->file(certfiles::SignatureUser));
    // Reloading makes the newly added user signature visible through UserSignatures before its
    // Guid is read.
    m_context->ReloadUserSignatures();
    auto c = certfixture::advanced(83, csConfirmed, {{"COD", 10}});
    c->ValidationSignatureImageId = 21;
    c->ValidationStampId = 22;
    c->ExporterSignatureImageId = m_context->UserSignatures().GetItem(0)->Guid;

    // Returns freed heap to the system before the meter starts, so memory from setup that malloc
    // still holds does not distort the starting point.
    malloc_trim(0);
    const peakmemory::Meter meter;
    const report::LaidOutReport pages = pagesOf(*c);
    QVERIFY(report::writePdf(pages, m_folder->file(QStringLiteral("photos.pdf"))));
    const qint64 peakMb = meter.growthMb();

    const CertificatePictureFrames frames = AuthorityPictureFrames(ctAdvanced);
    const QList<QImage> drawn = pictures(pages);
    int photos = 0;
    for (const QImage &picture : drawn) {
        if (picture == InspectionLogo(true) || picture == InspectionLogo(false))
            continue;
        ++photos;
        // The bound is the larger of the two frames' printed pixel sizes and SignaturePictureSize,
        // taken per dimension; each drawn photo must fit inside it.
        const QSize largest = PrintedPixels(frames.signature).expandedTo(PrintedPixels(frames.stamp)).expandedTo(SignaturePictureSize);
        QVERIFY2(picture.width() <= largest.width() && picture.height() <= largest.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height())));
    }
    // Apart from the logos, three pictures are drawn: the exporter's signature, the authority's
    // signature and the stamp.
    QCOMPARE(photos, 3);
    // The form and its PDF with small pictures take some 60 MB.
    QVERIFY2(peakMb < 128 * peakmemory::SanitizerFactor, qPrintable(QStringLiteral("%1 MB").arg(peakMb)));
}

// The advanced form's document is A4 landscape and the simple form's is A4 portrait, with sizes as
// ODF writes them.
void TestCertPrintouts::wordDocument_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("orientation");
    QTest::newRow("advanced") << int(ctAdvanced) << "29.7cm" << "21cm" << "landscape";
    QTest::newRow("simple") << int(ctSimple) << "21cm" << "29.7cm" << "portrait";
}

void TestCertPrintouts::wordDocument()
{
    QFETCH(int, kind);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, orientation);
    std::unique_ptr<TGenericSertificate> c;
    if (kind == ctAdvanced) {
        auto a = certfixture::advanced(91, csConfirmed, {});
        // Sixty empty rows, or forty extra empty product lines, are enough for the at least three
        // pages checked below.
        for (int i = 0; i < 60; ++i)
            a->Rows.Add(new TRowAdvanced{});
        c = std::move(a);
    } else {
        auto s = certfixture::simple(92, csConfirmed, {}, 40);
        for (int i = 0; i < 40; ++i)
            s->Products.Add(new TProductSimple{});
        c = std::move(s);
    }
    // The laid-out pages are the reference that each page picture in the document is compared
    // against.
    const report::LaidOutReport expected = pagesOf(*c);
    QVERIFY(expected.pageCount() >= 3);
    // The clipboard is filled before the call and checked after it, so producing the document must
    // leave the user's clipboard unchanged.
    QGuiApplication::clipboard()->setText(QStringLiteral("what the user copied"));

    // ScopedDesktop records which paths would be opened, so the returned path must be the only
    // one.
    ScopedDesktop desktop;
    const QString path = ShowCertificateInWord(*m_context, c.get());
    QCOMPARE(desktop->opened, QStringList{path});
    // .fodt is the single-file XML form of an ODF text document, which is why it can be parsed
    // directly below.
    QVERIFY(path.endsWith(QStringLiteral(".fodt")));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("what the user copied"));

    QDomDocument doc;
    QString error;
    // The true argument parses with namespace processing, which the elementsByTagNameNS and
    // attributeNS lookups need.
    QVERIFY2(doc.setContent(fixtures::readAll(path), true, &error), qPrintable(error));
    const QDomElement layout = doc.elementsByTagNameNS(StyleNs, QStringLiteral("page-layout-properties")).item(0).toElement();
    QCOMPARE(layout.attributeNS(FoNs, QStringLiteral("page-width")), width);
    QCOMPARE(layout.attributeNS(FoNs, QStringLiteral("page-height")), height);
    QCOMPARE(layout.attributeNS(StyleNs, QStringLiteral("print-orientation")), orientation);
    // Zero margins leave each page picture to fill its whole page.
    for (const char *side : {"margin-top", "margin-bottom", "margin-left", "margin-right"})
        QCOMPARE(layout.attributeNS(FoNs, QString::fromLatin1(side)), QStringLiteral("0cm"));

    // One draw:frame per laid-out page, in page order, named "Page 1", "Page 2" and so on.
    const QDomNodeList frames = doc.elementsByTagNameNS(DrawNs, QStringLiteral("frame"));
    QCOMPARE(frames.size(), expected.pageCount());
    for (int n = 0; n < frames.size(); ++n) {
        const QDomElement frame = frames.item(n).toElement();
        QCOMPARE(frame.attributeNS(DrawNs, QStringLiteral("name")), QStringLiteral("Page %1").arg(n + 1));
        const QString data = frame.elementsByTagNameNS(OfficeNs, QStringLiteral("binary-data")).item(0).toElement().text();
        const QImage picture = QImage::fromData(QByteArray::fromBase64(data.toLatin1()), "PNG");
        // Both sides are converted to RGB32 so that a difference in pixel format alone does not
        // fail the comparison; the reference is the page as report::pageImage renders it with the
        // argument 150.
        QCOMPARE(picture.convertToFormat(QImage::Format_RGB32),
                 report::pageImage(expected, n, 150).convertToFormat(QImage::Format_RGB32));
    }
}

// Creates the application object that QtTest selects for a GUI build, which the clipboard needs,
// and then runs every test slot.
QTEST_MAIN(TestCertPrintouts)
#include "tst_certprintouts.moc"
