#pragma once
// The session's reports: the received messages the reports window asks for (210, Count 3) and the
// price-response report (216). Only an answer to a request of this client is kept or shown; the
// server finishes each with its answer.
#include "sessionroutes.h"

#include <QByteArray>
#include <QList>
#include <QObject>

class AuctionSession;

class SessionReports : public QObject
{
    Q_OBJECT
public:
    // A report answer (216) larger than this is logged and not read. The longest day's price
    // response comes near the largest payload a frame may carry, so the cap is that: what the
    // reading may cost is bounded where it reads (PriceResponsePage), not by the bytes.
    static constexpr qint64 ReportAnswerCap = QlxMaxPayloadSize;

    explicit SessionReports(AuctionSession &session);
    void registerRoutes(SessionRoutes &routes);

    const QList<QByteArray> &receivedMessages() const { return m_receivedMessages; }
    // A new request for the received messages starts an empty list.
    void clearReceivedMessages();
    // The wire bytes of the received messages kept.
    qint64 receivedMessageBytes() const { return m_receivedMessageBytes; }
    // A request went out: a report it asks for is awaited from now on.
    void requestSent(quint16 opcode, quint16 count);

signals:
    // The last line of the received messages asked for has arrived (210, Count 3, N1 1).
    void receivedMessagesComplete();
    // The answer to the price-response request (216), its payload as sent; empty when it was too
    // large to read. Answers not asked for are logged and not signalled.
    void stateReportArrived(const QByteArray &payload);

private:
    void handleStats(const TQlxHeader &h, const QByteArray &d);       // 210
    void handleStateReport(const TQlxHeader &h, const QByteArray &d); // 216

    AuctionSession &m_session;
    QList<QByteArray> m_receivedMessages;
    qint64 m_receivedMessageBytes = 0;
    // A report request is out and its answer not complete yet.
    bool m_stateReportAsked = false;
    bool m_receivedMessagesAsked = false;
};
