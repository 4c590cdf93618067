#pragma once
// The summary of one certificate beside the lists: its species with their weights and the total,
// as an HTML table.
#include "certificate/core/CertTypes.h"

#include <QString>

class TTotalReport
{
public:
    // The certificate stays the caller's.
    explicit TTotalReport(const TGenericSertificate *certificate) : m_certificate(certificate) {}

    // The table of species (each once, in the order of first appearance, "cod" and "COD" being one
    // species) with their summed weights and the total row.
    QString GetHtml() const;

private:
    const TGenericSertificate *m_certificate;
};
