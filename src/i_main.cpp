// Program entry of qel-vorn.
#include <cstdio>

#include "m_argv.h"
#include "plat_signal.h"

int main(int argc, char **argv)
{
    // piped output arrives line by line, in order with standard error
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    PLAT_CatchStopSignals();
    I_ProgramMain(argc, argv);
}
