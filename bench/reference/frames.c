/* What one animation costs a lean program: three closing rings (3 px lines,
 * their alpha growing as they close in, optionally the red glow under each)
 * in an override-redirect window, 16 ms a frame, started by Ctrl+Alt+M.
 *
 *   frames lean|floor shaped|argb SCALE RADIUS white|red [outline]
 *
 * lean: each frame painted in shared memory, visiting only the pixels that
 * the last frame's rings or this frame's can touch, put with MIT-SHM (the
 * changed box only); a frame equal to the last is not put. floor: the same
 * frames painted before "ready" and only put, the least an animation can
 * cost. shaped: a depth-24 window shaped to the pixels at least a quarter
 * opaque, the 1-bit shape put the same way; argb: a depth-32 window for a
 * compositing manager. Neither waits for the server between frames. The
 * rings' radius is RADIUS logical pixels, 2 px a frame, as the overlay's
 * defaults; the window holds them as the overlay's does, 2 * ceil(RADIUS +
 * the line's reach) logical pixels a side, cut to the screen about its
 * centre (where the pointer starts). outline: a second tone 1 px wide each
 * side under every line (black under white, white under Red's dark line),
 * as the overlay's default look. Prints "ready", then plays one
 * animation per hotkey press until killed. */
#define _POSIX_C_SOURCE 200809L

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

enum { kTickNs = 16 * 1000 * 1000, kSpeed = 2, kRings = 3 };
/* Beyond a ring's circle: the line's half width, the outline, slack. */
static const double kRingReach = 1.5 + 1.0 + 2.0;
/* The floor's frames, all in shared memory at once, at most. */
static const size_t kFloorBytes = (size_t)512 << 20;

struct Look {
    int width, height, radius, glow, shaped, outline;
    double scale, cx, cy;
};

struct Box {
    int x0, y0, x1, y1; /* x1, y1 exclusive; empty when x0 >= x1 */
};

struct Out {
    xcb_connection_t *c;
    xcb_window_t window;
    xcb_pixmap_t bitmap;
    xcb_gcontext_t windowGc, bitmapGc;
    xcb_shm_seg_t segment;
    uint8_t *memory;
    size_t frameBytes, maskStride, maskBytes, slotBytes;
    int depth;
    struct Look look;
};

/* The rings of frame `frame`: device radius and progress, 0 radius when gone. */
static void ringsOf(const struct Look *look, int frame, double radius[kRings], double progress[kRings])
{
    const int spacing = look->radius / 10 + 6;
    for (int i = 0; i < kRings; ++i) {
        const int r = look->radius - kSpeed * frame - i * spacing;
        radius[i] = r > 0 ? r * look->scale : 0;
        progress[i] = r > 0 ? 1.0 - (double)r / look->radius : 0;
    }
}

static void over(float px[4], float a, float r, float g, float b)
{
    const float k = 1 - a;
    px[0] = a + px[0] * k;
    px[1] = r * a + px[1] * k;
    px[2] = g * a + px[2] * k;
    px[3] = b * a + px[3] * k;
}

/* What a line of half width `half` about `r` covers at `d`. */
static float band(const struct Look *look, float d, float r, float half)
{
    if (look->shaped)
        return fabsf(d - r) <= half ? 1.0f : 0.0f;
    const float outer = r + half + 0.5f - d, inner = r - half + 0.5f - d;
    return (outer < 0 ? 0 : outer > 1 ? 1 : outer) - (inner < 0 ? 0 : inner > 1 ? 1 : inner);
}

/* The pixel at `d` device pixels from the centre, as the window shows it. */
static uint32_t pixelAt(const struct Look *look, float d, const double radius[kRings], const double progress[kRings])
{
    float px[4] = {0, 0, 0, 0}; /* a, r, g, b, premultiplied */
    if (look->glow)
        for (int i = 0; i < kRings; ++i) {
            if (radius[i] <= 0 || d >= radius[i])
                continue;
            const float t = d / (float)radius[i], p = (float)progress[i];
            const float a = t < 0.7f ? p * (1.0f - t * (195.0f / 255.0f / 0.7f)) : p * (60.0f / 255.0f) * (1 - t) / 0.3f;
            over(px, a, 1, 0, 0);
        }
    for (int i = 0; i < kRings; ++i) {
        if (radius[i] <= 0)
            continue;
        const float r = (float)radius[i];
        const float alpha = (float)(int)(progress[i] * (look->glow ? 200 : 220)) / 255.0f;
        if (look->outline) {
            const float tone = band(look, d, r, 2.5f);
            if (tone > 0)
                over(px, tone * alpha, look->glow, look->glow, look->glow);
        }
        const float cover = band(look, d, r, 1.5f);
        if (cover > 0)
            over(px, cover * alpha, !look->glow, !look->glow, !look->glow);
    }
    if (look->shaped) {
        if (px[0] < 64.0f / 255.0f)
            return 0;
        return 0xff000000u | (uint32_t)(px[1] / px[0] * 255 + 0.5f) << 16 | (uint32_t)(px[2] / px[0] * 255 + 0.5f) << 8
               | (uint32_t)(px[3] / px[0] * 255 + 0.5f);
    }
    return (uint32_t)(px[0] * 255 + 0.5f) << 24 | (uint32_t)(px[1] * 255 + 0.5f) << 16
           | (uint32_t)(px[2] * 255 + 0.5f) << 8 | (uint32_t)(px[3] * 255 + 0.5f);
}

static int clampTo(double v, int size)
{
    return v < 0 ? 0 : v > size ? size : (int)v;
}

/* The pixels right of the centre in a row that a ring of `radius` can touch:
 * its line, or with the glow its whole disc. The frame is symmetric about
 * the centre, so a quarter of it is worked out and mirrored. */
static int ringSpan(const struct Look *look, double radius, double dy, int span[2])
{
    if (radius <= 0)
        return 0;
    const double reach = look->outline ? 3.5 : 2.5;
    const double outer = radius + reach, inner = look->glow ? 0 : radius - reach;
    if (fabs(dy) > outer)
        return 0;
    const double xo = sqrt(outer * outer - dy * dy), xi = inner > fabs(dy) ? sqrt(inner * inner - dy * dy) : 0;
    const double c = look->cx;
    span[0] = clampTo(xi > 0 ? floor(c + xi) - 1 : floor(c), look->width);
    span[1] = clampTo(ceil(c + xo), look->width);
    return span[0] < span[1];
}

/* Sorts the spans and joins those that overlap, so no pixel is visited twice. */
static int merge(int spans[][2], int n)
{
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && spans[j][0] < spans[j - 1][0]; --j) {
            const int x0 = spans[j][0], x1 = spans[j][1];
            spans[j][0] = spans[j - 1][0], spans[j][1] = spans[j - 1][1];
            spans[j - 1][0] = x0, spans[j - 1][1] = x1;
        }
    int out = 0;
    for (int i = 0; i < n; ++i) {
        if (out > 0 && spans[i][0] <= spans[out - 1][1]) {
            if (spans[i][1] > spans[out - 1][1])
                spans[out - 1][1] = spans[i][1];
            continue;
        }
        spans[out][0] = spans[i][0], spans[out][1] = spans[i][1];
        ++out;
    }
    return out;
}

static void addToBox(struct Box *box, int x, int y)
{
    if (box->x0 >= box->x1) {
        *box = (struct Box){x, y, x + 1, y + 1};
        return;
    }
    box->x0 = x < box->x0 ? x : box->x0;
    box->x1 = x >= box->x1 ? x + 1 : box->x1;
    box->y0 = y < box->y0 ? y : box->y0;
    box->y1 = y >= box->y1 ? y + 1 : box->y1;
}

static void store(const struct Look *look, uint32_t *pixels, uint8_t *mask, size_t maskStride, int x, int y,
                  uint32_t v, struct Box *box)
{
    if (x < 0 || y < 0 || x >= look->width || y >= look->height)
        return;
    uint32_t *pixel = pixels + (size_t)y * look->width + x;
    if (*pixel == v)
        return;
    *pixel = v;
    addToBox(box, x, y);
    if (look->shaped) {
        uint8_t *bits = mask + (size_t)y * maskStride + x / 8;
        *bits = v ? (uint8_t)(*bits | 1u << (x % 8)) : (uint8_t)(*bits & ~(1u << (x % 8)));
    }
}

/* Paints frame `frame` over frame `last` (-1: an empty buffer) in `pixels`
 * and `mask`, visiting only what either can touch; the box of the pixels
 * that changed. */
static struct Box paint(const struct Look *look, uint32_t *pixels, uint8_t *mask, size_t maskStride, int last,
                        int frame)
{
    double radius[kRings], progress[kRings], lastRadius[kRings], lastProgress[kRings];
    ringsOf(look, frame, radius, progress);
    ringsOf(look, last < 0 ? INT32_MAX / 4 : last, lastRadius, lastProgress);
    struct Box box = {0, 0, 0, 0};
    /* x and mirrorX - x lie alike about the centre, and rows likewise */
    const int mirrorX = (int)(2 * look->cx - 1 + 0.5), mirrorY = (int)(2 * look->cy - 1 + 0.5);
    for (int y = (int)floor(look->cy); y < look->height; ++y) {
        const float dy = (float)(y + 0.5 - look->cy);
        int spans[2 * kRings][2], n = 0;
        for (int i = 0; i < kRings; ++i) {
            n += ringSpan(look, radius[i], dy, spans[n]);
            n += ringSpan(look, lastRadius[i], dy, spans[n]);
        }
        n = merge(spans, n);
        for (int s = 0; s < n; ++s)
            for (int x = spans[s][0]; x < spans[s][1]; ++x) {
                const float dx = (float)(x + 0.5 - look->cx);
                const uint32_t v = pixelAt(look, sqrtf(dx * dx + dy * dy), radius, progress);
                store(look, pixels, mask, maskStride, x, y, v, &box);
                store(look, pixels, mask, maskStride, mirrorX - x, y, v, &box);
                store(look, pixels, mask, maskStride, x, mirrorY - y, v, &box);
                store(look, pixels, mask, maskStride, mirrorX - x, mirrorY - y, v, &box);
            }
    }
    return box;
}

static int framesOf(const struct Look *look)
{
    return (look->radius + kSpeed - 1) / kSpeed;
}

static xcb_visualid_t visualOf(const xcb_screen_t *screen, int depth)
{
    if (depth == screen->root_depth)
        return screen->root_visual;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        if (d.data->depth == depth)
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                    return v.data->visual_id;
    return 0;
}

static xcb_keycode_t keycodeOf(xcb_connection_t *c, uint32_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, (uint8_t)count), NULL);
    xcb_keycode_t found = 0;
    if (map) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = 0; k < count && !found; ++k)
            for (int j = 0; j < map->keysyms_per_keycode; ++j)
                if (syms[k * map->keysyms_per_keycode + j] == keysym)
                    found = (xcb_keycode_t)(setup->min_keycode + k);
        free(map);
    }
    return found;
}

static int setUp(struct Out *o, int slots)
{
    o->c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(o->c))
        return 0;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(o->c)).data;
    o->depth = o->look.shaped ? 24 : 32;
    const xcb_visualid_t visual = visualOf(screen, o->depth);
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(o->c, &xcb_shm_id);
    const xcb_keycode_t m = keycodeOf(o->c, 'm');
    if (!visual || !shm || !shm->present || !m)
        return 0;
    const xcb_colormap_t colormap = xcb_generate_id(o->c);
    xcb_create_colormap(o->c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
    o->window = xcb_generate_id(o->c);
    const uint32_t values[] = {0, 1, colormap}; /* border pixel, override-redirect, colormap */
    /* As the overlay's window: about the pointer, which starts at the screen's centre, cut to the screen. */
    struct Look *look = &o->look;
    const int side = (int)(look->scale * 2 * ceil(look->radius + kRingReach) + 0.5);
    look->width = side < screen->width_in_pixels ? side : screen->width_in_pixels;
    look->height = side < screen->height_in_pixels ? side : screen->height_in_pixels;
    look->cx = look->width / 2.0;
    look->cy = look->height / 2.0;
    const int width = look->width, height = look->height;
    xcb_create_window(o->c, (uint8_t)o->depth, o->window, screen->root, (int16_t)((screen->width_in_pixels - width) / 2),
                      (int16_t)((screen->height_in_pixels - height) / 2), (uint16_t)width, (uint16_t)height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
    /* No shadow, as ringcast's window asks; the key probe knows the overlay by it. */
    xcb_intern_atom_reply_t *shadow =
        xcb_intern_atom_reply(o->c, xcb_intern_atom(o->c, 0, 15, "_COMPTON_SHADOW"), NULL);
    if (shadow) {
        const uint32_t none = 0;
        xcb_change_property(o->c, XCB_PROP_MODE_REPLACE, o->window, shadow->atom, XCB_ATOM_CARDINAL, 32, 1, &none);
        free(shadow);
    }
    o->windowGc = xcb_generate_id(o->c);
    xcb_create_gc(o->c, o->windowGc, o->window, 0, NULL);
    o->bitmap = xcb_generate_id(o->c);
    xcb_create_pixmap(o->c, 1, o->bitmap, o->window, (uint16_t)width, (uint16_t)height);
    o->bitmapGc = xcb_generate_id(o->c);
    xcb_create_gc(o->c, o->bitmapGc, o->bitmap, 0, NULL);
    /* Ctrl+Alt+M, as the overlay's hotkey. */
    xcb_grab_key(o->c, 1, screen->root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, m, XCB_GRAB_MODE_ASYNC,
                 XCB_GRAB_MODE_ASYNC);

    o->frameBytes = (size_t)width * height * 4;
    o->maskStride = (size_t)(width + 31) / 32 * 4;
    o->maskBytes = o->maskStride * height;
    o->slotBytes = o->frameBytes + o->maskBytes;
    if (o->slotBytes * (size_t)slots > kFloorBytes)
        return 0;
    const int id = shmget(IPC_PRIVATE, o->slotBytes * (size_t)slots, IPC_CREAT | 0600);
    void *memory = id < 0 ? (void *)-1 : shmat(id, NULL, 0);
    if (memory == (void *)-1)
        return 0;
    o->segment = xcb_generate_id(o->c);
    xcb_generic_error_t *error = xcb_request_check(o->c, xcb_shm_attach_checked(o->c, o->segment, (uint32_t)id, 1));
    shmctl(id, IPC_RMID, NULL);
    free(error);
    o->memory = memory;
    memset(o->memory, 0, o->slotBytes * (size_t)slots);
    return !error;
}

static void put(struct Out *o, int slot, struct Box box)
{
    const uint32_t at = (uint32_t)(o->slotBytes * (size_t)slot);
    const uint16_t width = (uint16_t)o->look.width, height = (uint16_t)o->look.height;
    const uint16_t x = (uint16_t)box.x0, y = (uint16_t)box.y0, w = (uint16_t)(box.x1 - box.x0),
                   h = (uint16_t)(box.y1 - box.y0);
    if (o->look.shaped) {
        xcb_shm_put_image(o->c, o->bitmap, o->bitmapGc, (uint16_t)(o->maskStride * 8), height, x, y, w, h, x, y, 1,
                          XCB_IMAGE_FORMAT_XY_PIXMAP, 0, o->segment, at + (uint32_t)o->frameBytes);
        xcb_shape_mask(o->c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, o->window, 0, 0, o->bitmap);
    }
    xcb_shm_put_image(o->c, o->window, o->windowGc, width, height, x, y, w, h, x, y, (uint8_t)o->depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, o->segment, at);
    xcb_flush(o->c);
}

static void sleepUntil(struct timespec *next)
{
    next->tv_nsec += kTickNs;
    if (next->tv_nsec >= 1000000000L) {
        next->tv_nsec -= 1000000000L;
        ++next->tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, next, NULL);
}

struct Floor {
    int *slotOf;      /* per frame: its slot, -1 when equal to the frame before */
    struct Box *boxOf; /* per frame: what changed */
};

/* Every frame painted into a slot of its own, but those equal to the one
 * before; slot 0 is the lean painter's buffer. */
static int precompute(struct Out *o, struct Floor *f, int slots)
{
    const int frames = framesOf(&o->look);
    f->slotOf = calloc((size_t)frames, sizeof *f->slotOf);
    f->boxOf = calloc((size_t)frames, sizeof *f->boxOf);
    int used = 1;
    for (int k = 0; k < frames; ++k) {
        uint8_t *work = o->memory;
        const struct Box box = paint(&o->look, (uint32_t *)work, work + o->frameBytes, o->maskStride, k - 1, k);
        f->boxOf[k] = box;
        f->slotOf[k] = -1;
        if (box.x0 >= box.x1 && k > 0)
            continue;
        if (used == slots)
            return 0;
        memcpy(o->memory + o->slotBytes * (size_t)used, work, o->slotBytes);
        f->slotOf[k] = used++;
    }
    return 1;
}

static void play(struct Out *o, const struct Floor *floorFrames)
{
    const struct Box whole = {0, 0, o->look.width, o->look.height};
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    if (o->look.shaped)
        xcb_shape_rectangles(o->c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, o->window, 0,
                             0, 0, NULL);
    xcb_map_window(o->c, o->window);
    xcb_flush(o->c);
    const int frames = framesOf(&o->look);
    for (int k = 0; k < frames; ++k) {
        if (floorFrames) {
            if (floorFrames->slotOf[k] >= 0)
                put(o, floorFrames->slotOf[k], k == 0 ? whole : floorFrames->boxOf[k]);
        } else {
            const struct Box box = paint(&o->look, (uint32_t *)o->memory, o->memory + o->frameBytes, o->maskStride,
                                         k - 1, k);
            /* The window shows nothing of its own before the first put. */
            if (k == 0 || box.x0 < box.x1)
                put(o, 0, k == 0 ? whole : box);
        }
        sleepUntil(&next);
    }
    xcb_unmap_window(o->c, o->window);
    xcb_flush(o->c);
    if (!floorFrames) /* the buffer empty again for the next start */
        paint(&o->look, (uint32_t *)o->memory, o->memory + o->frameBytes, o->maskStride, frames - 1, INT32_MAX / 4);
}

int main(int argc, char **argv)
{
    struct Out out;
    memset(&out, 0, sizeof out);
    const int ok = (argc == 6 || (argc == 7 && !strcmp(argv[6], "outline"))) && (!strcmp(argv[1], "lean") || !strcmp(argv[1], "floor"))
                   && (!strcmp(argv[2], "shaped") || !strcmp(argv[2], "argb")) && atof(argv[3]) >= 1
                   && atoi(argv[4]) > 0 && (!strcmp(argv[5], "white") || !strcmp(argv[5], "red"));
    if (!ok) {
        fprintf(stderr, "usage: frames lean|floor shaped|argb SCALE RADIUS white|red [outline]\n");
        return 2;
    }
    const int isFloor = !strcmp(argv[1], "floor");
    out.look.shaped = !strcmp(argv[2], "shaped");
    out.look.scale = atof(argv[3]);
    out.look.radius = atoi(argv[4]);
    out.look.glow = !strcmp(argv[5], "red");
    out.look.outline = argc == 7;
    const int slots = isFloor ? framesOf(&out.look) + 1 : 1;
    struct Floor floorFrames = {NULL, NULL};
    if (!setUp(&out, slots) || (isFloor && !precompute(&out, &floorFrames, slots))) {
        printf("error=no display, visual of depth %d, MIT-SHM, hotkey or memory\n", out.look.shaped ? 24 : 32);
        return 1;
    }
    xcb_flush(out.c);
    printf("ready\n");
    fflush(stdout);
    xcb_generic_event_t *event;
    while ((event = xcb_wait_for_event(out.c))) {
        const int press = (event->response_type & 0x7f) == XCB_KEY_PRESS;
        free(event);
        if (press)
            play(&out, isFloor ? &floorFrames : NULL);
    }
    return 0;
}
