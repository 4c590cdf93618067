#include "ledgrinapp.h"

#include "shared/Pelmor_environment.h"

int main(int argc, char *argv[])
{
    if (PrintVersionIfAsked(argc, argv, "Ledgrin"))
        return 0;
    return RunLedgrin(argc, argv);
}
