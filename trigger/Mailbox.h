#pragma once

// The wake-up of a worker thread that poll()s beside its X socket: another
// thread posts, the worker sees its descriptor readable and takes the posts.
// The eventfd is the mailbox's own (closed with it); every call is retried
// when a signal interrupts it.
namespace trigger {

class Mailbox {
public:
    Mailbox();
    ~Mailbox();
    Mailbox(const Mailbox &) = delete;
    Mailbox &operator=(const Mailbox &) = delete;

    // False when the descriptor could not be had: posts and takes do nothing.
    bool ok() const { return fd >= 0; }
    // What the worker polls for POLLIN.
    int descriptor() const { return fd; }
    // Any thread: wakes the worker, once however often it is called before
    // the worker takes.
    void post();
    // The worker: clears the posts so that the descriptor waits again.
    void take();

private:
    int fd = -1;
};

} // namespace trigger
