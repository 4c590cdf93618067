#pragma once
// Which of the main window's controls a user sees once he is logged in, and how they read: a
// function of the user alone (his role, number and name), so that the window only applies it and
// the whole table can be checked without a window.
#include "auction/net/auctionroles.h"

#include <QString>
#include <optional>

struct TOUser;

struct RoleLayout
{
    // A role the client knows. For any other the window keeps what it has and logs the role;
    // only the export groups go (exports is false).
    bool known = false;
    // The main window's caption.
    QString caption;
    // The left column's buyers tab (tsBuyers); nothing: left as it is.
    std::optional<bool> buyersTab = std::nullopt;
    // The panel right of the lot list (panCredit): the buyer's credit, the holder's chat.
    bool creditPanel = false;
    // The auction holder's chat frame, made in panCredit when there is none.
    bool chatFrame = false;
    // The lamps of the own bidding state: the status bar's, drawn in the clock's colour, and the
    // page's (ShapeBid), left as they are. Without: the status lamp is off and hidden and ShapeBid
    // goes.
    bool ownBidLamps = false;
    // The bid button's panel (panBidButton); nothing: left as it is.
    std::optional<bool> bidButton = std::nullopt;
    // The clock's buttons for the auction holder (panAdminButtons).
    bool adminButtons = false;
    // Whether the clock's auction actions are enabled.
    bool startAuction = false;
    bool pauseAuction = false;
    bool resetAuction = false;
    bool resellLatestLot = false;
    // "Skriva boð" enabled; nothing: left as it is.
    std::optional<bool> writeMessage = std::nullopt;
    // The received messages' action (acPrintRecivedMsg) visible.
    bool receivedMessages = false;
    // "Broyt keypslykil" enabled and visible.
    bool changeBuyerKey = false;
    // The catch-certificate and XML export groups of the toolbar.
    bool exports = false;
    // The settings dialog's pages about the user (tsUser, tsPassword), and what they call his
    // number, his kind and his year's figures there.
    bool userPages = false;
    QString numberCaption{};
    QString kindText{};
    QString kgThisYearCaption{};
    QString krThisYearCaption{};
    // The settings dialog's pages of compression, of the sample price ("Annað") and of the
    // counter's wait times, each asking the server for the settings it shows.
    bool compressionPage = false;
    bool otherPage = false;
    bool waitTimesPage = false;

    friend bool operator==(const RoleLayout &, const RoleLayout &) = default;
};

RoleLayout roleLayoutFor(const TOUser &user);

// The sale-list frame's own pages for the role (none before a login) and the day's sale.
struct SaleListPages
{
    // Who is online: in a mackerel sale only for the holder and accounting.
    bool online = false;
    // The buyer's purchases, the seller's sales.
    bool bought = false;
    bool sold = false;
    friend bool operator==(const SaleListPages &, const SaleListPages &) = default;
};

SaleListPages saleListPagesFor(std::optional<UserRole> role, bool mackerelSale);
