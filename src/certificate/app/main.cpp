#include "ledgrinapp.h"

int main(int argc, char *argv[])
{
    return RunLedgrin(argc, argv);
}
