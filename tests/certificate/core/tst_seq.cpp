/*
 * Checks TSEQ, which hands out numbered counter values kept in a seq.xml file padded to 1001
 * bytes. The CERTID counter backs NextCertNumber, and NextValue serves any other named counter. A
 * call returns the stored value and writes the value plus one. When CERTID is missing, the counter
 * starts after the highest certificate number in the data file. A damaged counter file is copied
 * aside, refused once with SeqError, and rebuilt from the certificates on the next call. A
 * seq.lock file guards the counters between processes: main() runs this binary as a child with
 * --count, and the last test starts two such children to show that no number is handed out twice.
 */
#include "certificate/core/CertUtils.h"
#include "certificate/core/uSeq.h"

#include "shared/apppaths.h"
#include "support/fixedclock.h"
#include "support/fixtures.h"

#include <QDir>
#include <QDomDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <limits>

namespace {

QString counterValue(const QString &name)
{
    QDomDocument doc;
    // Only the first 1000 bytes are parsed, so bytes past the padded counter area (as in
    // storedValueAndTrailingBytes) do not spoil the reading. The result is empty when no counter
    // has that name.
    doc.setContent(fixtures::readAll(SeqFileName()).left(1000));
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("seq")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("seq")))
        if (e.attribute(QStringLiteral("name")) == name)
            return e.attribute(QStringLiteral("value"));
    return {};
}

void writeSeq(const QByteArray &xml)
{
    QByteArray bytes = xml;
    if (bytes.size() < 1001)
        bytes.append(QByteArray(1001 - bytes.size(), ' '));
    fixtures::writeAll(SeqFileName(), bytes);
}

// Each certificate gets a fresh Id and the given number, so a rebuilt counter has a known highest
// number to continue from.
void storeCertificates(std::initializer_list<int> numbers)
{
    CertStore store(DataFileName());
    store.CreateDataFile();
    for (int n : numbers) {
        TSimpleSertificate c;
        c.Id = TSEQ::NewCertificateId();
        c.Number = n;
        store.AddCertificate(&c);
    }
}

// Child mode: takes n certificate numbers and prints them.
int count(const QString &folder, int n)
{
    TSEQ seq(folder);
    for (int i = 0; i < n; ++i) {
        fprintf(stdout, "%d\n", seq.NextCertNumber());
        // Each number is flushed at once so the parent reads every number taken, one per line,
        // even if the child stops early.
        fflush(stdout);
    }
    return 0;
}

} // namespace

class TestSeq : public QObject
{
    Q_OBJECT
private slots:
    // Each test runs in a fresh program folder. seq.xml, the data file and seq.lock all live
    // there, which is where damagedCounterHandsOutNoNumber looks for the copy set aside.
    void init() { m_folder = std::make_unique<ProgramFolder>(); }
    void cleanup() { m_folder.reset(); }

    void firstRequestsCountUp()
    {
        TSEQ seq;
        // With no counter file, the first three requests give 1, 2 and 3, and the file is
        // rewritten at 1001 bytes each time.
        QVERIFY(!QFile::exists(SeqFileName()));
        for (int expected = 1; expected <= 3; ++expected) {
            QCOMPARE(seq.NextCertNumber(), expected);
            QCOMPARE(QFileInfo(SeqFileName()).size(), 1001);
        }
        // The stored value is the next number to hand out: 4 after three requests. OTHER starts
        // its own count and leaves CERTID untouched.
        QCOMPARE(counterValue(QStringLiteral("CERTID")), QStringLiteral("4"));
        QCOMPARE(seq.NextValue(QStringLiteral("OTHER")), 1);
        QCOMPARE(counterValue(QStringLiteral("OTHER")), QStringLiteral("2"));
        QCOMPARE(counterValue(QStringLiteral("CERTID")), QStringLiteral("4"));
        QVERIFY(fixtures::readAll(SeqFileName()).contains("<description"));
    }

    // The user's link to where he keeps the counters, with no file there yet: the start takes it,
    // and the counters are made there (the link stays).
    void counterFileLinkedToNothingIsMadeWhereItLeads()
    {
        const QString kept = QFileInfo(SeqFileName()).dir().filePath(QStringLiteral("kept"));
        QVERIFY(QDir().mkpath(kept));
        // The link target is relative, so it resolves to kept/counters.xml beside the link. No
        // file exists there yet.
        QVERIFY(QFile::link(QStringLiteral("kept/counters.xml"), SeqFileName()));
        TSEQ seq;
        try {
            // CheckFiles must accept a link that leads to nothing and must not throw.
            seq.CheckFiles();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QCOMPARE(seq.NextCertNumber(), 1);
        // Writing goes through the link: the link stays a link, and the file appears where the
        // link leads.
        QVERIFY(QFileInfo(SeqFileName()).isSymLink());
        QVERIFY(QFileInfo(kept + QStringLiteral("/counters.xml")).isFile());
        QCOMPARE(counterValue(QStringLiteral("CERTID")), QStringLiteral("2"));
    }

    void storedValueAndTrailingBytes()
    {
        // A stored value of 41 is handed out as it is, and 42 is written back.
        writeSeq("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<seqs><seq name=\"CERTID\" value=\"41\">"
                 "<description/></seq></seqs>");
        QFile f(SeqFileName());
        QVERIFY(f.open(QIODevice::Append));
        // The 28 bytes appended past the padded area must survive the rewrite: the file ends at
        // 1001 + 28 bytes.
        f.write("garbage beyond byte 1001 <<<");
        f.close();
        TSEQ seq;
        QCOMPARE(seq.NextCertNumber(), 41);
        QCOMPARE(counterValue(QStringLiteral("CERTID")), QStringLiteral("42"));
        const QByteArray bytes = fixtures::readAll(SeqFileName());
        QVERIFY(bytes.endsWith("garbage beyond byte 1001 <<<"));
        QCOMPARE(bytes.size(), 1001 + 28);
    }

    // A program killed between creating seq.lock and writing into it leaves an empty lock that names
    // nobody; once it is a few seconds old the next number is handed out all the same.
    void emptyLockFileLeftByAKilledProgram()
    {
        QFile lock(AppPaths::programFile(QStringLiteral("seq.lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The lock is backdated by an hour, so it is well past the few seconds that count as
        // stale.
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        lock.close();
        // ignoreMessage also fails the test if the removal warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Removed the lock file")));
        TSEQ seq;
        QCOMPARE(seq.NextCertNumber(), 1);
        QVERIFY(!QFile::exists(AppPaths::programFile(QStringLiteral("seq.lock"))));
    }

    void guids()
    {
        // Braced, upper-case hex in 8-4-4-4-12 groups, 38 characters in all.
        static const QRegularExpression form(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
        const QString a = TSEQ::NewCertificateId(), b = TSEQ::NewGuid();
        QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
        QVERIFY2(form.match(b).hasMatch(), qPrintable(b));
        QVERIFY(a != b);
    }

    void missingCounterContinuesAfterStoredCertificates_data()
    {
        QTest::addColumn<QByteArray>("seqFile"); // empty: no seq.xml at all
        QTest::newRow("no counters file") << QByteArray();
        QTest::newRow("empty counters file") << QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<seqs>\n</seqs>");
        QTest::newRow("only another counter")
            << QByteArray("<seqs><seq name=\"OTHER\" value=\"4\"><description/></seq></seqs>");
    }

    void missingCounterContinuesAfterStoredCertificates()
    {
        QFETCH(QByteArray, seqFile);
        // Numbers stored as 3, 17 and 9 give 18 next: one past the highest, not one past the count
        // or the last stored.
        storeCertificates({3, 17, 9});
        if (!seqFile.isEmpty())
            writeSeq(seqFile);
        TSEQ seq;
        // The second request goes on from the rebuilt counter.
        QCOMPARE(seq.NextCertNumber(), 18);
        QCOMPARE(seq.NextCertNumber(), 19);
        // A counter that was never stored starts at 1 once a counter file exists.
        if (!seqFile.isEmpty())
            QCOMPARE(seq.NextValue(QStringLiteral("NEW")), 1);
    }

    void damagedCounterHandsOutNoNumber_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not XML") << QByteArray("<?xml version=\"1.0\"?>\n<seqs><seq name=\"CERTID\" val");
        QTest::newRow("value not a number") << QByteArray("<seqs><seq name=\"CERTID\" value=\"x1\"/></seqs>");
        // Exactly 1001 zero bytes match a padded file in size but hold no XML.
        QTest::newRow("zero bytes") << QByteArray(1001, '\0');
    }

    void damagedCounterHandsOutNoNumber()
    {
        QFETCH(QByteArray, content);
        storeCertificates({5, 12});
        writeSeq(content);
        TSEQ seq;
        // The first request is refused and the damaged file is copied to a seq.xml.damaged- name
        // in the same folder.
        QVERIFY_THROWS_EXCEPTION(SeqError, seq.NextCertNumber());
        const QStringList aside = QDir(m_folder->path()).entryList({QStringLiteral("seq.xml.damaged-*")});
        QCOMPARE(aside.size(), 1);
        // The copy starts with the damaged content, and only its first 20 bytes are compared.
        QVERIFY(fixtures::readAll(m_folder->file(aside.first())).startsWith(content.left(20)));
        // Rebuilt from the certificates: the next request goes on after the highest number.
        QCOMPARE(seq.NextCertNumber(), 13);
    }

    // The damaged file is made anew only once its copy is kept: where the copy cannot be written,
    // the file stays as it was and the error does not claim a copy.
    void damagedCounterStaysWhenItsCopyFails()
    {
        storeCertificates({5});
        writeSeq("<seqs><seq name=\"CERTID\" value=\"x1\"/></seqs>");
        const QByteArray damaged = fixtures::readAll(SeqFileName());
        // The fixed clock makes the copy's name predictable: its suffix is the clock's time
        // written as year, month, day, hour, minute and second digits.
        FixedClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        // A folder stands where the copy goes.
        QVERIFY(QDir().mkpath(SeqFileName() + QStringLiteral(".damaged-20260304050607")));
        TSEQ seq;
        QString message;
        try {
            // Only the message is kept here. A call that throws nothing leaves the message empty,
            // and the next check then fails.
            seq.NextCertNumber();
        } catch (const SeqError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(QString::fromUtf8("kundi ikki goymast til síðis")), qPrintable(message));
        // The damaged file is not rebuilt when its copy could not be made.
        QCOMPARE(fixtures::readAll(SeqFileName()), damaged);
    }

    void damagedDataFileStopsTheRebuild()
    {
        // A data file cut short makes the rebuild throw DataFileError before any counter file is
        // written.
        fixtures::writeAll(DataFileName(), "<data><certificates>");
        TSEQ seq;
        QVERIFY_THROWS_EXCEPTION(DataFileError, seq.NextCertNumber());
        QVERIFY(!QFile::exists(SeqFileName()));
    }

    void highestNumberRefusesAndKeepsTheFiles_data()
    {
        QTest::addColumn<bool>("inSeq"); // the counter stands at it, or a lost counter would start after it
        QTest::newRow("the counter at the highest number") << true;
        QTest::newRow("a stored certificate with the highest number") << false;
    }

    void highestNumberRefusesAndKeepsTheFiles()
    {
        QFETCH(bool, inSeq);
        // Either the counter is written as the int maximum beside certificates 5 and 12, or there
        // is no counter and a certificate holds the int maximum. One more number would overflow in
        // both cases.
        storeCertificates({5, inSeq ? 12 : std::numeric_limits<int>::max()});
        if (inSeq)
            writeSeq("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<seqs><seq name=\"CERTID\" value=\"2147483647\">"
                     "<description/></seq></seqs>");
        const QByteArray seqBefore = inSeq ? fixtures::readAll(SeqFileName()) : QByteArray();
        const QByteArray dataBefore = fixtures::readAll(DataFileName());
        TSEQ seq;
        // Two attempts show that the refusal repeats and that the first refusal changed nothing.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                seq.NextCertNumber();
                QFAIL("a number was handed out");
            } catch (const SeqError &e) {
                QVERIFY2(e.message().contains(QString::fromUtf8("hægsta talinum")), qPrintable(e.message()));
            }
        }
        // Without a counter file, none is made on refusal. The data file stays byte for byte as it
        // was in both cases.
        QCOMPARE(QFile::exists(SeqFileName()), inSeq);
        if (inSeq)
            QCOMPARE(fixtures::readAll(SeqFileName()), seqBefore);
        QCOMPARE(fixtures::readAll(DataFileName()), dataBefore);
    }

    void tooLongRefusesAndKeepsTheFile()
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<seqs>";
        // Counters are added until the content reaches 930 bytes, so one more counter element with
        // a 30-character name would not fit in the padded area.
        for (int i = 0; xml.size() < 930; ++i)
            xml += "<seq name=\"C" + QByteArray::number(i) + "\" value=\"1\"/>";
        xml += "</seqs>";
        writeSeq(xml);
        const QByteArray before = fixtures::readAll(SeqFileName());
        TSEQ seq;
        // The refused counter leaves the file exactly as it was.
        QVERIFY_THROWS_EXCEPTION(SeqError, seq.NextValue(QStringLiteral("A-NEW-COUNTER-WITH-A-LONG-NAME")));
        QCOMPARE(fixtures::readAll(SeqFileName()), before);
    }

    void twoProcessesNeverShareANumber()
    {
        QProcess a, b;
        // Both children get the same folder and take 40 numbers each, through the child mode in
        // main().
        const QStringList args = {QStringLiteral("--count"), m_folder->path(), QStringLiteral("40")};
        a.start(QCoreApplication::applicationFilePath(), args);
        b.start(QCoreApplication::applicationFilePath(), args);
        // Each child has up to 60 seconds to finish.
        QVERIFY(a.waitForFinished(60000));
        QVERIFY(b.waitForFinished(60000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        QSet<int> numbers;
        for (QProcess *p : {&a, &b})
            for (const QByteArray &line : p->readAllStandardOutput().split('\n'))
                if (!line.isEmpty())
                    numbers.insert(line.toInt());
        // Eighty distinct numbers, with 1 and 80 among them, means that no number was shared and
        // the two children took the same range between them.
        QCOMPARE(numbers.size(), 80);
        QVERIFY(numbers.contains(1) && numbers.contains(80));
    }

private:
    std::unique_ptr<ProgramFolder> m_folder;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Child mode is checked before QTest sees the arguments, so this binary serves as its own
    // child. atoi gives 0 on a non-number, and such a child then prints nothing.
    if (argc >= 4 && qstrcmp(argv[1], "--count") == 0)
        return count(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
    TestSeq test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_seq.moc"
