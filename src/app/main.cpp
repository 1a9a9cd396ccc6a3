/*
 * Prepares the heap before run_lexmora takes over and supplies the exit code.
 */
#include "app/wf.h"
#include "common/platform.h"

int main(int argc, char **argv)
{
    platform::prepare_heap();
    return run_lexmora(argc, argv);
}
