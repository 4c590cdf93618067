/*
 * Keeps the settings file as one DOM document in memory. The constructor loads it, `get` and `set`
 * walk from the root to a group element and then to a key inside it, and the typed accessors turn
 * that text into strings, numbers, yes/no flags and import countries. Every `set` writes the whole
 * document back to the file at once. A file whose version element does not read as 1 is saved
 * under a timestamp name in its own folder, replaced by DefaultDocument, and read again.
 */
#include "XMLSettings.h"

#include "certenums.h"
#include "CertXml.h"

#include "shared/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace certxml;

namespace {

// The bytes written when the file is missing or has another version; its version element holds 1,
// the value the constructor accepts. It has the kavrinwebservice, fvewebservice and exporter
// groups but no miscl group and no attachpdffile key, so those first read as whatever `child`
// gives for an absent element.
const char *const DefaultDocument =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
    "<settings>\r\n"
    "  <version>1</version>\r\n"
    "  <kavrinwebservice>\r\n"
    "    <urlx>http://localhost/kavrinwebservice/webservice.exe/soap/IServiceInterface</urlx>\r\n"
    "    <url>https://webservice.bidmoor.fo/webservice/webservice.exe/soap/IServiceInterface</url>\r\n"
    "    <timeoutinms>600000</timeoutinms>\r\n"
    "  </kavrinwebservice>\r\n"
    "  <fvewebservice>\r\n"
    "    <urlx>http://localhost/fvewebservice/webservice.exe/soap/IServiceInterface</urlx>\r\n"
    "    <url>https://ledgrin.inspection.fo/webservice.exe/soap/IServiceInterface</url>\r\n"
    "    <timeoutinms>600000</timeoutinms>\r\n"
    "    <userkey></userkey>\r\n"
    "    <sendstatusupdates>no</sendstatusupdates>\r\n"
    "  </fvewebservice>\r\n"
    "  <exporter>\r\n"
    "    <name></name>\r\n"
    "    <address></address>\r\n"
    "    <signature></signature>\r\n"
    "  </exporter>\r\n"
    "</settings>\r\n";

// The only spellings the flag getters below accept: they compare exactly with "yes", so "Yes",
// "true" or an empty text all read as false.
QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

} // namespace

TSettings::TSettings(const QString &fileName) : m_fileName(fileName)
{
    const QString &path = m_fileName;
    // Writing the defaults first means `loadDocument` below always gets a file to read on a first
    // start.
    if (!QFile::exists(path))
        WriteDefaults();
    m_doc = loadDocument(path);
    QString version = childText(m_doc.documentElement(), QStringLiteral("version"));
    // A blank or absent version becomes "-1" so that `StrToInt` gets a number rather than empty
    // text; -1 is not 1, so such a file is replaced like any other version.
    if (version.trimmed().isEmpty())
        version = QStringLiteral("-1");
    // Only version 1 keeps the loaded document; for example a file with "2" or "  " falls through
    // to the backup below.
    if (StrToInt(version) == 1)
        return;
    // The backup sits in the settings file's own folder and is named by the clock to the second
    // (14 digits, then ".xml").
    const QString backup = QFileInfo(path).dir().filePath(Clock::now().toString(QStringLiteral("yyyyMMddHHmmss")) +
                                                          QStringLiteral(".xml"));
    // The old document is saved before `WriteDefaults` overwrites the file, so none of its values
    // are lost.
    saveDocument(m_doc, backup);
    WriteDefaults();
    // Loaded again so that `m_doc` holds the defaults just written and not the old version.
    m_doc = loadDocument(path);
}

void TSettings::WriteDefaults()
{
    // Our own text, saved as it is (with its CR LF lines).
    saveBytes(QByteArray(DefaultDocument), m_fileName);
}

// Reads from `m_doc` only; the file is not read again, so a change made to it by someone else is
// not seen.
QString TSettings::get(const QString &group, const QString &key)
{
    return child(child(m_doc.documentElement(), group), key).text();
}

void TSettings::set(const QString &group, const QString &key, const QString &value)
{
    setText(child(child(m_doc.documentElement(), group), key), value);
    // Each setter call saves the whole document, so changing five values writes the file five
    // times.
    saveDocument(m_doc, m_fileName);
}

QString TSettings::GetKavrinUrl() { return get(QStringLiteral("kavrinwebservice"), QStringLiteral("url")); }
void TSettings::SetKavrinUrl(const QString &value) { set(QStringLiteral("kavrinwebservice"), QStringLiteral("url"), value); }
int TSettings::GetKavrinTimeout() { return StrToInt(get(QStringLiteral("kavrinwebservice"), QStringLiteral("timeoutinms"))); }
QString TSettings::GetFveUrl() { return get(QStringLiteral("fvewebservice"), QStringLiteral("url")); }
void TSettings::SetFveUrl(const QString &value) { set(QStringLiteral("fvewebservice"), QStringLiteral("url"), value); }
int TSettings::GetFveTimeout() { return StrToInt(get(QStringLiteral("fvewebservice"), QStringLiteral("timeoutinms"))); }
QString TSettings::GetFveUserKey() { return get(QStringLiteral("fvewebservice"), QStringLiteral("userkey")); }
void TSettings::SetFveUserKey(const QString &value) { set(QStringLiteral("fvewebservice"), QStringLiteral("userkey"), value); }

bool TSettings::GetFveSendStatusUpdates()
{
    return get(QStringLiteral("fvewebservice"), QStringLiteral("sendstatusupdates")) == QLatin1String("yes");
}

void TSettings::SetFveSendStatusUpdates(bool value)
{
    set(QStringLiteral("fvewebservice"), QStringLiteral("sendstatusupdates"), yesNo(value));
}

bool TSettings::GetFveAttachPdfFile()
{
    return get(QStringLiteral("fvewebservice"), QStringLiteral("attachpdffile")) == QLatin1String("yes");
}

void TSettings::SetFveAttachPdfFile(bool value)
{
    set(QStringLiteral("fvewebservice"), QStringLiteral("attachpdffile"), yesNo(value));
}

QString TSettings::GetExporterName() { return get(QStringLiteral("exporter"), QStringLiteral("name")); }
void TSettings::SetExporterName(const QString &value) { set(QStringLiteral("exporter"), QStringLiteral("name"), value); }
QString TSettings::GetExporterAddress() { return get(QStringLiteral("exporter"), QStringLiteral("address")); }
void TSettings::SetExporterAddress(const QString &value) { set(QStringLiteral("exporter"), QStringLiteral("address"), value); }
QString TSettings::GetExporterSignature() { return get(QStringLiteral("exporter"), QStringLiteral("signature")); }
void TSettings::SetExporterSignature(const QString &value) { set(QStringLiteral("exporter"), QStringLiteral("signature"), value); }

// On a blank value this getter writes icEU (and so saves the file) before reading, so the first
// call on a fresh file changes it.
TCertImportCountry TSettings::GetImportCountry()
{
    if (get(QStringLiteral("miscl"), QStringLiteral("importcountry")).trimmed().isEmpty())
        SetImportCountry(icEU);
    return StrToImportCountry(get(QStringLiteral("miscl"), QStringLiteral("importcountry")));
}

void TSettings::SetImportCountry(TCertImportCountry value)
{
    set(QStringLiteral("miscl"), QStringLiteral("importcountry"), ImportCountryToStr(value));
}

bool TSettings::GetImportCountryIsSet()
{
    // Stored through `XmlBool` and read through `ParseXmlBool`, not with the yes/no spelling the
    // other flags use.
    return ParseXmlBool(get(QStringLiteral("miscl"), QStringLiteral("importcountryisset")));
}

void TSettings::SetImportCountryIsSet(bool value)
{
    set(QStringLiteral("miscl"), QStringLiteral("importcountryisset"), XmlBool(value));
}
