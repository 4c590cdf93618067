/*
 * Takes the two report answers routed to it by opcode. requestSent arms a flag per report, and
 * each handler accepts an answer only while its flag is set. Received-message lines are kept until
 * the N1 1 line, which clears the flag and signals completion. A state report clears its flag on
 * arrival and is signalled once, empty when oversized.
 */
#include "sessionreports.h"

#include "auctionsession.h"

#include "shared/cp1252.h"

SessionReports::SessionReports(AuctionSession &session) : m_session(session) {}

void SessionReports::registerRoutes(SessionRoutes &routes)
{
    const char *part = "reports";
    SESSION_ROUTE(routes, part, tcGetStats, SessionReports, handleStats);
    SESSION_ROUTE(routes, part, tcGETStateReport, SessionReports, handleStateReport);
}

// Called for each outgoing request; requests other than these two leave both flags as they are.
void SessionReports::requestSent(quint16 opcode, quint16 count)
{
    // The reports that the server finishes with its answer: only an answer asked for shows one.
    if (opcode == tcGETStateReport)
        m_stateReportAsked = true;
    else if (opcode == tcGetStats && count == 3)
        m_receivedMessagesAsked = true;
}

// The armed flag is left untouched, so clearing does not end an outstanding request.
void SessionReports::clearReceivedMessages()
{
    m_receivedMessages.clear();
    m_receivedMessageBytes = 0;
}

void SessionReports::handleStats(const TQlxHeader &h, const QByteArray &d)
{
    if (h.Count == 3) {
        if (!m_receivedMessagesAsked) {
            m_session.writeLog(QStringLiteral("tcGetStats: received messages (%1 bytes) that this client did not ask for: ignored")
                                   .arg(d.size()));
            return;
        }
        // N1 1: the last line has come; the reports show the list.
        if (h.N1 == 1) {
            // Cleared first, so lines after the closing one are refused until the next request.
            m_receivedMessagesAsked = false;
            emit receivedMessagesComplete();
            return;
        }
        // A line over the session-wide cap is dropped, but the request stays open, so the closing
        // N1 1 line still signals.
        const qint64 retained = m_session.RetainedBytes();
        if (retained + d.size() > AuctionSession::RetainedBytesCap) {
            m_session.writeLog(QStringLiteral("tcGetStats: received message of %1 bytes not kept, %2 bytes already kept")
                                   .arg(d.size()).arg(retained));
            return;
        }
        m_receivedMessages.append(d);
        m_receivedMessageBytes += d.size();
        return;
    }
    // Counts above 8 are dropped silently; the other counts are logged as CP1252 text, asked for
    // or not.
    if (h.Count <= 8)
        m_session.writeLog(cp1252::decode(d));
}

void SessionReports::handleStateReport(const TQlxHeader &, const QByteArray &d)
{
    if (!m_stateReportAsked) {
        m_session.writeLog(QStringLiteral("tcGETStateReport: a report (%1 bytes) that this client did not ask for: ignored")
                               .arg(d.size()));
        return;
    }
    // Cleared before the size check, so an oversized answer also ends the wait.
    m_stateReportAsked = false;
    if (d.size() > ReportAnswerCap) {
        // Not read: the wait for it ends with nothing shown.
        m_session.writeLog(QStringLiteral("tcGETStateReport: a report of %1 bytes is over the %2 bytes a report may have; not shown")
                               .arg(d.size()).arg(ReportAnswerCap));
        emit stateReportArrived(QByteArray());
        return;
    }
    emit stateReportArrived(d);
}
