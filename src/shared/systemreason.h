#pragma once
// The reasons the system gives for a failed file, network or picture operation, as a Faroese box
// shows them: the common ones get a Faroese phrase, every other keeps the system's own text.
#include <QString>

namespace systemreason {

// By the system's error number (errno).
QString text(int systemErrno);
// The text with each common reason of the file, network and picture layers in it ("No such file
// or directory", "Connection refused", "Host example.invalid not found", "Not a JPEG file: starts
// with 0x3c 0x68") put in Faroese; the rest of the text stays as it is.
QString inText(const QString &text);

// Whether the reason has a Faroese phrase (the system's error number; a text that is one of the
// reasons' texts as a whole).
bool knows(int systemErrno);
bool knows(const QString &text);

} // namespace systemreason
