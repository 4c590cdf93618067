#pragma once
// Answers of the inspection as its service writes them, for tests and benches: confirmations with
// their signature and stamp scanned at 300 dpi, the base64 in lines of 76.
#include <QByteArray>
#include <QString>

namespace answermaker {

// A picture as a 300-dpi scanner writes it: paper grain and pen strokes, baseline JPEG.
QByteArray scan(int width, int height, quint32 seed = 1);
// The scanned signature and stamp of a confirmation: some 27 KB and 43 KB.
inline QByteArray scannedSignature() { return scan(680, 290, 1); }
inline QByteArray scannedStamp() { return scan(630, 630, 2); }
// The picture with a comment of its own after its start: other bytes, the same picture.
QByteArray numbered(const QByteArray &jpeg, int n);
// A picture element of an answer.
QByteArray pictureXml(const char *name, int id, const QByteArray &jpeg);
// A confirmation of the request, its pictures numbered 2n+1 and 2n+2.
QByteArray confirmationXml(const QString &requestId, int n, const QByteArray &signature, const QByteArray &stamp);

} // namespace answermaker
