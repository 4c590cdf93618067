/*
 * Returns 0 when PrintVersionIfAsked returns true; otherwise it runs RunBidmoor.
 */
#include "bidmoorapp.h"

#include "shared/Pelmor_environment.h"

int main(int argc, char *argv[])
{
    if (PrintVersionIfAsked(argc, argv, "Bidmoor"))
        return 0;
    return RunBidmoor(argc, argv);
}
