#pragma once
// The six local options of the clock, kept in memory only for the run. The settings dialog shows
// and edits them; the session and the clock read them.

struct TLocalOptions
{
    bool hide0Balance = true;
    bool playHammer = true;
    bool playClaves = true;
    bool startAuctionImmediately = true;
    bool showWinnerForm = true;
    bool enableLogging = false;
};
