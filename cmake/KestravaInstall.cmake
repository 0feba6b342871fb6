# How the programs ship: one program folder (<prefix>/lib/kestrava) holding the programs, their
# settings file, the shipped lighting files and the skin, with launchers in <prefix>/bin; the
# udev rule, desktop entry, icons and software-centre metadata where the system looks for them;
# and a Debian package of all of it (cpack -G DEB).
#
# A program target installs itself with kestrava_install_program(). The shipped programs
# (kestrava, update) are picked up at the end of the configuration whenever their targets exist,
# wherever their folders are added.
include(GNUInstallDirs)

set(KESTRAVA_INSTALL_PROGRAM_DIR "lib/kestrava" CACHE STRING
    "The program folder, below the installation prefix")
set(KESTRAVA_INSTALL_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where udev rules go, below the installation prefix")
set(KESTRAVA_PACKAGE_CONTACT "Kestrava developers" CACHE STRING
    "Maintainer of the Debian package")

set(KESTRAVA_LAUNCHER_DIR ${CMAKE_BINARY_DIR}/launchers)
set(KESTRAVA_PACKAGE_LAYOUT ${CMAKE_BINARY_DIR}/package-layout.sh)

# kestrava_install_program(<target> [LAUNCHER <name>] [COMPONENT <component>])
# Installs the program into the program folder and a launcher <name> (default: the target's
# name) into <prefix>/bin: a relative symbolic link, so that the program still finds its folder
# (and the files beside it) and the whole tree can be moved. A COMPONENT is installed only when
# asked for (cmake --install --component) and stays out of the package.
function(kestrava_install_program target)
  cmake_parse_arguments(P "" "LAUNCHER;COMPONENT" "" ${ARGN})
  set(launcher ${target})
  if(P_LAUNCHER)
    set(launcher ${P_LAUNCHER})
  endif()
  set(component_args)
  if(P_COMPONENT)
    set(component_args COMPONENT ${P_COMPONENT} EXCLUDE_FROM_ALL)
  endif()
  get_target_property(file_name ${target} OUTPUT_NAME)
  if(NOT file_name)
    set(file_name ${target})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${KESTRAVA_INSTALL_PROGRAM_DIR} ${component_args})
  file(RELATIVE_PATH link_target "/${CMAKE_INSTALL_BINDIR}"
       "/${KESTRAVA_INSTALL_PROGRAM_DIR}/${file_name}")
  set(link ${KESTRAVA_LAUNCHER_DIR}/${launcher})
  file(MAKE_DIRECTORY ${KESTRAVA_LAUNCHER_DIR})
  file(CREATE_LINK ${link_target} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR} ${component_args})
  if(NOT P_COMPONENT)
    set_property(GLOBAL APPEND PROPERTY KESTRAVA_SHIPPED_PROGRAMS "${file_name}:${launcher}")
  endif()
endfunction()

# Beside the programs: the settings file, the lighting files as a fresh install reads them, the
# skin (with the icon drawn at build time), and the mark that keeps users' files out of here.
install(FILES
          ${PROJECT_SOURCE_DIR}/dist/config.xml
          ${PROJECT_SOURCE_DIR}/dist/ledeffect.xml
          ${PROJECT_SOURCE_DIR}/dist/sidemodel.xml
          ${PROJECT_SOURCE_DIR}/dist/installed-system-wide
        DESTINATION ${KESTRAVA_INSTALL_PROGRAM_DIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/uires DESTINATION ${KESTRAVA_INSTALL_PROGRAM_DIR})

# Where the desktop and the system look.
install(FILES ${PROJECT_SOURCE_DIR}/dist/linux/70-kestrava.rules
        DESTINATION ${KESTRAVA_INSTALL_UDEV_RULES_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/linux/${KESTRAVA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/linux/${KESTRAVA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The configuration program's non-window half, for trying an installed tree without the window
# (the package test does): not part of the package.
kestrava_install_program(kestrava-probe COMPONENT devtools)

# At the end of the configuration, when every folder has added its targets.
macro(kestrava_finish_packaging)
  if(TARGET kestrava)
    kestrava_install_program(kestrava)
  endif()
  # The updater's launcher carries our name: "update" alone would be a command for anything.
  if(TARGET update)
    kestrava_install_program(update LAUNCHER kestrava-update)
  endif()
  get_property(shipped GLOBAL PROPERTY KESTRAVA_SHIPPED_PROGRAMS)

  # What the package test expects to find installed.
  string(REPLACE ";" " " shipped_words "${shipped}")
  string(REPLACE ";" " " icon_sizes "${KESTRAVA_ICON_SIZES}")
  file(WRITE ${KESTRAVA_PACKAGE_LAYOUT}
       "# Written by CMake: the layout the package test checks.\n"
       "program_dir='${KESTRAVA_INSTALL_PROGRAM_DIR}'\n"
       "udev_rules_dir='${KESTRAVA_INSTALL_UDEV_RULES_DIR}'\n"
       "bin_dir='${CMAKE_INSTALL_BINDIR}'\n"
       "data_dir='${CMAKE_INSTALL_DATADIR}'\n"
       "programs='${shipped_words}'\n"
       "app_id='${KESTRAVA_APP_ID}'\n"
       "icon_sizes='${icon_sizes}'\n"
       "version='${PROJECT_VERSION}'\n")

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME kestrava)
  set(CPACK_PACKAGE_VENDOR Kestrava)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT ${KESTRAVA_PACKAGE_CONTACT})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "configuration tool and firmware updater for a USB gaming keyboard")
  set(CPACK_PACKAGE_DESCRIPTION
      "Kestrava sets the lighting of the keyboard's three profiles, a music mode that follows\n"
      "the sound the computer plays, recorded macros, key remaps, media keys and key\n"
      "combinations, and updates the keyboard's firmware. The logged-in user reaches the\n"
      "keyboard's configuration interface without root rights, while its typing interface\n"
      "stays closed to programs.")
  # The lines above are one text: join the list CMake made of them.
  string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Loaded at run time, so shlibdeps cannot see it: the music mode's sound capture.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libpulse0)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      ${PROJECT_SOURCE_DIR}/dist/linux/debian/postinst
      ${PROJECT_SOURCE_DIR}/dist/linux/debian/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  include(CPack)
endmacro()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kestrava_finish_packaging)
