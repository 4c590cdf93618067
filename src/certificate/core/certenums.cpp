/*
 * Converts the certificate type, status and import country to the texts that are stored and shown,
 * and converts those texts back. Every unknown value or text raises CertError naming it. Type and
 * status are written in lower case and read in any case. The import country is written and read in
 * capitals exactly, and empty text is taken as icEU.
 */
#include "certenums.h"

QString CertTypeToStr(TCertType value)
{
    switch (value) {
    case ctAdvanced: return QStringLiteral("advanced");
    case ctSimple: return QStringLiteral("simple");
    }
    // Reached only for a value that matches no case, such as an integer cast to the enum; the
    // message carries that integer.
    throw CertError(QStringLiteral("unknown certtype: %1").arg(int(value)));
}

QString CertStatusToStr(TCertStatus value)
{
    switch (value) {
    case csOpen: return QStringLiteral("open");
    case csWaiting: return QStringLiteral("waiting");
    case csRejected: return QStringLiteral("rejected");
    case csConfirmed: return QStringLiteral("confirmed");
    }
    throw CertError(QStringLiteral("unknown certstatus: %1").arg(int(value)));
}

TCertType StrToCertType(const QString &text)
{
    // Only the compared copy is lowered; the error keeps the text as given, so "Foo" is reported
    // as "Foo".
    const QString t = text.toLower();
    if (t == QLatin1String("simple"))
        return ctSimple;
    if (t == QLatin1String("advanced"))
        return ctAdvanced;
    throw CertError(QStringLiteral("unknown certtype: ") + text);
}

TCertStatus StrToCertStatus(const QString &text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("open"))
        return csOpen;
    if (t == QLatin1String("waiting"))
        return csWaiting;
    if (t == QLatin1String("rejected"))
        return csRejected;
    if (t == QLatin1String("confirmed"))
        return csConfirmed;
    throw CertError(QStringLiteral("unknown certstatus: ") + text);
}

QString ImportCountryToStr(TCertImportCountry value)
{
    switch (value) {
    case icEU: return QStringLiteral("EU");
    case icUK: return QStringLiteral("UK");
    case icJapan: return QStringLiteral("JAPAN");
    }
    throw CertError(QStringLiteral("Invalid CertImportCountry: %1").arg(int(value)));
}

TCertImportCountry StrToImportCountry(const QString &text)
{
    // Compared as is, so "uk" or "Japan" raises.
    if (text.isEmpty() || text == QLatin1String("EU"))
        return icEU;
    if (text == QLatin1String("UK"))
        return icUK;
    if (text == QLatin1String("JAPAN"))
        return icJapan;
    throw CertError(QStringLiteral("Invalid CertImportCountry: ") + text);
}

QString ImportCountryToDisplayText(TCertImportCountry value)
{
    switch (value) {
    case icEU: return QStringLiteral("EU");
    case icUK: return QStringLiteral("UK");
    // This is the only text that differs from ImportCountryToStr.
    case icJapan: return QStringLiteral("Japan");
    }
    throw CertError(QStringLiteral("Invalid CertImportCountry: %1").arg(int(value)));
}
