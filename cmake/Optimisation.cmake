# VORN_OPTIMISATION_FLAGS: -O3 for our own sources wherever the build is optimised at all (Release,
# RelWithDebInfo, MinSizeRel, or no build type with a distribution's -O2 in CMAKE_CXX_FLAGS); empty where
# it is not (Debug, -O0, -Og). Our loops are written to vectorise, and GCC's -O2 vectorises only loops that
# need neither a scalar remainder nor a runtime alias check, so an -O2 build ran most of the DSP scalar, at
# two to three times the cost. So every optimised build, the test build included, runs the code the
# Release build ships. JUCE's sources keep the build's own flags.

# The optimisation level GCC takes from flags (a build's flags or a whole compile command): the last -O
# option, -O0 where there is none.
function(vorn_optimisation_level flags result)
    set(level "-O0")
    string(REGEX MATCHALL " -O[^ ]*" options " ${flags}")
    foreach(option IN LISTS options)
        string(STRIP "${option}" level)
    endforeach()
    set(${result} "${level}" PARENT_SCOPE)
endfunction()

# Whether a level optimises; -Og is for debugging.
function(vorn_level_optimises level result)
    if(level MATCHES "^-O([1-9]?|s|z|fast)$")
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Whether GCC optimises a configuration. Debug never does (JUCE's recommended flags add -O0 there).
function(vorn_config_optimises config result)
    string(TOUPPER "${config}" upper)
    vorn_optimisation_level("${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}" level)
    vorn_level_optimises("${level}" optimises)
    if(upper STREQUAL "DEBUG")
        set(optimises FALSE)
    endif()
    set(${result} ${optimises} PARENT_SCOPE)
endfunction()

set(VORN_OPTIMISATION_FLAGS "")
get_property(vorn_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(vorn_multi_config)
    set(optimised "")
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
        vorn_config_optimises("${config}" optimises)
        if(optimises)
            list(APPEND optimised "${config}")
        endif()
    endforeach()
    if(optimised)
        list(JOIN optimised "," configs)
        set(VORN_OPTIMISATION_FLAGS "$<$<CONFIG:${configs}>:-O3>")
    endif()
else()
    vorn_config_optimises("${CMAKE_BUILD_TYPE}" optimises)
    if(optimises)
        set(VORN_OPTIMISATION_FLAGS -O3)
    endif()
endif()
if(VORN_OPTIMISATION_FLAGS)
    message(STATUS "QN Vorn: our sources take ${VORN_OPTIMISATION_FLAGS} over the build's own optimisation")
endif()
