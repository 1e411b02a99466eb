#pragma once

// Projects: a named copy of the ten input texts of the main window, kept as one section
// of the project file, and the name of the project opened last, remembered with the
// program's other settings (projects/rememberedsettings.h).
// Nothing here knows the main window: it hands in its input texts and log through a
// ProjectContext.

#include "projectformat/projectformat.h"

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace talvex {

struct ProjectContext
{
    // The project file, relative to the current directory at each access: "./talvex.PRJ".
    QString projectFilePath;
    std::function<QString(InputField)> inputText;
    std::function<void(InputField, const QString &)> setInputText;
    std::function<void(const QString &)> logLine;
    // The application-wide error box, for a project file that cannot be written. When
    // empty, an error box captioned with the application's name is shown instead.
    std::function<void(const QString &)> reportError;
    // Told the name of the project whose values the input fields hold now: after a load,
    // the start-up restore or a save. May be empty.
    std::function<void(const QString &)> projectNamed;
};

// The section name as the project file stores it (8-bit text).
std::string ProjectSectionName(const QString &name);

// Sets the ten input texts.
void LoadProject(const ProjectTexts &texts, const ProjectContext &context);

// The project file, read once for one command. A file that cannot be read is reported
// through the context's error box and holds no projects.
ProjectFile ReadProjectFile(const ProjectContext &context, QWidget *parent);

// The last step of the main window's creation: puts the project opened last back into
// the input fields and logs it. A missing name, file or project restores nothing, and
// every error on the way is dropped without a message.
void RestoreLastProject(const ProjectContext &context);

// Shows an error through the context's error box, or a plain one when it has none.
void ReportProjectError(const ProjectContext &context, QWidget *parent, const QString &text);

} // namespace talvex
