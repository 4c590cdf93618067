#include "certcontext.h"

#include "certfiles.h"
#include "storedfile.h"

#include "shared/apppaths.h"
#include "shared/safefile.h"

#include <QFile>

namespace {

QString folderOrProgramFolder(const QString &folder)
{
    return folder.isEmpty() ? AppPaths::programFolder() : folder;
}

// A backup without its file means the file was lost, not that this is a first start: let the
// user decide instead of starting over with an empty file (whose first save would then replace
// the backup too).
template <class Create>
void createUnlessLost(const QString &path, Create &&create)
{
    if (QFile::exists(path))
        return;
    const QString bak = safefile::backupPath(path);
    if (QFile::exists(bak))
        throw DataFileError(path, QString::fromUtf8("fílan er ikki til"), bak, true, true);
    create();
}

} // namespace

CertContext::CertContext(const QString &folder)
    : m_folder(folderOrProgramFolder(folder)), m_store(certfiles::InFolder(m_folder, certfiles::Data)),
      m_signatures(certfiles::InFolder(m_folder, certfiles::Signature)), m_seq(m_folder)
{
}

CertContext::~CertContext() = default;

QString CertContext::file(const char *name) const
{
    return certfiles::InFolder(m_folder, name);
}

void CertContext::LoadAllData()
{
    createUnlessLost(m_store.path(), [&] { m_store.CreateDataFile(); });
    ReloadCertificates();

    const QString signature = m_signatures.path();
    createUnlessLost(signature, [&] { CreateSignatureFile(signature); });
    // The inspection's pictures and the counters are read only when needed; whatever stands
    // where they belong and cannot be read is named now, before the window opens.
    storedfile::requireRegularOrAbsent(signature);
    m_seq.CheckFiles();
    const QString user = file(certfiles::SignatureUser);
    createUnlessLost(user, [&] { CreateSignatureUserFile(user); });
    ReloadUserSignatures();
    const QString importer = file(certfiles::SignatureImporter);
    createUnlessLost(importer, [&] { CreateSignatureImporterFile(importer); });
    ReloadImporterSignatures();
}

void CertContext::LoadSettings()
{
    auto fresh = std::make_unique<TSettings>(file(certfiles::Settings));
    m_settings = std::move(fresh);
}

TGenericSertificateList &CertContext::Certificates()
{
    if (!m_certificates)
        m_certificates = std::make_unique<TGenericSertificateList>();
    return *m_certificates;
}

void CertContext::ReloadCertificates()
{
    auto fresh = m_store.LoadCertificates();
    m_certificates = std::move(fresh);
}

TSettings &CertContext::Settings()
{
    if (!m_settings)
        LoadSettings();
    return *m_settings;
}

TSignatureUserList &CertContext::UserSignatures()
{
    if (!m_userSignatures)
        m_userSignatures = std::make_unique<TSignatureUserList>();
    return *m_userSignatures;
}

TSignatureUserList &CertContext::ImporterSignatures()
{
    if (!m_importerSignatures)
        m_importerSignatures = std::make_unique<TSignatureUserList>();
    return *m_importerSignatures;
}

LookupTables &CertContext::lookupTables()
{
    if (!m_lookupTables) {
        auto tables = std::make_unique<LookupTables>(m_folder);
        tables->load();
        m_lookupTables = std::move(tables);
    }
    return *m_lookupTables;
}

void CertContext::ReloadUserSignatures()
{
    auto fresh = LoadSignatureUsers(file(certfiles::SignatureUser));
    m_userSignatures = std::move(fresh);
}

void CertContext::ReloadImporterSignatures()
{
    auto fresh = LoadSignatureUsers(file(certfiles::SignatureImporter));
    m_importerSignatures = std::move(fresh);
}

void CertContext::ParseCommandLine(const QStringList &arguments)
{
    m_commandLine = ::ParseCommandLine(arguments);
}
