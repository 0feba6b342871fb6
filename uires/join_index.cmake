# Writes the skin's index: uires.idx followed by the index parts of other windows
# (<name>.idx.part, in name order), so that each window's resources are listed beside its files.
#   cmake -DOUTPUT=<file> -DINPUTS=<idx>|<part>... -P join_index.cmake
string(REPLACE "|" ";" inputs "${INPUTS}")
set(text "")
foreach(input ${inputs})
  file(READ ${input} part)
  string(APPEND text "${part}\n")
endforeach()
file(WRITE ${OUTPUT}.new "${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
