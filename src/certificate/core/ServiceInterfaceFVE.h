#pragma once
// The fisheries inspection's SOAP web service: connection test, certificate request upload and the
// download of the inspection's answers. Faults and transport errors raise ESoapError.
#include "platform/soapclient.h"

#include <memory>

class QIODevice;

class FVEServiceInterface : public SoapServiceProxy
{
public:
    // Namespace "urn:ServiceInterface-FVEServiceInterface", SOAPAction namespace + "#" + method.
    static const SoapInterfaceInfo &registration();
    static QString defaultAddress(bool useWsdl);

    FVEServiceInterface(bool useWsdl, const QString &addr, SoapClient *client);

    virtual QString hello();
    virtual QString UploadLanding(const QString &UserKey, const QString &XMLText);
    // Empty answer: accepted; any other answer is the reason for refusal.
    virtual QString UploadLedgrin(const QString &UserKey, const QString &XMLText);
    // The answers of a period are read as a tree, which holds their text twice besides the text
    // itself (xmlguard::documents::InspectionAnswers bounds its nodes): the bytes are bounded so
    // that the largest costs the reading under 256 MB. A period's answers with their pictures run
    // to some megabytes.
    static constexpr qint64 MaxValidationAnswerBytes = qint64(24) << 20;
    // The dates are texts "yyyy-mm-ddThh:nn:ss".
    virtual QString DownloadLedgrinValidation(const QString &UserKey, const QString &SentDateFrom,
                                              const QString &SentDateTo);

    // The same answers as they come, written into sink (a file: the SOAP envelope, to be read by
    // InspectionAnswerReader), never held in memory. The answer holds every request of the
    // period, each confirmation with its two scanned pictures (some 100 KB in base64), and the
    // period dialog offers at most MaxAnswerPeriodDays: the cap admits some 900 confirmations,
    // thirty requests every day of the longest period. Its pictures are what signature.xml keeps
    // of them, which its store holds in memory. The call's deadline is the longer for it. The
    // client's time-out, proxy and address apply; sink must be able to seek (a fault is read back
    // from it).
    static constexpr int MaxAnswerPeriodDays = 31;
    static constexpr qint64 MaxValidationDownloadBytes = qint64(96) << 20;
    static constexpr int ValidationDownloadDeadlineMs = 15 * 60 * 1000;
    virtual void DownloadLedgrinValidationTo(QIODevice &sink, const QString &UserKey, const QString &SentDateFrom,
                                             const QString &SentDateTo, const SoapReceivingData &receiving = {});
};

// Binds the interface to Addr (empty: the loopback default with the service's path). A given client
// stays the caller's; without one the proxy makes its own and frees it with itself.
std::unique_ptr<FVEServiceInterface> GetFVEServiceInterface(bool UseWSDL = false, const QString &Addr = {},
                                                            SoapClient *HTTPRIO = nullptr);
