// The two period dialogs (the sent period of the inspection's answers, the sale period of the
// import): dates in the screen format whatever the system's locale, and a to-day before the
// from-day refused with the error box while the same day is a period; the answers' period is at
// most a month.
#include "certificate/app/certoperations.h"
#include "certificate/app/kavrinimport.h"
#include "support/testdoubles.h"

#include <QDateEdit>
#include <QLocale>
#include <QtTest>

#include <memory>

class TestPeriodDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void screenDatesAndOrder_data();
    void screenDatesAndOrder();

private:
    QLocale m_locale;
};

void TestPeriodDialogs::initTestCase()
{
    // A locale whose own short date is "2/25/26" and whose long one names the month: the
    // dialogs must show neither.
    m_locale = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestPeriodDialogs::cleanupTestCase()
{
    QLocale::setDefault(m_locale);
}

void TestPeriodDialogs::screenDatesAndOrder_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("bounded"); // past 31 days refused: the answer of the period must fit its download
    QTest::newRow("sent period of the answers") << "answers" << QString::fromUtf8("Vel tíðarskeið") << true;
    QTest::newRow("sale period of the import") << "import" << QString::fromUtf8("Innles frá Kavrin") << false;
}

void TestPeriodDialogs::screenDatesAndOrder()
{
    QFETCH(QString, dialog);
    QFETCH(QString, caption);
    QFETCH(bool, bounded);
    ScopedPrompter prompter;
    std::unique_ptr<PeriodDialog> period;
    if (dialog == QLatin1String("answers"))
        period = std::make_unique<TdfrmImportCertReqFVEPAram>();
    else
        period = std::make_unique<TdfrmImportKavrinParam>();
    QCOMPARE(period->windowTitle(), caption);
    auto *from = period->findChild<QDateEdit *>("dtpFrom");
    auto *to = period->findChild<QDateEdit *>("dtpTo");
    QVERIFY(from && to);

    period->setPeriod(QDate(2026, 2, 25), QDate(2026, 3, 3));
    QCOMPARE(from->text(), QStringLiteral("25-02-2026"));
    QCOMPARE(to->text(), QStringLiteral("03-03-2026"));
    QCOMPARE(period->from(), QDate(2026, 2, 25));

    period->setPeriod(QDate(2026, 3, 4), QDate(2026, 3, 3));
    prompter->answer(mrOk);
    period->accept();
    QCOMPARE(period->result(), int(QDialog::Rejected));
    QCOMPARE(prompter.get().seen.size(), 1);
    QCOMPARE(prompter.get().lastText(), QString::fromUtf8("Dagfesting frá er hæggri enn dagfesting til."));
    QCOMPARE(prompter.get().seen.last().caption, QString::fromUtf8("Feilboð"));

    period->setPeriod(QDate(2026, 3, 3), QDate(2026, 3, 3));
    period->accept();
    QCOMPARE(period->result(), int(QDialog::Accepted));

    period->setResult(QDialog::Rejected);
    period->setPeriod(QDate(2026, 1, 1), QDate(2026, 1, 31));
    period->accept();
    QCOMPARE(period->result(), int(QDialog::Accepted));
    period->setResult(QDialog::Rejected);
    period->setPeriod(QDate(2026, 1, 1), QDate(2026, 2, 1));
    if (bounded)
        prompter->answer(mrOk);
    period->accept();
    QCOMPARE(period->result(), int(bounded ? QDialog::Rejected : QDialog::Accepted));
    if (bounded)
        QCOMPARE(prompter.get().lastText(),
                 QString::fromUtf8("Tíðarskeiðið kann í mesta lagi vera 31 dagar. Vel eitt styttri tíðarskeið."));
    QCOMPARE(prompter.get().unexpected, 0);
}

QTEST_MAIN(TestPeriodDialogs)
#include "tst_perioddialogs.moc"
