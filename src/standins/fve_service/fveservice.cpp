/*
 * Stands in for the inspection's SOAP service: handle dispatches each call by method name to the
 * hello text, to upload or, after key and date checks, to answers. upload keeps each accepted
 * certrequest in m_kept under its id with the clock's time. answers later lists the requests kept
 * in a date period, confirming or rejecting each as the scenario says. Confirmed requests get a
 * document number and picture ids once per request id and keep them for every later download, so
 * repeated downloads show the same numbers. m_now can be replaced so tests fix the times.
 */
#include "fveservice.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QPainter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

#include "platform/soapclient.h"
#include "shared/xmlguard.h"

const QString InspectionService::Path = QStringLiteral("/fvewebservice/webservice.exe/soap/FVEServiceInterface");
const QStringList InspectionService::SettingsPaths{QStringLiteral("/webservice.exe/soap/IServiceInterface"),
                                                   QStringLiteral("/fvewebservice/webservice.exe/soap/IServiceInterface")};
const QString InspectionService::NameSpace = QStringLiteral("urn:ServiceInterface-FVEServiceInterface");

namespace {

// A small picture of our own: a coloured field with a ring, as JPEG.
QByteArray makeJpeg(QColor field, QColor ring)
{
    QImage image(120, 60, QImage::Format_RGB32);
    image.fill(field);
    {
        // The painter lives in its own block so it has finished with the image before the writer
        // encodes it; the ring is a circle of radius 25 centred at (60, 30).
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ring, 4));
        p.drawEllipse(QRect(35, 5, 50, 50));
        p.drawLine(10, 50, 110, 10);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.write(image);
    return bytes;
}

// toString gives the fallback when the key is missing or holds no string, so a number in the
// scenario also yields the fallback.
QString text(const QJsonObject &o, const char *key, const char *fallback = "")
{
    return o.value(QLatin1String(key)).toString(QString::fromUtf8(fallback));
}

} // namespace

// Both pictures are made once here and sent unchanged in every confirmed answer; the settings
// paths are added beside Path.
InspectionService::InspectionService(QObject *parent)
    : SoapStandin(Path, NameSpace, parent), m_now([] { return QDateTime::currentDateTime(); }),
      m_signatureJpeg(makeJpeg(Qt::white, Qt::darkBlue)), m_stampJpeg(makeJpeg(QColor(250, 240, 230), Qt::darkRed))
{
    for (const QString &path : SettingsPaths)
        addPath(path);
}

// The first call for a request id fixes its number, and later calls return it even if documentYear
// or firstDocumentNumber changed since. Numbers count up per year: with firstDocumentNumber 5, the
// first two requests confirmed for one year get "Y-5" and "Y-6".
QString InspectionService::documentNumber(const KeptRequest &k)
{
    const auto known = m_documentNumbers.constFind(k.id);
    if (known != m_documentNumbers.constEnd())
        return known.value();
    const int year = scenario().value(QStringLiteral("documentYear")).toInt(k.time.date().year());
    auto next = m_nextDocumentNumbers.find(year);
    if (next == m_nextDocumentNumbers.end())
        next = m_nextDocumentNumbers.insert(year, scenario().value(QStringLiteral("firstDocumentNumber")).toInt(1));
    const QString number = QStringLiteral("%1-%2").arg(year).arg(next.value()++);
    m_documentNumbers.insert(k.id, number);
    return number;
}

// m_kept is a hash with no useful order, so the list is sorted by acceptance time and, for equal
// times, by id; answers and the numbers handed out follow that order.
QList<InspectionService::KeptRequest> InspectionService::keptRequests() const
{
    QList<KeptRequest> all = m_kept.values();
    std::sort(all.begin(), all.end(), [](const KeptRequest &a, const KeptRequest &b) {
        return a.time != b.time ? a.time < b.time : a.id < b.id;
    });
    return all;
}

bool InspectionService::keyValid(const QString &key) const
{
    const QJsonArray keys = scenario().value(QStringLiteral("userKeys")).toArray();
    // An empty key never passes, whatever the list holds; a scenario without userKeys refuses
    // every key.
    return !key.isEmpty() && keys.contains(QJsonValue(key));
}

// Answers with an empty text on success and with the reason as text otherwise. The key, root
// element and id are checked before the whole document is read, and a refused request is not kept.
QString InspectionService::upload(const SoapServerRequest &r)
{
    if (!keyValid(r.arg(QStringLiteral("UserKey"))))
        return QStringLiteral("Invalid user key");
    const QString xml = r.arg(QStringLiteral("XMLText"));
    xmlguard::BoundedReader guarded(xml, xmlguard::DefaultBounds); // counted before the parser reads
    QXmlStreamReader &reader = guarded.xml();
    // Only the first start element counts: it must be certrequest with a non-empty id attribute.
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    const QString id = reader.attributes().value(QStringLiteral("id")).toString();
    if (reader.hasError() || reader.name() != QLatin1String("certrequest") || id.isEmpty())
        return QStringLiteral("The request is not a certrequest document with an id");
    // The rest is read to the end so a document broken after its root tag is refused too.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return QStringLiteral("The request is not well-formed XML: %1").arg(reader.errorString());
    const QString refusal = scenario().value(QStringLiteral("refuse")).toObject().value(id).toString();
    if (!refusal.isEmpty())
        return refusal;
    // A second upload with the same id replaces the first and its time, but keeps any number and
    // picture ids already given to that id.
    m_kept.insert(id, {id, m_now(), xml});
    return {};
}

QString InspectionService::answers(const QDate &from, const QDate &to)
{
    const QJsonObject authority = scenario().value(QStringLiteral("authority")).toObject();
    const QJsonObject perId = scenario().value(QStringLiteral("answers")).toObject();
    const QString fallback = text(scenario(), "answer", "confirmed");
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("responses"));
    for (const KeptRequest &k : keptRequests()) {
        // Both ends are inclusive and compare days only: with from and to the same day, every
        // request kept on that day is listed.
        if (k.time.date() < from || k.time.date() > to)
            continue;
        const QString status = perId.value(k.id).toString(fallback);
        const QDateTime regtime = k.time;
        w.writeStartElement(QStringLiteral("response"));
        w.writeAttribute(QStringLiteral("requestid"), k.id);
        w.writeAttribute(QStringLiteral("status"), status);
        w.writeAttribute(QStringLiteral("regtime"), soapDateTimeText(regtime));
        // Any status other than confirmed, compared without case, gets a rejection; the status
        // attribute keeps the scenario's spelling.
        if (status.compare(QLatin1String("confirmed"), Qt::CaseInsensitive) == 0) {
            w.writeTextElement(QStringLiteral("documentno"), documentNumber(k));
            w.writeStartElement(QStringLiteral("authority"));
            w.writeTextElement(QStringLiteral("name"), text(authority, "name", "Fiskiveiðieftirlitið"));
            w.writeTextElement(QStringLiteral("address"), text(authority, "address", "Postboks 1, FO-100 Tórshavn"));
            w.writeTextElement(QStringLiteral("phone"), text(authority, "phone", "+298 000000"));
            w.writeTextElement(QStringLiteral("email"), text(authority, "email", "fve@example.invalid"));
            w.writeTextElement(QStringLiteral("signedby"), text(authority, "signedby", "Inspector"));
            w.writeTextElement(QStringLiteral("signature"), text(authority, "signature", "Inspector"));
            w.writeTextElement(QStringLiteral("signeddate"), soapDateTimeText(regtime));
            const auto picture = [&](const QString &name, int id, const QByteArray &jpeg) {
                w.writeStartElement(name);
                w.writeAttribute(QStringLiteral("id"), QString::number(id));
                w.writeAttribute(QStringLiteral("extension"), QStringLiteral("jpg"));
                w.writeAttribute(QStringLiteral("encoding"), QStringLiteral("Convert.FromBase64String"));
                w.writeCharacters(QString::fromLatin1(jpeg.toBase64()));
                w.writeEndElement();
            };
            // Each request's pictures have ids of their own, as the inspection's do.
            const int n = m_pictureIds.contains(k.id) ? m_pictureIds.value(k.id)
                                                      : m_pictureIds.insert(k.id, int(m_pictureIds.size())).value();
            // n counts request ids in the order they are first confirmed, so the first request
            // gets ids 1 and 2 and the second 3 and 4.
            picture(QStringLiteral("signatureimage"), 2 * n + 1, m_signatureJpeg);
            picture(QStringLiteral("stamp"), 2 * n + 2, m_stampJpeg);
            w.writeEndElement();
        } else {
            w.writeTextElement(QStringLiteral("rejectedby"), text(scenario(), "rejectedby", "Inspector"));
            w.writeTextElement(QStringLiteral("rejectmessage"),
                               text(scenario(), "rejectmessage", "The catch is not documented well enough."));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QString InspectionService::handle(const SoapServerRequest &r)
{
    if (r.method == QLatin1String("hello"))
        return text(scenario(), "hello", "FVE inspection service");
    if (r.method == QLatin1String("UploadLedgrin"))
        return upload(r);
    // Unlike an upload, a bad key or date here is a SOAP fault, not answer text; both dates are
    // checked even when rawAnswer replaces the answer.
    if (r.method == QLatin1String("DownloadLedgrinValidation")) {
        if (!keyValid(r.arg(QStringLiteral("UserKey"))))
            throw SoapFaultAnswer{QStringLiteral("SOAP-ENV:Client"), QStringLiteral("Invalid user key")};
        QDate days[2];
        const QString names[2] = {QStringLiteral("SentDateFrom"), QStringLiteral("SentDateTo")};
        for (int i = 0; i < 2; ++i) {
            const QDateTime t = soapDateTimeFromText(r.arg(names[i]));
            if (!t.isValid())
                throw SoapFaultAnswer{QStringLiteral("SOAP-ENV:Client"),
                                      QStringLiteral("%1 is not a date: \"%2\"").arg(names[i], r.arg(names[i]))};
            // Only the day is kept, so a time of day in either argument does not narrow the
            // period.
            days[i] = t.date();
        }
        // An answer document given whole by the test: duplicates, odd ids and bad pictures.
        if (scenario().contains(QStringLiteral("rawAnswer")))
            return scenario().value(QStringLiteral("rawAnswer")).toString();
        return answers(days[0], days[1]);
    }
    // Every other method name is a client fault that names it.
    throw SoapFaultAnswer{QStringLiteral("SOAP-ENV:Client"), QStringLiteral("Method %1 is not offered here").arg(r.method)};
}
