#pragma once
// The certificate file data.xml, the validation rules run before a certificate is sent, the
// conversions of the three enumerations, the names of Ledgrin's files, the command line and the
// version text.
#include "CertTypes.h"

#include <QDomDocument>
#include <QDomElement>
#include <QStringList>

#include <memory>

// ---- Enumeration texts (raise CertError for a value or text outside the table)
QString CertTypeToStr(TCertType value);
QString CertStatusToStr(TCertStatus value);
TCertType StrToCertType(const QString &text);
TCertStatus StrToCertStatus(const QString &text);
QString ImportCountryToStr(TCertImportCountry value);
TCertImportCountry StrToImportCountry(const QString &text); // empty text is icEU
QString ImportCountryToDisplayText(TCertImportCountry value);

// ---- Validation: empty when the certificate passes, else a heading for the kind and one message
QString ValidateCommon(const TGenericSertificate *certificate);
QString ValidateSimple(const TSimpleSertificate *certificate);
QString ValidateAdvanced(const TAdvSertificate *certificate);

// ---- Files of the program folder
QString DataFileName();
QString SeqFileName();
QString SettingsFileName();
QString TransportCompaniesFileName();
QString TransportVesselsFileName();
QString DeparturePlacesFileName();
QString ImporterFileName();
QString SignatureFileName();
QString SignatureUserFileName();
QString SignatureImporterFileName();

// ---- data.xml
// Every certificate of data.xml, read at start-up and after the copy operations.
extern std::unique_ptr<TGenericSertificateList> Certificates;

void CreateDataFile();
// The operations below read the whole file, change it in memory and save it atomically (the
// previous file stays as data.xml.bak). A file that does not parse raises DataFileError and is
// left untouched; a failing save raises CertError and leaves the old file whole.
void AddCertificate(const TGenericSertificate *certificate);
// False (after the information box) when the file does not hold the certificate; nothing is saved.
bool UpdateCertificate(const TGenericSertificate *certificate);
bool DeleteCertificate(const TGenericSertificate *certificate);
// A stored certificate element together with the document that owns it (a QDomElement alone
// does not keep its document alive).
struct CertificateNode
{
    QDomDocument document;
    QDomElement element;
    bool isNull() const { return element.isNull(); }
    // The element's XML text, for the request built from it.
    QString xmlText() const;
};
// The certificate element whose id equals the text; null when data.xml does not hold it.
CertificateNode FindCertificateNode(const QString &id);
void WriteCertificateElement(QDomElement element, const TGenericSertificate *certificate);
std::unique_ptr<TGenericSertificateList> LoadCertificates(const QString &fileName);
// The highest certificate number in a data file; 0 when it holds none. Raises as LoadCertificates.
int HighestCertificateNumber(const QString &fileName);
// Puts the .bak copy of a data file in its place; the damaged file is kept beside it as
// "<name>.damaged-<time>". For the start-up question after a DataFileError.
void RestoreFromBackup(const QString &path);
// Start-up: creates the missing files (data.xml, the three picture files) and reads
// Certificates, UserSignatures and ImporterSignatures.
void LoadAllData();

// ---- Command line
extern TUser CurrentUser;
extern bool StartedFromAuctionClient;
// Reads /usr:, /pwd:, /name: and /startup: from the arguments (without the program name).
void ParseCommandLine(const QStringList &arguments);
// The program's version, for example "2.1.0 (Build 37)".
QString GetVersionText();
