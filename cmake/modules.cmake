# The module lines. Each library under src/ declares which of its headers
# other folders may include; the rest are its own. A check run with every
# build (the target module_lines) reads every source file's includes and
# fails the build when a file includes another module's own header, when a
# public header includes its module's own, when a module, a program or a
# tool includes a module it does not link or links one it does not include,
# or when the core includes a tool's header: the build graph stays the
# architecture, not a comment about it.

# quelbar_public_headers(<module> <header>...): the headers of src/<module>
# that other modules, the programs, the tools and the tests may include.
function(quelbar_public_headers module)
  set_property(GLOBAL PROPERTY QUELBAR_PUBLIC_${module} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QUELBAR_MODULES ${module})
endfunction()

# The modules that the targets of a folder (and of the folders it added)
# link, as names: a module's libraries are its own target and any other
# target defined in its folder (video_png beside video, board_io beside
# board).
function(quelbar_linked_modules dir out)
  get_property(modules GLOBAL PROPERTY QUELBAR_MODULES)
  get_property(subs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  set(deps "")
  foreach(d IN ITEMS "${dir}" ${subs})
    get_property(targets DIRECTORY "${d}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(libs ${t} ${p})
        if(NOT libs)
          continue()
        endif()
        foreach(l IN LISTS libs)
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
          foreach(other IN LISTS modules)
            get_property(otargets DIRECTORY "${CMAKE_SOURCE_DIR}/src/${other}" PROPERTY BUILDSYSTEM_TARGETS)
            if(l IN_LIST otargets AND NOT "${CMAKE_SOURCE_DIR}/src/${other}" STREQUAL "${dir}")
              list(APPEND deps ${other})
            endif()
          endforeach()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES deps)
  set(${out} "${deps}" PARENT_SCOPE)
endfunction()

# After every module, program and tool is added: writes what each module
# exports and what each of them links, and adds the check to the build.
# unfinished: modules whose public headers may, for now, still include
# their own private ones (the check warns).
function(quelbar_module_lines)
  cmake_parse_arguments(arg "" "" "UNFINISHED" ${ARGN})
  get_property(modules GLOBAL PROPERTY QUELBAR_MODULES)
  set(rules "set(MODULES ${modules})\n")
  foreach(m IN LISTS modules)
    get_property(public GLOBAL PROPERTY QUELBAR_PUBLIC_${m})
    quelbar_linked_modules("${CMAKE_SOURCE_DIR}/src/${m}" deps)
    string(APPEND rules "set(PUBLIC_${m} ${public})\nset(DEPENDS_${m} ${deps})\n")
  endforeach()
  # The programs and the tools: every folder added from app/, libretro/, python/ and
  # tools/ (app/win32 counts as app's).
  get_property(added DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY SUBDIRECTORIES)
  set(programs "")
  foreach(d IN LISTS added)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${d}")
    # A folder that built nothing here (the Python module without pybind11,
    # or in a sanitizer build) has no links to answer for.
    get_property(built DIRECTORY "${d}" PROPERTY BUILDSYSTEM_TARGETS)
    if(rel MATCHES "^(app|libretro|python|tools/[^/]+)$" AND built)
      quelbar_linked_modules("${d}" deps)
      list(APPEND programs ${rel})
      string(APPEND rules "set(DEPENDS_${rel} ${deps})\n")
    endif()
  endforeach()
  string(APPEND rules "set(PROGRAMS ${programs})\nset(UNFINISHED ${arg_UNFINISHED})\n")
  file(WRITE ${CMAKE_BINARY_DIR}/module_lines.cmake "${rules}")
  add_custom_target(module_lines ALL
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DRULES=${CMAKE_BINARY_DIR}/module_lines.cmake
            -P ${CMAKE_SOURCE_DIR}/cmake/check_module_lines.cmake
    COMMENT "Checking the module lines"
    VERBATIM)
endfunction()
