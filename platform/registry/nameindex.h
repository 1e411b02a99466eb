#pragma once

// Finds an item by its owner and its name without regard to the case of A-Z: a key by
// its parent and name, a value by its key and name. One flat table with open
// addressing, so that a store of a hundred thousand keys costs no allocation per key.

#include "platform/text/asciitext.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace talvex::registry {

class NameIndex
{
public:
    // `nameOf(owner, item)` gives the name of an item already in the index.
    template <typename NameOf>
    std::optional<std::uint32_t> find(std::uint32_t owner, std::string_view name, const NameOf &nameOf) const
    {
        if (m_slots.empty())
            return std::nullopt;
        const std::uint32_t hash = hashOf(owner, name);
        for (std::size_t at = hash & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
            const Slot &slot = m_slots[at];
            if (slot.item == Free)
                return std::nullopt;
            if (slot.hash == hash && slot.owner == owner && text::equalIgnoringCase(nameOf(owner, slot.item), name))
                return slot.item;
        }
    }

    // Adds an item whose name is not yet in the index for its owner.
    void insert(std::uint32_t owner, std::string_view name, std::uint32_t item)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        place({owner, item, hashOf(owner, name)});
        ++m_count;
    }

private:
    static constexpr std::uint32_t Free = UINT32_MAX;

    struct Slot
    {
        std::uint32_t owner = 0;
        std::uint32_t item = Free;
        std::uint32_t hash = 0;
    };

    // FNV-1a over the owner and the lower-case name.
    static std::uint32_t hashOf(std::uint32_t owner, std::string_view name)
    {
        std::uint32_t hash = 2166136261u;
        const auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 16777619u; };
        for (int shift = 0; shift < 32; shift += 8)
            mix(static_cast<unsigned char>(owner >> shift));
        for (char c : name)
            mix(static_cast<unsigned char>(text::lowered(c)));
        // FNV's low bits are weak for short inputs; fold the high bits in.
        return hash ^ (hash >> 15);
    }

    void place(const Slot &slot)
    {
        std::size_t at = slot.hash & (m_slots.size() - 1);
        while (m_slots[at].item != Free)
            at = (at + 1) & (m_slots.size() - 1);
        m_slots[at] = slot;
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2);
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (slot.item != Free)
                place(slot);
        }
    }

    std::vector<Slot> m_slots; // a power of two long, at most half full
    std::size_t m_count = 0;
};

} // namespace talvex::registry
