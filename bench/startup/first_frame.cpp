// Saves the first frame a program paints into its window: starts the program, watches the root
// window for its top-level windows, and grabs the one that maps (its _NET_WM_PID is the program)
// at the first paint that covers it whole, told by the Damage extension (no polling), and that is
// not the X server's own one-colour clearing of the window as it maps.
// Usage: plimo-bench-firstframe <out.png> <program> [args...]
//   prints "<us to mapped> <us to first frame>"
#include "RootWatch.h"

#include <xcb/damage.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

bool save(xcb_connection_t *c, xcb_window_t window, int width, int height, const char *path)
{
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
    if (!image || (image->depth != 24 && image->depth != 32)) {
        free(image);
        return false;
    }
    // 32 bits a pixel, little-endian BGRA: QImage's own layout for these formats.
    const QImage picture(xcb_get_image_data(image), width, height, width * 4,
                         image->depth == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The X server's own clearing of the window as it maps is one colour; the program's frame is not.
    const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image));
    const bool painted =
        std::any_of(pixels, pixels + width * height, [&](uint32_t p) { return p != pixels[0]; });
    const bool saved = painted && picture.copy().save(QString::fromLocal8Bit(path), "PNG");
    free(image);
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <out.png> <program> [args...]\n", argv[0]);
        return 2;
    }
    RootWatch watch;
    if (!watch.ok())
        return 1;
    xcb_connection_t *c = watch.connection();
    const xcb_query_extension_reply_t *damageExtension = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damageExtension || !damageExtension->present) {
        std::fprintf(stderr, "no Damage extension\n");
        return 1;
    }
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const uint8_t damageNotify = damageExtension->first_event + XCB_DAMAGE_NOTIFY;

    long mappedUs = -1;
    long paintedUs = -1;
    watch.start(argv + 2);

    // Damage is watched from each window's creation on, so that no paint after the map is missed.
    xcb_window_t mapped = XCB_NONE;
    int width = 0;
    int height = 0;
    bool saved = false;
    while (!saved) {
        xcb_generic_event_t *event = xcb_wait_for_event(c);
        if (!event)
            break;
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
            xcb_damage_create(c, xcb_generate_id(c), created->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            xcb_flush(c);
        } else if (type == XCB_MAP_NOTIFY && mapped == XCB_NONE) {
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if (watch.ownedByChild(map->window)) {
                mappedUs = watch.microsecondsSinceStart();
                mapped = map->window;
                xcb_get_geometry_reply_t *geometry =
                    xcb_get_geometry_reply(c, xcb_get_geometry(c, mapped), nullptr);
                width = geometry ? geometry->width : 0;
                height = geometry ? geometry->height : 0;
                free(geometry);
            }
        } else if (type == damageNotify && mapped != XCB_NONE) {
            const auto *damage = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            if (getenv("PLIMO_FIRSTFRAME_TRACE"))
                std::fprintf(stderr, "damage %u: %d,%d %dx%d\n", damage->drawable, damage->area.x,
                             damage->area.y, damage->area.width, damage->area.height);
            if (damage->drawable == mapped && damage->area.x == 0 && damage->area.y == 0 &&
                damage->area.width == width && damage->area.height == height) {
                const long at = watch.microsecondsSinceStart();
                saved = save(c, mapped, width, height, argv[1]);
                if (saved)
                    paintedUs = at;
            }
        }
        free(event);
    }
    watch.stop();
    std::printf("%ld %ld\n", mappedUs, paintedUs);
    return saved ? 0 : 1;
}
