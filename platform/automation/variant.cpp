/*
 * Implements Variant as a std::variant whose alternative index doubles as its Type, with one
 * factory per kind. The as* accessors return a value only when the stored kind matches exactly,
 * without conversion. toBoolean converts empty, the numbers and text to a truth value. typeName
 * names each kind.
 */
#include "platform/automation/variant.h"

namespace talvex::automation {

Variant Variant::text(QString value)
{
    // Construction in place by type picks the alternative exactly, so no implicit conversion can
    // store the value as another kind.
    return Variant(Storage(std::in_place_type<QString>, std::move(value)));
}

Variant Variant::int32(std::int32_t value)
{
    return Variant(Storage(std::in_place_type<std::int32_t>, value));
}

Variant Variant::single(float value)
{
    return Variant(Storage(std::in_place_type<float>, value));
}

Variant Variant::boolean(bool value)
{
    return Variant(Storage(std::in_place_type<bool>, value));
}

Variant Variant::object(DispatchPtr value)
{
    return Variant(Storage(std::in_place_type<DispatchPtr>, std::move(value)));
}

// The cast holds only while Storage and Type list their kinds in the same order; adding or moving
// one in only one of them makes type() report the wrong kind.
Variant::Type Variant::type() const
{
    // The order of the alternatives in Storage is the order of Type.
    return static_cast<Type>(m_value.index());
}

std::optional<QString> Variant::asText() const
{
    // get_if yields null for every other alternative, so an int32 of 1 gives no text and no
    // boolean here.
    if (const auto *value = std::get_if<QString>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<std::int32_t> Variant::asInt32() const
{
    if (const auto *value = std::get_if<std::int32_t>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<float> Variant::asSingle() const
{
    if (const auto *value = std::get_if<float>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<bool> Variant::asBoolean() const
{
    if (const auto *value = std::get_if<bool>(&m_value))
        return *value;
    return std::nullopt;
}

DispatchPtr Variant::asObject() const
{
    if (const auto *value = std::get_if<DispatchPtr>(&m_value))
        return *value;
    // A variant that holds an empty DispatchPtr gives the same null as one that holds no object.
    return nullptr;
}

std::optional<bool> Variant::toBoolean() const
{
    switch (type()) {
    case Type::Empty:
        // Empty counts as false, so putting an empty value into Visible hides the server.
        return false;
    case Type::Boolean:
        return std::get<bool>(m_value);
    case Type::Int32:
        return std::get<std::int32_t>(m_value) != 0;
    case Type::Single:
        return std::get<float>(m_value) != 0.0f;
    case Type::Text: {
        // Trimmed, then matched to "true" or "false" in any case, then parsed as a number: " 2 "
        // gives true, "0.0" false, and "yes" no value.
        const QString text = std::get<QString>(m_value).trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        bool isNumber = false;
        const double number = text.toDouble(&isNumber);
        if (isNumber)
            return number != 0.0;
        return std::nullopt;
    }
    case Type::Object:
        // An object has no truth value.
        return std::nullopt;
    }
    // Reached only for a Type value outside the enumerators.
    return std::nullopt;
}

const char *Variant::typeName(Type type)
{
    switch (type) {
    case Type::Empty:
        return "Empty";
    case Type::Text:
        return "Text";
    case Type::Int32:
        return "Int32";
    case Type::Single:
        return "Single";
    case Type::Boolean:
        return "Boolean";
    case Type::Object:
        return "Object";
    }
    return "?";
}

} // namespace talvex::automation
