#pragma once

// The value that crosses the automation layer: what a member call takes as argument
// and gives back as result. It holds one of a few types, the ones the program's
// automation clients and servers exchange, and says which.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace talvex::automation {

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

class Variant
{
public:
    enum class Type {
        Empty,
        Text,
        Int32,
        Single,
        Boolean,
        Object,
    };

    // Empty.
    Variant() = default;

    // Named constructors: an integer literal must never become a boolean or a float by
    // accident, and the type of every argument is part of what a server sees.
    static Variant text(QString value);
    static Variant int32(std::int32_t value);
    static Variant single(float value);
    static Variant boolean(bool value);
    static Variant object(DispatchPtr value);

    Type type() const;
    bool isEmpty() const { return type() == Type::Empty; }

    // The stored value when the type matches; otherwise an empty optional (or a null
    // pointer for asObject).
    std::optional<QString> asText() const;
    std::optional<std::int32_t> asInt32() const;
    std::optional<float> asSingle() const;
    std::optional<bool> asBoolean() const;
    DispatchPtr asObject() const;

    // The conversion automation clients rely on when they read a flag: empty is false,
    // numbers are true when non-zero, text "true"/"false" (any case) or a number. An
    // object or any other text does not convert.
    std::optional<bool> toBoolean() const;

    // A short type name for messages and test output: "Empty", "Text", ...
    static const char *typeName(Type type);

    friend bool operator==(const Variant &, const Variant &) = default;

private:
    using Storage = std::variant<std::monostate, QString, std::int32_t, float, bool, DispatchPtr>;
    explicit Variant(Storage storage)
        : m_value(std::move(storage))
    {
    }
    Storage m_value;
};

} // namespace talvex::automation
