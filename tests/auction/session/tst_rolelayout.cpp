/*
 * Checks two role-dependent decisions, one table row at a time. roleLayoutFor turns a logged-in
 * user into the controls, captions and settings pages the client shows. saleListPagesFor decides
 * which sale-list pages exist for a role, or for no login, in a mackerel sale or not. Each data
 * function gives one row per role, plus role numbers UserRole does not name, and the matching test
 * compares the whole result. A field added to RoleLayout must therefore be set in every row where
 * it differs from its default.
 */
#include "auction/session/rolelayout.h"

#include "auction/net/auctionroles.h"
#include "auction/net/qlxtypes.h"

#include <QtTest>

// Registers RoleLayout with the meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(RoleLayout)

// Every field on failure, so a wrong row says which control differs.
char *toString(const RoleLayout &l)
{
    // An empty optional means the control is left as it is, which is not the same as forcing it on
    // or off, so the three cases print differently.
    auto flag = [](const std::optional<bool> &b) { return !b ? QStringLiteral("as is") : *b ? QStringLiteral("on") : QStringLiteral("off"); };
    // The chained arg calls fill the placeholders in order; the two-string and four-string
    // overloads fill %2–%3 and %18–%21 in one step, so a new field must go in at the same place in
    // both the text and the chain.
    const QString text = QStringLiteral("known %1, caption \"%2\", buyersTab %3, creditPanel %4, chatFrame %5, ownBidLamps %6, "
                                        "bidButton %7, adminButtons %8, start/pause/reset/resell %9%10%11%12, writeMessage %13, "
                                        "receivedMessages %14, changeBuyerKey %15, exports %16, userPages %17 (\"%18\", \"%19\", "
                                        "\"%20\", \"%21\"), compression/other/waitTimes pages %22%23%24")
                             .arg(l.known).arg(l.caption, flag(l.buyersTab)).arg(l.creditPanel).arg(l.chatFrame)
                             .arg(l.ownBidLamps).arg(flag(l.bidButton)).arg(l.adminButtons).arg(l.startAuction)
                             .arg(l.pauseAuction).arg(l.resetAuction).arg(l.resellLatestLot).arg(flag(l.writeMessage))
                             .arg(l.receivedMessages).arg(l.changeBuyerKey).arg(l.exports).arg(l.userPages)
                             .arg(l.numberCaption, l.kindText, l.kgThisYearCaption, l.krThisYearCaption)
                             .arg(l.compressionPage).arg(l.otherPage).arg(l.waitTimesPage);
    return qstrdup(text.toUtf8().constData());
}

namespace {
// No role takes this number; it marks the sale-list rows where nobody is logged in, and the test
// turns it into an empty optional.
const int NoLogin = -100;
} // namespace

class TestRoleLayout : public QObject
{
    Q_OBJECT
private slots:
    void layoutOfEachRole_data();
    void layoutOfEachRole();
    void saleListPagesOfEachRole_data();
    void saleListPagesOfEachRole();
};

// Roles are plain ints so that numbers outside UserRole, such as 5 and -1, can be rows as well.
void TestRoleLayout::layoutOfEachRole_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<RoleLayout>("expected");

    // Users and buyers are shown by number and name, the holder and accounting by name alone.
    // The settings show guests, buyers and sellers their own page, in words of buying or selling;
    // the holder steers compression and the counter's waits, and he and accounting the sample price.
    QTest::newRow("guest") << roleValue(UserRole::Guest)
                           << RoleLayout{.known = true, .caption = QStringLiteral("(101) Jóan við Á (GESTUR)"),
                                         .buyersTab = false, .ownBidLamps = true, .userPages = true,
                                         .numberCaption = QStringLiteral("Keypara nr:"), .kindText = QStringLiteral("Gestur"),
                                         .kgThisYearCaption = QStringLiteral("Keypt í ár kg:"),
                                         .krThisYearCaption = QStringLiteral("Keypt í ár kr:")};
    // Beyond what a guest gets, a buyer also gets the credit panel, the buyer-key change and the
    // exports.
    QTest::newRow("buyer") << roleValue(UserRole::Buyer)
                           << RoleLayout{.known = true, .caption = QStringLiteral("(101) Jóan við Á (KEYPARI)"),
                                         .buyersTab = false, .creditPanel = true, .ownBidLamps = true,
                                         .changeBuyerKey = true, .exports = true, .userPages = true,
                                         .numberCaption = QStringLiteral("Keypara nr:"), .kindText = QStringLiteral("Keypari"),
                                         .kgThisYearCaption = QStringLiteral("Keypt í ár kg:"),
                                         .krThisYearCaption = QStringLiteral("Keypt í ár kr:")};
    // The holder leaves buyersTab, ownBidLamps and userPages at their defaults and forces
    // bidButton and writeMessage off.
    QTest::newRow("auction holder")
        << roleValue(UserRole::AuctionHolder)
        << RoleLayout{.known = true, .caption = QStringLiteral("Jóan við Á"), .creditPanel = true, .chatFrame = true,
                      .bidButton = false, .adminButtons = true, .startAuction = true, .resellLatestLot = true,
                      .writeMessage = false, .receivedMessages = true, .compressionPage = true, .otherPage = true,
                      .waitTimesPage = true};
    QTest::newRow("seller") << roleValue(UserRole::Seller)
                            << RoleLayout{.known = true, .caption = QStringLiteral("(101) Jóan við Á (SELJARI)"),
                                          .buyersTab = false, .userPages = true,
                                          .numberCaption = QStringLiteral("Seljara nr:"), .kindText = QStringLiteral("Seljari"),
                                          .kgThisYearCaption = QStringLiteral("Selt í ár kg:"),
                                          .krThisYearCaption = QStringLiteral("Selt í ár kr:")};
    QTest::newRow("accounting") << roleValue(UserRole::Accounting)
                                << RoleLayout{.known = true, .caption = QStringLiteral("Jóan við Á"),
                                              .receivedMessages = true, .otherPage = true};
    // A role the client does not know changes nothing but takes the export groups away.
    QTest::newRow("role 5") << 5 << RoleLayout{};
    QTest::newRow("role -1") << -1 << RoleLayout{};
}

void TestRoleLayout::layoutOfEachRole()
{
    QFETCH(int, role);
    QFETCH(RoleLayout, expected);
    // The user has number 101 and two names; the expected captions show only the first name, and
    // for guests, buyers and sellers the number in parentheses and the role word in capitals.
    TOUser user;
    user.UserNo = 101;
    user.Name1 = QStringLiteral("Jóan við Á");
    user.Name2 = QStringLiteral("Niðri á Bakka");
    user.Role = role;
    QCOMPARE(roleLayoutFor(user), expected);
}

void TestRoleLayout::saleListPagesOfEachRole_data()
{
    QTest::addColumn<int>("role"); // NoLogin: no user yet
    QTest::addColumn<bool>("mackerel");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("bought");
    QTest::addColumn<bool>("sold");

    // Who is online is not for everyone's eyes in a mackerel sale; the own pages do not depend on it.
    const struct
    {
        const char *name;
        int role;
        bool onlineInMackerel, bought, sold;
    } roles[] = {
        {"no login", NoLogin, false, false, false},
        {"guest", roleValue(UserRole::Guest), false, false, false},
        {"buyer", roleValue(UserRole::Buyer), false, true, false},
        {"auction holder", roleValue(UserRole::AuctionHolder), true, false, false},
        {"seller", roleValue(UserRole::Seller), false, false, true},
        {"accounting", roleValue(UserRole::Accounting), true, false, false},
        {"role 5", 5, false, false, false},
    };
    // Each role gives two rows: the ordinary row always expects the online page, and only the
    // mackerel row takes onlineInMackerel; bought and sold are the same in both rows.
    for (const auto &r : roles) {
        QTest::addRow("%s", r.name) << r.role << false << true << r.bought << r.sold;
        QTest::addRow("%s, mackerel", r.name) << r.role << true << r.onlineInMackerel << r.bought << r.sold;
    }
}

void TestRoleLayout::saleListPagesOfEachRole()
{
    QFETCH(int, role);
    QFETCH(bool, mackerel);
    QFETCH(bool, online);
    QFETCH(bool, bought);
    QFETCH(bool, sold);
    // NoLogin becomes an empty optional; any other number, 5 included, is cast straight to
    // UserRole, so saleListPagesFor must cope with a value that names no enumerator.
    const std::optional<UserRole> userRole = role == NoLogin ? std::nullopt : std::optional(static_cast<UserRole>(role));
    const SaleListPages pages = saleListPagesFor(userRole, mackerel);
    QCOMPARE(pages.online, online);
    QCOMPARE(pages.bought, bought);
    QCOMPARE(pages.sold, sold);
}

QTEST_GUILESS_MAIN(TestRoleLayout)
#include "tst_rolelayout.moc"
