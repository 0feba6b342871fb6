# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, whose
# std::thread and std::mutex the code relies on). Programs are linked statically, so the
# executables run on a bare Windows or under Wine without MinGW's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRAVA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTRAVA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRAVA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRAVA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRAVA_MINGW_PREFIX})
# Qt for MinGW as scripts/build-qt-mingw installs it (Core, Gui, Widgets, static), with the
# host's moc, uic, rcc and lrelease. Qt's own build passes an empty prefix.
if(NOT DEFINED KESTRAVA_QT_MINGW_PREFIX)
  set(KESTRAVA_QT_MINGW_PREFIX /usr/local/${KESTRAVA_MINGW_PREFIX}/qt6)
endif()
if(KESTRAVA_QT_MINGW_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KESTRAVA_QT_MINGW_PREFIX})
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's pkg-config would hand out Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} "")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and test discovery run the executables under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
