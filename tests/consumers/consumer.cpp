// A program as a user of the library writes it: it includes the installed
// headers, solves one small system and checks the answer itself.  The
// packaging checks build it through pkg-config and as a subproject.
#include <orvmatrix/matrix/matrix.h>
#include <orvmatrix/operations/operations.h>

#include <cmath>
#include <cstdio>

int main()
{
    // [[4, 1], [1, 3]] x = [1, 2] has the solution x = [1/11, 7/11].
    OrvMatrix A, B, X;
    A.Dimension(2, 2, -1, -1);
    B.Dimension(2, 1, -1, -1);
    A(0, 0) = 4.0;
    A(0, 1) = 1.0;
    A(1, 0) = 1.0;
    A(1, 1) = 3.0;
    B(0, 0) = 1.0;
    B(1, 0) = 2.0;
    if (!Solve(A, B, X)) {
        std::puts("consumer: the solve failed");
        return 1;
    }
    double const error = std::fabs(X(0, 0) - 1.0 / 11.0) + std::fabs(X(1, 0) - 7.0 / 11.0);
    if (!(error < 1e-14)) {
        std::printf("consumer: wrong solution (error %g)\n", error);
        return 1;
    }
    std::puts("consumer: solved");
    return 0;
}
