#pragma once
// Character references of a page from outside, read as a browser reads them: the page reader and
// the plain-text view of a page share this one reading, so that a page says the same either way.
#include <QString>
#include <QStringView>

namespace htmlreferences {

// Appends in to out with its character references read: decimal and hexadecimal ones (the ";"
// may be left out; 128 to 159 are the Windows characters older editors meant by them; what is no
// character becomes U+FFFD), and named ones from HTML's whole table, the older names also without
// their ";". In an attribute's value a name without ";" followed by a letter, digit or "=" stays
// as written, as there. A reference not read stays as written. NULs and other controls (but
// tabs and line ends) are left out.
void decodeInto(QString &out, QStringView in, bool inAttribute = false);

} // namespace htmlreferences
