/*
 * Passes the command line to ProgramMain and returns its result as the exit status.
 */
#include "docketeer/workspace/startup/program_main_qt.h"

int main(int argc, char** argv) { return docketeer::workspace::startup::ProgramMain(argc, argv); }
