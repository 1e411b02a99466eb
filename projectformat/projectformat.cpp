#include "projectformat/projectformat.h"

#include "platform/profile/inidocument.h"
#include "platform/profile/inifile.h"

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
    const auto entries = profile::scanSection(m_text, name);
    return entries && !entries->empty();
}

std::optional<ProjectTexts> ProjectFile::project(std::string_view name) const
{
    const auto entries = profile::scanSection(m_text, name);
    if (!entries || entries->empty())
        return std::nullopt;
    ProjectTexts texts;
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        texts[i] = MissingValueText;
        for (const profile::IniEntry &entry : *entries) {
            if (!profile::equalNames(entry.name, ProjectValueNames[i]))
                continue;
            if (entry.value) {
                // As the profile function's buffer gives it back: cut at a zero byte and
                // at its length.
                const std::string &value = *entry.value;
                texts[i] = value.substr(0, std::min({value.find('\0'), value.size(), MaxValueLength}));
            }
            break;
        }
    }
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
