#pragma once
// Base64 as MIME writes it (RFC 2045 alphabet and padding): lines of 76 characters separated by
// CR LF, none after the last line. The decoder skips every byte outside the alphabet (line breaks,
// blanks, "=", anything else) and never fails; a single dangling character is dropped.
#include <QByteArray>

QByteArray Base64Encode(const QByteArray &data);
QByteArray Base64Decode(const QByteArray &text);
