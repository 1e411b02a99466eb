#pragma once

// Late-bound calls: an object answers calls of its members by name, the names compared
// without regard to case, with a status instead of an exception, so that a client can
// tell "no such member" from "the member failed" and decide what each means to it.

#include "platform/automation/variant.h"

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <span>

namespace talvex::automation {

struct Status
{
    enum class Code {
        Ok,
        UnknownName, // the object has no member of that name
        Failed,      // the member exists but the call failed; text says why
    };
    Code code = Code::Ok;
    QString text; // UnknownName: the name asked for; Failed: the server's exception text

    static Status ok() { return {}; }
    static Status unknownName(QString name) { return {Code::UnknownName, std::move(name)}; }
    static Status failed(QString text) { return {Code::Failed, std::move(text)}; }
    bool isOk() const { return code == Code::Ok; }
};

// How a member is invoked. A read without arguments is a method-or-property-get (both
// bits), an indexed read a property get, a write a property put, a command a method.
enum InvokeFlag : unsigned {
    Method = 1u,
    PropertyGet = 2u,
    PropertyPut = 4u,
};
using InvokeFlags = unsigned;

class Dispatch
{
public:
    using MemberId = int;

    Dispatch() = default;
    Dispatch(const Dispatch &) = delete;
    Dispatch &operator=(const Dispatch &) = delete;
    virtual ~Dispatch();

    // The identifier of the member called `name` (any case), or nothing.
    virtual std::optional<MemberId> memberId(QStringView name) const = 0;

    // Calls a member found by memberId. A put passes the new value as the only
    // argument. `result` is null when the caller does not want a result.
    virtual Status invoke(MemberId member, InvokeFlags flags, std::span<const Variant> arguments, Variant *result) = 0;

    // By-name calls: a lookup, then the call. An unknown name gives UnknownName.
    Status get(QStringView name, Variant &result);
    Status getIndexed(QStringView name, std::initializer_list<Variant> arguments, Variant &result);
    Status put(QStringView name, const Variant &value);
    Status call(QStringView name, std::initializer_list<Variant> arguments = {});

protected:
    // For servers: the index of `name` in `names` (compared without regard to case).
    static std::optional<MemberId> findName(QStringView name, std::initializer_list<QLatin1String> names);

    // A read-write property: a put hands its one argument to `write` (which returns the
    // call's status), a get without arguments answers `read()`.
    template <typename Read, typename Write>
    static Status property(QLatin1String name, InvokeFlags flags, std::span<const Variant> arguments, Variant *result,
                           Read read, Write write)
    {
        if (flags & PropertyPut) {
            if (arguments.size() != 1)
                return wrongArgumentCount(name, 1);
            return write(arguments[0]);
        }
        if (flags & PropertyGet) {
            if (!arguments.empty())
                return wrongArgumentCount(name, 0);
            if (result)
                *result = read();
            return Status::ok();
        }
        return notInvokableAs(name, flags);
    }

    // Texts of the usual call failures, so every server words them alike.
    static Status wrongArgumentCount(QLatin1String member, std::size_t expected);
    static Status notInvokableAs(QLatin1String member, InvokeFlags flags);
    static Status typeMismatch(QLatin1String member);
};

} // namespace talvex::automation
