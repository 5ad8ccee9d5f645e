# Chooses the BLAS and LAPACK implementation the library links.
#
#   ORVMATRIX_BLAS=openblas-pthread  threaded OpenBLAS (default)
#   ORVMATRIX_BLAS=openblas-serial   single-threaded OpenBLAS; Debian builds it
#                                    without locking, so calls from several
#                                    threads at once can return wrong results
#   ORVMATRIX_BLAS=reference         reference LAPACK with reference BLAS
#   ORVMATRIX_BLAS=find              whatever FindLAPACK finds (BLA_VENDOR applies)
#   ORVMATRIX_BLAS=explicit          the libraries in ORVMATRIX_LAPACK_LIBRARIES
#
# Debian installs each implementation in a folder of its own and points the
# generic liblapack.so.3 / libblas.so.3 at one of them through alternatives.
# The folder of the chosen implementation is linked by full path and kept as
# the library's run path, so the choice holds at run time too.
#
# Sets ORVMATRIX_LAPACK_LIBRARIES, ORVMATRIX_LAPACK_RUNTIME_DIRS and
# ORVMATRIX_LAPACK_RUNTIME_FILES (the files the dynamic linker loads for them,
# named by the SONAME that the link records).

set(ORVMATRIX_BLAS "openblas-pthread" CACHE STRING
  "BLAS/LAPACK implementation: openblas-pthread, openblas-serial, reference, find or explicit")
set_property(CACHE ORVMATRIX_BLAS PROPERTY STRINGS openblas-pthread openblas-serial reference find explicit)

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

if(ORVMATRIX_BLAS STREQUAL "openblas-pthread")
  _orv_find_in_subdir(_orv_openblas openblas openblas-pthread)
  set(ORVMATRIX_LAPACK_LIBRARIES "${_orv_openblas}")
elseif(ORVMATRIX_BLAS STREQUAL "openblas-serial")
  message(WARNING "orvmatrix: ORVMATRIX_BLAS=openblas-serial: this OpenBLAS is built without locking and "
    "returns wrong results when it is called from several threads at once.  Use it only in programs that "
    "call the library from one thread at a time; openblas-pthread with OPENBLAS_NUM_THREADS=1 runs as fast.")
  _orv_find_in_subdir(_orv_openblas openblas openblas-serial)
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

# The name a link against `library` records (its SONAME), or the name of the
# file itself when it has none or it cannot be read.
function(_orv_runtime_name result library)
  get_filename_component(_name "${library}" NAME)
  if(CMAKE_OBJDUMP)
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${library}"
      OUTPUT_VARIABLE _headers ERROR_QUIET RESULT_VARIABLE _status)
    if(_status EQUAL 0 AND _headers MATCHES "[\r\n][ \t]*SONAME[ \t]+([^ \t\r\n]+)")
      set(_name "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${result} "${_name}" PARENT_SCOPE)
endfunction()

set(ORVMATRIX_LAPACK_RUNTIME_DIRS)
set(ORVMATRIX_LAPACK_RUNTIME_FILES)
foreach(_orv_lib IN LISTS ORVMATRIX_LAPACK_LIBRARIES)
  if(IS_ABSOLUTE "${_orv_lib}")
    get_filename_component(_orv_dir "${_orv_lib}" DIRECTORY)
    list(APPEND ORVMATRIX_LAPACK_RUNTIME_DIRS "${_orv_dir}")
    if(NOT _orv_lib MATCHES "\\.a$")
      _orv_runtime_name(_orv_runtime "${_orv_lib}")
      list(APPEND ORVMATRIX_LAPACK_RUNTIME_FILES "${_orv_dir}/${_orv_runtime}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES ORVMATRIX_LAPACK_RUNTIME_DIRS)
message(STATUS "orvmatrix: BLAS/LAPACK ${ORVMATRIX_BLAS}: ${ORVMATRIX_LAPACK_LIBRARIES} (loads ${ORVMATRIX_LAPACK_RUNTIME_FILES})")
