#pragma once
// Ledgrin's settings (settings_es_cert.xml): the two web services, the inspection user key and
// request options, the exporter and the default import country. The document is read once; every
// setter saves the whole file at once.
#include "CertTypes.h"
#include "certfiles.h"

#include <QDomDocument>

class TSettings
{
public:
    // Reads the file, writing the default document when it is missing. A file of another version
    // is kept as a backup (program folder + "yyyymmddhhnnss.xml") and replaced by the defaults.
    // A file that does not parse raises DataFileError and is left alone. Without a name, the file
    // in the program folder.
    explicit TSettings(const QString &fileName = SettingsFileName());

    QString GetKavrinUrl();
    void SetKavrinUrl(const QString &value);
    int GetKavrinTimeout();
    QString GetFveUrl();
    void SetFveUrl(const QString &value);
    int GetFveTimeout();
    QString GetFveUserKey();
    void SetFveUserKey(const QString &value);
    bool GetFveSendStatusUpdates();
    void SetFveSendStatusUpdates(bool value);
    bool GetFveAttachPdfFile();
    void SetFveAttachPdfFile(bool value);
    QString GetExporterName();
    void SetExporterName(const QString &value);
    QString GetExporterAddress();
    void SetExporterAddress(const QString &value);
    QString GetExporterSignature();
    void SetExporterSignature(const QString &value);
    TCertImportCountry GetImportCountry();
    void SetImportCountry(TCertImportCountry value);
    bool GetImportCountryIsSet();
    void SetImportCountryIsSet(bool value);

    void WriteDefaults();

private:
    QString get(const QString &group, const QString &key);
    void set(const QString &group, const QString &key, const QString &value);

    QString m_fileName;
    QDomDocument m_doc;
};
