# One JUCE configuration for every target.
#
# The plug-in targets compile their own copy of the JUCE modules (the VST3 wrapper needs its
# JucePlugin_* definitions). Our own code is compiled once, into static libraries that see only
# JUCE's headers through melvanta_juce_headers. Test programs link melvanta_juce, which compiles
# the same modules with the same definitions once more: a program never links two JUCE copies.

set(MELVANTA_JUCE_MODULES
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_dsp)

set(MELVANTA_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # VST3 hands a plug-in controllers, pitch bend and aftertouch only through these parameters;
    # the generator passes them through and records them, so the emulation stays on.
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=1)

# The warnings our own code is compiled with (never JUCE's module sources, whose headers we see
# as system headers). The -Wno- flags quiet known false positives of GCC 12 inside JUCE's headers.
set(MELVANTA_WARNING_FLAGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND MELVANTA_WARNING_FLAGS -Wno-dangling-pointer -Wno-stringop-overflow -Wno-array-bounds)
endif()
if(MELVANTA_WARNINGS_AS_ERRORS)
    list(APPEND MELVANTA_WARNING_FLAGS -Werror)
endif()

add_library(melvanta_juce STATIC)
target_link_libraries(melvanta_juce
    PRIVATE
        ${MELVANTA_JUCE_MODULES}
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        PkgConfig::CODECS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        juce::juce_recommended_config_flags)
target_compile_definitions(melvanta_juce
    PUBLIC ${MELVANTA_JUCE_DEFINITIONS}
    INTERFACE $<TARGET_PROPERTY:melvanta_juce,COMPILE_DEFINITIONS>)
target_include_directories(melvanta_juce SYSTEM
    INTERFACE $<TARGET_PROPERTY:melvanta_juce,INCLUDE_DIRECTORIES>)
target_compile_options(melvanta_juce PRIVATE -w)

# The headers alone, with exactly the definitions melvanta_juce is compiled with.
add_library(melvanta_juce_headers INTERFACE)
target_compile_definitions(melvanta_juce_headers
    INTERFACE $<TARGET_PROPERTY:melvanta_juce,COMPILE_DEFINITIONS>)
target_include_directories(melvanta_juce_headers SYSTEM
    INTERFACE $<TARGET_PROPERTY:melvanta_juce,INCLUDE_DIRECTORIES>)
target_link_libraries(melvanta_juce_headers INTERFACE juce::juce_recommended_config_flags)

# Applies our JUCE configuration to a plug-in or console target that compiles the modules itself.
function(melvanta_configure_juce_target target)
    target_compile_definitions(${target} PUBLIC ${MELVANTA_JUCE_DEFINITIONS})
    target_link_libraries(${target} PRIVATE
        ${MELVANTA_JUCE_MODULES}
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        PkgConfig::CODECS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        juce::juce_recommended_config_flags)
    # JUCE's module targets hand their folder over as a plain include path: our sources in this
    # target see it as a system folder, as they do everywhere else.
    target_include_directories(${target} SYSTEM PRIVATE ${JUCE_MODULES_DIR})
endfunction()
