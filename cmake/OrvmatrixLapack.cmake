# Chooses the BLAS and LAPACK implementation the library links.
#
#   ORVMATRIX_BLAS=openblas-serial   single-threaded OpenBLAS (default)
#   ORVMATRIX_BLAS=openblas-pthread  threaded OpenBLAS
#   ORVMATRIX_BLAS=reference         reference LAPACK with reference BLAS
#   ORVMATRIX_BLAS=find              whatever FindLAPACK finds (BLA_VENDOR applies)
#   ORVMATRIX_BLAS=explicit          the libraries in ORVMATRIX_LAPACK_LIBRARIES
#
# Debian installs each implementation in a folder of its own and points the
# generic liblapack.so.3 / libblas.so.3 at one of them through alternatives.
# The folder of the chosen implementation is linked by full path and kept as
# the library's run path, so the choice holds at run time too.
#
# Sets ORVMATRIX_LAPACK_LIBRARIES and ORVMATRIX_LAPACK_RUNTIME_DIRS.

set(ORVMATRIX_BLAS "openblas-serial" CACHE STRING
  "BLAS/LAPACK implementation: openblas-serial, openblas-pthread, reference, find or explicit")
set_property(CACHE ORVMATRIX_BLAS PROPERTY STRINGS openblas-serial openblas-pthread reference find explicit)

set(_orv_multiarch_dirs)
foreach(_orv_root IN ITEMS /usr/lib /usr/local/lib)
  if(CMAKE_LIBRARY_ARCHITECTURE)
    list(APPEND _orv_multiarch_dirs "${_orv_root}/${CMAKE_LIBRARY_ARCHITECTURE}")
  endif()
  list(APPEND _orv_multiarch_dirs "${_orv_root}")
endforeach()

function(_orv_find_in_subdir result name subdir)
  set(_paths)
  foreach(_dir IN LISTS _orv_multiarch_dirs)
    list(APPEND _paths "${_dir}/${subdir}")
  endforeach()
  unset(_orv_found CACHE)
  find_library(_orv_found NAMES ${name} PATHS ${_paths} NO_DEFAULT_PATH)
  if(NOT _orv_found)
    message(FATAL_ERROR "orvmatrix: lib${name} not found in ${_paths} (ORVMATRIX_BLAS=${ORVMATRIX_BLAS})")
  endif()
  set(${result} "${_orv_found}" PARENT_SCOPE)
  unset(_orv_found CACHE)
endfunction()

if(ORVMATRIX_BLAS STREQUAL "openblas-serial")
  _orv_find_in_subdir(_orv_openblas openblas openblas-serial)
  set(ORVMATRIX_LAPACK_LIBRARIES "${_orv_openblas}")
elseif(ORVMATRIX_BLAS STREQUAL "openblas-pthread")
  _orv_find_in_subdir(_orv_openblas openblas openblas-pthread)
  set(ORVMATRIX_LAPACK_LIBRARIES "${_orv_openblas}")
elseif(ORVMATRIX_BLAS STREQUAL "reference")
  _orv_find_in_subdir(_orv_lapack lapack lapack)
  _orv_find_in_subdir(_orv_blas blas blas)
  set(ORVMATRIX_LAPACK_LIBRARIES "${_orv_lapack};${_orv_blas}")
elseif(ORVMATRIX_BLAS STREQUAL "find")
  find_package(LAPACK REQUIRED)
  set(ORVMATRIX_LAPACK_LIBRARIES ${LAPACK_LIBRARIES})
elseif(ORVMATRIX_BLAS STREQUAL "explicit")
  if(NOT ORVMATRIX_LAPACK_LIBRARIES)
    message(FATAL_ERROR "orvmatrix: ORVMATRIX_BLAS=explicit needs ORVMATRIX_LAPACK_LIBRARIES")
  endif()
else()
  message(FATAL_ERROR "orvmatrix: unknown ORVMATRIX_BLAS '${ORVMATRIX_BLAS}'")
endif()

set(ORVMATRIX_LAPACK_RUNTIME_DIRS)
foreach(_orv_lib IN LISTS ORVMATRIX_LAPACK_LIBRARIES)
  if(IS_ABSOLUTE "${_orv_lib}")
    get_filename_component(_orv_dir "${_orv_lib}" DIRECTORY)
    list(APPEND ORVMATRIX_LAPACK_RUNTIME_DIRS "${_orv_dir}")
  endif()
endforeach()
list(REMOVE_DUPLICATES ORVMATRIX_LAPACK_RUNTIME_DIRS)
message(STATUS "orvmatrix: BLAS/LAPACK ${ORVMATRIX_BLAS}: ${ORVMATRIX_LAPACK_LIBRARIES}")
