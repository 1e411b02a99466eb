#include "projects/projectfile.h"

#include "platform/dialogs/dialogs.h"
#include "projects/registryaccess.h"

#include <QApplication>

namespace talvex {

std::string ProjectSectionName(const QString &name)
{
    return name.toLocal8Bit().toStdString();
}

void LoadProject(const profile::IniFile &store, const std::string &section, const ProjectContext &context)
{
    for (std::size_t i = 0; i < ProjectValueNames.size(); ++i) {
        const std::string text = store.readString(section, ProjectValueNames[i], "0");
        context.setInputText(static_cast<InputField>(i), QString::fromLocal8Bit(text));
    }
}

void RestoreLastProject(const ProjectContext &context)
{
    std::string remembered;
    {
        TRegistry registry;
        if (registry.OpenPath(LastProjectKeyPath, false, KeyRead))
            remembered = registry.ReadText(LastProjectValueName);
    }
    const profile::IniFile store(context.projectFilePath.toLocal8Bit().toStdString());
    try {
        if (store.sectionExists(remembered)) {
            LoadProject(store, remembered, context);
            context.logLine(QStringLiteral("Loaded the project from last time: \"") + QString::fromLocal8Bit(remembered)
                            + QStringLiteral("\""));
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
