#pragma once
// Ledgrin's talks with the two web services that are not about one certificate: the check that an
// inspection user key is set, the connection tests, and the version report sent at start.
#include <QString>

#include <functional>

class CertContext;
class QWidget;

// True when the inspection user key is set; otherwise the error box, the settings window on its
// web-service tab, and true only when a key was entered there ("Onki bleiv sent til FVE" if not).
bool CheckFVEUserKey(CertContext &context, QWidget *parent = nullptr);

// Call hello of the service at the address of the settings. An empty answer or a failed call gives
// the error text, which is also shown in the error box "Feilboð"; empty when connected.
QString TestKavrinConnection(CertContext &context);
QString TestFVEConnection(CertContext &context);

// What the answer to the version report offers.
struct UpdateOffer
{
    bool newVersion = false; // only the exact "yes"
    bool force = false;
    QString msg, url, dltype;
    QString sha256; // hex digest of the new program, when the answer carries one
};

// The report (the certificate counts, computer, user, address, buyer, size of data.xml, system)
// as the text sent to the market. Characters outside Latin-1 are character references.
QString BuildVersionReport(CertContext &context, bool log);
// Reads the answer; raises EAppError when it is not XML.
UpdateOffer ReadVersionAnswer(const QString &answer);
// Sends the report and, when the answer offers a new version, hands the offer to the update
// window hook. Errors of the call pass to the caller.
void ReportVersionAndCheckUpdate(CertContext &context, bool log);

// Replaces the self-update window for an offer (tests). The default shows TdfrmUpdateSystem.
using UpdateWindowHook = std::function<void(const UpdateOffer &offer)>;
void SetUpdateWindowHook(UpdateWindowHook hook); // an empty function restores the default
