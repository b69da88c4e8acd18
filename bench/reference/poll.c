/* The least a 20 ms pointer poll can cost: one QueryPointer round trip on a
 * bare xcb connection every 20 ms of an absolute clock. Prints "ready";
 * runs until killed. */
#define _POSIX_C_SOURCE 200809L

#include <xcb/xcb.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(void)
{
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        printf("error=no display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    printf("ready\n");
    fflush(stdout);
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        next.tv_nsec += 20 * 1000 * 1000;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
        free(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), NULL));
    }
}
