#pragma once
// The word-processor document of a print-out: a flat OpenDocument text file (.fodt, one XML file
// that every office suite opens) holding one picture per page, in page order, each filling an A4
// page without margins. The pictures are PNG, embedded in the file.
#include <QImage>
#include <QPageLayout>
#include <QString>

#include <functional>

// Writes the document through a save file (nothing is left half written); false with the reason
// in *error when it cannot be written. page(i) gives the picture of page i, 0 to pageCount - 1,
// one at a time, so a long print-out never holds all its pictures at once.
bool WriteFlatOdt(const QString &path, int pageCount, const std::function<QImage(int page)> &page,
                  QPageLayout::Orientation orientation, QString *error = nullptr);
