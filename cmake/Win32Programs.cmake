# The Win32 programs cross-compiled with mingw-w64 by the project in cmake/win32: the cookie
# hand-over the Linux launcher ships in runtime/ and runs under Wine before a Windows projector,
# and, for the wine tests, the Win32 core's driver and the Win32 projector stand-in.
set(plimo_win32_tests ${PLIMO_WINE_TESTS})

find_program(PLIMO_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT PLIMO_MINGW_CXX)
    if(plimo_win32_tests)
        message(FATAL_ERROR "The wine tests need g++-mingw-w64-x86-64-posix, wine and wine64: run "
                            "scripts/install-deps.sh, or configure with -DPLIMO_WINE_TESTS=OFF")
    endif()
    message(WARNING "No g++-mingw-w64-x86-64-posix: the cookie hand-over for a Windows projector run "
                    "through Wine is not built, and such a projector gets no cookies")
    return()
endif()

set(qt_includes "")
if(plimo_win32_tests)
    get_target_property(qt_core_includes Qt5::Core INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(qt_gui_includes Qt5::Gui INTERFACE_INCLUDE_DIRECTORIES)
    set(qt_includes ${qt_core_includes} ${qt_gui_includes})
    list(REMOVE_DUPLICATES qt_includes)
    list(FILTER qt_includes EXCLUDE REGEX "mkspecs")
    string(REPLACE ";" "|" qt_includes "${qt_includes}")
endif()

set(PLIMO_WIN32_BUILD ${CMAKE_BINARY_DIR}/win32)
set(PLIMO_WINE_HELPER ${CMAKE_BINARY_DIR}/bin/runtime/plimo-wine-helper.exe)
include(ExternalProject)
ExternalProject_Add(plimo_win32
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/win32
    BINARY_DIR ${PLIMO_WIN32_BUILD}
    LIST_SEPARATOR |
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
        -DCMAKE_BUILD_TYPE=Release
        -DPLIMO_WIN32_TESTS=${plimo_win32_tests}
        -DPLIMO_QT_INCLUDE_DIRS=${qt_includes}
        -DPLIMO_RUNTIME_OUTPUT_DIR=${CMAKE_BINARY_DIR}/bin/runtime
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${PLIMO_WINE_HELPER} ${PLIMO_WIN32_BUILD}/bin/plimo-win32-driver.exe
                     ${PLIMO_WIN32_BUILD}/bin/runtime/flashplayer_sa.exe)

# Beside the executable in its application folder (see app/), where the launcher looks first.
install(PROGRAMS ${PLIMO_WINE_HELPER} DESTINATION lib/plimo-launcher/runtime)
