# The Debian package of the launcher: `cpack -G DEB` in the build tree. It holds what
# `cmake --install` lays out, under /usr; the runtime dependencies come from the binary.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plimo-launcher)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR PlimoMerovik)
set(CPACK_PACKAGE_CONTACT "Plimo maintainers <maintainers@plimo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "launcher for the Flash game Plimo")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Signs in to the Plimo game portal, lists its servers and runs the chosen server's game in a "
    "window of its own through the Flash standalone projector, which is not part of this package: "
    "each player puts it at ~/.local/share/PlimoMerovik/Plimo Launcher/runtime/flashplayer_sa.exe.")
if(PLIMO_WITH_EMULATOR)
    # The web engine's libraries come from the binary's dependencies; the emulator's files are in
    # lib/plimo-launcher/runtime/emulator.
    string(CONCAT CPACK_PACKAGE_DESCRIPTION
        "Signs in to the Plimo game portal, lists its servers and runs the chosen server's game in a "
        "window of its own, played by the open-source Flash emulator Ruffle (in this package) or by the "
        "Flash standalone projector, which is not part of this package: each player who wants it puts "
        "it at ~/.local/share/PlimoMerovik/Plimo Launcher/runtime/flashplayer_sa.exe.")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plug-ins, so invisible to the binary's own dependencies: the SVG icon engine and
# image reader (the password eye).
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt5svg5)
# The screens measure text with Arial's metrics; Liberation Sans has the same.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation2)
# A player's Windows projector runs through Wine (with the Win32 helper in lib/plimo-launcher/runtime).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine, wine64")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
