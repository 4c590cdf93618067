// The credit and key windows over a session: the buyer's credit frame, the credit-low dialog, the
// buyer's two key dialogs, the administrators' key list with its edit dialog, and the
// administrators' credit lists with their menus.
#include "auction/client/admincreditlist.h"
#include "auction/client/buyerkeydlg.h"
#include "auction/client/frmcredit.h"
#include "auction/session/biddingstatedoubles.h"
#include "auction/session/sessiondoubles.h"

#include "shared/cp1252.h"
#include "support/buyerkeysettings.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Serializes one buyer credit with BytesToStr, in the form the session reads from credit packets.
// Every record built here is active and limited with a container rate of 0.5; fields not set keep
// TOBuyerCredit's defaults.
QByteArray creditRecord(qint32 id, qint32 buyer, double start, const QString &name)
{
    TOBuyerCredit c;
    c.CreditId = id;
    c.BuyerNo = buyer;
    c.StartBalance = start;
    c.ContainerRate = 0.5;
    c.CreditActive = true;
    c.CreditName = name;
    c.CreditLimited = true;
    return BytesToStr(c);
}

// One day purchase by the given buyer, always against sale 41, with its kilograms and amount.
QByteArray dayPurchase(qint32 buyer, double kg, double amount)
{
    TDayPurchase p;
    p.BuyerNo = buyer;
    p.SaleId = 41;
    p.Kg = kg;
    p.Amount = amount;
    return BytesToStr(p);
}

// KeyBuyers is the buyer numbers as comma-separated text, for example "10,2", and the admin list
// shows that text as it stands.
QByteArray keyRecord(qint32 id, const QString &title, const QString &buyers, const QString &key)
{
    TBuyerKey k;
    k.KeyId = id;
    k.Title = title;
    k.KeyBuyers = buyers;
    k.Key = key;
    return BytesToStr(k);
}

// A RecordedSession is logged in by replaying the server's side of a login, while a
// RecordingSender keeps what the client sends. The members are built in the order they are
// declared, so host and r already exist when s is built from host and when the constructor hands
// r's sender to s.
struct Session
{
    explicit Session(int userNo, UserRole role)
    {
        // The login entry is in place before any packet is handled.
        host.login = SessionPrompts::LoginEntry{QString::number(userNo), QStringLiteral("pw"), false};
        s.setSender(r.sender());
        s.HandleConnected();
        // The handshake packets go in protocol order: compression, negotiate, authenticate with a
        // user record of the given role, then the credit warning and the terms.
        s.HandleServerPacket(header(tcUSECOMPRESSION), {});
        s.HandleServerPacket(header(tcNEGOTIATE, 1), {});
        s.HandleServerPacket(header(tcAUTHENTICATE, 1), userRecord(userNo, role, QStringLiteral("Jóan")));
        s.HandleServerPacket(header(tcGETCreditWarning), {});
        s.HandleServerPacket(header(tcGETTERMS), {});
        // take() returns the recorded sends and empties the list. Tests therefore start with
        // r.sent empty and see only what they cause themselves.
        r.take();
    }
    void send(const TQlxHeader &h, const QByteArray &d = {}) { s.HandleServerPacket(h, d); }
    // Credit lists come as two tcGETCreditList packets. The first has a count of 0 and the text
    // 46000; the second has the purchase count in its header and the records back to back.
    void creditList(const QList<QByteArray> &purchases)
    {
        send(header(tcGETCreditList, 0, 19), QByteArrayLiteral("46000"));
        send(header(tcGETCreditList, quint16(purchases.size()), 18), purchases.join());
    }

    ProgramFolder folder;
    RecordingHost host;
    RecordingSender r;
    RecordedSession s{host, 1};
};

// Both helpers look a widget up by its object name and return null when it has none.
QPushButton *button(QWidget *w, const char *name) { return w->findChild<QPushButton *>(QLatin1String(name)); }
QLineEdit *edit(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QLatin1String(name)); }

// Reads the rows in the order they are shown, so sorting can be checked by comparing whole lists.
QStringList column(QTreeWidget *lv, int col)
{
    QStringList out;
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        out << lv->topLevelItem(i)->text(col);
    return out;
}

// Returns the first top-level row whose column 0 equals title, or null when there is none.
QTreeWidgetItem *rowOf(QTreeWidget *lv, const QString &title)
{
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        if (lv->topLevelItem(i)->text(0) == title)
            return lv->topLevelItem(i);
    return nullptr;
}

} // namespace

// keySettings lives as long as the test object, so it is shared across all the slots rather than
// made anew for each.
class CreditWindows : public QObject
{
    Q_OBJECT
    ScopedBuyerKeySettings keySettings;

private slots:
    void creditFrameShowsTheSessionsCredit()
    {
        Session b(7, UserRole::Buyer);
        b.send(header(tcGetMyCredit, 1), creditRecord(1, 7, 10000, QStringLiteral("K")));
        // A start balance of 10,000 against 1,000 kg bought for 10,000 leaves row 8 at -863. That
        // figure is shown bold and red, while row 7 stays plain and black.
        b.creditList({dayPurchase(7, 1000, 10000)});
        TfrmCredit frame;
        frame.Render(b.s);
        QTableWidget *grid = frame.Grid();
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("Byrjunarsalda"));
        QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("10.000"));
        QCOMPARE(grid->item(8, 0)->text(), QStringLiteral("At keypa fyri í dag"));
        QCOMPARE(grid->item(8, 1)->text(), QStringLiteral("-863"));
        QVERIFY(grid->item(8, 1)->font().bold());
        QVERIFY(!grid->item(7, 1)->font().bold());
        QCOMPARE(grid->item(8, 1)->foreground().color(), QColor(Qt::red));
        QCOMPARE(grid->item(7, 1)->foreground().color(), QColor(Qt::black));
        QCOMPARE(frame.Pages()->tabText(0), QStringLiteral("Peningur"));
        QCOMPARE(frame.Pages()->tabText(1), QStringLiteral("Boð frá bókhaldinum (0)"));

        // The frame reads the session only when Render is called, so the update needs a second
        // Render. The raise from 10,000 to 12,000 adds one accounting message, which shows in the
        // tab's count, and takes row 8 out of red into yellow.
        b.send(header(tcUpdateCredit), creditRecord(1, 7, 12000, QStringLiteral("K")));
        frame.Render(b.s);
        QCOMPARE(frame.Pages()->tabText(1), QStringLiteral("Boð frá bókhaldinum (1)"));
        QVERIFY(frame.Messages()->item(0)->text().endsWith(QStringLiteral("Byrjunarsalda hækka frá: 10.000 til 12.000")));
        QCOMPARE(grid->item(8, 1)->foreground().color(), QColor(Qt::yellow));
    }

    // A buyer whose figures run to hundreds of millions sees each amount whole, in a smaller size,
    // not cut at the cell's edge into another number.
    void largeAmountsShowWhole()
    {
        Session b(7, UserRole::Buyer);
        b.send(header(tcGetMyCredit, 1), creditRecord(1, 7, 98765432100.0, QStringLiteral("K")));
        b.creditList({dayPurchase(7, 1000, 123456789)});
        TfrmCredit frame;
        // The frame is shown so that the column widths are real layout sizes, not defaults.
        frame.show();
        frame.Render(b.s);
        QTableWidget *grid = frame.Grid();
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("98.765.432.100"));
        for (int row = 0; row < grid->rowCount(); ++row) {
            const QTableWidgetItem *item = grid->item(row, 1);
            if (!item || item->text().isEmpty())
                continue;
            const int room = grid->columnWidth(1) - 8; // the margins a cell draws its text within
            QVERIFY2(QFontMetrics(item->font()).horizontalAdvance(item->text()) <= room,
                     qPrintable(QStringLiteral("row %1: %2").arg(row).arg(item->text())));
        }
    }

    void creditLowDialogShowsTheWarning()
    {
        TdfrmCreditLow dialog(QStringLiteral("<b>Ov lítið</b>"));
        dialog.show();
        // The markup comes back as plain text, so the dialog shows the warning literally and does
        // not render it as rich text.
        QCOMPARE(dialog.findChild<QTextEdit *>(QStringLiteral("reWarning"))->toPlainText(), QStringLiteral("<b>Ov lítið</b>"));
        QVERIFY(dialog.findChild<QTextEdit *>(QStringLiteral("reWarning"))->isReadOnly());
        button(&dialog, "btnClose")->click();
        QVERIFY(!dialog.isVisible());
    }

    void buyerKeyDialog()
    {
        ScopedPrompter prompter;
        Session b(7, UserRole::Buyer);
        // The registry is set to remember the key "gamal", so the dialog opens with it already
        // filled in.
        b.s.buyerKeys().registry()->Remember = true;
        b.s.buyerKeys().registry()->Key = QStringLiteral("gamal");
        {
            TdfrmBuyerKey dialog(b.s);
            dialog.show();
            QCOMPARE(edit(&dialog, "edtKey")->text(), QStringLiteral("gamal"));
            edit(&dialog, "edtKey")->setText(QStringLiteral("skeivur"));
            button(&dialog, "btnOK")->click();
            // Clicking OK sends a single key check, 359, and nothing is stored yet.
            QCOMPARE(b.r.sent, QStringList{QStringLiteral("359 0 0 0")});
            // Refused: the error box, the dialog stays, nothing is stored.
            prompter->answer(mrOk);
            b.send(header(tcChkBuyerKey, 0));
            QCOMPARE(prompter->seen.last().text, QStringLiteral("Lykilin er ikki góðtikin"));
            QCOMPARE(prompter->seen.last().caption, QStringLiteral("Feilboð"));
            QVERIFY(dialog.isVisible());
            QCOMPARE(b.s.buyerKeys().registry()->Key, QStringLiteral("gamal"));
            // Accepted with remembering off: the key is still stored, with the flag off.
            dialog.findChild<QCheckBox *>(QStringLiteral("chkRememberKey"))->setChecked(false);
            edit(&dialog, "edtKey")->setText(QStringLiteral("rættur"));
            button(&dialog, "btnOK")->click();
            prompter->answer(mrOk);
            b.send(header(tcChkBuyerKey, 1));
            QCOMPARE(prompter->seen.last().text, QStringLiteral("Keyparalykilin er góðtikin"));
            QVERIFY(!dialog.isVisible());
            QVERIFY(b.s.Bidding().BiddingRight());
        }
        // A new registry object reads what was stored. The dialog's scope has ended, so that
        // dialog is gone by now.
        const TBuyerKeyRegistry stored;
        QVERIFY(!stored.Remember);
        QCOMPARE(stored.Key, QStringLiteral("rættur"));
        // The next dialog starts empty; an answer without an open dialog shows nothing.
        TdfrmBuyerKey next(b.s);
        // With Remember off, the next dialog opens with an empty key field. It is never shown, and
        // the refusal sent next raises no box: the prompter still holds only the refusal and
        // acceptance boxes from before.
        QVERIFY(edit(&next, "edtKey")->text().isEmpty());
        b.send(header(tcChkBuyerKey, 0));
        QCOMPARE(prompter->seen.size(), 2);
    }

    void keyChangeDialog_data()
    {
        QTest::addColumn<QString>("newKey");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("error");
        // A new key of spaces only counts as empty, and a repeat that differs only in letter case
        // counts as a different key.
        QTest::newRow("empty new key") << "  " << "  " << "Nýggji lykilin kann ikki verða tómur";
        QTest::newRow("repeated key differs") << "nýggjur" << "Nýggjur" << "Nýggji lykilin umaftur, er ikki tann sami sum nýggji lykilin";
    }
    void keyChangeDialog()
    {
        QFETCH(QString, newKey);
        QFETCH(QString, again);
        QFETCH(QString, error);
        ScopedPrompter prompter;
        Session b(7, UserRole::Buyer);
        TdfrmBuyerKeyModify dialog(b.s);
        dialog.show();
        QCOMPARE(edit(&dialog, "edtNewKey")->echoMode(), QLineEdit::Password);
        edit(&dialog, "edtCurrKey")->setText(QStringLiteral("gamal"));
        edit(&dialog, "edtNewKey")->setText(newKey);
        edit(&dialog, "edtNewKeyAgain")->setText(again);
        prompter->answer(mrOk);
        // Invalid input shows the data row's message and sends nothing; the same dialog then
        // accepts corrected input.
        button(&dialog, "btnOK")->click();
        QCOMPARE(prompter->seen.last().text, error);
        QVERIFY(b.r.sent.isEmpty());

        edit(&dialog, "edtNewKey")->setText(QStringLiteral("nýggjur"));
        edit(&dialog, "edtNewKeyAgain")->setText(QStringLiteral("nýggjur"));
        button(&dialog, "btnOK")->click();
        QCOMPARE(b.r.sent, QStringList{QStringLiteral("360 0 0 0")});
        prompter->answer(mrOk);
        // An answer count of 0 means the current key was wrong, and the dialog stays open. The
        // later count of 1 closes it and stores the new key in the registry.
        b.send(header(tcUpdateBuyerKey, 0));
        QCOMPARE(prompter->seen.last().text, QStringLiteral("Núverandi lykil er skeivur"));
        QVERIFY(dialog.isVisible());
        prompter->answer(mrOk);
        b.send(header(tcUpdateBuyerKey, 1));
        QCOMPARE(prompter->seen.last().text, QStringLiteral("Lykilin er nú broyttur"));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(b.s.buyerKeys().registry()->Key, QStringLiteral("nýggjur"));
    }

    void keyListSortsByColumn()
    {
        Session h(1, UserRole::AuctionHolder);
        h.send(header(tcGetBuyerKeys, 3), keyRecord(1, QStringLiteral("Beta"), QStringLiteral("10,2"), QStringLiteral("b"))
                                              + keyRecord(2, QStringLiteral("Alfa"), QStringLiteral("9"), QStringLiteral("c"))
                                              + keyRecord(3, QStringLiteral("Gamma"), QStringLiteral("100"), QStringLiteral("a")));
        TdfrmBuyerKeyAdmin list(h.s);
        // The rows start out ordered by title.
        QCOMPARE(column(list.List(), 0), (QStringList{"Alfa", "Beta", "Gamma"}));
        list.SortByColumn(1);
        // Column 1 sorts by number: 9, then 10,2, then 100. Sorting as text would give "10,2",
        // "100", "9". Sorting the same column a second time reverses the order.
        QCOMPARE(column(list.List(), 1), (QStringList{"9", "10,2", "100"}));
        list.SortByColumn(1);
        QCOMPARE(column(list.List(), 1), (QStringList{"100", "10,2", "9"}));
        list.SortByColumn(2);
        QCOMPARE(column(list.List(), 2), (QStringList{"a", "b", "c"}));
    }

    // The list follows the server while it is open: a key another administrator stored, one he
    // deleted, a whole new list; the selected key stays selected while it is there.
    void keyListFollowsTheServer()
    {
        Session h(1, UserRole::AuctionHolder);
        h.send(header(tcGetBuyerKeys, 2), keyRecord(1, QStringLiteral("Alfa"), QStringLiteral("7"), QStringLiteral("a"))
                                              + keyRecord(2, QStringLiteral("Beta"), QStringLiteral("8"), QStringLiteral("b")));
        TdfrmBuyerKeyAdmin list(h.s);
        list.show();
        list.List()->setCurrentItem(rowOf(list.List(), QStringLiteral("Beta")));
        // A key posted by the server is added while Beta stays the only selected row, and delete
        // stays enabled.
        h.send(header(tcPostBuyerKey), keyRecord(3, QStringLiteral("Gamma"), QStringLiteral("9"), QStringLiteral("c")));
        QCOMPARE(column(list.List(), 0), (QStringList{"Alfa", "Beta", "Gamma"}));
        QCOMPARE(list.List()->selectedItems().size(), 1);
        QCOMPARE(list.List()->selectedItems().first()->text(0), QStringLiteral("Beta"));
        QVERIFY(button(&list, "btnDelete")->isEnabled());
        // The header names key 1, so Alfa is removed.
        h.send(header(tcDeleteBuyerKey, 1, 1));
        QCOMPARE(column(list.List(), 0), (QStringList{"Beta", "Gamma"}));
        // A full key list replaces all the rows. Beta is gone with the rest, so the selection is
        // cleared and delete is disabled again.
        h.send(header(tcGetBuyerKeys, 1), keyRecord(4, QStringLiteral("Delta"), QStringLiteral("10"), QStringLiteral("d")));
        QCOMPARE(column(list.List(), 0), QStringList{QStringLiteral("Delta")});
        QVERIFY(list.List()->selectedItems().isEmpty());
        QVERIFY(!button(&list, "btnDelete")->isEnabled());
    }

    // The answer to a delete removes the row of the key it names, wherever the selection went,
    // and a later edit of another row brings nothing back.
    void keyDeleteFollowsTheAnswerNotTheSelection()
    {
        ScopedPrompter prompter;
        Session h(1, UserRole::AuctionHolder);
        h.send(header(tcGetBuyerKeys, 2), keyRecord(1, QStringLiteral("Alfa"), QStringLiteral("7"), QStringLiteral("a"))
                                              + keyRecord(2, QStringLiteral("Beta"), QStringLiteral("8"), QStringLiteral("b")));
        h.r.take();
        TdfrmBuyerKeyAdmin list(h.s);
        list.show();
        // Delete is enabled only while a row is selected.
        QVERIFY(!button(&list, "btnDelete")->isEnabled());
        list.List()->setCurrentItem(rowOf(list.List(), QStringLiteral("Alfa")));
        QVERIFY(button(&list, "btnDelete")->isEnabled());
        prompter->answer(mrYes);
        button(&list, "btnDelete")->click();
        QCOMPARE(prompter->seen.last().text, QStringLiteral("Vil tú veruliga strika valda lykil?"));
        // After the Yes to the question, the delete request 362 names key 1, which is Alfa.
        QCOMPARE(h.r.take(), QStringList{QStringLiteral("362 0 1 0")});
        list.List()->setCurrentItem(rowOf(list.List(), QStringLiteral("Beta")));
        // The selection has already moved to Beta when the answer comes, yet the row named in the
        // answer goes, and the session's key store forgets id 1 as well.
        h.send(header(tcDeleteBuyerKey, 1, 1));
        QCOMPARE(column(list.List(), 0), QStringList{QStringLiteral("Beta")});
        QVERIFY(!h.s.buyerKeys().keys()->FindById(1));

        // Editing Beta: the answer to its 361 closes the edit dialog; only Beta's row changes.
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<TdfrmBuyerKeyModifyAdmin *>(w);
            QVERIFY(dialog);
            QCOMPARE(edit(dialog, "edtBuyerTitle")->text(), QStringLiteral("Beta"));
            edit(dialog, "edtKey")->setText(QStringLiteral("nýtt"));
            button(dialog, "btnOK")->click();
            h.send(header(tcPostBuyerKey, 1), keyRecord(2, QStringLiteral("Beta"), QStringLiteral("8"), QStringLiteral("nýtt")));
        });
        button(&list, "btnEdit")->click();
        QCOMPARE(h.r.sent, QStringList{QStringLiteral("361 0 0 0")});
        QCOMPARE(column(list.List(), 0), QStringList{QStringLiteral("Beta")});
        QCOMPARE(column(list.List(), 2), QStringList{QStringLiteral("nýtt")});

        prompter->answer(mrOk);
        // A failed delete, count 0, for key 2 only shows the error box.
        h.send(header(tcDeleteBuyerKey, 0, 2));
        QCOMPARE(prompter->seen.last().text, QStringLiteral("Feilur!!!\r\nMiseydnaðis at strika lykil."));
    }

    void keyEditChecks_data()
    {
        // A keyId of -1 opens the dialog for a new key, with nullopt as its id.
        QTest::addColumn<int>("keyId"); // -1: a new key
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("buyers");
        QTest::addColumn<QString>("error"); // empty: sent
        QTest::newRow("no title") << -1 << " " << "k" << "5" << "Keypara heiti skal ásetast";
        QTest::newRow("no key") << -1 << "T" << "" << "5" << "Lykil skal ásetast";
        QTest::newRow("no buyers") << -1 << "T" << "k" << " " << "Keyparanummør skulu ásetast";
        // "5, 8" fails because 8 already belongs to Beta; the message names both the number and
        // its owner.
        QTest::newRow("number of another key") << -1 << "T" << "k" << "5, 8" << "Keyparanummar: 8 er brúkt til keypara: Beta";
        // Editing Beta with its own number 8 passes, because a key's own numbers are not treated
        // as taken.
        QTest::newRow("own numbers kept") << 2 << "Beta" << "k" << "8" << "";
        QTest::newRow("new numbers") << -1 << "T" << "k" << "5,6" << "";
    }
    void keyEditChecks()
    {
        QFETCH(int, keyId);
        QFETCH(QString, title);
        QFETCH(QString, key);
        QFETCH(QString, buyers);
        QFETCH(QString, error);
        ScopedPrompter prompter;
        Session h(1, UserRole::AuctionHolder);
        h.send(header(tcGetBuyerKeys, 2), keyRecord(1, QStringLiteral("Alfa"), QStringLiteral("7"), QStringLiteral("a"))
                                              + keyRecord(2, QStringLiteral("Beta"), QStringLiteral("8"), QStringLiteral("b")));
        h.r.take();
        TdfrmBuyerKeyModifyAdmin dialog(h.s, keyId < 0 ? std::nullopt : std::optional<qint32>(keyId));
        dialog.show();
        edit(&dialog, "edtBuyerTitle")->setText(title);
        edit(&dialog, "edtKey")->setText(key);
        edit(&dialog, "edtBuyersCommasep")->setText(buyers);
        // Ok is queued only for rows that expect a box.
        if (!error.isEmpty())
            prompter->answer(mrOk);
        button(&dialog, "btnOK")->click();
        if (!error.isEmpty()) {
            QCOMPARE(prompter->seen.last().text, error);
            QVERIFY(h.r.sent.isEmpty());
            return;
        }
        QCOMPARE(h.r.sent, QStringList{QStringLiteral("361 0 0 0")});
        // The sent payload is decoded again: the key id is -1 for a new key, and the buyer numbers
        // go out exactly as typed.
        RecordReader reader(h.r.payloads.first());
        const TBuyerKey sent = TBuyerKey::read(reader);
        QCOMPARE(sent.KeyId, keyId);
        QCOMPARE(sent.KeyBuyers, buyers);
        // The dialog stays open until the server answers. In the answer a new key gets id 9, and
        // that closes the dialog as accepted.
        QVERIFY(dialog.isVisible());
        h.send(header(tcPostBuyerKey, 1), BytesToStr(TBuyerKey{keyId < 0 ? 9 : keyId, title, buyers, key}));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void keyEditNumberThatIsNoInteger()
    {
        // FirstNonInteger returns the first comma-separated piece that is not an integer,
        // untrimmed, as in " x7 ". It returns nullopt when every piece is one, and spaces around a
        // number are allowed.
        QCOMPARE(TdfrmBuyerKeyModifyAdmin::FirstNonInteger(QStringLiteral("5, x7 ,8")), std::optional<QString>(QStringLiteral(" x7 ")));
        QVERIFY(!TdfrmBuyerKeyModifyAdmin::FirstNonInteger(QStringLiteral("5, 7")));
        ScopedPrompter prompter;
        Session h(1, UserRole::AuctionHolder);
        TdfrmBuyerKeyModifyAdmin dialog(h.s, std::nullopt);
        dialog.show();
        edit(&dialog, "edtBuyerTitle")->setText(QStringLiteral("T"));
        edit(&dialog, "edtKey")->setText(QStringLiteral("k"));
        edit(&dialog, "edtBuyersCommasep")->setText(QStringLiteral("5,x"));
        // OK stops without a message and sends nothing.
        button(&dialog, "btnOK")->click();
        QVERIFY(prompter->seen.isEmpty());
        QVERIFY(h.r.sent.isEmpty());
    }

    void adminCreditListsAndMenus()
    {
        ScopedPrompter prompter;
        Session h(1, UserRole::AuctionHolder);
        QListWidget listed, locked;
        // Both list widgets are filled from session packets as they arrive. One lock and three
        // credits give two listed buyers and one locked buyer.
        TAdminCreditLists lists(h.s, &listed, &locked);
        h.send(header(tcGetBuyerKeyLock, 1), BytesToStr(TBuyerLock{3}));
        h.send(header(tcAdminCreditList, 3), creditRecord(1, 7, 50000, QStringLiteral("Rík"))
                                                 + creditRecord(2, 8, 1000, QStringLiteral("Fátæk"))
                                                 + creditRecord(3, 9, 500, QStringLiteral("Læst")));
        h.creditList({dayPurchase(8, 100, 990)});
        h.r.take();
        QCOMPARE(listed.count(), 2);
        QCOMPARE(listed.item(0)->data(TAdminCreditLists::NameRole).toString(), QStringLiteral("Fátæk"));
        // Fátæk, who bought for 990 against 1,000, is drawn red and comes first; Rík is drawn pure
        // green. Locked buyers are shown bold.
        QCOMPARE(listed.item(0)->foreground().color(), QColor(Qt::red));
        QCOMPARE(listed.item(1)->foreground().color(), QColor(0, 255, 0));
        QCOMPARE(locked.count(), 1);
        QVERIFY(locked.item(0)->font().bold());

        prompter->answer(mrOk);
        // Without a selection MenuFor returns null and shows a box asking for a buyer to be
        // chosen.
        QVERIFY(!lists.MenuFor(&listed));
        QCOMPARE(prompter->seen.last().text, QStringLiteral("Ein keypari má veljast"));

        listed.setCurrentRow(0);
        QMenu *menu = lists.MenuFor(&listed);
        QVERIFY(menu);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Fátæk - Send ávaring at peningur fer at mangla"));
        menu->actions().at(0)->trigger();
        // The first action warns the selected buyer that credit is running out; the request
        // carries buyer 8.
        QCOMPARE(h.r.take(), QStringList{QStringLiteral("332 8 1 0")});
        lists.MenuFor(&listed)->actions().at(1)->trigger();
        // The second action asks to lock, and only the server's answer moves the buyer into the
        // locked list.
        QCOMPARE(h.r.take(), QStringList{QStringLiteral("367 0 2 0")});
        h.send(header(tcLockBuyerKey, 0, 2));
        QCOMPARE(locked.count(), 2);
        locked.setCurrentRow(0);
        QMenu *unlock = lists.MenuFor(&locked);
        QVERIFY(unlock->actions().at(0)->text().endsWith(QStringLiteral(" - Læs upp aftur")));
        unlock->actions().at(0)->trigger();
        // The locked list's action unlocks the buyer; its request starts "367 1 ", where the lock
        // request started "367 0 ".
        QVERIFY(h.r.take().first().startsWith(QStringLiteral("367 1 ")));
    }
};

QTEST_MAIN(CreditWindows)
#include "tst_creditwindows.moc"
