# Helpers shared by the library and its variants (the Win32 emulation build
# compiles the same layers with the Win32 backend on Linux).

set(TAVLO_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

# The file names of the two libraries, defined here only for the build and
# the install. The C++ library is
# libtavlocpp.a (tavlocpp.lib with MSVC), so that -ltavlo can only mean the C
# interface: libtavlo.so.MAJOR (with the libtavlo.so link for building), or
# tavlo.dll with its import library tavlo.lib (libtavlo.dll.a with MinGW).
# The .NET assembly loads the C interface by the name "tavlo", which
# dotnet/Directory.Build.props holds for the managed side (TavloNativeName):
# the two must agree.
set(TAVLO_CPP_LIBRARY_NAME tavlocpp)
set(TAVLO_CAPI_LIBRARY_NAME tavlo)

# The layers in map order. A folder named after a platform (linux/, windows/)
# inside a layer belongs to that platform's build only.
set(TAVLO_LAYERS misc hid hid/virtual hid/preparsed hidpp hidpp10 hidpp20 native launcher sim)

# What an installed copy offers a C++ consumer: the headers of these folders
# (not their platform folders), without the library's own internals below.
# scripts/legs/10-install-consumer.sh checks that every installed header finds
# what it includes.
set(TAVLO_PUBLIC_LAYERS misc hid hid/virtual hidpp hidpp10 hidpp20 native launcher sim)
set(TAVLO_PRIVATE_HEADERS
    misc/Environment.h misc/ProcessExit.h
    hid/DeviceBackend.h hid/HotplugDevices.h hid/PlatformBackend.h hid/ReportRouting.h hid/virtual/VirtualBackend.h
    native/BatteryState.h native/BatteryTracker.h native/BatteryVoltageMap.h
    native/DeviceFailures.h native/DeviceSession.h native/DeviceWatch.h native/KnownDevices.h native/WorkerPool.h
    launcher/CommandLine.h
    sim/LineIndex.h sim/ScenarioDevice.h sim/ScenarioNode.h sim/ScenarioReaders.h sim/ScenarioTimeline.h)

# Installs the public headers of `platform`'s build under `destination`, by folder.
function(tavlo_install_headers destination platform)
    set(src ${TAVLO_SOURCE_DIR}/src)
    foreach(layer ${TAVLO_PUBLIC_LAYERS})
        file(GLOB headers RELATIVE ${src} CONFIGURE_DEPENDS ${src}/${layer}/*.h)
        list(REMOVE_ITEM headers ${TAVLO_PRIVATE_HEADERS})
        list(TRANSFORM headers PREPEND ${src}/)
        install(FILES ${headers} DESTINATION ${destination}/${layer})
    endforeach()
    # The category of std::system_error's codes from Win32 calls.
    if(platform STREQUAL "windows")
        install(FILES ${src}/misc/windows/ErrorCategory.h DESTINATION ${destination}/misc/windows)
    endif()
    # The launcher's headers were once in native/: a header there under each
    # old name forwards to launcher/, so that programs written against the old
    # paths build unchanged.
    file(GLOB launcher_headers RELATIVE ${src}/launcher CONFIGURE_DEPENDS ${src}/launcher/*.h)
    set(forwarding_dir ${CMAKE_CURRENT_BINARY_DIR}/forwarding/native)
    foreach(header ${launcher_headers})
        if("launcher/${header}" IN_LIST TAVLO_PRIVATE_HEADERS)
            continue()
        endif()
        file(CONFIGURE OUTPUT ${forwarding_dir}/${header}
            CONTENT "#pragma once\n// Moved to launcher/${header}; this path keeps working.\n#include \"launcher/${header}\"\n")
        install(FILES ${forwarding_dir}/${header} DESTINATION ${destination}/native)
    endforeach()
endfunction()

# The sources of every layer, with the platform folders of `platform`. A third
# argument names another platform for the device layers alone (misc, hid): the
# Win32 emulation build takes their windows/ folders and linux/ for the rest.
function(tavlo_library_sources out platform)
    set(device_platform ${platform})
    if(ARGC GREATER 2)
        set(device_platform ${ARGV2})
    endif()
    set(sources)
    foreach(layer ${TAVLO_LAYERS})
        file(GLOB layer_sources CONFIGURE_DEPENDS ${TAVLO_SOURCE_DIR}/src/${layer}/*.cpp)
        list(APPEND sources ${layer_sources})
        if(layer STREQUAL "hid" OR layer STREQUAL "misc")
            set(layer_platform ${device_platform})
        else()
            set(layer_platform ${platform})
        endif()
        file(GLOB platform_sources CONFIGURE_DEPENDS
            ${TAVLO_SOURCE_DIR}/src/${layer}/${layer_platform}/*.cpp)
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

# The tavlo command's core: all of tools/tavlo but main.cpp, as a static
# library over `library` (the tavlo library, or the fuzz build's instrumented
# copy of it). The command, its tests and the fuzz targets link it.
function(tavlo_add_tool_core target library)
    file(GLOB sources CONFIGURE_DEPENDS ${TAVLO_SOURCE_DIR}/tools/tavlo/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${TAVLO_SOURCE_DIR}/tools/tavlo)
    target_link_libraries(${target} PUBLIC ${library} nlohmann_json::nlohmann_json)
    tavlo_warnings(${target})
endfunction()

function(tavlo_configure_library target platform)
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${TAVLO_SOURCE_DIR}/src>
        $<INSTALL_INTERFACE:include/tavlo>)
    target_link_libraries(${target} PUBLIC Threads::Threads
        PRIVATE $<BUILD_INTERFACE:nlohmann_json::nlohmann_json>)
    # misc/Version.cpp: the one version number.
    target_compile_definitions(${target} PRIVATE TAVLO_VERSION_TEXT="${PROJECT_VERSION}")
    if(platform STREQUAL "windows" AND WIN32)
        target_link_libraries(${target} PUBLIC setupapi hid cfgmgr32 user32)
    endif()
    tavlo_warnings(${target})
endfunction()
