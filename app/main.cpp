/*
 * Hands the command line to runSorvane() and returns its result.
 */
#include "startup.h"

int main(int argc, char *argv[])
{
    return runSorvane(argc, argv);
}
