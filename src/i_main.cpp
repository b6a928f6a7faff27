// Program entry of qel-vorn.
#include "m_argv.h"

int main(int argc, char **argv)
{
    I_ProgramMain(argc, argv);
}
