# Turns the LCD-style font file into a C++ byte array for the digital labels and the routing display.
#
#   cmake -DFONT_FILE=<font.ttf> -DOUTPUT_DIR=<dir> -P embed_lcd_font.cmake
#
# Writes <dir>/QelDigitalLabelFont.h and <dir>/QelDigitalLabelFont.cpp. The array holds the font's
# bytes followed by two zero bytes; the header declares it with its full length so that users take
# the font size from the array itself (resource_QelDigitalLabel_ehsmb_ttfSize), never from a literal.
# Files are only replaced when their content changes, so an unchanged font rebuilds nothing.

cmake_minimum_required (VERSION 3.22)

if (NOT FONT_FILE OR NOT OUTPUT_DIR)
    message (FATAL_ERROR "embed_lcd_font.cmake needs FONT_FILE and OUTPUT_DIR")
endif()
if (NOT EXISTS "${FONT_FILE}")
    message (FATAL_ERROR "LCD font not found: ${FONT_FILE} (install the Debian package fonts-dseg)")
endif()

file (SIZE "${FONT_FILE}" fontSize)
math (EXPR arraySize "${fontSize} + 2")
get_filename_component (fontName "${FONT_FILE}" NAME)

file (READ "${FONT_FILE}" hex HEX)
string (APPEND hex "0000")
# 0x.. per byte, 24 bytes per line.
string (LENGTH "${hex}" hexLength)
set (bytes "")
set (offset 0)
while (offset LESS hexLength)
    string (SUBSTRING "${hex}" ${offset} 48 line)
    string (REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," line "${line}")
    string (APPEND bytes "    ${line}\n")
    math (EXPR offset "${offset} + 48")
endwhile()

set (headerText "// Generated at build time from ${fontName} by scripts/embed_lcd_font.cmake: do not edit.
#pragma once

// The digital labels' and the routing display's LCD-style typeface: the TrueType file followed by
// two zero bytes. Internal to the plug-in: hidden from the deliverables' exported symbols.
__attribute__ ((visibility (\"hidden\"))) extern const unsigned char resource_QelDigitalLabel_ehsmb_ttf[${arraySize}];

// Bytes of font data, without the two trailing zeros: the size to hand to
// juce::Typeface::createSystemTypefaceFor.
constexpr int resource_QelDigitalLabel_ehsmb_ttfSize = (int) sizeof (resource_QelDigitalLabel_ehsmb_ttf) - 2;
")

set (sourceText "// Generated at build time from ${fontName} by scripts/embed_lcd_font.cmake: do not edit.
#include \"QelDigitalLabelFont.h\"

const unsigned char resource_QelDigitalLabel_ehsmb_ttf[${arraySize}] = {
${bytes}};
")

function (write_if_changed path text)
    file (WRITE "${path}.tmp" "${text}")
    file (COPY_FILE "${path}.tmp" "${path}" ONLY_IF_DIFFERENT)
    file (REMOVE "${path}.tmp")
endfunction()

file (MAKE_DIRECTORY "${OUTPUT_DIR}")
write_if_changed ("${OUTPUT_DIR}/QelDigitalLabelFont.h" "${headerText}")
write_if_changed ("${OUTPUT_DIR}/QelDigitalLabelFont.cpp" "${sourceText}")
