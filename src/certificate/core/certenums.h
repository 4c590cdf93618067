#pragma once
// The texts of the three enumerations as data.xml, the request and the screens write them. A value
// or text outside the table raises CertError with the text the user sees.
#include "CertTypes.h"

QString CertTypeToStr(TCertType value);
QString CertStatusToStr(TCertStatus value);
// Compared in lower case ("Simple", "WAITING" are read).
TCertType StrToCertType(const QString &text);
TCertStatus StrToCertStatus(const QString &text);
QString ImportCountryToStr(TCertImportCountry value);
// Exactly "EU", "UK" or "JAPAN"; empty text is icEU.
TCertImportCountry StrToImportCountry(const QString &text);
// "EU", "UK", "Japan" for the screens.
QString ImportCountryToDisplayText(TCertImportCountry value);
