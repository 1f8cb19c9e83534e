# The Windows launcher as a folder that runs as it is (`cmake --install` into it): the executable,
# the Qt libraries and plug-ins it loads, the compiler's runtime libraries, OpenSSL, a qt.conf and
# an empty runtime\ folder for the player's projector. scripts/build-windows.sh packs the folder
# into the installer (installer.nsi beside this file).

set(qt_libraries Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Svg)
foreach(library ${qt_libraries})
    install(FILES $<TARGET_FILE:${library}> DESTINATION .)
endforeach()

# Plug-in target, folder: the Windows platform, the native style of the message boxes, the image
# formats of the resources (svg, jpeg, gif, ico) and the svg icon engine.
set(qt_plugins
    Qt5::QWindowsIntegrationPlugin platforms
    Qt5::QWindowsVistaStylePlugin styles
    Qt5::QSvgPlugin imageformats
    Qt5::QJpegPlugin imageformats
    Qt5::QGifPlugin imageformats
    Qt5::QICOPlugin imageformats
    Qt5::QSvgIconPlugin iconengines)
while(qt_plugins)
    list(POP_FRONT qt_plugins plugin folder)
    if(NOT TARGET ${plugin})
        message(FATAL_ERROR "The Qt in CMAKE_PREFIX_PATH has no ${plugin}: the Windows launcher needs it")
    endif()
    install(FILES $<TARGET_FILE:${plugin}> DESTINATION ${folder})
endwhile()

# The compiler's own libraries, where the compiler says they are.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
    endif()
    install(FILES ${path} DESTINATION .)
endforeach()

# Qt's TLS backend is linked to OpenSSL's libraries.
foreach(dll libssl-3-x64.dll libcrypto-3-x64.dll)
    string(MAKE_C_IDENTIFIER ${dll} var)
    find_file(PLIMO_${var} ${dll} PATH_SUFFIXES bin openssl/bin NO_CMAKE_FIND_ROOT_PATH)
    if(NOT PLIMO_${var})
        message(FATAL_ERROR "No ${dll} in CMAKE_PREFIX_PATH (the OpenSSL that Qt's TLS was built with)")
    endif()
    install(FILES ${PLIMO_${var}} DESTINATION .)
endforeach()

# Without it Qt would also look for plug-ins under the prefix Qt was built in, a path of the build
# machine that any user of the player's machine could create.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qt.conf DESTINATION .)
install(DIRECTORY DESTINATION runtime)
