# SPDX-License-Identifier: MIT
# xordecode_windows_resources(TARGET NAME DESCRIPTION RC_FILE): compiles RC_FILE
# (DESCRIPTION: the short name Task Manager and Explorer show for the program)
# into TARGET with what it includes at hand: the generated version.h, the
# version information configured for NAME.exe, the manifests and the
# multi-size icon made from MAINICON.
function(xordecode_windows_resources target name description rc_file)
  set(VI_NAME ${name})
  set(VI_DESCRIPTION ${description})
  configure_file(${PROJECT_SOURCE_DIR}/ui/resources/version_info.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/version_info.rc @ONLY)
  target_sources(${target} PRIVATE ${rc_file})
  set_source_files_properties(${rc_file} PROPERTIES
    INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/ui/resources;${CMAKE_CURRENT_BINARY_DIR};${XORDECODE_ICON_DIR};${XORDECODE_VERSION_INCLUDE_DIR}"
    OBJECT_DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/version_info.rc;${XORDECODE_ICON_DIR}/xordecode.ico;${XORDECODE_VERSION_INCLUDE_DIR}/version.h;${PROJECT_SOURCE_DIR}/ui/resources/xordecode.manifest;${PROJECT_SOURCE_DIR}/ui/resources/xordecode-cli.manifest;${PROJECT_SOURCE_DIR}/ui/resources/xordecode.rc")
  add_dependencies(${target} xordecode_icons)
endfunction()
