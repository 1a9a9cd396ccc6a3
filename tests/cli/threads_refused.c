/* Preloaded into lexmora-cli by tst_cli_no_threads: every thread the
 * process asks for is refused, as a system at its task limit refuses it.
 * The first refusal says so on standard error, for the test to see that
 * it took effect. */
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
    static int said;
    static const char note[] = "threads_refused: a thread was refused\n";
    (void)thread;
    (void)attr;
    (void)start;
    (void)arg;
    if (!said) {
        said = 1;
        const ssize_t written = write(2, note, sizeof note - 1);
        (void)written;
    }
    return EAGAIN;
}
