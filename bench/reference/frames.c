/* The least one animation can cost: a 200 x 200 override-redirect window of
 * depth 32 (as the overlay's), 75 frames at 16 ms, each drawn pixel by pixel
 * into shared memory and put with MIT-SHM, and in "shaped" mode its 1-bit
 * shape built in the same pass, put the same way and applied. Each frame
 * waits for the server's completion event of the last one before it
 * overwrites the memory. Usage: frames shaped|argb. Prints "ready", then
 * plays one animation per line read from stdin and prints "done" after the
 * unmap. */
#define _POSIX_C_SOURCE 200809L

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

enum { kSize = 200, kFrames = 75, kTickNs = 16 * 1000 * 1000, kMaskStride = (kSize + 31) / 32 * 4 };

struct Out {
    xcb_connection_t *c;
    xcb_window_t window;
    xcb_pixmap_t bitmap;
    xcb_gcontext_t windowGc, bitmapGc;
    xcb_shm_seg_t segment;
    uint32_t *pixels;
    uint8_t *mask;
    uint32_t maskOffset;
    uint8_t completion;
    int shaped;
};

static xcb_visualid_t argbVisual(const xcb_screen_t *screen)
{
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        if (d.data->depth == 32)
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                    return v.data->visual_id;
    return 0;
}

static int setUp(struct Out *o)
{
    o->c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(o->c))
        return 0;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(o->c)).data;
    const xcb_visualid_t visual = argbVisual(screen);
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(o->c, &xcb_shm_id);
    if (!visual || !shm || !shm->present)
        return 0;
    o->completion = shm->first_event + XCB_SHM_COMPLETION;
    const xcb_colormap_t colormap = xcb_generate_id(o->c);
    xcb_create_colormap(o->c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
    o->window = xcb_generate_id(o->c);
    const uint32_t values[] = {0, 1, colormap}; /* border pixel, override-redirect, colormap */
    xcb_create_window(o->c, 32, o->window, screen->root, 300, 300, kSize, kSize, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
    o->windowGc = xcb_generate_id(o->c);
    xcb_create_gc(o->c, o->windowGc, o->window, 0, NULL);
    o->bitmap = xcb_generate_id(o->c);
    xcb_create_pixmap(o->c, 1, o->bitmap, o->window, kSize, kSize);
    o->bitmapGc = xcb_generate_id(o->c);
    xcb_create_gc(o->c, o->bitmapGc, o->bitmap, 0, NULL);

    o->maskOffset = kSize * kSize * 4;
    const int id = shmget(IPC_PRIVATE, o->maskOffset + kMaskStride * kSize, IPC_CREAT | 0600);
    void *memory = id < 0 ? (void *)-1 : shmat(id, NULL, 0);
    if (memory == (void *)-1)
        return 0;
    o->segment = xcb_generate_id(o->c);
    xcb_generic_error_t *error = xcb_request_check(o->c, xcb_shm_attach_checked(o->c, o->segment, (uint32_t)id, 1));
    shmctl(id, IPC_RMID, NULL);
    free(error);
    o->pixels = memory;
    o->mask = (uint8_t *)memory + o->maskOffset;
    return !error;
}

/* Three white rings closing in, as the overlay's first effect: 3 px lines,
 * their alpha growing as they close in; shaped, a pixel shows opaque where
 * the blended one would be at least a quarter opaque. */
static void draw(struct Out *o, int frame)
{
    int radius[3], alpha[3];
    for (int i = 0; i < 3; ++i) {
        radius[i] = 150 - 2 * frame - 21 * i;
        alpha[i] = radius[i] > 0 ? 220 * (150 - radius[i]) / 150 : 0;
    }
    memset(o->mask, 0, kMaskStride * kSize);
    for (int y = 0; y < kSize; ++y) {
        const int dy = y - 99;
        for (int x = 0; x < kSize; ++x) {
            const int dx = x - 99, d2 = dx * dx + dy * dy;
            uint32_t a = 0;
            for (int i = 0; i < 3; ++i) {
                const int r = radius[i];
                if (r > 0 && d2 >= (r - 2) * (r - 2) && d2 <= (r + 1) * (r + 1))
                    a = (uint32_t)alpha[i];
            }
            if (o->shaped)
                a = a >= 64 ? 255 : 0;
            o->pixels[y * kSize + x] = a << 24 | a << 16 | a << 8 | a;
            if (a)
                o->mask[y * kMaskStride + x / 8] |= (uint8_t)(1u << (x % 8));
        }
    }
}

static void waitCompletion(struct Out *o)
{
    xcb_generic_event_t *event;
    while ((event = xcb_wait_for_event(o->c))) {
        const int done = (event->response_type & 0x7f) == o->completion;
        free(event);
        if (done)
            return;
    }
}

static void putFrame(struct Out *o)
{
    if (o->shaped) {
        xcb_shm_put_image(o->c, o->bitmap, o->bitmapGc, kMaskStride * 8, kSize, 0, 0, kSize, kSize, 0, 0, 1,
                          XCB_IMAGE_FORMAT_XY_PIXMAP, 0, o->segment, o->maskOffset);
        xcb_shape_mask(o->c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, o->window, 0, 0, o->bitmap);
    }
    xcb_shm_put_image(o->c, o->window, o->windowGc, kSize, kSize, 0, 0, kSize, kSize, 0, 0, 32,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 1, o->segment, 0);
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

static void play(struct Out *o)
{
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    if (o->shaped)
        xcb_shape_rectangles(o->c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                             o->window, 0, 0, 0, NULL);
    xcb_map_window(o->c, o->window);
    for (int frame = 0; frame < kFrames; ++frame) {
        draw(o, frame);
        putFrame(o);
        waitCompletion(o);
        sleepUntil(&next);
    }
    xcb_unmap_window(o->c, o->window);
    free(xcb_get_input_focus_reply(o->c, xcb_get_input_focus(o->c), NULL));
}

int main(int argc, char **argv)
{
    struct Out out;
    memset(&out, 0, sizeof out);
    out.shaped = argc == 2 && strcmp(argv[1], "shaped") == 0;
    if (argc != 2 || (!out.shaped && strcmp(argv[1], "argb") != 0)) {
        fprintf(stderr, "usage: frames shaped|argb\n");
        return 2;
    }
    if (!setUp(&out)) {
        printf("error=no display, 32-bit visual or MIT-SHM\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        play(&out);
        printf("done\n");
        fflush(stdout);
    }
    return 0;
}
