// The host entry: builds the modelled PC from the environment and hands the
// program its command line.
#include "startup/startup.h"

int main(int argc, char** argv) { program_entry(argc, argv); }
