# The Flash emulator's files, an npm package pinned in package.json and its lock: npm ci in the
# build tree (its downloads cached there), then the three files the engine loads and the
# licences into bin/runtime/emulator beside the launcher, and into the installation.
find_program(PLIMO_NPM npm)
if(NOT PLIMO_NPM)
    message(FATAL_ERROR "PLIMO_WITH_EMULATOR needs npm to fetch the Flash emulator's package: install "
                        "Debian's npm (scripts/install-deps.sh does), or configure with -DPLIMO_WITH_EMULATOR=OFF")
endif()

set(emulator_npm_dir ${CMAKE_BINARY_DIR}/emulator-npm)
set(emulator_package ${emulator_npm_dir}/node_modules/@ruffle-rs/ruffle)
set(emulator_dest ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/runtime/emulator)
set(emulator_source ${CMAKE_CURRENT_LIST_DIR})

add_custom_command(
    OUTPUT ${emulator_npm_dir}/npm-ci.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${emulator_npm_dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${emulator_source}/package.json
            ${emulator_source}/package-lock.json ${emulator_npm_dir}
    COMMAND ${CMAKE_COMMAND} -DNPM=${PLIMO_NPM} -DDIR=${emulator_npm_dir} -P ${emulator_source}/NpmCi.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${emulator_npm_dir}/npm-ci.stamp
    DEPENDS ${emulator_source}/package.json ${emulator_source}/package-lock.json ${emulator_source}/NpmCi.cmake
    COMMENT "npm ci: the Flash emulator's package"
    VERBATIM)
add_custom_command(
    OUTPUT ${emulator_dest}/ruffle.js
    COMMAND ${CMAKE_COMMAND} -DPACKAGE=${emulator_package} -DDEST=${emulator_dest}
            -P ${emulator_source}/CopyEmulatorFiles.cmake
    DEPENDS ${emulator_npm_dir}/npm-ci.stamp ${emulator_source}/CopyEmulatorFiles.cmake
    COMMENT "The Flash emulator's files into bin/runtime/emulator"
    VERBATIM)
add_custom_target(emulator-files ALL DEPENDS ${emulator_dest}/ruffle.js)

# Beside the executable, where the launcher looks (app/CMakeLists.txt).
if(WIN32)
    set(emulator_install_dir ${CMAKE_INSTALL_BINDIR}/runtime/emulator)
else()
    set(emulator_install_dir lib/plimo-launcher/runtime/emulator)
endif()
install(DIRECTORY ${emulator_dest}/ DESTINATION ${emulator_install_dir})
# The engine module beside the executable.
if(WIN32)
    install(TARGETS plimo-emulator LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
    install(TARGETS plimo-emulator LIBRARY DESTINATION lib/plimo-launcher)
endif()
