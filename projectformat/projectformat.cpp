#include "projectformat/projectformat.h"

#include "platform/inifile/inidocument.h"
#include "platform/inifile/inifile.h"

#include <algorithm>

namespace talvex {

std::string ProjectFilePathFor(std::string_view executablePath)
{
    std::string_view name = executablePath.substr(executablePath.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    if (name.empty())
        name = ProgramName;
    return "./" + std::string(name) + ".PRJ";
}

ProjectFile ProjectFile::read(const std::string &path, atomicfile::FileError &error)
{
    ProjectFile file;
    if (auto text = atomicfile::readFile(path, atomicfile::StoreSizeLimit, error))
        file.m_text = std::move(*text);
    return file;
}

std::vector<std::string> ProjectFile::names() const
{
    return profile::scanSectionNames(m_text);
}

bool ProjectFile::holds(std::string_view name) const
{
    // The first value is enough: a section of millions of keys is not gathered for it.
    bool any = false;
    profile::visitSection(m_text, name, [&any](std::string_view, std::optional<std::string_view>) {
        any = true;
        return false;
    });
    return any;
}

std::optional<ProjectTexts> ProjectFile::project(std::string_view name) const
{
    // One pass over the section, keeping only the ten texts: the first key of each name
    // counts, whatever else the section holds.
    std::optional<ProjectTexts> texts;
    std::array<bool, InputFieldCount> seen{};
    std::size_t left = InputFieldCount;
    profile::visitSection(m_text, name, [&](std::string_view key, std::optional<std::string_view> value) {
        if (!texts)
            texts.emplace().fill(std::string(MissingValueText));
        for (std::size_t i = 0; i < InputFieldCount; ++i) {
            if (seen[i] || !profile::equalNames(key, ProjectValueNames[i]))
                continue;
            seen[i] = true;
            --left;
            // As the profile function's buffer gives it back: cut at a zero byte and at
            // its length.
            if (value)
                (*texts)[i] =
                    std::string(value->substr(0, std::min({value->find('\0'), value->size(), MaxValueLength})));
            break;
        }
        return left > 0;
    });
    return texts;
}

void SaveProject(const std::string &path, std::string_view name, const ProjectTexts &texts)
{
    std::vector<std::pair<std::string, std::string>> values;
    for (std::size_t i = 0; i < InputFieldCount; ++i)
        values.emplace_back(ProjectValueNames[i], texts[i]);
    profile::IniFile(path).writeStrings(name, values);
}

} // namespace talvex
