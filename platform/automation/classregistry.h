#pragma once

// Where automation clients find servers. The class registry maps a program identifier
// ("Excel.Application") to a factory that starts a new instance; the running-object
// table holds instances that are already running and let clients attach to them.
// Identifiers are compared without regard to case. Both are program-wide and used from
// the GUI thread only.

#include "platform/automation/dispatch.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace talvex::automation {

// Starts a server instance: Ok with `object` set, or a failure that says why.
using ClassFactory = std::function<Status(DispatchPtr &object)>;

class ClassRegistry
{
public:
    // The program's registry. It starts with the servers that come with the program.
    static ClassRegistry &instance();

    // Registers `factory` under `progId`, replacing any earlier one; returns that one
    // (empty when there was none). An empty factory removes the registration.
    ClassFactory registerClass(const QString &progId, ClassFactory factory);
    bool isRegistered(const QString &progId) const;

    // Starts a new instance. UnknownName when nothing is registered under progId; the
    // factory's failure when it cannot start; a factory that reports success without an
    // object counts as a failure.
    Status create(const QString &progId, DispatchPtr &object) const;

private:
    ClassRegistry() = default;
    struct Entry
    {
        QString progId;
        ClassFactory factory;
    };
    std::vector<Entry> m_entries;
};

// Registers a class for the lifetime of the object and then puts back what was there,
// so a test can stand in a server of its own (or none) for "Excel.Application".
class ScopedClassRegistration
{
public:
    ScopedClassRegistration(QString progId, ClassFactory factory);
    ~ScopedClassRegistration();
    ScopedClassRegistration(const ScopedClassRegistration &) = delete;
    ScopedClassRegistration &operator=(const ScopedClassRegistration &) = delete;

private:
    QString m_progId;
    ClassFactory m_previous;
};

class RunningObjectTable
{
public:
    static RunningObjectTable &instance();

    // Announces a running instance under progId. The table keeps it alive until the
    // registration is revoked. Returns the registration's cookie.
    std::uint64_t registerObject(const QString &progId, DispatchPtr object);
    void revoke(std::uint64_t cookie);

    // The instance registered last under progId, or UnknownName when none is running.
    Status getActive(const QString &progId, DispatchPtr &object) const;

private:
    RunningObjectTable() = default;
    struct Entry
    {
        std::uint64_t cookie;
        QString progId;
        DispatchPtr object;
    };
    std::vector<Entry> m_entries;
    std::uint64_t m_nextCookie = 1;
};

// A running-object registration for the lifetime of the object.
class ScopedRunningObject
{
public:
    ScopedRunningObject(const QString &progId, DispatchPtr object);
    ~ScopedRunningObject();
    ScopedRunningObject(const ScopedRunningObject &) = delete;
    ScopedRunningObject &operator=(const ScopedRunningObject &) = delete;

private:
    std::uint64_t m_cookie;
};

} // namespace talvex::automation
