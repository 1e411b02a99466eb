// The automation layer: the variant, calls by name, the class registry and the
// running-object table.
#include "platform/automation/classregistry.h"
#include "platform/automation/spreadsheetserver.h"

#include <gtest/gtest.h>

using namespace talvex::automation;

namespace {

// A minimal server with one read-write property, enough to show how the layer routes
// calls and statuses.
class Counter final : public Dispatch
{
public:
    // Names map to ids by their position in the list, Count to 0 and Fail to 1; the tests below
    // show that lookup ignores case.
    std::optional<MemberId> memberId(QStringView name) const override
    {
        return findName(name, {QLatin1String("Count"), QLatin1String("Fail")});
    }
    Status invoke(MemberId member, InvokeFlags flags, std::span<const Variant> arguments, Variant *result) override
    {
        // Records the flags so tests can see how put and get reach invoke; member 1 fails whatever
        // the flags are.
        lastFlags = flags;
        if (member == 1)
            return Status::failed(QStringLiteral("asked to fail"));
        if (flags & PropertyPut) {
            // A non-integer argument stores -1, because asInt32 converts no other type.
            count = arguments[0].asInt32().value_or(-1);
            return Status::ok();
        }
        // Any call without PropertyPut, a plain method call included, reads the count; result may
        // be null when the caller wants no value.
        if (result)
            *result = Variant::int32(count);
        return Status::ok();
    }
    std::int32_t count = 0;
    InvokeFlags lastFlags = 0;
};

} // namespace

TEST(Variant, KeepsTypeAndValue)
{
    // A default-constructed variant is Empty.
    EXPECT_EQ(Variant().type(), Variant::Type::Empty);
    EXPECT_EQ(Variant::text(QStringLiteral("a")).asText(), QStringLiteral("a"));
    EXPECT_EQ(Variant::int32(-7).asInt32(), -7);
    EXPECT_EQ(Variant::single(0.3f).asSingle(), 0.3f);
    EXPECT_EQ(Variant::boolean(true).asBoolean(), true);
    auto object = std::make_shared<Counter>();
    EXPECT_EQ(Variant::object(object).asObject(), object);
    // No silent conversion between the types a server tells apart.
    EXPECT_FALSE(Variant::int32(1).asSingle());
    EXPECT_FALSE(Variant::single(1).asInt32());
    EXPECT_FALSE(Variant::boolean(true).asInt32());
}

TEST(Variant, ConvertsToBooleanLikeAFlagReader)
{
    struct Case
    {
        Variant value;
        std::optional<bool> expected;
    };
    // Empty, zero and the texts False or 0 give false; nonzero numbers and True give true; text is
    // compared ignoring case and surrounding spaces; any other text and any object give nullopt,
    // meaning no answer.
    const Case cases[] = {
        {Variant(), false},
        {Variant::boolean(true), true},
        {Variant::boolean(false), false},
        {Variant::int32(-1), true},
        {Variant::int32(0), false},
        {Variant::single(0.5f), true},
        {Variant::single(0.0f), false},
        {Variant::text(QStringLiteral(" TRUE ")), true},
        {Variant::text(QStringLiteral("False")), false},
        {Variant::text(QStringLiteral("0")), false},
        {Variant::text(QStringLiteral("yes")), std::nullopt},
        {Variant::object(std::make_shared<Counter>()), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value.toBoolean(), c.expected) << Variant::typeName(c.value.type());
}

TEST(Dispatch, FindsMembersWithoutRegardToCaseAndReportsStatus)
{
    Counter counter;
    // Put reaches invoke with PropertyPut alone, while get below passes Method together with
    // PropertyGet.
    EXPECT_TRUE(counter.put(QStringLiteral("cOUNT"), Variant::int32(5)).isOk());
    EXPECT_EQ(counter.lastFlags, InvokeFlags(PropertyPut));
    Variant result;
    EXPECT_TRUE(counter.get(QStringLiteral("COUNT"), result).isOk());
    EXPECT_EQ(counter.lastFlags, InvokeFlags(Method | PropertyGet));
    EXPECT_EQ(result.asInt32(), 5);

    // An unknown name fails with UnknownName and carries the name itself as its text.
    const Status unknown = counter.call(QStringLiteral("Counts"));
    EXPECT_EQ(unknown.code, Status::Code::UnknownName);
    EXPECT_EQ(unknown.text, QStringLiteral("Counts"));

    // Lookup ignores case, so fail finds member 1, whose own message comes back unchanged.
    const Status failed = counter.call(QStringLiteral("fail"));
    EXPECT_EQ(failed.code, Status::Code::Failed);
    EXPECT_EQ(failed.text, QStringLiteral("asked to fail"));
}

TEST(ClassRegistry, CreatesRegisteredClassesAndRestoresScopedOnes)
{
    auto &registry = ClassRegistry::instance();
    const QString progId = QStringLiteral("Talvex.TestCounter");
    DispatchPtr object;
    // Before registration the ProgID is unknown and the out parameter stays null.
    EXPECT_EQ(registry.create(progId, object).code, Status::Code::UnknownName);
    EXPECT_FALSE(object);

    {
        // The registration lasts for this scope; inner scoped registrations stack on top of it and
        // restore it when they end.
        ScopedClassRegistration counter(progId, [](DispatchPtr &made) {
            made = std::make_shared<Counter>();
            return Status::ok();
        });
        // ProgIDs are matched without regard to case.
        ASSERT_TRUE(registry.create(QStringLiteral("talvex.testcounter"), object).isOk());
        EXPECT_TRUE(std::dynamic_pointer_cast<Counter>(object));

        {
            ScopedClassRegistration broken(progId,
                                           [](DispatchPtr &) { return Status::failed(QStringLiteral("no licence")); });
            const Status status = registry.create(progId, object);
            EXPECT_EQ(status.code, Status::Code::Failed);
            EXPECT_EQ(status.text, QStringLiteral("no licence"));
            // A failing factory leaves the out parameter null, even though it held a Counter from
            // the earlier create.
            EXPECT_FALSE(object);
        }
        {
            // Success without an object is a failure, never a null server handed on.
            ScopedClassRegistration empty(progId, [](DispatchPtr &) { return Status::ok(); });
            EXPECT_EQ(registry.create(progId, object).code, Status::Code::Failed);
        }
        // With the inner registrations gone, the outer factory is in effect again.
        EXPECT_TRUE(registry.create(progId, object).isOk());
    }
    // Once the last scoped registration ends, the ProgID is no longer registered.
    EXPECT_FALSE(registry.isRegistered(progId));
}

TEST(ClassRegistry, ShipsTheSpreadsheetServerAndLetsATestHideIt)
{
    auto &registry = ClassRegistry::instance();
    const QString progId = QStringLiteral("excel.application");
    // The spreadsheet server is registered before the test runs; the lower-case ProgID shows
    // lookup ignores case here too.
    EXPECT_TRUE(registry.isRegistered(progId));
    {
        // An empty factory hides the class for this scope, so create reports UnknownName just as
        // for a name never registered.
        ScopedClassRegistration none(progId, {});
        DispatchPtr object;
        EXPECT_EQ(registry.create(progId, object).code, Status::Code::UnknownName);
    }
    DispatchPtr server;
    ASSERT_TRUE(registry.create(progId, server).isOk());
    Variant visible;
    ASSERT_TRUE(server->get(QStringLiteral("Visible"), visible).isOk());
    EXPECT_EQ(visible.asBoolean(), false) << "a server started for a client is hidden";
}

TEST(RunningObjectTable, GivesTheLatestRunningInstanceUntilRevoked)
{
    auto &table = RunningObjectTable::instance();
    const QString progId = QStringLiteral("Talvex.TestCounter");
    DispatchPtr found;
    // Nothing runs under this ProgID yet.
    EXPECT_EQ(table.getActive(progId, found).code, Status::Code::UnknownName);

    auto first = std::make_shared<Counter>();
    auto second = std::make_shared<Counter>();
    ScopedRunningObject one(progId, first);
    {
        // Registered under another case of the same ProgID, the second object shadows the first
        // while it lives.
        ScopedRunningObject two(QStringLiteral("TALVEX.TESTCOUNTER"), second);
        ASSERT_TRUE(table.getActive(progId, found).isOk());
        EXPECT_EQ(found, second);
    }
    // After the second registration is revoked, the lookup falls back to the first one instead of
    // failing.
    ASSERT_TRUE(table.getActive(progId, found).isOk());
    EXPECT_EQ(found, first);
}
