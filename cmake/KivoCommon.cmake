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

# kivo_forbid_link(<forbidden> <target> ...) : fails the configuration when one of the targets reaches the
# forbidden target through its link libraries (PUBLIC, PRIVATE and INTERFACE, followed through every target,
# imported ones included). It keeps the non-visual libraries free of Qt Widgets.
function(_kivo_link_closure target out)
  set(_seen ${${out}})
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(_aliased ${target} ALIASED_TARGET)
  if(_aliased)
    set(target ${_aliased})
  endif()
  if(target IN_LIST _seen)
    return()
  endif()
  list(APPEND _seen ${target})
  set(_deps)
  foreach(_prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(_libs ${target} ${_prop})
    if(_libs)
      list(APPEND _deps ${_libs})
    endif()
  endforeach()
  foreach(_dep IN LISTS _deps)
    # $<LINK_ONLY:x> still links x; other generator expressions and directory markers name no target here
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _dep "${_dep}")
    if(_dep MATCHES "^\\$<" OR _dep MATCHES "^::@")
      continue()
    endif()
    _kivo_link_closure(${_dep} _seen)
  endforeach()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

function(kivo_forbid_link forbidden)
  get_target_property(_forbidden ${forbidden} ALIASED_TARGET)
  if(NOT _forbidden)
    set(_forbidden ${forbidden})
  endif()
  foreach(_target IN LISTS ARGN)
    set(_closure)
    _kivo_link_closure(${_target} _closure)
    if(_forbidden IN_LIST _closure OR forbidden IN_LIST _closure)
      message(FATAL_ERROR "${_target} links ${forbidden}, which a non-visual library must not: move the code "
                          "that needs it into the forms library beside it")
    endif()
  endforeach()
endfunction()
