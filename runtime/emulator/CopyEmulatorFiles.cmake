# cmake -DPACKAGE=<node_modules/@ruffle-rs/ruffle> -DDEST=<runtime/emulator> -P CopyEmulatorFiles.cmake
# Copies the three files this engine loads: ruffle.js, and the core script and module of the
# "vanilla" build (the engine lacks the WebAssembly extensions of the other), with the licences.
# Their names change with each version; ruffle.js says which they are.
file(READ "${PACKAGE}/ruffle.js" loader)

# ...await(n?a.e(655).then(()=>a(655)):a.e(482).then(()=>a(482)))...: the chunk after ":" is vanilla.
string(REGEX MATCH "\\?[A-Za-z_$]+\\.e\\(([0-9]+)\\)\\.then\\([^:]*:[A-Za-z_$]+\\.e\\(([0-9]+)\\)" chunks "${loader}")
set(vanilla_chunk "${CMAKE_MATCH_2}")
# "core.ruffle."+{482:"f000...",655:"c801..."}[e]+".js"
string(REGEX MATCH "[{,]${vanilla_chunk}:\"([0-9a-f]+)\"" core "${loader}")
set(core_file "core.ruffle.${CMAKE_MATCH_1}.js")
# n?new URL(a(797),a.b):new URL(a(124),a.b) and 124(e,n,a){e.exports=a.p+"72a2....wasm"}
string(REGEX MATCH ":new URL\\([A-Za-z_$]+\\(([0-9]+)\\)" module "${loader}")
set(vanilla_module "${CMAKE_MATCH_1}")
string(REGEX MATCH "[{,]${vanilla_module}\\([^)]*\\){[^}]*\"([0-9a-f]+\\.wasm)\"" wasm "${loader}")
set(wasm_file "${CMAKE_MATCH_1}")

if(NOT vanilla_chunk OR NOT core OR NOT vanilla_module OR NOT wasm
   OR NOT EXISTS "${PACKAGE}/${core_file}" OR NOT EXISTS "${PACKAGE}/${wasm_file}")
    message(FATAL_ERROR "Cannot tell the vanilla core script and module in ${PACKAGE}/ruffle.js: "
                        "this version of the package lays its loader out differently; look at the "
                        "version pinned in runtime/emulator/package.json")
endif()

file(REMOVE_RECURSE "${DEST}")
file(MAKE_DIRECTORY "${DEST}")
foreach(name ruffle.js ${core_file} ${wasm_file} LICENSE_MIT LICENSE_APACHE)
    file(COPY "${PACKAGE}/${name}" DESTINATION "${DEST}")
endforeach()
