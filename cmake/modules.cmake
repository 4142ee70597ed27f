# The module lines. Each library under src/ declares which of its headers
# other folders may include; the rest are its own. A check run with every
# build (the target module_lines) reads every source file's includes and
# fails the build when a file includes another module's own header, or when
# a module includes a module it does not link: the build graph stays the
# architecture, not a comment about it.

# quelbar_public_headers(<module> <header>...): the headers of src/<module>
# that other modules, the programs, the tools and the tests may include.
function(quelbar_public_headers module)
  set_property(GLOBAL PROPERTY QUELBAR_PUBLIC_${module} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QUELBAR_MODULES ${module})
endfunction()

# After every module is added: writes what each module exports and links,
# and adds the check to the build.
function(quelbar_module_lines)
  get_property(modules GLOBAL PROPERTY QUELBAR_MODULES)
  set(rules "set(MODULES ${modules})\n")
  foreach(m IN LISTS modules)
    get_property(public GLOBAL PROPERTY QUELBAR_PUBLIC_${m})
    set(deps "")
    # A module's libraries are its own target and any other target defined
    # in its folder (video_png beside video).
    get_property(targets DIRECTORY "${CMAKE_SOURCE_DIR}/src/${m}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(libs ${t} ${p})
        if(libs)
          foreach(l IN LISTS libs)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
            foreach(other IN LISTS modules)
              get_property(otargets DIRECTORY "${CMAKE_SOURCE_DIR}/src/${other}" PROPERTY BUILDSYSTEM_TARGETS)
              if(l IN_LIST otargets AND NOT other STREQUAL m)
                list(APPEND deps ${other})
              endif()
            endforeach()
          endforeach()
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES deps)
    string(APPEND rules "set(PUBLIC_${m} ${public})\nset(DEPENDS_${m} ${deps})\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/module_lines.cmake "${rules}")
  add_custom_target(module_lines ALL
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DRULES=${CMAKE_BINARY_DIR}/module_lines.cmake
            -P ${CMAKE_SOURCE_DIR}/cmake/check_module_lines.cmake
    COMMENT "Checking the module lines"
    VERBATIM)
endfunction()
