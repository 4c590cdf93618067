/*
 * Tests the shared dialog and widget helpers under a Qt application that is asserted to run
 * offscreen. Message boxes are handled by a callback passed to whenModal, which receives the box
 * widget and then inspects it, clicks it or sends it keys. init installs the widget prompter
 * before each test, and cleanup clears it and resets ScreenFormat, so one test's prompter or
 * separators do not reach the next. Other tests use ScopedPrompter, ScopedDesktop and FixedClock
 * to record prompts and desktop opens and to fix the current time. The remaining tests cover
 * number and date fields, the check menu and moving list items.
 */
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/seams.h"
#include "shared/ui/Pelmor_ui.h"
#include "shared/ui/WidgetPrompter.h"
#include "support/fixedclock.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

namespace {

// Snapshot taken inside the modal callback, so the checks can run after the dialog call has
// returned and the box is gone.
struct SeenBox
{
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList captions;   // in order
    QString defaultName;    // objectName of the default button, empty when none
    QString focusName;
};

// A widget that is not a QMessageBox gives an empty SeenBox, so the later comparisons fail instead
// of dereferencing null.
SeenBox inspect(QWidget *w)
{
    SeenBox seen;
    auto *box = qobject_cast<QMessageBox *>(w);
    if (!box)
        return seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton *b : box->buttons()) {
        seen.captions << b->text();
        auto *p = qobject_cast<QPushButton *>(b);
        // Names are appended, so two default buttons would produce a joined name that matches no
        // expected value.
        if (p && p->isDefault())
            seen.defaultName += p->objectName();
    }
    // Compared with defaultName below, to show that keyboard focus starts on the default button.
    if (QWidget *f = box->focusWidget())
        seen.focusName = f->objectName();
    return seen;
}

// Buttons are found by objectName, such as "Cancel". When no button has that name, the box is
// closed instead, so the dialog call still returns and the test does not wait forever.
void clickNamed(QWidget *w, const QString &name)
{
    if (auto *b = w->findChild<QPushButton *>(name))
        b->click();
    else
        w->close();
}

} // namespace

class Widgets : public QObject
{
    Q_OBJECT
private slots:
    // Each test starts with the widget prompter, so prompts appear as real message boxes for
    // whenModal to catch.
    void init() { InstallWidgetPrompter(); }
    void cleanup()
    {
        Prompter::setCurrent(nullptr);
        // Undoes the English separators that numberEditWritesWhatItReads may set.
        ScreenFormat::reset();
    }

    void messageDialogButtons_data()
    {
        QTest::addColumn<unsigned>("buttons");
        QTest::addColumn<int>("defaultResult");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("defaultName");
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("result");
        // Captions include their & accelerators. defaultName is the objectName of the button
        // marked default.
        QTest::newRow("yes no cancel, default no")
            << unsigned(mbYes | mbNo | mbCancel) << int(mrNo) << QStringList{"&Ja", "&Nei", "&Angra"} << "No" << "Cancel" << int(mrCancel);
        // The default mrOk names no button in the set, so no button is marked default and
        // defaultName is empty.
        QTest::newRow("default matches no button")
            << unsigned(mbYes | mbNo) << int(mrOk) << QStringList{"&Ja", "&Nei"} << "" << "Yes" << int(mrYes);
        // Seven flags give seven captions; the expected default is the Retry button.
        QTest::newRow("all the other captions")
            << unsigned(mbAbort | mbRetry | mbIgnore | mbNoToAll | mbYesToAll | mbOK | mbAll)
            << int(mrRetry)
            << QStringList{"OK", "&Abort", "&Royn aftur", "&Gloym tað", "&All", "N&ei til alt", "Ja &til alt"}
            << "Retry" << "YesToAll" << int(mrYesToAll);
    }
    void messageDialogButtons()
    {
        QFETCH(unsigned, buttons);
        QFETCH(int, defaultResult);
        QFETCH(QStringList, captions);
        QFETCH(QString, defaultName);
        QFETCH(QString, click);
        QFETCH(int, result);
        SeenBox seen;
        whenModal([&](QWidget *w) {
            seen = inspect(w);
            clickNamed(w, click);
        });
        const ModalResult got = MessageDialog(QStringLiteral("Spurningur"), QStringLiteral("Vilt tú?"),
                                              PromptKind::Confirmation, 0, ModalResult(defaultResult), buttons);
        QCOMPARE(int(got), result);
        QCOMPARE(seen.title, QStringLiteral("Spurningur"));
        QCOMPARE(seen.text, QStringLiteral("Vilt tú?"));
        // PromptKind::Confirmation is expected to show the Question icon.
        QCOMPARE(seen.icon, QMessageBox::Question);
        // Both lists are sorted before comparison, so only the set of captions is checked, not the
        // order of the buttons.
        QStringList sortedSeen = seen.captions, sortedWanted = captions;
        sortedSeen.sort();
        sortedWanted.sort();
        QCOMPARE(sortedSeen, sortedWanted);
        QCOMPARE(seen.defaultName, defaultName);
        // Focus is only checked when a default exists; the other case is covered by
        // enterPressesTheFocusedButton.
        if (!defaultName.isEmpty())
            QCOMPARE(seen.focusName, defaultName);
    }

    void escapeAndCloseAnswerNo_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("close box") << false;
    }
    void escapeAndCloseAnswerNo()
    {
        QFETCH(bool, escape);
        SeenBox seen;
        whenModal([&](QWidget *w) {
            seen = inspect(w);
            if (escape)
                QTest::keyClick(w, Qt::Key_Escape);
            else
                w->close();
        });
        // Both Escape and closing the window must answer no, even though Yes is the default and
        // holds focus.
        QVERIFY(!Confirm(QStringLiteral("Strika?")));
        QCOMPARE(seen.title, QStringLiteral("Confirm"));
        QCOMPARE(seen.defaultName, QStringLiteral("Yes"));
        QCOMPARE(seen.focusName, QStringLiteral("Yes"));
    }

    void escapeOnCancelBox()
    {
        whenModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
        // With a Cancel button present, Escape gives mrCancel rather than the default mrYes or
        // mrNo.
        QCOMPARE(MessageDialog(QStringLiteral("c"), QStringLiteral("t"), PromptKind::Warning, 0, mrYes,
                               mbYes | mbNo | mbCancel),
                 mrCancel);
    }

    void enterPressesTheDefault()
    {
        // Return goes to the focused widget, which escapeAndCloseAnswerNo shows is the default
        // Yes, so Confirm returns true.
        whenModal([](QWidget *w) { QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return); });
        QVERIFY(Confirm(QStringLiteral("Goym?")));
    }

    // Enter answers with the focused button: the first one when no button is the default, and the
    // one the user moved to with Tab.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("defaultResult");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("key");
        QTest::newRow("no default, Return") << int(mrOk) << 0 << int(Qt::Key_Return);
        QTest::newRow("no default, keypad Enter") << int(mrOk) << 0 << int(Qt::Key_Enter);
        QTest::newRow("no default, Tab to the next") << int(mrOk) << 1 << int(Qt::Key_Return);
        QTest::newRow("default No, Tab away from it") << int(mrNo) << 1 << int(Qt::Key_Return);
    }
    // The test expects the answer to be the button holding focus when the key is sent. For
    // example, in the "default No, Tab away from it" row, focus starts on No, one Tab moves it to
    // another button, and that button's result must come back.
    void enterPressesTheFocusedButton()
    {
        QFETCH(int, defaultResult);
        QFETCH(int, tabs);
        QFETCH(int, key);
        QString firstFocus, focused;
        bool answered = false;
        whenModal([&](QWidget *w) {
            firstFocus = w->focusWidget() ? w->focusWidget()->objectName() : QString();
            for (int i = 0; i < tabs; ++i)
                QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
            focused = w->focusWidget() ? w->focusWidget()->objectName() : QString();
            // Keypad Enter is sent with KeypadModifier, the way a real keypad reports it.
            QTest::keyClick(w->focusWidget(), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            // A box still visible after the key means the key did not answer it.
            answered = !w->isVisible();
            if (!answered)
                w->close(); // Enter did nothing: the box must still end
        });
        const ModalResult got = MessageDialog(QStringLiteral("c"), QStringLiteral("t"), PromptKind::Confirmation, 0,
                                              ModalResult(defaultResult), mbYes | mbNo | mbCancel);
        // Maps button objectNames to the results the dialog should return.
        const QHash<QString, ModalResult> resultOf = {{"Yes", mrYes}, {"No", mrNo}, {"Cancel", mrCancel}};
        // Fails if focus was on something other than the three buttons, and prints what held
        // focus.
        QVERIFY2(resultOf.contains(focused), qPrintable(focused));
        if (tabs > 0)
            QVERIFY(focused != firstFocus);
        QVERIFY(answered);
        QCOMPARE(int(got), int(resultOf.value(focused)));
    }

    void errorAndInfoBoxes_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::newRow("error") << true << "Feilboð" << int(QMessageBox::Critical);
        QTest::newRow("info") << false << "Upplýsing" << int(QMessageBox::Information);
    }
    // ShowInfoDialog gets no title, so the expected "Upplýsing" must come from the function
    // itself. The markup text must reach the box unchanged.
    void errorAndInfoBoxes()
    {
        QFETCH(bool, error);
        QFETCH(QString, title);
        QFETCH(int, icon);
        SeenBox seen;
        whenModal([&](QWidget *w) {
            seen = inspect(w);
            clickNamed(w, QStringLiteral("OK"));
        });
        if (error)
            ShowErrorDialog(QStringLiteral("<b>Skeivt</b>"), QStringLiteral("Feilboð"));
        else
            ShowInfoDialog(QStringLiteral("<b>Skeivt</b>"));
        QCOMPARE(seen.title, title);
        QCOMPARE(int(seen.icon), icon);
        QCOMPARE(seen.captions, QStringList{"OK"});
        QCOMPARE(seen.text, QStringLiteral("<b>Skeivt</b>"));
    }

    // A successful open shows no prompt. After the desktop double is set to fail, exactly one
    // Plain prompt appears, which the prompter answers with mrOk. Both addresses are recorded in
    // order.
    void openDocument()
    {
        ScopedPrompter prompter;
        ScopedDesktop desktop;
        QVERIFY(OpenDocument(QStringLiteral("/tmp/page.html")));
        QVERIFY(prompter->seen.isEmpty());
        desktop->result = false;
        prompter->answer(mrOk);
        QVERIFY(!OpenDocument(QStringLiteral("https://example.invalid/")));
        QCOMPARE(desktop->opened, (QStringList{"/tmp/page.html", "https://example.invalid/"}));
        QCOMPARE(prompter->seen.size(), 1);
        QCOMPARE(prompter->seen[0].kind, PromptKind::Plain);
        QCOMPARE(prompter->seen[0].text,
                 QStringLiteral("Sorry, either you do not have your Internet Explorer properly configured, or some other error."));
    }

    void numberEditWritesWhatItReads_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("value");
        QTest::newRow("faroese screen") << false << "1234,5" << 2 << "1.234,50" << 1234.5;
        // Both rows expect the same shown text, so the English separators set below must not
        // change how the field is read or written.
        QTest::newRow("english screen") << true << "1234,5" << 2 << "1.234,50" << 1234.5;
        // The value is the one the field shows, so leaving the field again never changes it.
        QTest::newRow("more decimals than shown") << false << "1234,567" << 2 << "1.234,57" << 1234.57;
        // With 0 decimals, 12,5 is shown as 13 and read as 13.0, not 12.5.
        QTest::newRow("whole-number field") << true << "12,5" << 0 << "13" << 13.0;
    }
    void numberEditWritesWhatItReads()
    {
        QFETCH(bool, english);
        QFETCH(QString, typed);
        QFETCH(int, decimals);
        QFETCH(QString, shown);
        QFETCH(double, value);
        if (english) {
            ScreenFormat f;
            f.decimalSeparator = QLatin1Char('.');
            f.thousandSeparator = QLatin1Char(',');
            ScreenFormat::setCurrent(f);
        }
        QLineEdit edit;
        edit.setText(typed);
        double read = 0;
        // The first call reformats the text. The second call reads "1.234,50" back and must yield
        // the same value.
        QVERIFY(ValidateNumberEdit(&edit, read, decimals));
        QCOMPARE(read, value);
        QCOMPARE(edit.text(), shown);
        read = 0;
        QVERIFY(ValidateNumberEdit(&edit, read, decimals)); // leaving the field again keeps the value
        QCOMPARE(read, value);
        QCOMPARE(edit.text(), shown);
    }

    // Focus is put on the other field first, so moving focus back to the rejected field can be
    // seen.
    void numberEditRejects()
    {
        ScopedPrompter prompter;
        QWidget window;
        auto *edit = new QLineEdit(&window);
        auto *other = new QLineEdit(&window);
        window.show();
        other->setFocus();
        double value = 7;
        edit->setText(QStringLiteral("   "));
        // Blank input is rejected without a prompt.
        QVERIFY(!ValidateNumberEdit(edit, value, 2));
        QVERIFY(prompter->seen.isEmpty());
        edit->setText(QStringLiteral("12x"));
        prompter->answer(mrOk);
        QVERIFY(!ValidateNumberEdit(edit, value, 2));
        // A rejected entry leaves value at 7. The text is kept, fully selected and focused, so the
        // user can retype it.
        QCOMPARE(value, 7.0);
        QCOMPARE(prompter->lastText(), QStringLiteral("Invalid floatvalue: 12x"));
        QCOMPARE(edit->text(), QStringLiteral("12x"));
        QCOMPARE(edit->selectedText(), QStringLiteral("12x"));
        QCOMPARE(window.focusWidget(), edit);
    }

    void dateControl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short form") << "0306" << true << "03-06-2010";
        QTest::newRow("letter") << "g" << true << "11-05-2010";
        QTest::newRow("with time") << "0306 1430" << true << "03-06-2010";
        QTest::newRow("impossible stays") << "3102" << false << "3102";
        QTest::newRow("word stays") << "xyz" << false << "xyz";
        QTest::newRow("leftover stays") << "123" << false << "123";
    }
    void dateControl()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QString, shown);
        // The date is fixed at 12 May 2010, 09:00. "0306" becomes 03-06-2010 by taking the year
        // from the clock, and "g" is expected to give 11-05-2010, the day before. "3102" has no
        // valid date and is left as typed, and a time part is dropped from the result.
        FixedClock clock(QDateTime(QDate(2010, 5, 12), QTime(9, 0)));
        QLineEdit edit;
        edit.setText(typed);
        QCOMPARE(NormalizeDateControl(&edit, QStringLiteral("dd-mm-yyyy")), ok);
        QCOMPARE(edit.text(), shown);
    }

    void checkMenu()
    {
        QWidget parent;
        auto *list = new QTreeWidget(&parent);
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        for (int i = 0; i < 4; ++i) {
            auto *item = new QTreeWidgetItem(list, QStringList{QString::number(i)});
            item->setCheckState(0, Qt::Unchecked);
        }
        QList<QObject *> senders;
        // The callback receives the triggering action as sender; the test checks the order of
        // senders at the end.
        QMenu *menu = AddCheckMenu(list, [&](QObject *sender) { senders << sender; });
        // The menu is parented to the list's parent, not to the list.
        QCOMPARE(menu->parent(), &parent);
        const auto actions = menu->actions();
        QStringList texts;
        for (QAction *a : actions)
            texts << a->text();
        QCOMPARE(texts, (QStringList{"Vel alt", "Vel onki", "Vel tað valda !", "Strika val av valdum"}));

        // Traced with 4 items: actions[0] checks all (4). Selecting items 1 and 3 and triggering
        // actions[3] unchecks only those (2 left, items 0 and 2). actions[1] clears all (0).
        // actions[2] checks the selected items 1 and 3 (2).
        actions[0]->trigger();
        QCOMPARE(CountChecked(list), 4);
        list->topLevelItem(1)->setSelected(true);
        list->topLevelItem(3)->setSelected(true);
        actions[3]->trigger(); // unchecks only the selected
        QCOMPARE(CountChecked(list), 2);
        QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
        QCOMPARE(list->topLevelItem(2)->checkState(0), Qt::Checked);
        actions[1]->trigger();
        QCOMPARE(CountChecked(list), 0);
        actions[2]->trigger();
        QCOMPARE(CountChecked(list), 2);
        QCOMPARE(list->topLevelItem(3)->checkState(0), Qt::Checked);
        QCOMPARE(senders, (QList<QObject *>{actions[0], actions[3], actions[1], actions[2]}));
        QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);
    }

    // The moved item is expected to be appended after the target's existing item at index 1. It
    // keeps all three column texts and the pointer under kListItemDataRole, but arrives unchecked.
    // The pointer is only compared, never dereferenced.
    void moveListItem()
    {
        QTreeWidget source, target;
        source.setColumnCount(3);
        target.setColumnCount(3);
        int payload = 42;
        auto *item = new QTreeWidgetItem(&source, QStringList{"Skip", "1234567", "Tórshavn"});
        item->setData(0, kListItemDataRole, QVariant::fromValue<void *>(&payload));
        item->setCheckState(0, Qt::Checked);
        new QTreeWidgetItem(&source, QStringList{"Annað"});
        new QTreeWidgetItem(&target, QStringList{"Fyrst"});
        MoveListItem(item, &target);
        QCOMPARE(source.topLevelItemCount(), 1);
        QCOMPARE(target.topLevelItemCount(), 2);
        QTreeWidgetItem *moved = target.topLevelItem(1);
        QCOMPARE(moved->text(0), QStringLiteral("Skip"));
        QCOMPARE(moved->text(1), QStringLiteral("1234567"));
        QCOMPARE(moved->text(2), QStringLiteral("Tórshavn"));
        QCOMPARE(moved->data(0, kListItemDataRole).value<void *>(), static_cast<void *>(&payload));
        QCOMPARE(moved->checkState(0), Qt::Unchecked);
    }

    // The default opener hands addresses to the desktop only where there is one: a test that
    // forgot its recording double must not start a browser.
    void defaultOpenerOpensNothingOffscreen()
    {
        // The offscreen platform is asserted first, since the check that open returns false relies
        // on it.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QVERIFY(!DesktopOpener::current().open(QStringLiteral("https://127.0.0.1/")));
    }
};

QTEST_MAIN(Widgets)
#include "tst_widgets.moc"
