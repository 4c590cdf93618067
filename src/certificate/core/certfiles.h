#pragma once
// The names of the files Ledgrin keeps in its program folder. The routines without a folder give
// the file in the program folder (AppPaths); a context working on another folder uses InFolder.
#include <QString>

namespace certfiles {
inline constexpr const char *Data = "data.xml";
inline constexpr const char *Seq = "seq.xml";
inline constexpr const char *Settings = "settings_es_cert.xml";
inline constexpr const char *TransportCompanies = "transportcompanies.xml";
inline constexpr const char *TransportVessels = "transportvessels.xml";
inline constexpr const char *DeparturePlaces = "transportdepartureplace.xml";
inline constexpr const char *Importer = "importer.xml";
inline constexpr const char *Signature = "signature.xml";
inline constexpr const char *SignatureUser = "signatureuser.xml";
inline constexpr const char *SignatureImporter = "signatureimporter.xml";

// The file of that name in the folder.
QString InFolder(const QString &folder, const char *name);
} // namespace certfiles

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
