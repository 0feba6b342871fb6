# kestrava_add_program(<name> SOURCES <file>... [LIBS <target>...])
# One of the shipped programs (kestrava, update): a window program (WIN32 subsystem, Qt's
# WinMain entry) on Windows, a plain executable elsewhere, written to the shipping folder
# ${KESTRAVA_SHIP_DIR}, the layout the programs expect beside them:
#   kestrava[.exe]  update[.exe]  config.xml  uires/
# On Windows that folder is also the root of the install prefix; Linux installs it as its own
# program folder (cmake/KestravaInstall.cmake).
# Windows-only resources of a program (icon, version information) live in
# dist/windows/<name>.rc.in, configured with the project's version and the icon tools/ draws
# (KESTRAVA_ICO), and are compiled in when that file exists.

set(KESTRAVA_SHIP_DIR ${CMAKE_BINARY_DIR}/bin)

function(kestrava_add_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} WIN32 ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} kestrava_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KESTRAVA_SHIP_DIR})
  set(rc_in ${PROJECT_SOURCE_DIR}/dist/windows/${name}.rc.in)
  if(WIN32 AND EXISTS ${rc_in} AND KESTRAVA_ICO)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
    configure_file(${rc_in} ${rc} @ONLY)
    target_sources(${name} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${KESTRAVA_ICO})
    add_dependencies(${name} kestrava_icons)
  endif()
  if(WIN32)
    install(TARGETS ${name} RUNTIME DESTINATION .)
  endif()
endfunction()

# What ships beside the programs, in the build's shipping folder and, on Windows, in the install
# prefix.
configure_file(${PROJECT_SOURCE_DIR}/dist/config.xml ${KESTRAVA_SHIP_DIR}/config.xml COPYONLY)
if(WIN32)
  # The Windows shipping folder is whole as built: what the installer and a portable copy hold.
  foreach(file ledeffect.xml sidemodel.xml)
    if(NOT EXISTS ${KESTRAVA_SHIP_DIR}/${file})
      configure_file(${PROJECT_SOURCE_DIR}/dist/${file} ${KESTRAVA_SHIP_DIR}/${file} COPYONLY)
    endif()
  endforeach()
  install(FILES
            ${PROJECT_SOURCE_DIR}/dist/config.xml
            ${PROJECT_SOURCE_DIR}/dist/ledeffect.xml
            ${PROJECT_SOURCE_DIR}/dist/sidemodel.xml
          DESTINATION .)
  install(DIRECTORY ${KESTRAVA_SHIP_DIR}/uires DESTINATION . OPTIONAL)
endif()
