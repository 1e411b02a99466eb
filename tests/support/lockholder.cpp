/*
 * Starts flock(1) as a child that takes the lock and runs a shell waiting on a pipe. The
 * constructor returns once it has read the shell's "held" line. release closes that pipe, so the
 * shell's read ends, flock exits and frees the lock, and the child is reaped. The destructor calls
 * release, so the lock lasts as long as the object.
 */
#include "tests/support/lockholder.h"

#include <string>

#include <fcntl.h>

#include <sys/wait.h>
#include <unistd.h>

namespace talvex::testing {

LockHolder::LockHolder(const std::string &lockPath)
{
    int toHolder[2];
    int fromHolder[2];
    // The pipes are close-on-exec, but the dup2 copies on stdin and stdout are not, so only those
    // ends reach flock.
    if (::pipe2(toHolder, O_CLOEXEC) != 0)
        return;
    if (::pipe2(fromHolder, O_CLOEXEC) != 0) {
        ::close(toHolder[0]);
        ::close(toHolder[1]);
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(toHolder[0], STDIN_FILENO);
        ::dup2(fromHolder[1], STDOUT_FILENO);
        // -o: only flock itself holds the lock, so it ends with flock when the shell
        // reads the end of its input.
        ::execlp("flock", "flock", "-o", lockPath.c_str(), "sh", "-c", "echo held; read line",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(toHolder[0]);
    ::close(fromHolder[1]);
    m_toHolder = toHolder[1];
    char said[5] = {};
    std::size_t got = 0;
    // Reads at most four bytes and stops at end of input; when fork, exec or the lock fails, fewer
    // arrive and held stays false.
    while (m_pid > 0 && got < 4) {
        const ssize_t n = ::read(fromHolder[0], said + got, 4 - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fromHolder[0]);
    m_held = std::string(said) == "held";
}

LockHolder::~LockHolder()
{
    release();
}

void LockHolder::release()
{
    if (m_toHolder >= 0) {
        ::close(m_toHolder);
        m_toHolder = -1;
    }
    if (m_pid > 0) {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    m_held = false;
}

} // namespace talvex::testing
