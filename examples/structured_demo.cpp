#include "demos.h"

void RunStructuredDemo()
{
}
