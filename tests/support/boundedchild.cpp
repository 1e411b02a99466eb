/*
 * Runs the work in a forked child whose address space setrlimit caps, except under
 * AddressSanitizer, and reports success only from the child's exit status.
 */
#include "tests/support/boundedchild.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvex::testing {

bool succeedsWithin(std::size_t megabytes, const std::function<bool()> &work)
{
    const pid_t child = ::fork();
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        // The bound is in bytes: 64 MiB shifts to 64 << 20 = 67108864, set as soft and hard limit
        // alike.
        const rlim_t bytes = static_cast<rlim_t>(megabytes) << 20;
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &limit);
#else
        static_cast<void>(megabytes);
#endif
        ::_exit(work() ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace talvex::testing
