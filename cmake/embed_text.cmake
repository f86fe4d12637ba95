# embed_text.cmake: turns the image text file INPUT into a C++ source OUTPUT that defines it as an
# array, so that a build without module resources still carries it inside the program. A byte list
# rather than a string literal: compilers limit the length of literals.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
  "// Generated from the carried image text; do not edit.\n"
  "#include \"firmware_text.h\"\n"
  "extern const char g_achFirmwareText[] = {\n${bytes}0};\n"
  "extern const std::size_t g_nFirmwareTextSize = ${size};\n")
