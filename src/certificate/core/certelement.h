#pragma once
// One certificate element of data.xml, which is also the body of the request sent to the
// inspection: written into a DOM element field by field, and read from a stream.
#include "CertTypes.h"

#include <QDomElement>

#include <memory>

class QXmlStreamReader;

// Writes every field into the element: attributes in their order, each child taken by name
// (created at the end when absent, rewritten in place otherwise), the line lists emptied and
// filled again. Children the program does not know stay as they are. Raises CertError for a
// value outside its enumeration or an object of neither kind; the element may then be half
// written, so callers write into a copy.
void WriteCertificateElement(QDomElement element, const TGenericSertificate *certificate);

// Reads certificate elements from a stream and converts them together, after the whole file has
// been read: a file that does not parse is reported as such before any bad value in it.
class CertificateReader
{
public:
    CertificateReader();
    ~CertificateReader();
    // Reads the certificate element at the reader's start element, through its end element.
    void read(QXmlStreamReader &reader);
    // The certificates read so far, in order, each with its Occurrence (a repeated id is logged).
    // Raises the error of the first bad value, naming its certificate's id (CertError
    // for a type, state or import country, EConvertError for a number or date).
    std::unique_ptr<TGenericSertificateList> take();

private:
    struct Pending;
    std::unique_ptr<Pending> m_pending;
};
