// inspection-service --scenario FILE --port N
#include "inspectionservice.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InspectionService service;
    return runSoapStandin(service);
}
