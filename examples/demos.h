// The example program's parts; each prints what it computed.
#ifndef ORVMATRIX_EXAMPLES_DEMOS_H
#define ORVMATRIX_EXAMPLES_DEMOS_H

#include <orvmatrix/matrix/matrix.h>

// Band and symmetric dense matrices: fill, convert, scale, print.
void RunStorageDemo();

// Periodic spline (bordered band system) and tensor-product smoothing
// (Kronecker system).
void RunStructuredDemo();

// Least-squares fit and a symmetric eigenproblem.
void RunFitDemo();

// Prints a dense matrix, one row per line.
void PrintMatrix(char const* title, OrvMatrix const& m);

#endif
