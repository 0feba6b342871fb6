# The build-time tools that draw the skin (the SVG renderer, the icon generator, the keyboard
# picture) run on the build machine. A cross-build makes them from the same sources with the
# host's compiler and Qt in <build>/host-tools and imports them under their usual names;
# kestrava_tool_depends() gives what a custom command that runs one lists in its DEPENDS.

set(KESTRAVA_HOST_TOOL_NAMES kestrava-svg-render kestrava-icon-generator kestrava-keyboard-picture)

if(CMAKE_CROSSCOMPILING AND KESTRAVA_BUILD_QT)
  include(ExternalProject)
  set(KESTRAVA_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
  set(host_tool_paths
    ${KESTRAVA_HOST_TOOLS_DIR}/tools/kestrava-svg-render
    ${KESTRAVA_HOST_TOOLS_DIR}/tools/kestrava-icon-generator
    ${KESTRAVA_HOST_TOOLS_DIR}/tools/keyboard_picture/kestrava-keyboard-picture)
  set(launchers)
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER)
      list(APPEND launchers -DCMAKE_${lang}_COMPILER_LAUNCHER=${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
  ExternalProject_Add(kestrava_host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${KESTRAVA_HOST_TOOLS_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_BUILD_TESTS=OFF
               -DKESTRAVA_WERROR=${KESTRAVA_WERROR} ${launchers}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${KESTRAVA_HOST_TOOL_NAMES}
    INSTALL_COMMAND ""
    # The sub-build decides for itself what is out of date.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${host_tool_paths})
  foreach(tool path IN ZIP_LISTS KESTRAVA_HOST_TOOL_NAMES host_tool_paths)
    add_executable(${tool} IMPORTED GLOBAL)
    set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${path})
    set(KESTRAVA_TOOL_DEPENDS_${tool} kestrava_host_tools ${path})
  endforeach()
endif()

function(kestrava_tool_depends out_var tool)
  if(DEFINED KESTRAVA_TOOL_DEPENDS_${tool})
    set(${out_var} ${KESTRAVA_TOOL_DEPENDS_${tool}} PARENT_SCOPE)
  else()
    set(${out_var} ${tool} PARENT_SCOPE)
  endif()
endfunction()
