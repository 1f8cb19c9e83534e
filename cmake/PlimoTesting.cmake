find_package(Qt5 5.15 REQUIRED COMPONENTS Test)

# plimo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABEL unit|x11|wine] [TIMEOUT <seconds>] [ASSETS])
#   unit: runs on the offscreen platform, no display needed.
#   x11:  needs an X server (the test command runs CTest inside xvfb-run).
#   wine: belongs with the Win32 core run under Wine (tests/win32); sets no environment of its own.
#   ASSETS: links the compiled resource images.
function(plimo_add_test name)
    cmake_parse_arguments(T "ASSETS" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_LABEL)
        set(T_LABEL unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set(sources ${T_SOURCES})
    if(T_ASSETS)
        list(APPEND sources $<TARGET_OBJECTS:plimo_assets>)
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE plimo_testsupport Qt5::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
    if(T_LABEL STREQUAL "unit")
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
endfunction()

# plimo_add_wine_prefix(<test> FIXTURE <name> SCRIPT <script> PREFIX <folder> LABEL <label>)
#   <test> makes a Wine prefix with the script once for the tests that require the fixture, and
#   <test>Removed removes it after them; both hold the fixture's name as a resource lock, which
#   the tests that share the prefix (and its Wine server) take too.
function(plimo_add_wine_prefix test)
    cmake_parse_arguments(P "" "FIXTURE;SCRIPT;PREFIX;LABEL" "" ${ARGN})
    add_test(NAME ${test} COMMAND bash ${P_SCRIPT} ${PLIMO_WINE64} ${PLIMO_WINESERVER} ${P_PREFIX})
    add_test(NAME ${test}Removed COMMAND bash ${P_SCRIPT} ${PLIMO_WINE64} ${PLIMO_WINESERVER} ${P_PREFIX} --remove)
    set_tests_properties(${test} PROPERTIES LABELS ${P_LABEL} TIMEOUT 300 FIXTURES_SETUP ${P_FIXTURE}
                                            RESOURCE_LOCK ${P_FIXTURE})
    set_tests_properties(${test}Removed PROPERTIES LABELS ${P_LABEL} TIMEOUT 120 FIXTURES_CLEANUP ${P_FIXTURE}
                                                   RESOURCE_LOCK ${P_FIXTURE})
endfunction()
