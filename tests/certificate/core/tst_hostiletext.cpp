// Whatever a user types or pastes into a text field must come back from the files: a character the
// XML reader cannot take would leave Ledgrin unable to start on its own data.
#include "certificate/core/CertUtils.h"
#include "certificate/core/XMLSettings.h"

#include "shared/latin1xml.h"
#include "support/fixtures.h"

#include <QDomDocument>
#include <QtTest>

namespace {

using GenericText = QString TGenericSertificate::*;
using GenericList = QStringList TGenericSertificate::*;
using AdvancedText = QString TAdvSertificate::*;
using SimpleText = QString TSimpleSertificate::*;
using RowText = QString TRowAdvanced::*;
using ProductText = QString TProductSimple::*;
using VesselText = QString TVesselSimple::*;

// A field's name is paired with a pointer to its member, so a single table both fills the field
// and checks it after the reload. A field added to a table is covered by both.
template <class M>
struct Field
{
    const char *name;
    M member;
};

const Field<GenericText> genericTexts[] = {
    {"Message", &TGenericSertificate::Message},
    {"ValidationNo", &TGenericSertificate::ValidationNo},
    {"ValidationName", &TGenericSertificate::ValidationName},
    {"ValidationAddress", &TGenericSertificate::ValidationAddress},
    {"ValidationTel", &TGenericSertificate::ValidationTel},
    {"ValidationEmail", &TGenericSertificate::ValidationEmail},
    {"ExporterName", &TGenericSertificate::ExporterName},
    {"ExporterAddress", &TGenericSertificate::ExporterAddress},
    {"ExporterSign", &TGenericSertificate::ExporterSign},
    {"ExporterSignatureImageId", &TGenericSertificate::ExporterSignatureImageId},
    {"ValidationEmployee", &TGenericSertificate::ValidationEmployee},
    {"ValidationSign", &TGenericSertificate::ValidationSign},
    {"DepartureCountry", &TGenericSertificate::DepartureCountry},
    {"DeparturePlace", &TGenericSertificate::DeparturePlace},
    {"TransportVessel", &TGenericSertificate::TransportVessel},
    {"TransportFlight", &TGenericSertificate::TransportFlight},
    {"TransportTruck", &TGenericSertificate::TransportTruck},
    {"TransportRailway", &TGenericSertificate::TransportRailway},
    {"TransportOther", &TGenericSertificate::TransportOther},
    {"RejectedBy", &TGenericSertificate::RejectedBy},
    {"RejectedMsg", &TGenericSertificate::RejectedMsg},
    {"Remark", &TGenericSertificate::Remark},
    {"ImporterNameAndAddress", &TGenericSertificate::ImporterNameAndAddress},
    {"ImporterSeal", &TGenericSertificate::ImporterSeal},
    {"ImporterProdCnCode", &TGenericSertificate::ImporterProdCnCode},
    {"ImporterSignatureImageId", &TGenericSertificate::ImporterSignatureImageId},
};
const Field<GenericList> genericLists[] = {
    {"TransportCompanies", &TGenericSertificate::TransportCompanies},
    {"Containers", &TGenericSertificate::Containers},
};
const Field<AdvancedText> advancedTexts[] = {
    {"TransshipmentArea", &TAdvSertificate::TransshipmentArea},
    {"TransshipmentPosition", &TAdvSertificate::TransshipmentPosition},
    {"TransshipmentPort", &TAdvSertificate::TransshipmentPort},
    {"ReceivingVesselName", &TAdvSertificate::ReceivingVesselName},
    {"ReceivingVesselCallSign", &TAdvSertificate::ReceivingVesselCallSign},
    {"ReceivingVesselMaster", &TAdvSertificate::ReceivingVesselMaster},
};
// These names start with "row " so that a failure message tells them apart from certificate fields
// with the same name.
const Field<RowText> rowTexts[] = {
    {"row VesselName", &TRowAdvanced::VesselName}, {"row RegNo", &TRowAdvanced::RegNo},
    {"row CallSign", &TRowAdvanced::CallSign},     {"row CatchArea", &TRowAdvanced::CatchArea},
    {"row Species", &TRowAdvanced::Species},       {"row ProductCode", &TRowAdvanced::ProductCode},
    {"row Management", &TRowAdvanced::Management}, {"row Master", &TRowAdvanced::Master},
};
const Field<SimpleText> simpleTexts[] = {
    {"ProdDescription", &TSimpleSertificate::ProdDescription},
    {"Management", &TSimpleSertificate::Management},
};
const Field<ProductText> productTexts[] = {
    {"product Species", &TProductSimple::Species},
    {"product Code", &TProductSimple::Code},
};
const Field<VesselText> vesselTexts[] = {
    {"vessel Name", &TVesselSimple::Name},
    {"vessel RegNo", &TVesselSimple::RegNo},
    {"vessel CallSign", &TVesselSimple::CallSign},
};

// Each list gets text, a plain line and text again, so the reload also shows that a hostile entry
// neither merges with nor swallows the entry next to it.
void fillGeneric(TGenericSertificate *c, const QString &text)
{
    for (const auto &f : genericTexts)
        c->*f.member = text;
    for (const auto &f : genericLists)
        c->*f.member = QStringList{text, QStringLiteral("plain line"), text};
}

// Compares every text field; the first difference names the field.
template <class T, class M>
bool sameTexts(const T *c, const Field<M> *begin, const Field<M> *end, const QString &expected, QString *where)
{
    // Stops at the first field that differs and fills where with its name and the first 80
    // characters read back.
    for (const Field<M> *f = begin; f != end; ++f)
        if (c->*f->member != expected) {
            *where = QStringLiteral("%1 reads back as %2").arg(QLatin1String(f->name), QString(c->*f->member).left(80));
            return false;
        }
    return true;
}

// Checks the list fields against the same three-item pattern that fillGeneric writes. Their text
// is joined with '|' for the message.
bool sameGeneric(const TGenericSertificate *c, const QString &expected, QString *where)
{
    if (!sameTexts(c, std::begin(genericTexts), std::end(genericTexts), expected, where))
        return false;
    for (const auto &f : genericLists)
        if (c->*f.member != QStringList{expected, QStringLiteral("plain line"), expected}) {
            *where = QStringLiteral("%1 reads back as %2").arg(QLatin1String(f.name), (c->*f.member).join(u'|').left(80));
            return false;
        }
    return true;
}

} // namespace

class TestHostileText : public QObject
{
    Q_OBJECT
private slots:
    // init builds a new ProgramFolder before each data row and cleanup releases it afterwards, so
    // no row shares it with another.
    void init() { m_folder = std::make_unique<ProgramFolder>(); }
    void cleanup()
    {
        m_folder.reset();
    }

    // Control characters, the non-characters U+FFFE and U+FFFF, and lone surrogates must be
    // dropped. Markup, "]]>", CR, tab and characters beyond Latin-1 must come back unchanged. A
    // value made only of a control character is read back as an empty string.
    void texts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        const QString nul(QChar(0));
        QTest::newRow("manual line break from a word processor") << QStringLiteral("Nýggjar\vreglur") << QStringLiteral("Nýggjarreglur");
        // The literal is split because "\x01b" would be read as the single hex escape 0x1b.
        QTest::newRow("start of heading") << QStringLiteral("a\x01" "b") << QStringLiteral("ab");
        QTest::newRow("nul") << (QStringLiteral("a") + nul + QStringLiteral("b")) << QStringLiteral("ab");
        QTest::newRow("only a control character") << QStringLiteral("\x1f") << QString();
        QTest::newRow("non-character U+FFFE") << QStringLiteral("a\uFFFEb\uFFFFc") << QStringLiteral("abc");
        // 0xD83D is a high surrogate with no low surrogate after it. In the next row, 0xDE00 is a
        // low surrogate with nothing before it.
        QTest::newRow("lone high surrogate") << (QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b")) << QStringLiteral("ab");
        QTest::newRow("lone low surrogate at the end") << (QStringLiteral("a") + QChar(0xDE00)) << QStringLiteral("a");
        QTest::newRow("end of CDATA") << QStringLiteral("a]]>b") << QStringLiteral("a]]>b");
        QTest::newRow("markup characters") << QStringLiteral("<&>\"'") << QStringLiteral("<&>\"'");
        // A lone CR must survive as well as CR LF. writerKeepsCDataAndEscapesRawCR shows how the
        // writer keeps a raw CR.
        QTest::newRow("CR LF lines") << QStringLiteral("line one\r\nline two\rthree") << QStringLiteral("line one\r\nline two\rthree");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
        QTest::newRow("euro sign") << QStringLiteral("10 €") << QStringLiteral("10 €");
        QTest::newRow("beyond Latin-1") << QStringLiteral("Łódź 𝄞 ok") << QStringLiteral("Łódź 𝄞 ok");
        QString big, bigStored;
        // Each typed piece is 24 characters and its stored form 23, with \v dropped. The loop
        // appends 427 pieces, giving 10248 characters typed and 9821 stored.
        while (big.size() < 10240) {
            big += QStringLiteral("Þórshavn\v€ <b>&amp;</b> ");
            bigStored += QStringLiteral("Þórshavn€ <b>&amp;</b> ");
        }
        QTest::newRow("10 kB") << big << bigStored;
    }

    // The advanced, simple and settings tests all run the same rows.
    void advancedCertificate_data() { texts_data(); }
    void advancedCertificate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        CertStore store(DataFileName());
        store.CreateDataFile();
        TAdvSertificate c;
        c.Id = QStringLiteral("{HOSTILE-ADV}");
        fillGeneric(&c, typed);
        for (const auto &f : advancedTexts)
            c.*f.member = typed;
        // Two rows are saved, so both rows are checked when the certificate is read back.
        for (int i = 0; i < 2; ++i) {
            auto row = std::make_unique<TRowAdvanced>();
            for (const auto &f : rowTexts)
                row.get()->*f.member = typed;
            c.Rows.Add(std::move(row));
        }
        store.AddCertificate(&c);
        // A second save goes through a load of the first.
        QVERIFY(store.UpdateCertificate(&c));

        // The file is read afresh rather than taken from the store, so what is compared is what
        // was written. The count of one shows that the update replaced the certificate instead of
        // adding a second one.
        auto list = LoadCertificates(DataFileName());
        QCOMPARE(list->Count(), 1);
        // dynamic_cast gives null unless the certificate comes back as the advanced kind.
        auto *back = dynamic_cast<TAdvSertificate *>(list->GetItem(0));
        QVERIFY(back);
        QString where;
        QVERIFY2(sameGeneric(back, stored, &where), qPrintable(where));
        QVERIFY2(sameTexts(back, std::begin(advancedTexts), std::end(advancedTexts), stored, &where), qPrintable(where));
        QCOMPARE(back->Rows.Count(), 2);
        for (TRowAdvanced *row : back->Rows)
            QVERIFY2(sameTexts(row, std::begin(rowTexts), std::end(rowTexts), stored, &where), qPrintable(where));
    }

    void simpleCertificate_data() { texts_data(); }
    void simpleCertificate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        CertStore store(DataFileName());
        store.CreateDataFile();
        TSimpleSertificate c;
        c.Id = QStringLiteral("{HOSTILE-SIMPLE}");
        fillGeneric(&c, typed);
        for (const auto &f : simpleTexts)
            c.*f.member = typed;
        // One product and one vessel carry the hostile text in the lists of the simple
        // certificate.
        auto product = std::make_unique<TProductSimple>();
        for (const auto &f : productTexts)
            product.get()->*f.member = typed;
        c.Products.Add(std::move(product));
        auto vessel = std::make_unique<TVesselSimple>();
        for (const auto &f : vesselTexts)
            vessel.get()->*f.member = typed;
        c.Vessels.Add(std::move(vessel));
        store.AddCertificate(&c);
        QVERIFY(store.UpdateCertificate(&c));

        auto list = LoadCertificates(DataFileName());
        QCOMPARE(list->Count(), 1);
        auto *back = dynamic_cast<TSimpleSertificate *>(list->GetItem(0));
        QVERIFY(back);
        QString where;
        QVERIFY2(sameGeneric(back, stored, &where), qPrintable(where));
        QVERIFY2(sameTexts(back, std::begin(simpleTexts), std::end(simpleTexts), stored, &where), qPrintable(where));
        QCOMPARE(back->Products.Count(), 1);
        QVERIFY2(sameTexts(back->Products.GetItem(0), std::begin(productTexts), std::end(productTexts), stored, &where),
                 qPrintable(where));
        QCOMPARE(back->Vessels.Count(), 1);
        QVERIFY2(sameTexts(back->Vessels.GetItem(0), std::begin(vesselTexts), std::end(vesselTexts), stored, &where),
                 qPrintable(where));
    }

    void settings_data() { texts_data(); }
    void settings()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        using Setter = void (TSettings::*)(const QString &);
        using Getter = QString (TSettings::*)();
        // A table of setter and getter pointers for each text setting. Its name becomes the
        // failure message.
        const struct { const char *name; Setter set; Getter get; } fields[] = {
            {"KavrinUrl", &TSettings::SetKavrinUrl, &TSettings::GetKavrinUrl},
            {"FveUrl", &TSettings::SetFveUrl, &TSettings::GetFveUrl},
            {"FveUserKey", &TSettings::SetFveUserKey, &TSettings::GetFveUserKey},
            {"ExporterName", &TSettings::SetExporterName, &TSettings::GetExporterName},
            {"ExporterAddress", &TSettings::SetExporterAddress, &TSettings::GetExporterAddress},
            {"ExporterSignature", &TSettings::SetExporterSignature, &TSettings::GetExporterSignature},
        };
        {
            // The block ends this TSettings's lifetime before again is built, so the values can
            // only reach again through what was stored.
            TSettings settings;
            for (const auto &f : fields)
                (settings.*f.set)(typed);
        }
        TSettings again; // the next start reads what was saved
        for (const auto &f : fields)
            QVERIFY2((again.*f.get)() == stored, f.name);
    }

    // Pictures travel as base64 in CDATA with CR LF lines: those must stay as they are, while a raw
    // CR in text would be read back as a line feed.
    void writerKeepsCDataAndEscapesRawCR()
    {
        // A raw CR sits in the text before and after a CDATA section that holds CR LF and \x01,
        // with \x0b after it.
        const QString text = QStringLiteral("<a>x\ry<![CDATA[QUJD\r\nREVG\x01]]>\x0b\rz</a>");
        // Outside CDATA each CR becomes &#13; and \x0b is dropped. Inside CDATA, CR LF is kept and
        // \x01 is dropped.
        QCOMPARE(latin1xml::encode(text), QByteArray("<a>x&#13;y<![CDATA[QUJD\r\nREVG]]>&#13;z</a>"));
        QDomDocument doc;
        QVERIFY(doc.setContent(latin1xml::encode(text)));
        // &#13; is read back as CR, while XML line-end handling turns the CR LF kept in CDATA into
        // LF.
        QCOMPARE(doc.documentElement().text(), QStringLiteral("x\ryQUJD\nREVG\rz"));
    }

private:
    std::unique_ptr<ProgramFolder> m_folder;
};

QTEST_GUILESS_MAIN(TestHostileText)
#include "tst_hostiletext.moc"
