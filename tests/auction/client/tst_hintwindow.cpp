// The yellow hint window: never takes the focus or the mouse, shows its text where it is put,
// and goes away (destroyed) when it is closed, when another hint of its owner is shown, when an
// action of the owner's window runs, and when the application loses the focus.
#include "auction/client/hintwindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QFontMetrics>
#include <QtTest>

class HintWindow : public QObject
{
    Q_OBJECT

    // The hint's deferred deletion has run.
    static bool gone(const QPointer<TdfrmCustomHint> &hint)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return hint.isNull();
    }

private slots:
    void flagsAndText()
    {
        QMainWindow main;
        auto *edit = new QLineEdit(&main);
        main.setCentralWidget(edit);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        edit->setFocus();

        const QString text = QStringLiteral("Norðborg (KG 115)\nVeiðuháttur: <Trolol>");
        QPointer<TdfrmCustomHint> hint = TdfrmCustomHint::ShowHint(edit, text, QRect(100, 120, 400, 27));
        QVERIFY(hint && hint->isVisible());
        const Qt::WindowFlags flags = hint->windowFlags();
        QCOMPARE(hint->windowType(), Qt::ToolTip);
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(flags.testFlag(Qt::WindowTransparentForInput));
        QVERIFY(hint->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(hint->geometry(), QRect(100, 120, 400, 27));
        // Shown as it is: a server's text is never markup.
        auto *label = hint->findChild<QLabel *>(QStringLiteral("lblHint"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(hint->Text(), text);
        QVERIFY(label->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The window beneath keeps the focus.
        QCOMPARE(QApplication::activeWindow(), &main);
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(TdfrmCustomHint::OpenHint(edit), hint.data());
    }

    // Each way a hint goes.
    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("closed by its owner") << "close";
        QTest::newRow("another hint of the owner") << "next";
        QTest::newRow("an action of the window runs") << "action";
        QTest::newRow("the application loses the focus") << "deactivate";
    }

    void closing()
    {
        QFETCH(QString, how);
        QMainWindow main;
        auto *owner = new QWidget(&main);
        main.setCentralWidget(owner);
        auto *action = new QAction(QStringLiteral("Reset (onki boð)"), &main);
        main.addAction(action);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        QPointer<TdfrmCustomHint> hint = TdfrmCustomHint::ShowHint(owner, QStringLiteral("a"), QRect(0, 0, 400, 14));
        QPointer<TdfrmCustomHint> next;
        if (how == QLatin1String("close")) {
            TdfrmCustomHint::CloseHint(owner);
        } else if (how == QLatin1String("next")) {
            next = TdfrmCustomHint::ShowHint(owner, QStringLiteral("b"), QRect(0, 20, 400, 14));
        } else if (how == QLatin1String("action")) {
            action->trigger();
        } else {
            QVERIFY(QMetaObject::invokeMethod(qApp, "applicationStateChanged", Qt::DirectConnection,
                                              Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive)));
        }
        QVERIFY(gone(hint));
        QCOMPARE(TdfrmCustomHint::OpenHint(owner), next.data());
        if (next) {
            QCOMPARE(next->Text(), QStringLiteral("b"));
            QVERIFY(next->isVisible());
        }
        // Closing with no hint open does nothing.
        TdfrmCustomHint::CloseHint(owner);
        TdfrmCustomHint::CloseHint(owner);
        QVERIFY(!TdfrmCustomHint::OpenHint(owner));
    }

    // Placing: 16 pixels in from the node's corner, 400 wide, 13.6 pixels a line, rounded.
    void hintRect_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("height");
        QTest::newRow("one line") << 1 << 14;
        QTest::newRow("six lines") << 6 << 82;
        QTest::newRow("eight lines") << 8 << 109;
    }

    void hintRect()
    {
        QFETCH(int, lines);
        QFETCH(int, height);
        QCOMPARE(TdfrmCustomHint::HintRect(QRect(300, 200, 120, 18), lines), QRect(316, 216, 400, height));

        // Every line of the text fits the rectangle: the last one is not cut.
        QWidget owner;
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("Linjuviðmerking: Stórur %1").arg(i);
        QPointer<TdfrmCustomHint> hint = TdfrmCustomHint::ShowHint(&owner, text.join(QLatin1Char('\n')),
                                                                   TdfrmCustomHint::HintRect(QRect(300, 200, 120, 18), lines));
        auto *label = hint->findChild<QLabel *>(QStringLiteral("lblHint"));
        QVERIFY(QFontMetrics(label->font()).lineSpacing() * lines <= label->height());
        TdfrmCustomHint::CloseHint(&owner);
    }
};

QTEST_MAIN(HintWindow)
#include "tst_hintwindow.moc"
