# Embedded resources: fonts, icons, the overlay texture and the factory preset bank, compiled into
# the core library so that no deliverable needs anything installed beside it.
#
# - The sixteen `BinaryData` resources come from JUCE's binary-data generator; their table order is
#   the order of QEL_BINARY_RESOURCES below, which users of namedResourceList rely on.
# - The Roboto faces and the LCD font are taken from Debian packages at build time
#   (fonts-roboto-unhinted, fonts-dseg); their licences ship in resources/fonts.
# - The LCD font is not part of `BinaryData`: scripts/embed_lcd_font.cmake turns it into the byte
#   array of QelDigitalLabelFont.{h,cpp} in the build tree.
# - The texture is committed together with its generator, scripts/make_texture.py.

set (QEL_RESOURCES_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources")
set (QEL_ROBOTO_DIR "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF" CACHE PATH
     "Folder of the Roboto TrueType files (Debian package fonts-roboto-unhinted)")
set (QEL_LCD_FONT "/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf" CACHE FILEPATH
     "LCD-style TrueType font of the digital labels (Debian package fonts-dseg)")
set (QEL_FACTORY_BANK "${QEL_RESOURCES_DIR}/presets/factory_QEL-Vesk-X.qelveskAll" CACHE FILEPATH
     "Factory preset bank embedded in every deliverable")

# The fonts are copied into the build tree, so the embedded files are exactly what the build saw;
# configure_file re-runs CMake when a packaged font changes.
set (QEL_FONT_BUILD_DIR "${CMAKE_CURRENT_BINARY_DIR}/resources/fonts")
foreach (face Black Medium Regular)
    set (fontFile "${QEL_ROBOTO_DIR}/Roboto-${face}.ttf")
    if (NOT EXISTS "${fontFile}")
        message (FATAL_ERROR "${fontFile} not found: install the Debian package fonts-roboto-unhinted")
    endif()
    configure_file ("${fontFile}" "${QEL_FONT_BUILD_DIR}/Roboto-${face}.ttf" COPYONLY)
endforeach()

set (QEL_ICONS_DIR "${QEL_RESOURCES_DIR}/icons")
set (QEL_BINARY_RESOURCES
    "${QEL_FONT_BUILD_DIR}/Roboto-Black.ttf"
    "${QEL_FONT_BUILD_DIR}/Roboto-Medium.ttf"
    "${QEL_FONT_BUILD_DIR}/Roboto-Regular.ttf"
    "${QEL_FACTORY_BANK}"
    "${QEL_ICONS_DIR}/insert_drive_file-24px.svg"
    "${QEL_ICONS_DIR}/file_copy-24px.svg"
    "${QEL_ICONS_DIR}/content_paste-24px.svg"
    "${QEL_ICONS_DIR}/save-24px.svg"
    "${QEL_ICONS_DIR}/search-24px.svg"
    "${QEL_ICONS_DIR}/undo-24px.svg"
    "${QEL_ICONS_DIR}/redo-24px.svg"
    "${QEL_ICONS_DIR}/star_24dp.svg"
    "${QEL_ICONS_DIR}/star_filled_24dp.svg"
    "${QEL_RESOURCES_DIR}/texture/background_overlay_01.png"
    "${QEL_ICONS_DIR}/delete_24dp_.svg"
    "${QEL_ICONS_DIR}/file_copy_24dp_.svg")

juce_add_binary_data (qel_binary_data
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${QEL_BINARY_RESOURCES})

# JUCE's generator rule depends only on its list of inputs, not on the files themselves: make an
# edited icon, texture or bank regenerate the data.
add_custom_command (OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_qel_binary_data/JuceLibraryCode/BinaryData1.cpp"
                    APPEND DEPENDS ${QEL_BINARY_RESOURCES})

target_link_libraries (QelVeskX PUBLIC qel_binary_data)

# LCD font: generated at build time into the core library's own sources.
set (QEL_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
add_custom_command (
    OUTPUT "${QEL_GENERATED_DIR}/QelDigitalLabelFont.h" "${QEL_GENERATED_DIR}/QelDigitalLabelFont.cpp"
    COMMAND "${CMAKE_COMMAND}" "-DFONT_FILE=${QEL_LCD_FONT}" "-DOUTPUT_DIR=${QEL_GENERATED_DIR}"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/embed_lcd_font.cmake"
    DEPENDS "${QEL_LCD_FONT}" "${CMAKE_CURRENT_SOURCE_DIR}/scripts/embed_lcd_font.cmake"
    COMMENT "Embedding the LCD font"
    VERBATIM)
target_sources (QelVeskX PRIVATE "${QEL_GENERATED_DIR}/QelDigitalLabelFont.h" "${QEL_GENERATED_DIR}/QelDigitalLabelFont.cpp")
target_include_directories (QelVeskX PUBLIC "${QEL_GENERATED_DIR}")

# The committed texture must stay the output of its generator.
if (QEL_BUILD_TESTS)
    find_package (Python3 COMPONENTS Interpreter)
    if (Python3_FOUND)
        enable_testing()
        add_test (NAME Resources.TextureIsTheOutputOfItsGenerator
                  COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/scripts/make_texture.py"
                          --check "${QEL_RESOURCES_DIR}/texture/background_overlay_01.png")
    endif()
endif()
