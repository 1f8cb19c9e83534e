# cmake -DNPM=<npm> -DDIR=<folder with package.json and package-lock.json> -P NpmCi.cmake
# Installs the locked packages into DIR/node_modules; downloads stay in DIR/npm-cache, so a
# later install of the same lock (a clean node_modules, a new build of this tree) reads them from there.
execute_process(
    COMMAND "${NPM}" ci --ignore-scripts --no-audit --no-fund --prefer-offline --loglevel=error
            --cache "${DIR}/npm-cache"
    WORKING_DIRECTORY "${DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    file(WRITE "${DIR}/npm-ci.log" "${output}")
    message(FATAL_ERROR
        "npm ci could not fetch the Flash emulator's package (no network, or the package registry "
        "cannot be reached?): npm said (also in ${DIR}/npm-ci.log):\n${output}\n"
        "Fix the connection and build again, or configure with -DPLIMO_WITH_EMULATOR=OFF to build "
        "the launcher without the emulator.")
endif()
