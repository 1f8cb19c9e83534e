# Included by the top level: builds this folder with clang as a project of its own and runs each
# target a bounded number of times as a CTest test (label fuzz). fuzz/run.sh makes the long runs.
find_program(PLIMO_CLANGXX NAMES clang++ clang++-14)
if(NOT PLIMO_CLANGXX)
    message(STATUS "clang++ not found: no fuzz targets")
    return()
endif()

include(ExternalProject)
ExternalProject_Add(plimo_fuzz
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${PLIMO_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND "")

set(PLIMO_FUZZ_SMOKE_RUNS 50000 CACHE STRING "Mutated inputs per fuzz target in the test run")
file(GLOB fuzz_targets RELATIVE ${CMAKE_CURRENT_LIST_DIR}/corpus ${CMAKE_CURRENT_LIST_DIR}/corpus/*)
foreach(target ${fuzz_targets})
    add_test(NAME ${target}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/smoke.sh ${CMAKE_BINARY_DIR}/fuzz/${target}
                     ${CMAKE_CURRENT_LIST_DIR}/corpus/${target} ${CMAKE_BINARY_DIR}/fuzz-work/${target}
                     ${PLIMO_FUZZ_SMOKE_RUNS})
    set_tests_properties(${target} PROPERTIES LABELS fuzz TIMEOUT 600)
endforeach()

# The long-run script itself: a finding fails it and names the reproducer.
add_test(NAME FuzzRunReportsFindings COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-test.sh)
set_tests_properties(FuzzRunReportsFindings PROPERTIES LABELS fuzz TIMEOUT 60)
