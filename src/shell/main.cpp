/*
 * Entry point: returns whatever ProgramStart returns for the arguments.
 */
#include "shell/velmor.h"

int main(int argc, char** argv) { return ProgramStart(argc, argv); }
