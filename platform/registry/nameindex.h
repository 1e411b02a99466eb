#pragma once

// Finds an item by its owner and its name without regard to the case of A-Z: a key by
// its parent and name, a value by its key and name. One flat table of item numbers with
// open addressing: four bytes a slot and at most half of the slots taken, so that a
// store of thirty million keys costs no allocation per key and little memory. The table
// keeps no names or owners; the caller tells it an item's through `hashOfItem` and
// `matches`.

#include "platform/text/asciitext.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace talvex::registry {

class NameIndex
{
public:
    // The owner plus a hash of the lower-case name (FNV-1a, its bits mixed at the end).
    // The owner is added, not mixed in, so that the children of neighbouring keys (a key
    // thousands of levels deep, the values of one key after another) sit in neighbouring
    // slots: reading a big file then walks the table instead of jumping across it.
    static std::uint32_t hashOf(std::uint32_t owner, std::string_view name)
    {
        std::uint32_t hash = 2166136261u;
        for (char c : name)
            hash = (hash ^ static_cast<unsigned char>(text::lowered(c))) * 16777619u;
        hash ^= hash >> 16;
        hash *= 0x85ebca6bu;
        hash ^= hash >> 13;
        hash *= 0xc2b2ae35u;
        return owner + (hash ^ (hash >> 16));
    }

    // The item with this hash for which `matches(item)` holds.
    template <typename Matches> std::optional<std::uint32_t> find(std::uint32_t hash, const Matches &matches) const
    {
        if (m_slots.empty())
            return std::nullopt;
        for (std::size_t at = hash & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
            const std::uint32_t item = m_slots[at];
            if (item == Free)
                return std::nullopt;
            if (matches(item))
                return item;
        }
    }

    // Room for `count` items without growing; `hashOfItem(item)` gives the hash of an
    // item already in the index.
    template <typename HashOfItem> void reserve(std::size_t count, const HashOfItem &hashOfItem)
    {
        std::size_t size = m_slots.empty() ? 16 : m_slots.size();
        while (count * 2 > size)
            size *= 2;
        if (size != m_slots.size())
            rebuild(size, hashOfItem);
    }

    // Adds an item whose name is not yet in the index for its owner.
    template <typename HashOfItem> void insert(std::uint32_t hash, std::uint32_t item, const HashOfItem &hashOfItem)
    {
        reserve(m_count + 1, hashOfItem);
        place(hash, item);
        ++m_count;
    }

private:
    static constexpr std::uint32_t Free = UINT32_MAX;

    void place(std::uint32_t hash, std::uint32_t item)
    {
        std::size_t at = hash & (m_slots.size() - 1);
        while (m_slots[at] != Free)
            at = (at + 1) & (m_slots.size() - 1);
        m_slots[at] = item;
    }

    template <typename HashOfItem> void rebuild(std::size_t size, const HashOfItem &hashOfItem)
    {
        std::vector<std::uint32_t> old(size, Free);
        old.swap(m_slots);
        for (const std::uint32_t item : old) {
            if (item != Free)
                place(hashOfItem(item), item);
        }
    }

    std::vector<std::uint32_t> m_slots; // a power of two long, at most half full
    std::size_t m_count = 0;
};

} // namespace talvex::registry
