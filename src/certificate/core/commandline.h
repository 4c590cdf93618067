#pragma once
// Ledgrin's command line, as the auction client starts it ("/usr:%s /pwd:%s /name:"%s"
// /startup:Bidmoor"), and the program's version text.
#include "CertTypes.h"

#include <QStringList>

struct CommandLine
{
    // Number, password and name of the buyer; empty until an argument sets them.
    TUser CurrentUser;
    // True once "/startup:Bidmoor" was given.
    bool StartedFromAuctionClient = false;
};

// Reads /usr:, /pwd:, /name: and /startup: from the arguments (without the program name). A /usr
// value that is not an integer raises EConvertError.
CommandLine ParseCommandLine(const QStringList &arguments);
// The program's own name, which it prints with its version for the version switch; the
// self-update installs only a file that answers with it.
inline constexpr const char *LedgrinProgramName = "Ledgrin";
// The program's version, for example "2.1.0 (Build 37)"; "?.?.? Build (?)" when it is not known.
QString GetVersionText();
