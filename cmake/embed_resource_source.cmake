# Writes OUTPUT, a C++ source holding the bytes of INPUT as the resource TYPE ID (see
# embed_resources.cmake). Run as cmake -P at build time.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp "// Generated from ${INPUT}; do not edit.
#include \"platform/linux/embedded_resource_entry.h\"

namespace {
const unsigned char kBytes[${size} + 1] = {
    ${bytes}};
}  // namespace

KESTRAVA_EMBEDDED_RESOURCE(\"${TYPE}\", ${ID}, kBytes, ${size});
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
