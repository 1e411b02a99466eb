/*
 * Implements the by-name helpers of Dispatch: each resolves the name with the server's memberId,
 * then calls invoke with the flags that fit the kind of access, and answers UnknownName with the
 * name as it was asked when the lookup fails. The rest gives servers a case-insensitive lookup
 * from name to position, plus the failure texts that all servers share.
 */
#include "platform/automation/dispatch.h"

namespace talvex::automation {

Dispatch::~Dispatch() = default;

Status Dispatch::get(QStringView name, Variant &result)
{
    const auto id = memberId(name);
    if (!id)
        return Status::unknownName(name.toString());
    // A plain read may be a method without parameters or a property, so both bits are set and the
    // server decides.
    return invoke(*id, Method | PropertyGet, {}, &result);
}

Status Dispatch::getIndexed(QStringView name, std::initializer_list<Variant> arguments, Variant &result)
{
    const auto id = memberId(name);
    if (!id)
        return Status::unknownName(name.toString());
    // The span points into the initializer list, which lives until the whole call has returned.
    return invoke(*id, PropertyGet, std::span<const Variant>(arguments.begin(), arguments.size()), &result);
}

Status Dispatch::put(QStringView name, const Variant &value)
{
    const auto id = memberId(name);
    if (!id)
        return Status::unknownName(name.toString());
    // A one-element span over `value` itself; a put asks for no result.
    return invoke(*id, PropertyPut, std::span<const Variant>(&value, 1), nullptr);
}

Status Dispatch::call(QStringView name, std::initializer_list<Variant> arguments)
{
    const auto id = memberId(name);
    if (!id)
        return Status::unknownName(name.toString());
    return invoke(*id, Method, std::span<const Variant>(arguments.begin(), arguments.size()), nullptr);
}

std::optional<Dispatch::MemberId> Dispatch::findName(QStringView name, std::initializer_list<QLatin1String> names)
{
    // The identifier is the position in `names`: with {"Close", "Name", "Saved"}, "name" gives 1,
    // so a server's member enum must list its members in the same order.
    MemberId index = 0;
    for (const QLatin1String candidate : names) {
        if (name.compare(candidate, Qt::CaseInsensitive) == 0)
            return index;
        ++index;
    }
    return std::nullopt;
}

Status Dispatch::wrongArgumentCount(QLatin1String member, std::size_t expected)
{
    return Status::failed(QStringLiteral("%1 takes %2 argument(s)").arg(member).arg(expected));
}

Status Dispatch::notInvokableAs(QLatin1String member, InvokeFlags flags)
{
    QString how;
    // Put is tested before get, so flags with several bits name one use: Method|PropertyGet gives
    // "read", as in "Visible cannot be read".
    if (flags & PropertyPut)
        how = QStringLiteral("set");
    else if (flags & PropertyGet)
        how = QStringLiteral("read");
    else
        how = QStringLiteral("called");
    return Status::failed(QStringLiteral("%1 cannot be %2").arg(member, how));
}

Status Dispatch::typeMismatch(QLatin1String member)
{
    return Status::failed(QStringLiteral("Type mismatch in the arguments of %1").arg(member));
}

} // namespace talvex::automation
