# Flags every target shares, and a small helper that builds one library per source folder.
add_library(kivo_common_flags INTERFACE)
target_compile_options(kivo_common_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wno-unused-parameter
  -ffp-contract=off -fno-fast-math)
target_compile_definitions(kivo_common_flags INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS
  $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
target_include_directories(kivo_common_flags INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)

# Build number and flags of the version resource (flags: 1 debug build, 8 private build, 32 special build).
set(KIVO_VERSION_BUILD 0 CACHE STRING "Build number of the program version")
set(KIVO_VERSION_FILEFLAGS 0 CACHE STRING "Version flags: 1 debug, 2 pre-release, 8 private, 32 special build")
configure_file(${PROJECT_SOURCE_DIR}/cmake/kivo_version.h.in ${PROJECT_BINARY_DIR}/generated/kivo_version.h @ONLY)

# kivo_library(<name> <dir> [LIBS ...]) : every .cpp in <dir> (not recursive) becomes part of <name>.
function(kivo_library name dir)
  cmake_parse_arguments(KL "" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB _hdr CONFIGURE_DEPENDS ${dir}/*.h)
  if(_src)
    add_library(${name} STATIC ${_src} ${_hdr})
    target_link_libraries(${name} PUBLIC kivo_common_flags ${KL_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE kivo_common_flags ${KL_LIBS})
  endif()
endfunction()

# The check that keeps Qt Widgets out of the non-visual libraries (kivo_forbid_link).
include(${CMAKE_CURRENT_LIST_DIR}/KivoForbidLink.cmake)
