# Writes a program's manual page from its own --help and --version with help2man, adding a
# COMMANDS section made of each subcommand's --help. Run as a script at build time:
#   cmake -DPROGRAM=<exe> -DNAME=<text> -DSUBCOMMANDS=<a;b;...> -DWORK=<dir> -DOUTPUT=<file.1.gz>
#         -P man_page.cmake
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(include_text "[COMMANDS]\n")
foreach(sub IN LISTS SUBCOMMANDS)
  execute_process(COMMAND ${PROGRAM} ${sub} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${sub} --help failed (${rc})")
  endif()
  # Roff: a backslash is written \e, and a line may not start with a dot or an apostrophe.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND include_text ".SS ${sub}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${WORK}/commands.h2m "${include_text}")
get_filename_component(page ${OUTPUT} NAME_WE)
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --name=${NAME} --include=${WORK}/commands.h2m
          --output=${WORK}/${page}.1 ${PROGRAM}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM} (${rc})")
endif()
execute_process(COMMAND ${GZIP} -9nf ${WORK}/${page}.1 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${WORK}/${page}.1")
endif()
file(RENAME ${WORK}/${page}.1.gz ${OUTPUT})
