# pugixml and GoogleTest: Debian's packages on Linux; for the Windows cross-build, compiled here
# from the sources that scripts/install-deps unpacks (pugixml's Debian source package) and that
# libgtest-dev installs (/usr/src/googletest); for a native Windows build, their CMake packages.
# Nothing is downloaded at build time.

set(KESTRAVA_PUGIXML_SOURCE_DIR "" CACHE PATH
    "pugixml source tree to compile instead of the system library (the Windows cross-build)")
set(KESTRAVA_GTEST_SOURCE_DIR "" CACHE PATH
    "GoogleTest source tree to compile instead of the system library (the Windows cross-build)")

add_library(kestrava_pugixml INTERFACE)
if(KESTRAVA_PUGIXML_SOURCE_DIR)
  if(NOT EXISTS ${KESTRAVA_PUGIXML_SOURCE_DIR}/src/pugixml.cpp)
    message(FATAL_ERROR "No pugixml sources in ${KESTRAVA_PUGIXML_SOURCE_DIR}: run scripts/install-deps --windows")
  endif()
  add_library(kestrava_pugixml_static STATIC ${KESTRAVA_PUGIXML_SOURCE_DIR}/src/pugixml.cpp)
  target_include_directories(kestrava_pugixml_static SYSTEM PUBLIC ${KESTRAVA_PUGIXML_SOURCE_DIR}/src)
  target_link_libraries(kestrava_pugixml INTERFACE kestrava_pugixml_static)
elseif(PKG_CONFIG_FOUND AND NOT CMAKE_CROSSCOMPILING)
  pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
  target_link_libraries(kestrava_pugixml INTERFACE PkgConfig::PUGIXML)
else()
  # A native Windows build: pugixml's own CMake package (vcpkg, or pugixml installed with CMake).
  find_package(pugixml CONFIG REQUIRED)
  target_link_libraries(kestrava_pugixml INTERFACE pugixml::pugixml)
endif()

# Called where the tests are configured.
macro(kestrava_find_gtest)
  if(KESTRAVA_GTEST_SOURCE_DIR)
    if(NOT EXISTS ${KESTRAVA_GTEST_SOURCE_DIR}/CMakeLists.txt)
      message(FATAL_ERROR "No GoogleTest sources in ${KESTRAVA_GTEST_SOURCE_DIR}: install libgtest-dev")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    add_subdirectory(${KESTRAVA_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/third_party/googletest
                     EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
endmacro()
