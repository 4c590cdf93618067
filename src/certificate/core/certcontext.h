#pragma once
// Everything Ledgrin's windows share, made once by the program and handed to them: the
// certificates and their file, the settings, the counters, the two lists of signature pictures
// and the user of the command line, all over one data folder. Tests make one per temporary
// folder; nothing of it is global.
#include "CertTypes.h"
#include "SignatureUser.h"
#include "XMLSettings.h"
#include "certstore.h"
#include "signaturestore.h"
#include "commandline.h"
#include "lookuptables.h"
#include "uSeq.h"

#include <memory>

class CertContext
{
public:
    // The files of the folder; without one, the program folder. Reads nothing yet.
    explicit CertContext(const QString &folder = QString());
    ~CertContext();
    CertContext(const CertContext &) = delete;
    CertContext &operator=(const CertContext &) = delete;

    QString folder() const { return m_folder; }
    // A file of the folder, by its name (certfiles).
    QString file(const char *name) const;

    // Start-up: creates the missing files (data.xml and the three picture files) and reads the
    // certificates and both picture lists. A file that is lost while its backup is there, or that
    // does not parse, raises DataFileError: the user decides, nothing is started over. So does
    // a folder, a named pipe or a device where one of them or signature.xml belongs; one where
    // seq.xml or its lock belongs raises SeqError.
    void LoadAllData();
    // Reads the settings (after LoadAllData at start-up); a context made for a window that needs
    // them reads them at first use.
    void LoadSettings();

    CertStore &store() { return m_store; }
    // signature.xml: the inspection's pictures, read at first use and kept.
    SignatureStore &signatures() { return m_signatures; }
    // The certificates in memory, in file order; the lists of the main window refer to them.
    TGenericSertificateList &Certificates();
    // Reads the certificates again from the store. The list is replaced only when the reading
    // succeeded; a failure leaves the old list and its objects.
    void ReloadCertificates();

    TSettings &Settings();
    TSEQ &Seq() { return m_seq; }

    TSignatureUserList &UserSignatures();
    TSignatureUserList &ImporterSignatures();
    // Read each list again from its file after a change; as with the certificates, the list is
    // replaced only when the reading succeeded.
    void ReloadUserSignatures();
    void ReloadImporterSignatures();

    // The pick lists' tables, loaded at first use and kept, so that every window of this context
    // edits and picks from the same rows (loadErrors() tells what that load could not read).
    LookupTables &lookupTables();

    // The command line, read once at start.
    void ParseCommandLine(const QStringList &arguments);
    TUser &CurrentUser() { return m_commandLine.CurrentUser; }
    bool StartedFromAuctionClient() const { return m_commandLine.StartedFromAuctionClient; }

private:
    QString m_folder;
    CertStore m_store;
    SignatureStore m_signatures;
    TSEQ m_seq;
    std::unique_ptr<TSettings> m_settings;
    std::unique_ptr<TGenericSertificateList> m_certificates;
    std::unique_ptr<TSignatureUserList> m_userSignatures;
    std::unique_ptr<TSignatureUserList> m_importerSignatures;
    std::unique_ptr<LookupTables> m_lookupTables;
    CommandLine m_commandLine;
};
