/*
 * Keeps the two program-wide tables that automation clients use to find servers: a list of
 * factories by program identifier and a list of running instances by cookie. Both are searched
 * linearly with a case-insensitive comparison. The registry is filled with the spreadsheet server
 * on first use. The scoped helpers register in their constructor and restore or revoke in their
 * destructor, so nested registrations of one identifier must end in reverse order to put back the
 * right factory. create copies the factory before calling it, and revoke moves the object out
 * before erasing it, because either may re-enter the tables.
 */
#include "platform/automation/classregistry.h"

#include "platform/automation/spreadsheetserver.h"

#include <algorithm>

namespace talvex::automation {
namespace {

// Identifiers match in any case, so "excel.application" finds the entry registered as
// "Excel.Application".
bool sameId(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

ClassRegistry &ClassRegistry::instance()
{
    // Both are function-local statics: the registry is built on the first call and the initializer
    // below runs once after it, so every caller sees the spreadsheet server registered unless it
    // has since been replaced or removed.
    static ClassRegistry registry;
    // The spreadsheet server ships with the program, so it is "installed" from the
    // start, the way a system's registry lists the servers installed on it.
    static const bool installed = [] {
        registry.registerClass(SpreadsheetServerProgId, &createSpreadsheetServer);
        return true;
    }();
    Q_UNUSED(installed);
    return registry;
}

// Keeps at most one entry per identifier. The old entry is taken out before the new one is
// appended, so registering again moves the class to the end of the list and stores the new
// spelling of the identifier.
ClassFactory ClassRegistry::registerClass(const QString &progId, ClassFactory factory)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry &entry) { return sameId(entry.progId, progId); });
    ClassFactory previous;
    if (found != m_entries.end()) {
        previous = std::move(found->factory);
        m_entries.erase(found);
    }
    // An empty factory only removes, which is how ScopedClassRegistration puts back "nothing
    // registered"; over nothing it returns an empty factory and changes nothing.
    if (factory)
        m_entries.push_back({progId, std::move(factory)});
    return previous;
}

bool ClassRegistry::isRegistered(const QString &progId) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry &entry) { return sameId(entry.progId, progId); });
}

Status ClassRegistry::create(const QString &progId, DispatchPtr &object) const
{
    // Reset first, so a caller never keeps an older object after an unknown name or a failure.
    object.reset();
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry &entry) { return sameId(entry.progId, progId); });
    if (found == m_entries.end())
        return Status::unknownName(progId);
    // A copy: the factory may register or unregister classes while it runs.
    const ClassFactory factory = found->factory;
    Status status = factory(object);
    if (status.isOk() && !object)
        return Status::failed(QStringLiteral("The server of %1 started no object").arg(progId));
    // A failing factory may still have set the object; it is dropped so that a failure comes with
    // an empty object.
    if (!status.isOk())
        object.reset();
    return status;
}

ScopedClassRegistration::ScopedClassRegistration(QString progId, ClassFactory factory)
    : m_progId(std::move(progId))
{
    m_previous = ClassRegistry::instance().registerClass(m_progId, std::move(factory));
}

ScopedClassRegistration::~ScopedClassRegistration()
{
    // Puts back the earlier factory, or removes the registration when there was none.
    ClassRegistry::instance().registerClass(m_progId, std::move(m_previous));
}

RunningObjectTable &RunningObjectTable::instance()
{
    static RunningObjectTable table;
    return table;
}

std::uint64_t RunningObjectTable::registerObject(const QString &progId, DispatchPtr object)
{
    // Cookies count up from 1, so each registration gets a cookie of its own.
    const std::uint64_t cookie = m_nextCookie++;
    m_entries.push_back({cookie, progId, std::move(object)});
    return cookie;
}

void RunningObjectTable::revoke(std::uint64_t cookie)
{
    // Moved out first: releasing the object may run a server's destructor, which may
    // itself touch the table.
    DispatchPtr released;
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &entry) { return entry.cookie == cookie; });
    // An unknown or already revoked cookie is ignored, so revoking twice does nothing the second
    // time.
    if (found == m_entries.end())
        return;
    // `released` is destroyed at the end of the function, after the entry is erased, so the table
    // is already consistent when the object's destructor runs.
    released = std::move(found->object);
    m_entries.erase(found);
}

Status RunningObjectTable::getActive(const QString &progId, DispatchPtr &object) const
{
    object.reset();
    // Searched from the end, so the newest registration under the identifier wins; the caller then
    // shares ownership of the object with the table.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (sameId(entry->progId, progId)) {
            object = entry->object;
            return Status::ok();
        }
    }
    return Status::unknownName(progId);
}

ScopedRunningObject::ScopedRunningObject(const QString &progId, DispatchPtr object)
    : m_cookie(RunningObjectTable::instance().registerObject(progId, std::move(object)))
{
}

ScopedRunningObject::~ScopedRunningObject()
{
    RunningObjectTable::instance().revoke(m_cookie);
}

} // namespace talvex::automation
