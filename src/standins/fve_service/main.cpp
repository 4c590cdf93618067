// fve-service --scenario FILE --port N
#include "fveservice.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InspectionService service;
    return runSoapStandin(service);
}
