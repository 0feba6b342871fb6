# kestrava_compile_translations(<out-var> OUTPUT_DIR <dir> TS_FILES <file.ts>...)
#
# Compiles Qt translation sources (.ts) into the .qm files the kit's translator resources are
# ("translator:lang_cn" -> lang_cn.qm), at build time with Qt's lrelease, into OUTPUT_DIR. Sets
# <out-var> to the .qm paths: list them as sources of a target (or in a custom target) so that
# they are built, copy them into a skin folder, or embed them with qt_add_resources.
function(kestrava_compile_translations out_var)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "TS_FILES" ${ARGN})
  if(NOT ARG_OUTPUT_DIR OR NOT ARG_TS_FILES)
    message(FATAL_ERROR "kestrava_compile_translations needs OUTPUT_DIR and TS_FILES")
  endif()
  find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
  set(qm_files)
  foreach(ts ${ARG_TS_FILES})
    get_filename_component(ts_path ${ts} ABSOLUTE)
    get_filename_component(ts_name ${ts} NAME_WE)
    set(qm ${ARG_OUTPUT_DIR}/${ts_name}.qm)
    add_custom_command(
      OUTPUT ${qm}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
      COMMAND Qt6::lrelease -silent ${ts_path} -qm ${qm}
      DEPENDS ${ts_path}
      COMMENT "Compiling translation ${ts_name}.qm"
      VERBATIM)
    list(APPEND qm_files ${qm})
  endforeach()
  set(${out_var} ${qm_files} PARENT_SCOPE)
endfunction()

# kestrava_merge_translations(<out-var> OUTPUT <file.qm> TS_FILES <file.ts>...)
#
# Compiles several .ts sources into one .qm, for a translator resource whose texts come from
# more than one part of the program (the main window's and the macro editor's). Sets <out-var>
# to the .qm path.
function(kestrava_merge_translations out_var)
  cmake_parse_arguments(ARG "" "OUTPUT" "TS_FILES" ${ARGN})
  if(NOT ARG_OUTPUT OR NOT ARG_TS_FILES)
    message(FATAL_ERROR "kestrava_merge_translations needs OUTPUT and TS_FILES")
  endif()
  find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
  set(ts_paths)
  foreach(ts ${ARG_TS_FILES})
    get_filename_component(ts_path ${ts} ABSOLUTE)
    list(APPEND ts_paths ${ts_path})
  endforeach()
  get_filename_component(qm_dir ${ARG_OUTPUT} DIRECTORY)
  get_filename_component(qm_name ${ARG_OUTPUT} NAME)
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${qm_dir}
    COMMAND Qt6::lrelease -silent ${ts_paths} -qm ${ARG_OUTPUT}
    DEPENDS ${ts_paths}
    COMMENT "Compiling translation ${qm_name}"
    VERBATIM)
  set(${out_var} ${ARG_OUTPUT} PARENT_SCOPE)
endfunction()
