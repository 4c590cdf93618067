#pragma once
// The login text of the auction protocol as the client sends it: the user number in capitals, "/",
// the encoded password, in code page 1252. Header only: the tests that use it link the wire layer.
#include "auction/net/loginpassword.h"
#include "shared/cp1252.h"

#include <QByteArray>
#include <QString>

inline QByteArray loginPayload(const QString &user, const QString &password)
{
    return cp1252::encode(user.toUpper() + QLatin1Char('/') + EncodePassword(password, 20));
}
