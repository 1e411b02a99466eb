#pragma once

// The project file: each project is one section of an INI file, named as the user typed
// it, holding the ten input texts under the value names below, exactly as typed. The
// file lies in the current directory and is named after the program:
//
//   [Stack A]
//   val_MAC=0.05
//   val_H=50
//   ...
//   val_U=3
//
// Reading goes through ProjectFile, which reads the file once per command; the rules
// are those of the private-profile functions (names without regard to case, the first
// section of a name counts, values up to 2047 characters), but no buffer limits the
// list of names, so every saved project can be opened however many there are.

#include "calc/inputvalidation.h"
#include "platform/atomicfile/atomicfile.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex {

// The value names of a project, in InputField order (MAC, H, D, dT, M, W0, Xf, A, F,
// U): every save writes and every load reads them in this order.
inline constexpr std::array<const char *, InputFieldCount> ProjectValueNames = {
    "val_MAC", "val_H", "val_D", "val_dT", "val_M", "val_W0", "val_Xf", "val_A", "val_F", "val_U"};

// The text a load gives a value that is missing from its project.
inline constexpr char MissingValueText[] = "0";

// The longest value text read back, as the 2048-byte buffer of the profile function
// holds it with its terminator.
inline constexpr std::size_t MaxValueLength = 2047;

// The name the program is installed under; the batch tool reads that program's file.
inline constexpr char ProgramName[] = "talvex";

// "./" + the executable's file name without its directory and extension + ".PRJ":
// "./talvex.PRJ" for /usr/bin/talvex. The path stays relative, so every access
// resolves it against the current directory of that moment.
std::string ProjectFilePathFor(std::string_view executablePath);

// The ten texts of one project, in InputField order.
using ProjectTexts = std::array<std::string, InputFieldCount>;

// The project file as one read found it.
class ProjectFile
{
public:
    // Reads the file at `path` once. A missing file holds no projects and is no error;
    // a file that is not a regular file, or is above the size bound, or cannot be read,
    // holds no projects and sets `error`.
    static ProjectFile read(const std::string &path, atomicfile::FileError &error);

    // Every section name in file order, however many and however long.
    std::vector<std::string> names() const;
    // True when a section of that name holds at least one value: then it is a project.
    bool holds(std::string_view name) const;
    // The project's ten texts (a missing value gives "0"); nullopt when it is no project.
    std::optional<ProjectTexts> project(std::string_view name) const;

private:
    std::string m_text;
};

// Saves the ten texts as the project `name`, in one replacement of the file: a failure
// leaves none of them. Throws profile::ProfileError ("Unable to write to <path>", or why
// the name or a text cannot be stored).
void SaveProject(const std::string &path, std::string_view name, const ProjectTexts &texts);

} // namespace talvex
