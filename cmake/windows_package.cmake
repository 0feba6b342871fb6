# The Windows installer: CPack's NSIS generator (Debian's nsis provides makensis) makes
# kestrava-<version>-setup.exe from what `cmake --install` lays out (cmake/programs.cmake): the
# programs, config.xml, the lighting files and uires\ in Program Files\Kestrava, Start-menu
# entries for both programs, an entry in Apps & features and an uninstaller. The marker
# installed-system-wide sends each user's own files to %APPDATA%\Kestrava, which the
# uninstaller never touches.
#   cmake --build build/windows --target package

install(FILES ${PROJECT_SOURCE_DIR}/dist/windows/installed-system-wide DESTINATION .)

set(CPACK_GENERATOR NSIS)
# A 64-bit installer, as the programs are: it runs where they run (Wine without its 32-bit half
# among them) and writes the 64-bit registry view.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_PACKAGE_NAME Kestrava)
set(CPACK_PACKAGE_VENDOR Kestrava)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configures the Kestrava gaming keyboard and updates its firmware")
set(CPACK_PACKAGE_FILE_NAME kestrava-${PROJECT_VERSION}-setup)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kestrava)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kestrava)
# Start menu: the program's folder holds the executables themselves, not a bin\ below it.
set(CPACK_PACKAGE_EXECUTABLES kestrava "Kestrava" update "Kestrava firmware update")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Kestrava)
set(CPACK_NSIS_DISPLAY_NAME Kestrava)
set(CPACK_NSIS_INSTALLED_ICON_NAME kestrava.exe)
set(CPACK_NSIS_MUI_ICON ${KESTRAVA_ICO})
set(CPACK_NSIS_MUI_UNIICON ${KESTRAVA_ICO})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The programs without their symbols: a tenth of the size, the same behaviour.
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
include(CPack)
