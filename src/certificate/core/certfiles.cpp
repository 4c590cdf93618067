/*
 * Turns the file names from certfiles into full paths: each routine without a folder resolves its
 * name in the program folder through AppPaths, and InFolder joins a name to any given folder.
 */
#include "certfiles.h"

#include "shared/apppaths.h"

#include <QDir>

namespace certfiles {

QString InFolder(const QString &folder, const char *name)
{
    // QDir::filePath joins the two with a separator and does not check that the file exists; for
    // example the folder "backup" and certfiles::Data give "backup/data.xml".
    return QDir(folder).filePath(QString::fromLatin1(name));
}

} // namespace certfiles

namespace {
QString programFile(const char *name) { return AppPaths::programFile(QString::fromLatin1(name)); }
} // namespace

QString DataFileName() { return programFile(certfiles::Data); }
QString SeqFileName() { return programFile(certfiles::Seq); }
QString SettingsFileName() { return programFile(certfiles::Settings); }
QString TransportCompaniesFileName() { return programFile(certfiles::TransportCompanies); }
QString TransportVesselsFileName() { return programFile(certfiles::TransportVessels); }
QString DeparturePlacesFileName() { return programFile(certfiles::DeparturePlaces); }
QString ImporterFileName() { return programFile(certfiles::Importer); }
QString SignatureFileName() { return programFile(certfiles::Signature); }
QString SignatureUserFileName() { return programFile(certfiles::SignatureUser); }
QString SignatureImporterFileName() { return programFile(certfiles::SignatureImporter); }
