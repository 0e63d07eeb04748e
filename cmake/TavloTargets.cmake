# Helpers shared by the library and its variants (the Win32 emulation build
# compiles the same layers with the Win32 backend on Linux).

set(TAVLO_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

# The layers in map order. A folder named after a platform (linux/, windows/)
# inside a layer belongs to that platform's build only.
set(TAVLO_LAYERS misc hid hid/virtual hid/preparsed hidpp hidpp10 hidpp20 native sim)

function(tavlo_library_sources out platform)
    set(sources)
    foreach(layer ${TAVLO_LAYERS})
        file(GLOB layer_sources CONFIGURE_DEPENDS ${TAVLO_SOURCE_DIR}/src/${layer}/*.cpp)
        list(APPEND sources ${layer_sources})
        file(GLOB platform_sources CONFIGURE_DEPENDS ${TAVLO_SOURCE_DIR}/src/${layer}/${platform}/*.cpp)
        list(APPEND sources ${platform_sources})
    endforeach()
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Warnings for every target of ours.
function(tavlo_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra)
        if(TAVLO_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()

function(tavlo_configure_library target platform)
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${TAVLO_SOURCE_DIR}/src>
        $<INSTALL_INTERFACE:include/tavlo>)
    target_link_libraries(${target} PUBLIC Threads::Threads
        PRIVATE $<BUILD_INTERFACE:nlohmann_json::nlohmann_json>)
    if(platform STREQUAL "windows" AND WIN32)
        target_link_libraries(${target} PUBLIC setupapi hid cfgmgr32)
    endif()
    tavlo_warnings(${target})
endfunction()
