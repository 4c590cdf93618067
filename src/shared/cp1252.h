#pragma once
// Code page 1252: the one text encoding of the auction wire and of the market's single-byte texts.
#include <QByteArray>
#include <QString>

namespace cp1252 {
// Characters outside the code page become '?', as the Windows conversion does.
QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);
QString decode(const char *data, int size);
char encodeChar(QChar c);
QChar decodeChar(unsigned char b);
}
