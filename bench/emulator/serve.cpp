// Serves one folder over HTTP on 127.0.0.1 (a free port, printed on the first line) for the
// browser side of the emulator benchmark; runs until it is killed.
// Usage: plimo-bench-emulator-serve <folder>
#include <httplib.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    httplib::Server server;
    if (!server.set_mount_point("/", argv[1])) {
        std::fprintf(stderr, "no folder %s\n", argv[1]);
        return 1;
    }
    // The emulator compiles its module with instantiateStreaming, which wants this type.
    server.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
    server.set_file_extension_and_mimetype_mapping("swf", "application/x-shockwave-flash");
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return 1;
    std::printf("%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
