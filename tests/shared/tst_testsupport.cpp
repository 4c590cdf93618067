// The test helpers themselves: a prompter that lets an unscripted prompt pass unnoticed, or a
// clock guard that leaks its time into the next test, would hide faults in every test using them.
#include "shared/clock.h"
#include "support/fixedclock.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include <QFileInfo>
#include <QtTest>

// Checks the prompter and clock doubles that other tests depend on.
class TestSupport : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every slot so a fixed time set here cannot reach the next test.
    void cleanup() { Clock::reset(); }

    void scriptedAnswersInOrderThenUnexpectedFails()
    {
        ScopedPrompter prompter;
        prompter->answer(mrYes);
        prompter->answer(mrCancel);
        const PromptRequest question{PromptKind::Confirmation, QStringLiteral("Spurningur"), QStringLiteral("Vilt tú?"),
                                     0, mrNo, mbYes | mbNo | mbCancel};
        QCOMPARE(Prompter::current().show(question), mrYes);
        QCOMPARE(Prompter::current().show(question), mrCancel);
        QCOMPARE(prompter->unexpected, 0);

        // The mark absorbs the failure the prompter raises for this third, unscripted prompt, and
        // Continue lets the slot go on to check the counters; if no failure came, QtTest would
        // report an unexpected pass instead.
        QEXPECT_FAIL("", "a prompt nobody scripted fails the test", Continue);
        QCOMPARE(Prompter::current().show(question), mrNo); // answered with its default all the same
        QCOMPARE(prompter->unexpected, 1);
        // seen records every prompt, scripted or not: two scripted plus one unscripted make 3.
        QCOMPARE(prompter->seen.size(), 3);
        QCOMPARE(prompter->lastText(), QStringLiteral("Vilt tú?"));
    }

    void allowedUnexpectedPromptsAreOnlyCounted()
    {
        ScopedPrompter prompter;
        // From here unscripted prompts are only counted: the error prompt, whose default is
        // mrNone, comes back mrOk, and the confirmation comes back with its default mrNo.
        prompter->allowUnexpected();
        QCOMPARE(Prompter::current().show({PromptKind::Error, {}, QStringLiteral("Feilur"), 0, mrNone, mbOK}), mrOk);
        QCOMPARE(Prompter::current().show({PromptKind::Confirmation, {}, QStringLiteral("?"), 0, mrNo, mbYes | mbNo}), mrNo);
        QCOMPARE(prompter->unexpected, 2);
    }

    void fixedClockRestoresTheSourceBefore()
    {
        const QDateTime outer(QDate(2020, 1, 2), QTime(3, 4, 5));
        const QDateTime inner(QDate(2026, 12, 24), QTime(18, 0));
        Clock::setFixed(outer);
        {
            // FixedClock keeps the source it replaced and puts it back when the scope ends, so the
            // outer fixed time returns; set moves the time within the scope, 24 December plus one
            // day giving 25 December.
            FixedClock clock(inner);
            QCOMPARE(Clock::now(), inner);
            clock.set(inner.addDays(1));
            QCOMPARE(Clock::today(), QDate(2026, 12, 25));
        }
        QCOMPARE(Clock::now(), outer);
        Clock::reset();
        {
            // With no source before it, the scope must leave none behind.
            FixedClock clock(inner);
        }
        QVERIFY(!Clock::source()); // the system clock again
    }

    void demoScenarioIsFound()
    {
        const QFileInfo scenario(fixtures::demoScenarioPath());
        // The file path is printed if the demo scenario cannot be found.
        QVERIFY2(scenario.isFile(), qPrintable(scenario.filePath()));
        QCOMPARE(scenario.fileName(), QStringLiteral("auction-demo.json"));
    }
};

QTEST_GUILESS_MAIN(TestSupport)
#include "tst_testsupport.moc"
