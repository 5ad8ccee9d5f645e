// Symbol visibility for the orvmatrix shared library.
//
// The library is compiled with hidden visibility by default; everything a
// caller may reach is marked with ORVMATRIX_API.
#ifndef ORVMATRIX_MATRIX_ORVMATRIX_EXPORT_H
#define ORVMATRIX_MATRIX_ORVMATRIX_EXPORT_H

#if defined(_WIN32)
#  if defined(ORVMATRIX_BUILDING_LIBRARY)
#    define ORVMATRIX_API __declspec(dllexport)
#  else
#    define ORVMATRIX_API __declspec(dllimport)
#  endif
#else
#  define ORVMATRIX_API __attribute__((visibility("default")))
#endif

#endif
