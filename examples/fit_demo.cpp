#include "demos.h"

void RunFitDemo()
{
}
