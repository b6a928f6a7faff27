// Program entry of qel-setup.
#include <cstdio>

#include "m_argv.h"
#include "setup.h"
#include "z_zone.h"

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    M_PrepareCommandLine(argc, argv);
    // the network and text services allocate from zone memory
    Z_Init();
    SETUP_Main();
    return 0;
}
