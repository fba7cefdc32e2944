// fctbench: the program of the instrument, on its own devices.
#include "app/shell/program_entry.h"

int main(int argc, char **argv)
{
    return FctbenchMain(argc, argv);
}
