#include "support/fixtures.h"
#include "shared/safefile.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <unistd.h>

class SafeFile : public QObject
{
    Q_OBJECT
private slots:
    void saveKeepsPreviousCopy()
    {
        ProgramFolder folder;
        const QString path = folder.file(QStringLiteral("data.xml"));
        QString error;
        QVERIFY2(safefile::save(path, "first", &error), qPrintable(error));
        QVERIFY(!QFile::exists(safefile::backupPath(path)));
        QVERIFY2(safefile::save(path, "second", &error), qPrintable(error));
        QCOMPARE(fixtures::readAll(path), QByteArray("second"));
        QCOMPARE(fixtures::readAll(safefile::backupPath(path)), QByteArray("first"));
    }

    void failingFolderLeavesFileAlone()
    {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        ProgramFolder folder;
        const QString path = folder.file(QStringLiteral("data.xml"));
        QVERIFY(safefile::save(path, "good"));
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
        QString error;
        QVERIFY(!safefile::save(path, "lost?", &error));
        QVERIFY(error.contains(QStringLiteral("data.xml")));
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(fixtures::readAll(path), QByteArray("good"));
    }

    void missingFileIsReported()
    {
        ProgramFolder folder;
        QByteArray bytes;
        QString error;
        QVERIFY(!safefile::load(folder.file(QStringLiteral("nothing.xml")), &bytes, &error));
        QVERIFY(error.contains(QStringLiteral("nothing.xml")));
    }
};

QTEST_GUILESS_MAIN(SafeFile)
#include "tst_safefile.moc"
