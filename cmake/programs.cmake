# kestrava_add_program(<name> SOURCES <file>... [LIBS <target>...])
# One of the shipped programs (kestrava, update): a window program (WIN32 subsystem, Qt's
# WinMain entry) on Windows, a plain executable elsewhere, written to the shipping folder
# ${KESTRAVA_SHIP_DIR} and installed to the root of the install prefix, the layout the
# programs expect beside them:
#   kestrava[.exe]  update[.exe]  config.xml  uires/
# Windows-only resources of a program (icon, version information) live in
# dist/windows/<name>.rc and are compiled in when that file exists.

set(KESTRAVA_SHIP_DIR ${CMAKE_BINARY_DIR}/bin)

function(kestrava_add_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} WIN32 ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} kestrava_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KESTRAVA_SHIP_DIR})
  set(rc ${PROJECT_SOURCE_DIR}/dist/windows/${name}.rc)
  if(WIN32 AND EXISTS ${rc})
    target_sources(${name} PRIVATE ${rc})
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION .)
endfunction()

# What ships beside the programs, in the build's shipping folder and in the install prefix.
configure_file(${PROJECT_SOURCE_DIR}/dist/config.xml ${KESTRAVA_SHIP_DIR}/config.xml COPYONLY)
install(FILES ${PROJECT_SOURCE_DIR}/dist/config.xml DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/uires)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/uires DESTINATION .)
endif()
