// The wait and progress boxes leave nothing behind on any way out of the work (success, an
// exception, nested use), the cursor comes back, and the percentages hold for large downloads.
#include "certificate/app/modalrunner.h"
#include "certificate/app/waitboxes.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QtTest>

#include <stdexcept>

class TestWaitBoxes : public QObject
{
    Q_OBJECT
private slots:
    void lifetime_data();
    void lifetime();
    void progressFigures_data();
    void progressFigures();
    void messageKeptUntilASendSucceeds();
};

void TestWaitBoxes::lifetime_data()
{
    QTest::addColumn<bool>("progress");
    QTest::addColumn<bool>("nested");
    QTest::addColumn<bool>("raise");
    QTest::newRow("wait box, success") << false << false << false;
    QTest::newRow("wait box, exception") << false << false << true;
    QTest::newRow("wait box, nested, exception inside") << false << true << true;
    QTest::newRow("wait box, nested, success") << false << true << false;
    QTest::newRow("progress box, success") << true << false << false;
    QTest::newRow("progress box, exception") << true << false << true;
}

void TestWaitBoxes::lifetime()
{
    QFETCH(bool, progress);
    QFETCH(bool, nested);
    QFETCH(bool, raise);
    QApplication::setOverrideCursor(Qt::IBeamCursor); // the cursor in force before the work
    try {
        if (progress) {
            ProgressBoxGuard guard(QStringLiteral("Innlesur svar uppá umbønir"));
            guard.onReceiving(10, 100);
            QVERIFY(ProgressBoxGuard::current()->isVisible());
            QVERIFY(ProgressBoxGuard::current()->windowFlags() & Qt::WindowStaysOnTopHint);
            if (raise)
                throw std::runtime_error("no answer");
        } else {
            WaitBoxGuard outer(QStringLiteral("Veiðuváttan verður avrita, vinarliga bíða..."));
            QVERIFY(WaitBoxGuard::current()->isVisible());
            QVERIFY(WaitBoxGuard::current()->windowFlags() & Qt::WindowStaysOnTopHint);
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            if (nested) {
                WaitBoxGuard inner(QStringLiteral("Umbøn til veiðuváttan verður send til FVE, vinarliga bíða..."));
                QCOMPARE(WaitBoxGuard::current()->findChild<QLabel *>("Label2")->text(),
                         QString::fromUtf8("Umbøn til veiðuváttan verður send til FVE, vinarliga bíða..."));
                if (raise)
                    throw std::runtime_error("refused");
            }
            // The inner guard's end leaves the box of the outer one.
            QVERIFY(WaitBoxGuard::current());
            if (raise)
                throw std::runtime_error("refused");
        }
    } catch (const std::runtime_error &) {
    }
    QVERIFY(!WaitBoxGuard::current());
    QVERIFY(!ProgressBoxGuard::current());
    QApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::IBeamCursor);
    QApplication::restoreOverrideCursor();
    QVERIFY(!QApplication::overrideCursor());
}

void TestWaitBoxes::progressFigures_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("unknown total") << qint64(500) << qint64(0) << 0;
    QTest::newRow("half") << qint64(50) << qint64(100) << 50;
    QTest::newRow("30 MB of 40 MB: no 32-bit overflow") << qint64(30000000) << qint64(40000000) << 75;
    QTest::newRow("5 GB of 10 GB") << qint64(5) * 1000000000 << qint64(10) * 1000000000 << 50;
    QTest::newRow("more than announced") << qint64(120) << qint64(100) << 100;
}

void TestWaitBoxes::progressFigures()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(ProgressPercent(received, total), percent);
    TdfrmProgress box;
    box.setReceived(received, total);
    QCOMPARE(box.findChild<QProgressBar *>("ProgressBar1")->value(), percent);
    QCOMPARE(box.findChild<QLabel *>("lblProgress")->text(), QStringLiteral("%1%").arg(percent));
    QCOMPARE(box.findChild<QLabel *>("Label2")->text(), QStringLiteral("Downloaded %1 of %2 bytes").arg(received).arg(total));
}

void TestWaitBoxes::messageKeptUntilASendSucceeds()
{
    int shown = 0;
    QList<int> results{QDialog::Rejected, QDialog::Accepted};
    ScopedModalRunner runner([&](QDialog &dialog) {
        auto *memo = dialog.findChild<QPlainTextEdit *>("memMessage");
        if (shown++ == 0)
            memo->setPlainText(QStringLiteral("Hey FVE"));
        return results.takeFirst();
    });
    QString message;
    QVERIFY(!MessageToFVEKeeper::ask(&message)); // cancelled: nothing to send
    TdfrmMessageToFVE *first = MessageToFVEKeeper::current();
    QVERIFY(first);
    QVERIFY(MessageToFVEKeeper::ask(&message));  // the same dialog with the text typed before
    QCOMPARE(MessageToFVEKeeper::current(), first);
    QCOMPARE(message, QStringLiteral("Hey FVE"));
    MessageToFVEKeeper::sendSucceeded();
    QVERIFY(!MessageToFVEKeeper::current());
}

QTEST_MAIN(TestWaitBoxes)
#include "tst_waitboxes.moc"
