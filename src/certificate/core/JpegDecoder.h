#pragma once
// Decodes JPEG pictures (signatures, stamps, logos) through libjpeg. A damaged picture gives an
// error, never a crash: libjpeg's fatal errors are turned into a failed result.
#include <QByteArray>
#include <QImage>
#include <QString>

// The picture, or a null image with the reason in *error.
QImage DecodeJpeg(const QByteArray &bytes, QString *error = nullptr);
