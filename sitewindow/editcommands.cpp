/*
 * Provides three kinds of undo step for the site window. SetCellsCommand replays cell texts
 * through the table model's setData, SetRowsCommand swaps whole row sets, and SetSettingsCommand
 * hands Settings texts to a callback. The last two are pushed after their change is already on
 * screen; because QUndoStack::push calls redo, their m_shown flag makes that first redo do
 * nothing. The equality operators compare every text field of a group and of the Settings page.
 */
#include "sitewindow/editcommands.h"

namespace talvex::sitewindow {

SetCellsCommand::SetCellsCommand(SourcesTableModel &model, std::vector<CellEdit> edits, const QString &text)
    : QUndoCommand(text)
    , m_model(model)
    , m_edits(std::move(edits))
{
}

void SetCellsCommand::undo()
{
    // Undone last to first, so that if a cell appears twice among the edits, its earliest "before"
    // text is the one left in the cell.
    for (auto edit = m_edits.rbegin(); edit != m_edits.rend(); ++edit)
        m_model.setData(m_model.index(edit->row, edit->column), edit->before);
}

void SetCellsCommand::redo()
{
    for (const CellEdit &edit : m_edits)
        m_model.setData(m_model.index(edit.row, edit.column), edit.after);
}

SetRowsCommand::SetRowsCommand(SourcesTableModel &model, std::vector<SourceRow> before, std::vector<SourceRow> after,
                               const QString &text)
    : QUndoCommand(text)
    , m_model(model)
    , m_before(std::move(before))
    , m_after(std::move(after))
{
}

void SetRowsCommand::undo()
{
    m_model.setRows(m_before);
    // Cleared so that the next redo, after this undo, actually puts the "after" rows back.
    m_shown = false;
}

void SetRowsCommand::redo()
{
    // Pushed after the rows changed: the first redo has nothing to do.
    if (!m_shown)
        m_model.setRows(m_after);
    m_shown = false;
}

SetSettingsCommand::SetSettingsCommand(SettingsTexts before, SettingsTexts after,
                                       std::function<void(const SettingsTexts &)> show)
    : QUndoCommand(QStringLiteral("Settings"))
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_show(std::move(show))
{
}

void SetSettingsCommand::undo()
{
    m_show(m_before);
    m_shown = false;
}

void SetSettingsCommand::redo()
{
    // Pushed after the page changed: the first redo has nothing to do.
    if (!m_shown)
        m_show(m_after);
    m_shown = false;
}

bool operator==(const GroupTexts &a, const GroupTexts &b)
{
    return a.name == b.name && a.substances == b.substances;
}

bool operator==(const SettingsTexts &a, const SettingsTexts &b)
{
    return a.extentGiven == b.extentGiven && a.extent == b.extent && a.stepGiven == b.stepGiven && a.step == b.step
           && a.directionsListed == b.directionsListed && a.directionStep == b.directionStep
           && a.directions == b.directions && a.speedRule == b.speedRule && a.speeds == b.speeds && a.uStar == b.uStar
           && a.levels == b.levels && a.groups == b.groups && a.backgrounds == b.backgrounds;
}

} // namespace talvex::sitewindow
