# cmake -DBUILD_DIR=build -DSTAGE=... -DVST3_DIR=... -DBUNDLE=... -DREADELF=... -P InstallTest.cmake
# Installs a build as a package build does (DESTDIR=STAGE, prefix /usr) into STAGE, emptied first, then
# checks that STAGE holds the built bundle in VST3_DIR and nothing else, and that no shared object of
# the installed bundle has a run path naming an absolute folder (one of the building machine's).
cmake_minimum_required(VERSION 3.22)

file(REMOVE_RECURSE "${STAGE}")
set(ENV{DESTDIR} "${STAGE}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
endif()

# Every folder and file the bundle adds to an empty staging folder: the folders down to it, the bundle
# and what the built bundle holds.
get_filename_component(name "${BUNDLE}" NAME)
file(RELATIVE_PATH installed "${STAGE}" "${VST3_DIR}/${name}")
set(expected "")
set(path "")
string(REPLACE "/" ";" parts "${installed}")
foreach(part IN LISTS parts)
    string(JOIN "/" path ${path} "${part}")
    list(APPEND expected "${path}")
endforeach()
file(GLOB_RECURSE bundleEntries LIST_DIRECTORIES true RELATIVE "${BUNDLE}" "${BUNDLE}/*")
foreach(entry IN LISTS bundleEntries)
    list(APPEND expected "${installed}/${entry}")
endforeach()

file(GLOB_RECURSE staged LIST_DIRECTORIES true RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT expected)
list(SORT staged)
if(NOT staged STREQUAL expected)
    list(JOIN staged "\n  " stagedText)
    list(JOIN expected "\n  " expectedText)
    message(FATAL_ERROR "cmake --install installed\n  ${stagedText}\nand should install only the bundle:\n  ${expectedText}")
endif()

file(GLOB_RECURSE objects "${VST3_DIR}/${name}/*.so")
if(NOT objects)
    message(FATAL_ERROR "no shared object in the installed ${VST3_DIR}/${name}")
endif()
foreach(object IN LISTS objects)
    execute_process(COMMAND "${READELF}" -d "${object}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${READELF} -d ${object} failed")
    endif()
    string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*" runPaths "${dynamic}")
    foreach(runPath IN LISTS runPaths)
        if(runPath MATCHES "\\[([^]]*:)?/")
            message(FATAL_ERROR "the installed ${object} has a run path into this machine's folders: ${runPath}")
        endif()
    endforeach()
endforeach()
