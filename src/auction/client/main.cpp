#include "bidmoorapp.h"

int main(int argc, char *argv[])
{
    return RunBidmoor(argc, argv);
}
