# melvanta_check_layers(): fails the configuration when a file includes a folder that its target
# does not link, or when a lower layer includes (or links) a higher one. Called once every target
# exists; the links it checks against are the targets' own, so a new dependency is declared in
# CMake before any code may use it. cmake/check-layers.py reads the map written here.
#
# The layers, bottom to top; folders on one line share a layer. Folders not named here (tests,
# bench, fuzz, tools) have no layer and may include whatever they link.
set(MELVANTA_LAYERS
    "platform"
    "core"
    "theory registry transcription"
    "algorithms llm"
    "generator receiver"
    "ui"
    "plugins")

find_package(Python3 COMPONENTS Interpreter REQUIRED)

function(_melvanta_layer_targets directory out)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _melvanta_layer_targets(${subdirectory} nested)
        list(APPEND targets ${nested})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The link items of one target property, as target names where they name a target of this build.
function(_melvanta_layer_links target property out)
    get_target_property(items ${target} ${property})
    set(names)
    if(items)
        foreach(item IN LISTS items)
            # Generator expressions (link-only items, per-target JUCE links) grant no headers.
            if(item MATCHES "\\$<" OR NOT TARGET ${item})
                continue()
            endif()
            get_target_property(aliased ${item} ALIASED_TARGET)
            if(aliased)
                set(item ${aliased})
            endif()
            list(APPEND names ${item})
        endforeach()
    endif()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

function(melvanta_check_layers)
    _melvanta_layer_targets(${PROJECT_SOURCE_DIR} targets)
    string(JOIN "\n" lines "root\t${PROJECT_SOURCE_DIR}" "build\t${CMAKE_BINARY_DIR}")
    foreach(layer IN LISTS MELVANTA_LAYERS)
        string(APPEND lines "\nlayer\t${layer}")
    endforeach()

    foreach(target IN LISTS targets)
        get_target_property(imported ${target} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(type ${target} TYPE)
        string(APPEND lines "\ntarget\t${target}\t${type}")
        get_target_property(directory ${target} SOURCE_DIR)
        get_target_property(sources ${target} SOURCES)
        if(sources)
            foreach(source IN LISTS sources)
                if(source MATCHES "\\$<")
                    continue()
                endif()
                get_filename_component(source ${source} ABSOLUTE BASE_DIR ${directory})
                string(APPEND lines "\nsource\t${target}\t${source}")
            endforeach()
        endif()
        _melvanta_layer_links(${target} LINK_LIBRARIES links)
        foreach(link IN LISTS links)
            string(APPEND lines "\nlinks\t${target}\t${link}")
        endforeach()
        _melvanta_layer_links(${target} INTERFACE_LINK_LIBRARIES passes)
        foreach(link IN LISTS passes)
            string(APPEND lines "\npasses\t${target}\t${link}")
        endforeach()
    endforeach()

    # A changed check configures again; a changed include is caught at the next configuration, and
    # by the layering.ProjectTree test, which checks the tree as it is when the tests run.
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check-layers.py)
    set(map ${CMAKE_BINARY_DIR}/layers.map)
    file(WRITE ${map} "${lines}\n")
    execute_process(
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check-layers.py ${map}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE report
        ERROR_VARIABLE report)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${report}")
    endif()
endfunction()
