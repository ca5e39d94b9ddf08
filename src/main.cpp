/*
 * Gives the command-line arguments to the platform layer and ends with 0.
 */
#include "platform/os/Os.h"

int main(int argc, char** argv) {
    os::SetArgs(argc, argv);
    return 0;
}
