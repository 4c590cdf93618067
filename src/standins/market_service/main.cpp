// market-service --scenario FILE --port N [--auction-day FILE]
#include "marketservice.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MarketService service;
    // The option takes a file. The callback, given the parser, passes its value to
    // setAuctionDayFile only when the option is set, so without it sale data comes from the
    // scenario alone.
    const QCommandLineOption auctionDay(QStringLiteral("auction-day"),
                                        QStringLiteral("Also serves the purchases in the auction stand-in's day file."),
                                        QStringLiteral("file"));
    return runSoapStandin(service, {auctionDay}, [&](const QCommandLineParser &parser) {
        if (parser.isSet(auctionDay))
            service.setAuctionDayFile(parser.value(auctionDay));
    });
}
