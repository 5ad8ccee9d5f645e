#include "demos.h"

#include <cstdio>

int main()
{
    RunStorageDemo();
    RunStructuredDemo();
    RunFitDemo();
    std::puts("done");
    return 0;
}
