#pragma once
// Decodes JPEG pictures (signatures, stamps, logos) through libjpeg. A damaged picture gives an
// error, never a crash: libjpeg's fatal errors, and the warnings that mean part of the picture is
// missing, are turned into a failed result; other warnings are logged and the picture is used.
#include <QByteArray>
#include <QImage>
#include <QString>

// The picture, or a null image with the reason in *error.
QImage DecodeJpeg(const QByteArray &bytes, QString *error = nullptr);
