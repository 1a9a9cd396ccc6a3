#include "app/wf.h"

int main(int argc, char **argv)
{
    return run_lexmora(argc, argv);
}
