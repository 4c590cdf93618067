/*
 * Prints the version and stops when the command line asks for it; otherwise runs the program.
 */
#include "ledgrinapp.h"

#include "certificate/core/commandline.h"
#include "shared/Pelmor_environment.h"

int main(int argc, char *argv[])
{
    if (PrintVersionIfAsked(argc, argv, LedgrinProgramName))
        return 0;
    return RunLedgrin(argc, argv);
}
