#pragma once
// The password as it travels in the login request and the password change: a hexadecimal text
// that carries its own length, so the server can strip the random padding that hides how long
// the password is.
#include <QString>
#include <functional>
#include <optional>

// Two upper-case hex digits of the length in characters, then each character's code page 1252
// code minus 11 as two hex digits, then random bytes from 32 to 95 as hex until the text is
// 2 * width characters long. A longer password is never cut, so it may exceed 2 * width.
// Characters outside code page 1252 travel as '?'. Codes below 11 wrap around within the byte
// so every character always takes exactly two digits and decoding gives it back.
// randomByte, when given, supplies the padding (tests); otherwise the global generator does.
QString EncodePassword(const QString &text, int width,
                       const std::function<int()> &randomByte = {});

// The inverse: the password, or nothing when the text is not a well-formed encoding (not hex,
// or shorter than its stated length). Padding after the password is ignored.
std::optional<QString> DecodePassword(const QString &encoded);
