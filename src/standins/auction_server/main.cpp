// The stand-in auction server as a program: auction-server --scenario FILE --port N
#include "auctionserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Owns the event loop that the server's socket and logLine signal rely on. app.exec at the end
    // runs that loop until the process stops.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("auction-server"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Qlx auction server on 127.0.0.1 for tests and demos."));
    parser.addHelpOption();
    const QCommandLineOption scenarioOpt(QStringLiteral("scenario"), QStringLiteral("Scenario JSON file."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port, 0 for any free one."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption mackerelOpt(QStringLiteral("mackerel"), QStringLiteral("The telephone sale is a mackerel sale."));
    const QCommandLineOption noFeesOpt(QStringLiteral("no-fees"), QStringLiteral("The telephone sale has no LMS/KMS fees."));
    parser.addOption(scenarioOpt);
    parser.addOption(portOpt);
    const QCommandLineOption nearLimitOpt(QStringLiteral("near-limit-buyer"),
                                          QStringLiteral("Adds buyer 105 (keyp105, key nesi), near his credit limit."));
    parser.addOption(mackerelOpt);
    parser.addOption(nearLimitOpt);
    parser.addOption(noFeesOpt);
    const QCommandLineOption dayFileOpt(QStringLiteral("day-file"),
                                        QStringLiteral("Keeps the day's telephone purchases in FILE for the market stand-in."),
                                        QStringLiteral("FILE"));
    parser.addOption(dayFileOpt);
    const QCommandLineOption silentOpt(QStringLiteral("silent-from"),
                                       QStringLiteral("Answers nothing from the first packet with OPCODE on."),
                                       QStringLiteral("OPCODE"));
    parser.addOption(silentOpt);
    // process ends the program by itself on --help or on an option it does not know.
    parser.process(app);

    // Exit code 2 marks bad arguments. Exit code 1 marks a scenario that will not load, a day file
    // that cannot be written, or a port that cannot be listened on.
    if (!parser.isSet(scenarioOpt)) {
        std::fprintf(stderr, "auction-server: --scenario FILE is required\n");
        return 2;
    }
    bool portOk = false;
    // toUInt fails on text that is not a number. Port 0 lets the server pick any free port, and
    // the port it got is printed once it is listening.
    const uint port = parser.value(portOpt).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "auction-server: --port must be 0 to 65535\n");
        return 2;
    }
    QString error;
    auto scenario = AuctionScenario::load(parser.value(scenarioOpt), &error);
    if (!scenario) {
        std::fprintf(stderr, "auction-server: %s\n", qPrintable(error));
        return 1;
    }
    AuctionServer server(std::move(*scenario));
    server.setKeepReceived(false); // what clients sent is kept for tests that ask; nobody asks here
    // The sale flags are set only when one of the two options is given, so otherwise the
    // scenario's own values stand. When only one option is given, the other flag is set to false.
    if (parser.isSet(mackerelOpt) || parser.isSet(noFeesOpt))
        server.setSaleFlags(parser.isSet(mackerelOpt), parser.isSet(noFeesOpt));
    if (parser.isSet(nearLimitOpt))
        server.addBuyerNearHisLimit();
    if (parser.isSet(silentOpt)) {
        bool ok = false;
        const uint opcode = parser.value(silentOpt).toUInt(&ok);
        // The value must fit the quint16 cast below, so anything above 0xFFFF is refused instead
        // of being cut down.
        if (!ok || opcode > 0xFFFF) {
            std::fprintf(stderr, "auction-server: --silent-from must be an opcode, 0 to 65535\n");
            return 2;
        }
        server.fallSilentFrom(quint16(opcode));
    }
    // Connected before setDayFile and start, so any line those calls emit already reaches stderr.
    // Each line is flushed at once, so a process reading stderr sees it immediately.
    QObject::connect(&server, &AuctionServer::logLine, [](const QString &line) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
    });
    if (parser.isSet(dayFileOpt) && !server.setDayFile(parser.value(dayFileOpt))) {
        std::fprintf(stderr, "auction-server: cannot write the day file %s\n", qPrintable(parser.value(dayFileOpt)));
        return 1;
    }
    if (!server.start(quint16(port), &error)) {
        std::fprintf(stderr, "auction-server: cannot listen on port %u: %s\n", port, qPrintable(error));
        return 1;
    }
    // This line on stdout, flushed at once, is how a caller learns the chosen port when --port is
    // 0.
    std::printf("listening on 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
