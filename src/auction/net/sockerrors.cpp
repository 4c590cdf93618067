/*
 * Turns Windows Sockets error numbers into log text and maps Qt's socket error kinds onto those
 * numbers. Text for a Qt error is then SocketErrorText(SocketErrorCode(error)), so one table
 * serves both paths.
 */
#include "sockerrors.h"

namespace {

// Looks a number up in the fixed table. The texts are string literals, so the pointer stays valid
// for the program's life. A number not listed, including a gap such as 10059, gives nullptr.
const char *description(int code)
{
    switch (code) {
    case 10004: return "Interrupted function call.";
    case 10013: return "Permission denied.";
    case 10014: return "Bad address.";
    case 10022: return "Invalid argument.";
    case 10024: return "Too many open files.";
    case 10035: return "Resource temporarily unavailable.";
    case 10036: return "Operation now in progress.";
    case 10037: return "Operation already in progress.";
    case 10038: return "Socket operation on non-socket.";
    case 10039: return "Destination address required.";
    case 10040: return "Message too long.";
    case 10041: return "Protocol wrong type for socket.";
    case 10042: return "Bad protocol option.";
    case 10043: return "Protocol not supported.";
    case 10044: return "Socket type not supported.";
    case 10045: return "Operation not supported.";
    case 10046: return "Protocol family not supported.";
    case 10047: return "Address family not supported by protocol family.";
    case 10048: return "Address already in use.";
    case 10049: return "Cannot assign requested address.";
    case 10050: return "Network is down.";
    case 10051: return "Network is unreachable.";
    case 10052: return "Network dropped connection on reset.";
    case 10053: return "Software caused connection abort.";
    case 10054: return "Connection reset by peer.";
    case 10055: return "No buffer space available.";
    case 10056: return "Socket is already connected.";
    case 10057: return "Socket is not connected.";
    case 10058: return "Cannot send after socket shutdown.";
    case 10060: return "Connection timed out.";
    case 10061: return "Connection refused.";
    case 10064: return "Host is down.";
    case 10065: return "No route to host.";
    case 10067: return "Too many processes.";
    case 10091: return "Network subsystem is unavailable.";
    case 10092: return "WINSOCK.DLL version out of range.";
    case 10093: return "Successful WSAStartup not yet performed.";
    case 10094: return "Graceful shutdown in progress.";
    case 11001: return "Host not found.";
    case 11002: return "Non-authoritative host not found.";
    case 11003: return "This is a non-recoverable error.";
    case 11004: return "Valid name, no data record of requested type.";
    default: return nullptr;
    }
}

} // namespace

QString SocketErrorText(int code)
{
    // A listed number is put before its text, e.g. 10061 gives "10061: Connection refused.".
    // nullptr falls through to the generic line with the number, e.g. "unknown or OS dependent
    // Socket error (10059)".
    if (const char *d = description(code))
        return QString::number(code) + QStringLiteral(": ") + QLatin1String(d);
    return QStringLiteral("unknown or OS dependent Socket error (%1)").arg(code);
}

// Each Qt kind named here returns a number that description() lists, e.g. SocketTimeoutError gives
// 10060 and so the text "10060: Connection timed out.". Kinds not named here fall to the default,
// whose offset numbers are never in the table.
int SocketErrorCode(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    case QAbstractSocket::NetworkError: return 10050;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    case QAbstractSocket::OperationError: return 10022;
    case QAbstractSocket::TemporaryError: return 10035;
    default: return 20000 + int(error); // outside the table, so the text says "unknown" with the number
    }
}
