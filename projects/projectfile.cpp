/*
 * Moves project texts between the project file and the main window's input fields, reaching the
 * window only through the callbacks of a ProjectContext. ReadProjectFile and RestoreLastProject
 * each read the whole file afresh. The first reports a failed read; the second stays silent and
 * takes the section name from RememberedSettings.
 */
#include "projects/projectfile.h"

#include "platform/dialogs/dialogs.h"
#include "projects/rememberedsettings.h"

#include <QApplication>

namespace talvex {

std::string ProjectSectionName(const QString &name)
{
    // Uses the local 8-bit encoding, the same one LoadProject and ReadProjectFile decode with, so
    // names and texts are converted the same way in both directions.
    return name.toLocal8Bit().toStdString();
}

void LoadProject(const ProjectTexts &texts, const ProjectContext &context)
{
    // Each text goes to the InputField with the same index, so the order of ProjectTexts must
    // follow the order of InputField.
    for (std::size_t i = 0; i < texts.size(); ++i)
        context.setInputText(static_cast<InputField>(i), QString::fromLocal8Bit(texts[i]));
}

ProjectFile ReadProjectFile(const ProjectContext &context, QWidget *parent)
{
    atomicfile::FileError error;
    ProjectFile file = ProjectFile::read(context.projectFilePath.toLocal8Bit().toStdString(), error);
    if (error) {
        ReportProjectError(context, parent,
                           QStringLiteral("Cannot read the project file %1: %2")
                               .arg(context.projectFilePath, QString::fromLocal8Bit(error.reason)));
    }
    return file;
}

void RestoreLastProject(const ProjectContext &context)
{
    const std::string remembered = RememberedSettings().lastProject();
    try {
        // A file that cannot be read restores nothing, without a message: start-up goes
        // on, and Open Project says what is wrong with the file.
        atomicfile::FileError ignored;
        const ProjectFile file = ProjectFile::read(context.projectFilePath.toLocal8Bit().toStdString(), ignored);
        // A remembered name that the file does not hold gives no texts, so no field changes and
        // nothing is logged.
        if (const auto texts = file.project(remembered)) {
            LoadProject(*texts, context);
            const QString name = QString::fromLocal8Bit(remembered);
            context.logLine(QStringLiteral("Loaded the project from last time: \"") + name + QStringLiteral("\""));
            if (context.projectNamed)
                context.projectNamed(name);
        }
    } catch (...) {
        // Start-up goes on whatever happened; fields already set keep their texts.
    }
}

void ReportProjectError(const ProjectContext &context, QWidget *parent, const QString &text)
{
    if (context.reportError)
        context.reportError(text);
    else
        dialogs::error(parent, QApplication::applicationDisplayName(), text);
}

} // namespace talvex
