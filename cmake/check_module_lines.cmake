# cmake -DROOT=<source folder> -DRULES=<module_lines.cmake> -P check_module_lines.cmake
# Fails, naming every offending line, when a file includes a header another
# module keeps to itself, or when a module includes a module it does not
# link. A module's own tests may include its own headers.
cmake_minimum_required(VERSION 3.25)
include(${RULES})
set(problems "")
foreach(top src app tools libretro tests bench fuzz)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${top}/*.h ${ROOT}/${top}/*.cpp)
  foreach(f IN LISTS files)
    # Who owns the file: a module (src/<m>/...), a module's tests
    # (tests/<m>/...), or a program, tool or benchmark.
    string(REPLACE "/" ";" parts "${f}")
    list(GET parts 1 second)
    set(owner "")
    set(tested "")
    if(top STREQUAL "src")
      set(owner ${second})
    elseif(top STREQUAL "tests")
      set(tested ${second})
    endif()
    file(STRINGS ${ROOT}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
      if(NOT inc MATCHES "^([^/]+)/(.+)$")
        continue()
      endif()
      set(mod ${CMAKE_MATCH_1})
      set(header ${CMAKE_MATCH_2})
      # Only a module's own files count: the tests' helpers live in folders
      # of the same names (tests/assets/zipfile.h).
      if(NOT mod IN_LIST MODULES OR mod STREQUAL owner OR mod STREQUAL tested
         OR NOT EXISTS ${ROOT}/src/${mod}/${header})
        continue()
      endif()
      if(NOT header IN_LIST PUBLIC_${mod})
        string(APPEND problems "  ${f}: includes ${inc}, which ${mod} keeps to itself\n")
      endif()
      if(owner AND NOT mod IN_LIST DEPENDS_${owner})
        string(APPEND problems "  ${f}: includes ${inc}, but ${owner} does not link ${mod}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "Module lines crossed:\n${problems}")
endif()
