#pragma once

// The site window's edits as steps of its undo stack: a change of cells of the sources
// table, a change of its rows (add, duplicate, delete, import, paste past the end), and a
// change of the Settings page. Each step holds what was before and what is after, so undo
// and redo put back exactly the texts the user had.

#include "sitewindow/settingspanel.h"
#include "sitewindow/sourcestablemodel.h"

#include <QUndoCommand>

#include <functional>
#include <vector>

namespace talvex::sitewindow {

// One cell's text before and after an edit.
struct CellEdit
{
    int row = 0;
    int column = 0;
    QString before;
    QString after;
};

// Cells of the table set at once: a typed cell, a paste, Delete on a selection.
class SetCellsCommand : public QUndoCommand
{
public:
    SetCellsCommand(SourcesTableModel &model, std::vector<CellEdit> edits, const QString &text);
    void undo() override;
    void redo() override;

private:
    SourcesTableModel &m_model;
    std::vector<CellEdit> m_edits;
};

// The rows of the table replaced whole: the rows before and after a command that adds or
// removes rows, pushed once the table shows the rows after it.
class SetRowsCommand : public QUndoCommand
{
public:
    SetRowsCommand(SourcesTableModel &model, std::vector<SourceRow> before, std::vector<SourceRow> after,
                   const QString &text);
    void undo() override;
    void redo() override;

private:
    SourcesTableModel &m_model;
    std::vector<SourceRow> m_before;
    std::vector<SourceRow> m_after;
    bool m_shown = true; // the table holds `after` already when the command is pushed
};

// The Settings page's texts before and after an edit; `show` puts texts on the page.
class SetSettingsCommand : public QUndoCommand
{
public:
    SetSettingsCommand(SettingsTexts before, SettingsTexts after, std::function<void(const SettingsTexts &)> show);
    void undo() override;
    void redo() override;

private:
    SettingsTexts m_before;
    SettingsTexts m_after;
    std::function<void(const SettingsTexts &)> m_show;
    bool m_shown = true; // the page shows `after` already when the command is pushed
};

bool operator==(const GroupTexts &a, const GroupTexts &b);
bool operator==(const SettingsTexts &a, const SettingsTexts &b);

} // namespace talvex::sitewindow
