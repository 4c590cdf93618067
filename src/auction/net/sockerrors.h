#pragma once
// Socket error texts. The connection reports socket errors by their Windows Sockets numbers (as
// the server operators know them from the logs), so Qt's error kinds are mapped onto those.
#include <QAbstractSocket>
#include <QString>

// "<code>: <description>", or "unknown or OS dependent Socket error (<code>)".
QString SocketErrorText(int code);

// The Windows Sockets number of a Qt socket error; errors without one map outside the table.
int SocketErrorCode(QAbstractSocket::SocketError error);
