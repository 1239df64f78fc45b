# cmake -DSOURCE_DIR=... [-DCOMPILE_COMMANDS=build/compile_commands.json] -P OptimisationTest.cmake
# Which configurations compile our sources at -O3, and, given a build's compile commands, that the build
# compiles every one of our sources as the Release build does: at -O3 wherever JUCE's own sources are
# optimised at all, at JUCE's level where they are not.
cmake_minimum_required(VERSION 3.22)
include("${SOURCE_DIR}/cmake/Optimisation.cmake")

set(failures 0)
macro(expect what actual expected)
    if(NOT "${actual}" STREQUAL "${expected}")
        message(SEND_ERROR "${what}: got '${actual}', expected '${expected}'")
        math(EXPR failures "${failures} + 1")
    endif()
endmacro()

# build type | CMAKE_CXX_FLAGS | the build type's own flags | whether our sources take -O3
set(cases
    "Release||-O3 -DNDEBUG|TRUE"
    "RelWithDebInfo||-O2 -g -DNDEBUG|TRUE"
    "MinSizeRel||-Os -DNDEBUG|TRUE"
    "None|-O2 -g||TRUE"
    "None|-g -O2 -ffile-prefix-map=/src=. -fstack-protector-strong -Wformat||TRUE"
    "None|-O||TRUE"
    "None|-Ofast||TRUE"
    "None|-O2 -O0||FALSE"
    "None|-O2 -Og||FALSE"
    "None|-g||FALSE"
    "None|-Wl,-O1||FALSE"
    "None|||FALSE"
    "Release|-O0|-O3 -DNDEBUG|TRUE"
    "Debug||-g|FALSE"
    "Debug|-O2|-g|FALSE")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 config)
    list(GET fields 1 CMAKE_CXX_FLAGS)
    list(GET fields 2 configFlags)
    list(GET fields 3 expected)
    string(TOUPPER "${config}" upper)
    set(CMAKE_CXX_FLAGS_${upper} "${configFlags}")
    vorn_config_optimises("${config}" optimises)
    expect("${config} with CMAKE_CXX_FLAGS '${CMAKE_CXX_FLAGS}' and '${configFlags}'" "${optimises}" "${expected}")
endforeach()

if(COMPILE_COMMANDS)
    file(STRINGS "${COMPILE_COMMANDS}" lines REGEX "^  \"(command|file)\": ")
    set(juceLevel "")
    set(ours "")
    set(command "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^  \"command\": \"(.*)\",?$")
            set(command "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^  \"file\": \"(.*)\"")
            set(file "${CMAKE_MATCH_1}")
            vorn_optimisation_level("${command}" level)
            if(file MATCHES "/juce_core/juce_core\\.cpp$")
                set(juceLevel "${level}")
            elseif(file MATCHES "^${SOURCE_DIR}/(engine|ui|resources|modules|editor|legacy)/")
                list(APPEND ours "${file}|${level}")
            endif()
        endif()
    endforeach()
    if(juceLevel STREQUAL "" OR NOT ours)
        message(SEND_ERROR "${COMPILE_COMMANDS} lists no JUCE source or none of ours")
        math(EXPR failures "${failures} + 1")
    endif()
    vorn_level_optimises("${juceLevel}" juceOptimised)
    if(juceOptimised)
        set(expected "-O3")
    else()
        set(expected "${juceLevel}")
    endif()
    foreach(entry IN LISTS ours)
        string(REPLACE "|" ";" entry "${entry}")
        list(GET entry 0 file)
        list(GET entry 1 level)
        expect("optimisation of ${file}, JUCE's being ${juceLevel}" "${level}" "${expected}")
    endforeach()
endif()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} failed")
endif()
