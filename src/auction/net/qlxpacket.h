#pragma once
// The byte format of the Qlx protocol: the 22-byte header, the 134-byte version record, the
// run-length compression of payloads, the escaping and termination of frames, and the collector
// that cuts a received byte stream into frame bodies.
//
// Everything here is also used by the stand-in auction server, so it must stay free of the
// client's application state and must never trust the bytes it is given.
#include "qlxrecordio.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>

class TThreadInfo;

// The version this side speaks; only this number is ever compared by either side.
constexpr quint16 QlxProtocolVersion = 0x0222;

// Opcodes the wire layer itself looks at.
enum : quint16 {
    tcBASE_NEGOTIATE = 1,
    tcBASE_VERSION = 7,
};

// Answers of the server to the negotiation frame, in its N2.
enum : qint32 {
    QlxNegotiateAccepted = 40,        // '('
    QlxNegotiateVersionMismatch = 43, // '+'
};

// A decompressed payload larger than this is refused: a few bytes of run-length code could
// otherwise ask for gigabytes.
constexpr qsizetype QlxMaxPayloadSize = 16 * 1024 * 1024;
// The largest frame body (header + payload as it travels, unescaped) the collector keeps.
constexpr qsizetype QlxMaxFrameBodySize = QlxMaxPayloadSize + 22;

constexpr char QlxFrameTerminator = char(0x79);
constexpr char QlxEscapeByte = char(0x02);
constexpr char QlxRunMarker = char(0xDE);

struct TQlxHeader
{
    quint16 Opcode = 0;
    quint16 Count = 0;
    qint32 N1 = 0;
    qint32 N2 = 0;
    quint16 SendMode = 0;
    qint32 SeqNo = 0;
    qint32 DataLen = 0;

    static constexpr int Size = 22;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TQlxHeader::Opcode);
        io.field(&TQlxHeader::Count);
        io.field(&TQlxHeader::N1);
        io.field(&TQlxHeader::N2);
        io.field(&TQlxHeader::SendMode);
        io.field(&TQlxHeader::SeqNo);
        io.field(&TQlxHeader::DataLen);
    }
    static TQlxHeader read(RecordReader &r) { return readFields<TQlxHeader>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
    QByteArray toBytes() const;
    // Reads the first 22 bytes; a shorter input leaves the missing fields zero.
    static TQlxHeader fromBytes(const QByteArray &bytes);

    friend bool operator==(const TQlxHeader &, const TQlxHeader &) = default;
};

struct TQlxVersion
{
    quint16 Version = 0;
    QString ProtocolName;  // at most 8 characters
    QString SystemVersion; // at most 8 characters
    QString BuildDate;     // at most 12 characters
    QString Description;   // at most 100 characters

    static constexpr int Size = 134;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TQlxVersion::Version);
        io.text(&TQlxVersion::ProtocolName, 8);
        io.text(&TQlxVersion::SystemVersion, 8);
        io.text(&TQlxVersion::BuildDate, 12);
        io.text(&TQlxVersion::Description, 100);
    }
    static TQlxVersion read(RecordReader &r) { return readFields<TQlxVersion>(r); }
    // The bytes after each string's characters are zero.
    void write(RecordWriter &w) const { writeFields(w, *this); }
    QByteArray toBytes() const;
    static TQlxVersion fromBytes(const QByteArray &bytes);

    friend bool operator==(const TQlxVersion &, const TQlxVersion &) = default;
};

// One packet in memory: the header as received or as it will be sent, the payload (compressed
// while it waits in a queue when compression is on) and the socket thread that received it.
struct TQPacket
{
    TQlxHeader Header;
    QByteArray Data;
    TThreadInfo *Info = nullptr; // not owned
};

// A header with the four values; SendMode, SeqNo and DataLen zero.
TQlxHeader MakeHeader(quint16 opcode, quint16 count, qint32 n1, qint32 n2);

// The payload of a packed record: exactly the bytes of its image.
QByteArray BytesToStr(const RecordWriter &image);
QByteArray BytesToStr(const QByteArray &image, int n);
template <class T>
QByteArray BytesToStr(const T &record)
{
    RecordWriter w(T::Size);
    record.write(w);
    return w.data();
}

// Fills the version record with this side's values.
void InitQlxVersion(TQlxVersion &version);

// Run-length coding of a payload with the marker 0xDE (runs of at most 254).
QByteArray QlxCompress(const QByteArray &payload);
// Undoes QlxCompress. Input that ends inside a marker sequence (a final DE, or DE C without its
// byte) or that would grow beyond maxSize is refused: the result is empty and *ok false.
QByteArray QlxDecompress(const QByteArray &compressed, bool *ok = nullptr,
                         qsizetype maxSize = QlxMaxPayloadSize);

// Escapes 0x02 and 0x79 and appends the terminator 0x79.
QByteArray QlxEscape(const QByteArray &bytes);
// Undoes the escapes of one frame body (its terminator already cut off). A body ending in a bare
// 0x02 is refused: the result is empty and *ok false.
QByteArray QlxUnescape(const QByteArray &body, bool *ok = nullptr);

// One whole frame: DataLen set to the payload's length, header and payload escaped, terminated.
QByteArray QlxBuildFrame(const TQlxHeader &header, const QByteArray &payload);
// Splits an unescaped frame body into header and payload; false for a body under 22 bytes.
bool QlxParseFrame(const QByteArray &body, TQlxHeader *header, QByteArray *payload);

// Cuts a received byte stream into frame bodies. Bytes are unescaped as they arrive; a body is
// given out only once its terminator has arrived. A frame growing beyond the cap is dropped
// with a log line and everything up to the next terminator is skipped, so a peer that never
// terminates cannot make us hold an unbounded buffer. A body ending in a bare 0x02 is dropped
// with a log line too.
class QlxFrameCollector
{
public:
    using Logger = std::function<void(const QString &line)>;

    explicit QlxFrameCollector(qsizetype maxBodySize = QlxMaxFrameBodySize);

    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
    void append(const char *data, qsizetype size);
    // Takes the oldest complete frame body; false when none is complete yet.
    bool next(QByteArray *body);

    // Bytes of the frame being collected (unescaped).
    qsizetype pendingSize() const { return m_partial.size(); }
    // Frames dropped since construction (oversized or malformed).
    int droppedFrames() const { return m_dropped; }
    void clear();
    // Where drop notices go; qWarning by default.
    void setLogger(Logger logger) { m_logger = std::move(logger); }

private:
    void drop(const QString &why);
    void overflow();
    qsizetype m_max;
    QByteArray m_partial;
    std::deque<QByteArray> m_ready;
    bool m_escape = false;
    bool m_skipping = false;
    int m_dropped = 0;
    Logger m_logger;
};
