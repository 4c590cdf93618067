#pragma once
// Made-up certificates for tests and benchmarks: a given number of both kinds, with varied lines,
// Faroese letters, a few characters beyond Latin-1 and multi-line texts, the same for the same seed.
#include "certificate/core/CertTypes.h"

#include <QString>

#include <memory>

namespace certgen {

std::unique_ptr<TGenericSertificateList> makeCertificates(int count, quint32 seed = 1);

// Writes a new data file holding `count` made-up certificates (one save).
void writeDataFile(const QString &path, int count, quint32 seed = 1);

} // namespace certgen
