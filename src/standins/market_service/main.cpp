// market-service --scenario FILE --port N
#include "marketservice.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MarketService service;
    return runSoapStandin(service);
}
