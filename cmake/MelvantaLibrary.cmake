# melvanta_add_library(name SOURCES ... DEPENDS ...): one static library per source folder, compiled
# once and linked by the plug-ins and the tests alike. It sees JUCE's headers only.
function(melvanta_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC melvanta_juce_headers ${ARG_DEPENDS})
    target_compile_options(${name} PRIVATE ${MELVANTA_WARNING_FLAGS})
endfunction()
