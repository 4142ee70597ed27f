# The host's header-only JSON library for the Windows cross build. Its own
# package file would put /usr/include on the include path, where the host's
# C headers would shadow the cross compiler's; this one exposes only the
# nlohmann folder, through a link in the build folder.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_quelbar_json_dir ${CMAKE_BINARY_DIR}/host-headers)
  if(NOT EXISTS ${_quelbar_json_dir}/nlohmann)
    file(MAKE_DIRECTORY ${_quelbar_json_dir})
    file(CREATE_LINK /usr/include/nlohmann ${_quelbar_json_dir}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_quelbar_json_dir})
endif()
set(nlohmann_json_FOUND TRUE)
