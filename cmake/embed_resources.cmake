# kestrava_embed_resource(<target> TYPE <type> ID <number> FILE <file>)
# Puts a file into an executable as a resource that platform/executable_resource.h finds by type
# and number at run time. On Windows it is a resource of the executable (a resource script
# compiled by windres or rc). Elsewhere the bytes are compiled into the program as an entry of
# the linker section that the Linux lookup walks.

set(KESTRAVA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resource_source.cmake)

function(kestrava_embed_resource target)
  cmake_parse_arguments(R "" "TYPE;ID;FILE" "" ${ARGN})
  if(NOT R_TYPE OR NOT R_ID OR NOT R_FILE)
    message(FATAL_ERROR "kestrava_embed_resource(${target}): TYPE, ID and FILE are needed")
  endif()
  if(NOT R_TYPE MATCHES "^[A-Za-z][A-Za-z0-9_]*$" OR NOT R_ID MATCHES "^[0-9]+$")
    message(FATAL_ERROR "kestrava_embed_resource(${target}): TYPE is a word, ID a number")
  endif()
  get_filename_component(file ${R_FILE} ABSOLUTE)
  string(TOUPPER ${R_TYPE} type)
  set(stem ${CMAKE_CURRENT_BINARY_DIR}/${target}_resource_${type}_${R_ID})
  if(WIN32)
    # Resource compilers store type names in upper case and look them up without regard to case.
    file(CONFIGURE OUTPUT ${stem}.rc CONTENT "${R_ID} ${type} \"${file}\"\n")
    target_sources(${target} PRIVATE ${stem}.rc)
    set_source_files_properties(${stem}.rc PROPERTIES OBJECT_DEPENDS ${file})
  else()
    add_custom_command(
      OUTPUT ${stem}.cpp
      COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${stem}.cpp -DTYPE=${type} -DID=${R_ID}
              -P ${KESTRAVA_EMBED_SCRIPT}
      DEPENDS ${file} ${KESTRAVA_EMBED_SCRIPT}
      COMMENT "Embedding ${R_FILE} as resource ${type} ${R_ID}")
    target_sources(${target} PRIVATE ${stem}.cpp)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
endfunction()
