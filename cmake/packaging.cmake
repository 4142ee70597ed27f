# Installation and the Debian package.
#
#   cmake -S . -B build -DCMAKE_INSTALL_PREFIX=/usr && cmake --build build
#   cd build && cpack          -> build/quelbar_<version>_amd64.deb
#
# (make package does exactly this.) The programs go to games/ beside bin/, as
# Debian's games do, the demo set to share/games/quelbar, and the desktop
# entry, metainfo, icons and manual pages where a desktop and man look for
# them. The installed paths are written into the desktop entry and the
# manual pages, so they are taken from CMAKE_INSTALL_PREFIX at configure time.
include_guard(GLOBAL)

# The application's id for desktops and software centres: names the desktop
# entry, the metainfo file and the icon.
set(QUELBAR_APP_ID "org.quelbar.quelbar")
# The day PROJECT_VERSION was released: the metainfo's release entry, the
# manual pages' footer and the package changelog show it.
set(QUELBAR_RELEASE_DATE "2026-12-16")
set(QUELBAR_MAINTAINER "The Quelbar developers <maintainers@users.noreply.c-seed-3a38eee0.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(QUELBAR_DOC_DIR share/doc/quelbar)
# QUELBAR_DATA_DIR, QUELBAR_DEMO_PATH (the installed demo set) and
# QUELBAR_GAMES_DIR/PATH (the programs) are set before the modules, which
# offer the demo set when no ROM set is found.

# ---------------------------------------------------------------- programs

foreach(program quelbar quelbar-run asm85 soundwav)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${QUELBAR_GAMES_DIR})
  endif()
endforeach()
if(TARGET demo)
  install(FILES ${CMAKE_BINARY_DIR}/demo/quelbar-demo.zip DESTINATION ${QUELBAR_DATA_DIR})
endif()

# ---------------------------------------------------------------- libretro core

# Where Debian's RetroArch looks for cores and for their information files
# (libretro_directory and libretro_info_path in its /etc/retroarch.cfg), so
# that an installed RetroArch offers the core with no configuration.
if(TARGET quelbar_libretro AND NOT WIN32)
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(QUELBAR_LIBRETRO_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/libretro)
  else()
    set(QUELBAR_LIBRETRO_DIR lib/libretro)
  endif()
  install(TARGETS quelbar_libretro LIBRARY DESTINATION ${QUELBAR_LIBRETRO_DIR})
  install(FILES ${CMAKE_BINARY_DIR}/quelbar_libretro.info DESTINATION share/libretro/info)
endif()

# ---------------------------------------------------------------- data files

set(data_out ${CMAKE_BINARY_DIR}/data)
file(MAKE_DIRECTORY ${data_out})

configure_file(${CMAKE_SOURCE_DIR}/data/quelbar.desktop.in ${data_out}/${QUELBAR_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/quelbar.metainfo.xml.in ${data_out}/${QUELBAR_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/copyright.in ${data_out}/copyright @ONLY)
install(FILES ${data_out}/${QUELBAR_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${data_out}/${QUELBAR_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${data_out}/copyright DESTINATION ${QUELBAR_DOC_DIR})

# The changelog's date line wants the day of the week, which only date(1)
# works out; where it is missing, the changelog is left out.
execute_process(COMMAND date -u -R -d "${QUELBAR_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE QUELBAR_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_rc ERROR_QUIET)

# Manual pages and the changelog are installed compressed, as Debian wants;
# -n keeps the name and time out, so the same sources give the same bytes.
find_program(QUELBAR_GZIP gzip)
set(compressed_files)
macro(quelbar_install_compressed source name destination)
  configure_file(${source} ${data_out}/${name} @ONLY)
  if(QUELBAR_GZIP)
    add_custom_command(OUTPUT ${data_out}/${name}.gz
                       COMMAND ${QUELBAR_GZIP} -9nf -k ${data_out}/${name}
                       DEPENDS ${data_out}/${name} VERBATIM)
    list(APPEND compressed_files ${data_out}/${name}.gz)
    install(FILES ${data_out}/${name}.gz DESTINATION ${destination})
  else()
    install(FILES ${data_out}/${name} DESTINATION ${destination})
  endif()
endmacro()
foreach(page quelbar quelbar-run asm85 soundwav)
  quelbar_install_compressed(${CMAKE_SOURCE_DIR}/data/man/${page}.6.in ${page}.6 share/man/man6)
endforeach()
if(date_rc EQUAL 0)
  quelbar_install_compressed(${CMAKE_SOURCE_DIR}/data/changelog.in changelog ${QUELBAR_DOC_DIR})
endif()
add_custom_target(data_files ALL DEPENDS ${compressed_files})

# The icon, drawn from the demo's tiles by icongen: PNG files at four sizes
# and an SVG for the desktop, an .ico left in build/icons for Windows.
if(TARGET icongen)
  set(icons_out ${CMAKE_BINARY_DIR}/icons)
  set(icon_sides 32 64 128 256)
  set(icon_files ${icons_out}/quelbar.svg ${icons_out}/quelbar.ico)
  foreach(side IN LISTS icon_sides)
    list(APPEND icon_files ${icons_out}/quelbar-${side}.png)
    install(FILES ${icons_out}/quelbar-${side}.png DESTINATION share/icons/hicolor/${side}x${side}/apps
            RENAME ${QUELBAR_APP_ID}.png)
  endforeach()
  install(FILES ${icons_out}/quelbar.svg DESTINATION share/icons/hicolor/scalable/apps
          RENAME ${QUELBAR_APP_ID}.svg)
  add_custom_command(
    OUTPUT ${icon_files}
    COMMAND icongen ${CMAKE_SOURCE_DIR}/demo/tiles.txt ${CMAKE_SOURCE_DIR}/demo/palette.txt ${icons_out}
    DEPENDS icongen ${CMAKE_SOURCE_DIR}/demo/tiles.txt ${CMAKE_SOURCE_DIR}/demo/palette.txt
    COMMENT "Drawing the icon from the demo's tiles"
    VERBATIM)
  add_custom_target(icons ALL DEPENDS ${icon_files})
endif()

# ---------------------------------------------------------------- package

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelbar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quelbar developers")
set(CPACK_PACKAGE_CONTACT "${QUELBAR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade cabinet for a coin-operated shooting game")
set(CPACK_PACKAGE_DESCRIPTION
    "Quelbar emulates the board of a coin-operated shooting game closely enough
to run the game's own program from its ROM images: an 8085 processor, two
layers of tiles and a sound section of oscillators, counters and filters.
It adds keyboard, mouse, touch and gamepad controls, a portrait and a
landscape view, play statistics, a DIP switch panel and saved settings.
The game's ROM images are not included; an original demo game for the
board is, to try the cabinet with.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link to decide the dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The Python module (python/) is in the package for Debian's Python; its
# arrays need numpy, and quelbar.dask a Dask installation.
if(TARGET quelbar_python)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-numpy")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-distributed")
endif()
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "packaging: installing under ${CMAKE_INSTALL_PREFIX}; a Debian package wants "
                 "-DCMAKE_INSTALL_PREFIX=/usr (make package sets it)")
endif()
include(CPack)
