/*
 * Turns a logged-in user into the main window's layout, and a role plus the day's sale kind into
 * the sale-list frame's pages. roleLayoutFor switches on the user's role number taken as a
 * UserRole and fills a RoleLayout with designated initializers. Every field a case does not name
 * keeps the default the header gives it, and a role outside the five cases gets the all-default
 * layout with known false. saleListPagesFor reads nothing but its two arguments.
 */
#include "rolelayout.h"

#include "auction/net/auctionroles.h"
#include "auction/net/qlxtypes.h"

RoleLayout roleLayoutFor(const TOUser &user)
{
    // Users and buyers go by number and name, the holder and accounting by name alone.
    const QString numbered = QLatin1Char('(') + QString::number(user.UserNo) + QStringLiteral(") ") + user.Name1;
    switch (static_cast<UserRole>(user.Role)) {
    case UserRole::Guest:
        return {.known = true, .caption = numbered + QStringLiteral(" (GESTUR)"), .buyersTab = false,
                .ownBidLamps = true, .userPages = true, .numberCaption = QStringLiteral("Keypara nr:"),
                .kindText = QStringLiteral("Gestur"), .kgThisYearCaption = QStringLiteral("Keypt í ár kg:"),
                .krThisYearCaption = QStringLiteral("Keypt í ár kr:")};
    case UserRole::Buyer:
        return {.known = true, .caption = numbered + QStringLiteral(" (KEYPARI)"), .buyersTab = false,
                .creditPanel = true, .ownBidLamps = true, .changeBuyerKey = true, .exports = true,
                .userPages = true, .numberCaption = QStringLiteral("Keypara nr:"), .kindText = QStringLiteral("Keypari"),
                .kgThisYearCaption = QStringLiteral("Keypt í ár kg:"), .krThisYearCaption = QStringLiteral("Keypt í ár kr:")};
    case UserRole::AuctionHolder:
        return {.known = true, .caption = user.Name1, .creditPanel = true, .chatFrame = true, .bidButton = false,
                .adminButtons = true, .startAuction = true, .resellLatestLot = true, .writeMessage = false,
                .receivedMessages = true, .compressionPage = true, .otherPage = true, .waitTimesPage = true};
    case UserRole::Seller:
        return {.known = true, .caption = numbered + QStringLiteral(" (SELJARI)"), .buyersTab = false,
                .userPages = true, .numberCaption = QStringLiteral("Seljara nr:"), .kindText = QStringLiteral("Seljari"),
                .kgThisYearCaption = QStringLiteral("Selt í ár kg:"), .krThisYearCaption = QStringLiteral("Selt í ár kr:")};
    case UserRole::Accounting:
        return {.known = true, .caption = user.Name1, .receivedMessages = true, .otherPage = true};
    }
    // Reached by a role number outside the five cases.
    return {};
}

SaleListPages saleListPagesFor(std::optional<UserRole> role, bool mackerelSale)
{
    // Outside a mackerel sale, online is on for any role, even none. An empty optional compares
    // unequal to every UserRole, so before a login bought and sold are off and, in a mackerel
    // sale, online too.
    return {.online = !mackerelSale || role == UserRole::AuctionHolder || role == UserRole::Accounting,
            .bought = role == UserRole::Buyer,
            .sold = role == UserRole::Seller};
}
