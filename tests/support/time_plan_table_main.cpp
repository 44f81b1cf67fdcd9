// Prints the time-plan table of the build it is linked with; the tests of the
// other builds compare their own plans with the one of the korvel-sse41
// build, which has no fused multiply-add to be tempted by.
#include <cstdio>

#include "support/time_plan_table.h"

int main() {
    for (const std::string& line : korvel_test::time_plan_table()) std::puts(line.c_str());
    return 0;
}
