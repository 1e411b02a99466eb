#pragma once

// Another program holding a file lock: flock(1) keeps an exclusive lock on the file
// (creating it when missing) until the holder is told to let go or goes out of scope.

#include <string>

#include <sys/types.h>

namespace talvex::testing {

class LockHolder
{
public:
    // Returns once the lock is held; `held()` is false when flock(1) could not take it.
    explicit LockHolder(const std::string &lockPath);
    ~LockHolder();
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool held() const { return m_held; }
    // Lets go of the lock and waits until the holder has ended.
    void release();

private:
    pid_t m_pid = -1;
    int m_toHolder = -1;
    bool m_held = false;
};

} // namespace talvex::testing
