# Reads the firmware image back out of the built `update` (its --write-firmware option, which
# goes through the same resource lookup as the upgrade) and compares it with the generated one.
#   cmake -DUPDATE=<update> -DIMAGE=<firmware_115.bin> -DOUTPUT=<scratch file>
#         [-DEMULATOR=<what runs a cross-built program>] -P this-file
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${EMULATOR} ${UPDATE} --write-firmware ${OUTPUT}
  RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 20)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "update --write-firmware failed (${status}): ${errors}")
endif()
file(SIZE ${OUTPUT} written)
file(SIZE ${IMAGE} expected)
if(NOT written EQUAL expected)
  message(FATAL_ERROR "update carries ${written} bytes, the generated image has ${expected}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${IMAGE} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the image update carries differs from ${IMAGE}")
endif()
message(STATUS "update carries the generated image (${written} bytes)")
