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

// QtTest runs each private slot as a test; a slot with a matching _data slot runs once per row
// that slot adds, and reads the row's columns with QFETCH.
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

// Six rows: a progress box is never nested here, so nested is true only in wait-box rows. The
// raise column picks whether the guarded block ends by throwing or by reaching its end.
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
    // This is pushed before any guard, so the final checks can tell that the guards put back this
    // exact cursor rather than emptying the override stack. The test pops it itself at the end.
    QApplication::setOverrideCursor(Qt::IBeamCursor); // the cursor in force before the work
    try {
        if (progress) {
            // The guard lives only in this branch's scope, so leaving the scope, whether normally
            // or by the throw below, must hide the box. onReceiving(10, 100) feeds it one report
            // before the checks.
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
            // The wait guard has pushed a wait cursor on top of the I-beam set above.
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            if (nested) {
                // While inner lives, the box that current() returns must show the inner text in
                // Label2.
                WaitBoxGuard inner(QStringLiteral("Umbøn til veiðuváttan verður send til FVE, vinarliga bíða..."));
                QCOMPARE(WaitBoxGuard::current()->findChild<QLabel *>("Label2")->text(),
                         QString::fromUtf8("Umbøn til veiðuváttan verður send til FVE, vinarliga bíða..."));
                // Throwing here unwinds inner and then outer during one exception, so both guards
                // end inside the same stack unwind.
                if (raise)
                    throw std::runtime_error("refused");
            }
            // The inner guard's end leaves the box of the outer one.
            QVERIFY(WaitBoxGuard::current());
            // This throw is reached only in the row "wait box, exception": the nested exception
            // row has already thrown above, and the other rows have raise false.
            if (raise)
                throw std::runtime_error("refused");
        }
    } catch (const std::runtime_error &) {
    }
    // In every row, whichever way the block ended, no guard of either kind is still current.
    QVERIFY(!WaitBoxGuard::current());
    QVERIFY(!ProgressBoxGuard::current());
    // Pending events are handled first, so that anything the guards posted when they ended has run
    // before the widgets are checked.
    QApplication::processEvents();
    // Every top-level widget must be hidden, not only the guards' boxes. The failure message names
    // the widget by its objectName.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    // Only the cursor pushed at the start may remain: it is on top, and popping it empties the
    // stack. This shows that each guard popped exactly what it pushed.
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::IBeamCursor);
    QApplication::restoreOverrideCursor();
    QVERIFY(!QApplication::overrideCursor());
}

void TestWaitBoxes::progressFigures_data()
{
    // Each row reports "received of total" twice, as a download does; the box shows the figures of
    // the last report that knew its total.
    QTest::addColumn<QList<qint64>>("reports"); // received, total, received, total
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("percent");
    QTest::newRow("half") << QList<qint64>{10, 100, 50, 100} << 50 << "Downloaded 50 of 100 bytes" << "50%";
    // 40000000 * 100 = 4000000000 exceeds the 32-bit int maximum of 2147483647, so a percentage
    // worked out in int would wrap. The expected 75 is 30000000 * 100 / 40000000.
    QTest::newRow("30 MB of 40 MB: no 32-bit overflow")
        << QList<qint64>{0, 40000000, 30000000, 40000000} << 75 << "Downloaded 30000000 of 40000000 bytes" << "75%";
    // The counts pass 32 bits. The label must print them in full, while the bar still shows
    // 5000000000 * 100 / 10000000000 = 50.
    QTest::newRow("5 GB of 10 GB") << QList<qint64>{1, qint64(10) * 1000000000, qint64(5) * 1000000000,
                                                    qint64(10) * 1000000000}
                                   << 50 << "Downloaded 5000000000 of 10000000000 bytes" << "50%";
    // 120 of 100 would be 120 percent. The bar and the percent label stop at 100, while the byte
    // label keeps the true 120.
    QTest::newRow("more than announced") << QList<qint64>{10, 100, 120, 100} << 100 << "Downloaded 120 of 100 bytes"
                                         << "100%";
    // With total 0 in both reports nothing is updated. A bar of -1 means compare against the value
    // read before any report, and the labels keep their starting texts: empty and "Progress".
    QTest::newRow("total never known: the box as it was made")
        << QList<qint64>{200, 0, 500, 0} << -1 << "" << "Progress";
    // The later report has total 0, so the figures of the first report (30 of 100) stay in place.
    QTest::newRow("total unknown in a later report: the figures stay")
        << QList<qint64>{30, 100, 500, 0} << 30 << "Downloaded 30 of 100 bytes" << "30%";
}

void TestWaitBoxes::progressFigures()
{
    QFETCH(QList<qint64>, reports);
    QFETCH(int, bar);
    QFETCH(QString, bytes);
    QFETCH(QString, percent);
    TdfrmProgress box;
    // The starting bar value is read rather than hard-coded; rows with bar -1 expect it to be
    // unchanged.
    const int barBefore = box.findChild<QProgressBar *>("ProgressBar1")->value();
    // The list is walked as (received, total) pairs. The i + 1 bound skips an odd trailing
    // element.
    for (int i = 0; i + 1 < reports.size(); i += 2)
        box.setReceived(reports[i], reports[i + 1]);
    QCOMPARE(box.findChild<QProgressBar *>("ProgressBar1")->value(), bar < 0 ? barBefore : bar);
    QCOMPARE(box.findChild<QLabel *>("Label2")->text(), bytes);
    QCOMPARE(box.findChild<QLabel *>("lblProgress")->text(), percent);
}

void TestWaitBoxes::messageKeptUntilASendSucceeds()
{
    int shown = 0;
    QList<int> results{QDialog::Rejected, QDialog::Accepted};
    // The callback is handed each dialog that ask shows. It returns the next result taken off the
    // list, so the first ask is cancelled and the second is accepted.
    ScopedModalRunner runner([&](QDialog &dialog) {
        auto *memo = dialog.findChild<QPlainTextEdit *>("memMessage");
        // Text is typed only at the first showing. The second showing must still hold that text,
        // which proves the same dialog is shown again.
        if (shown++ == 0)
            memo->setPlainText(QStringLiteral("Hey FVE"));
        return results.takeFirst();
    });
    QString message;
    // A rejected dialog makes ask return false, yet the keeper still holds the dialog afterwards.
    QVERIFY(!MessageToFVEKeeper::ask(&message)); // cancelled: nothing to send
    TdfrmMessageToFVE *first = MessageToFVEKeeper::current();
    QVERIFY(first);
    QVERIFY(MessageToFVEKeeper::ask(&message));  // the same dialog with the text typed before
    QCOMPARE(MessageToFVEKeeper::current(), first);
    QCOMPARE(message, QStringLiteral("Hey FVE"));
    // Only a successful send lets go of the kept dialog; cancelling does not.
    MessageToFVEKeeper::sendSucceeded();
    QVERIFY(!MessageToFVEKeeper::current());
}

QTEST_MAIN(TestWaitBoxes)
#include "tst_waitboxes.moc"
