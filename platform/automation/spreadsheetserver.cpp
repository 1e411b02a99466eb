/*
 * Implements the built-in spreadsheet server as four Dispatch objects over shared state.
 * ApplicationObject owns a ServerState, and the Workbooks, workbook and cell objects it hands out
 * share it; workbook and cell objects also share the WorkbookState they stand for. Because they
 * share pointers rather than copies, an object handed out earlier sees later changes, so each
 * invoke first checks whether the server has quit or, for workbooks and cells, whether the
 * workbook is closed. Cell writes mark a workbook changed. Closing a changed workbook, alone or
 * through Quit, runs the confirm and save-dialog loop before the workbook leaves the list.
 */
#include "platform/automation/spreadsheetserver.h"

#include "platform/automation/worksheetdata.h"
#include "platform/automation/xlsxfile.h"
#include "platform/dialogs/dialogs.h"
#include "platform/formats/workbookformat.h"
#include "platform/longwork/longwork.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace talvex::automation {
namespace {

// One workbook's data, shared by the server's list and by every workbook and cell object made for
// it; it outlives its removal from the list while any such object still holds it.
struct WorkbookState
{
    QString name; // "Book1", "Book2", ... per server instance
    WorksheetData sheet;
    bool changed = false;
    // Cleared only by closeWorkbook and never set again, so objects kept after a close fail
    // instead of touching a workbook that is no longer listed.
    bool open = true;
};
using WorkbookStatePtr = std::shared_ptr<WorkbookState>;

struct ServerState
{
    bool visible = false;
    // Set by Quit; from then on every invoke of every object of this server fails.
    bool quit = false;
    // Counts every Add and is never lowered, so names are not reused: after Book1 and Book2 are
    // made and Book1 is closed, the next one is Book3.
    int booksMade = 0;
    std::vector<WorkbookStatePtr> workbooks; // open ones, oldest first; the last is active
    QString lastFolder;                      // where the last save dialog ended

    // The active workbook is the newest open one; closing it makes the one before it active.
    WorkbookStatePtr activeWorkbook() const { return workbooks.empty() ? nullptr : workbooks.back(); }
};
using ServerStatePtr = std::shared_ptr<ServerState>;

const QString SheetName = QStringLiteral("Sheet1");

Status serverHasQuit()
{
    return Status::failed(QStringLiteral("The spreadsheet server has quit"));
}

Status workbookIsClosed(const WorkbookState &workbook)
{
    return Status::failed(QStringLiteral("The workbook %1 is closed").arg(workbook.name));
}

// Tries the last save folder, then the documents folder, then the home folder, taking each only if
// it is an existing directory.
QString initialFolder(const ServerState &server)
{
    if (!server.lastFolder.isEmpty() && QFileInfo(server.lastFolder).isDir())
        return server.lastFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

// The server's boxes are its own: they show the normal pointer even while its client
// shows the wait cursor, and its file writing shows the wait cursor. Override cursors
// stack, so the client's cursor is back once the server is done.
class ServerCursor
{
public:
    // Without a QGuiApplication no cursor is set and the destructor restores nothing, which keeps
    // each set paired with its restore.
    explicit ServerCursor(Qt::CursorShape shape)
        : m_set(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_set)
            QGuiApplication::setOverrideCursor(QCursor(shape));
    }
    ~ServerCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    ServerCursor(const ServerCursor &) = delete;
    ServerCursor &operator=(const ServerCursor &) = delete;

private:
    bool m_set;
};

// Writing a million rows takes seconds; the file is written on a thread of its own
// while the window goes on painting and answering. The workbook is not touched
// meanwhile: the client that closes it waits for the close to return.
QString writeServingEvents(const WorkbookState &workbook, const QString &path)
{
    const ServerCursor busy(Qt::WaitCursor);
    // An empty returned text means the file was written; otherwise the text is the error shown to
    // the user.
    return runWhileServing([&] { return writeXlsxFile(workbook.sheet, SheetName, path); });
}

// Asks for a file and writes the workbook there until it is written or the user gives
// up. Returns true when the workbook was written.
bool saveWithDialog(ServerState &server, const WorkbookState &workbook)
{
    dialogs::SaveFileRequest request;
    request.title = QStringLiteral("Save %1").arg(workbook.name);
    request.directory = initialFolder(server);
    request.proposedName = workbook.name + QString::fromLatin1(formats::WorkbookFormat.extensions.front());
    request.filters = {QString::fromStdString(formats::workbookFileFilter())};
    request.defaultSuffix = QString::fromLatin1(formats::DefaultSuffix(formats::WorkbookFormat));

    // Each round opens the dialog in the folder and with the name of the previous choice, so after
    // a refused replace or a failed write the user only adjusts it.
    for (;;) {
        const auto choice = dialogs::saveFile(nullptr, request);
        if (!choice)
            return false;
        const QFileInfo target(choice->path);
        request.directory = target.absolutePath();
        request.proposedName = target.fileName();
        // Remembered even when the save is later refused or fails, so the next save of any
        // workbook of this server starts there.
        server.lastFolder = target.absolutePath();

        if (target.exists()) {
            const QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                         .arg(QDir::toNativeSeparators(target.absoluteFilePath()));
            // No, or a dismissed box, brings the dialog back instead of ending the save.
            if (dialogs::confirm(nullptr, question) != dialogs::Answer::Yes)
                continue;
        }

        const QString error = writeServingEvents(workbook, target.absoluteFilePath());
        if (error.isEmpty())
            return true;
        const QString question = QStringLiteral("%1 could not be saved as\n%2:\n%3.\n\n"
                                                "Do you want to save it under another name?")
                                     .arg(workbook.name, QDir::toNativeSeparators(target.absoluteFilePath()), error);
        // Answering No ends the save as not written; closeWorkbook then asks its own question
        // again.
        if (dialogs::confirm(nullptr, question) != dialogs::Answer::Yes)
            return false;
    }
}

// Closes a workbook the way a user expects of a spreadsheet program: unsaved changes
// are never dropped without the user saying so. The question is asked again after a
// cancelled or failed save, so the only way to lose the changes is to answer No to it.
void closeWorkbook(ServerState &server, const WorkbookStatePtr &workbook)
{
    const ServerCursor pointer(Qt::ArrowCursor);
    // Loops until the workbook is saved or the user declines: a cancelled dialog or a failed write
    // leaves `changed` set, so the question comes back.
    while (workbook->changed) {
        const QString question = QStringLiteral("Do you want to save the changes you made to %1?").arg(workbook->name);
        // A box dismissed without an answer counts as No, as the box itself does.
        if (dialogs::confirm(nullptr, question) != dialogs::Answer::Yes)
            break;
        if (saveWithDialog(server, *workbook))
            workbook->changed = false;
    }
    // Marked closed before removal, so any object still holding it fails from now on; erase
    // compares pointers and removes only this workbook.
    workbook->open = false;
    std::erase(server.workbooks, workbook);
}

class CellObject final : public Dispatch
{
public:
    CellObject(ServerStatePtr server, WorkbookStatePtr workbook, std::int32_t row, std::int32_t column)
        : m_server(std::move(server))
        , m_workbook(std::move(workbook))
        , m_row(row)
        , m_column(column)
    {
    }

    std::optional<MemberId> memberId(QStringView name) const override
    {
        return findName(name, {QLatin1String("Value")});
    }

    Status invoke(MemberId member, InvokeFlags flags, std::span<const Variant> arguments, Variant *result) override
    {
        // Only member 0, Value, exists; any other identifier is reported by its number.
        if (member != 0)
            return Status::unknownName(QString::number(member));
        if (m_server->quit)
            return serverHasQuit();
        if (!m_workbook->open)
            return workbookIsClosed(*m_workbook);
        // Reads and writes go to the workbook the object was made for, even if another workbook is
        // active by now.
        return property(
            QLatin1String("Value"), flags, arguments, result, [&] { return m_workbook->sheet.value(m_row, m_column); },
            [&](const Variant &value) {
                // WorksheetData::set reports a refused value as non-empty text; only a successful
                // write marks the workbook changed.
                const QString error = m_workbook->sheet.set(m_row, m_column, value);
                if (!error.isEmpty())
                    return Status::failed(error);
                m_workbook->changed = true;
                return Status::ok();
            });
    }

private:
    ServerStatePtr m_server;
    WorkbookStatePtr m_workbook;
    std::int32_t m_row;
    std::int32_t m_column;
};

class WorkbookObject final : public Dispatch
{
public:
    WorkbookObject(ServerStatePtr server, WorkbookStatePtr workbook)
        : m_server(std::move(server))
        , m_workbook(std::move(workbook))
    {
    }

    enum Member { Close, Name, Saved };

    std::optional<MemberId> memberId(QStringView name) const override
    {
        return findName(name, {QLatin1String("Close"), QLatin1String("Name"), QLatin1String("Saved")});
    }

    Status invoke(MemberId member, InvokeFlags flags, std::span<const Variant> arguments, Variant *result) override
    {
        if (m_server->quit)
            return serverHasQuit();
        if (!m_workbook->open)
            return workbookIsClosed(*m_workbook);
        switch (member) {
        case Close:
            // Any invocation with the Method bit passes here, including a by-name get, which sets
            // Method and PropertyGet together.
            if (!(flags & Method))
                return notInvokableAs(QLatin1String("Close"), flags);
            if (!arguments.empty())
                return wrongArgumentCount(QLatin1String("Close"), 0);
            // After this the workbook is closed whether or not it was saved, so every later call
            // on this object, Close included, fails.
            closeWorkbook(*m_server, m_workbook);
            return Status::ok();
        case Name:
        case Saved:
            // Name and Saved are read-only: a put, which lacks PropertyGet, fails here.
            if (!(flags & PropertyGet))
                return notInvokableAs(member == Name ? QLatin1String("Name") : QLatin1String("Saved"), flags);
            if (result)
                *result = member == Name ? Variant::text(m_workbook->name) : Variant::boolean(!m_workbook->changed);
            return Status::ok();
        }
        return Status::unknownName(QString::number(member));
    }

private:
    ServerStatePtr m_server;
    WorkbookStatePtr m_workbook;
};

class WorkbooksObject final : public Dispatch
{
public:
    explicit WorkbooksObject(ServerStatePtr server)
        : m_server(std::move(server))
    {
    }

    enum Member { Add, Count };

    std::optional<MemberId> memberId(QStringView name) const override
    {
        return findName(name, {QLatin1String("Add"), QLatin1String("Count")});
    }

    Status invoke(MemberId member, InvokeFlags flags, std::span<const Variant> arguments, Variant *result) override
    {
        if (m_server->quit)
            return serverHasQuit();
        switch (member) {
        case Add: {
            if (!(flags & Method))
                return notInvokableAs(QLatin1String("Add"), flags);
            if (!arguments.empty())
                return wrongArgumentCount(QLatin1String("Add"), 0);
            auto workbook = std::make_shared<WorkbookState>();
            // The counter is raised before formatting, so a server's first workbook is Book1.
            workbook->name = QStringLiteral("Book%1").arg(++m_server->booksMade);
            // Appended last, so it becomes the active workbook; it is listed even when the caller
            // asks for no result.
            m_server->workbooks.push_back(workbook);
            if (result)
                *result = Variant::object(std::make_shared<WorkbookObject>(m_server, workbook));
            return Status::ok();
        }
        case Count:
            if (!(flags & PropertyGet))
                return notInvokableAs(QLatin1String("Count"), flags);
            // The count of open workbooks only, since closed ones leave the list.
            if (result)
                *result = Variant::int32(static_cast<std::int32_t>(m_server->workbooks.size()));
            return Status::ok();
        }
        return Status::unknownName(QString::number(member));
    }

private:
    ServerStatePtr m_server;
};

class ApplicationObject final : public Dispatch
{
public:
    ApplicationObject()
        : m_server(std::make_shared<ServerState>())
    {
    }

    enum Member { Visible, Workbooks, Cells, ActiveWorkbook, Quit };

    std::optional<MemberId> memberId(QStringView name) const override
    {
        return findName(name, {QLatin1String("Visible"), QLatin1String("Workbooks"), QLatin1String("Cells"),
                               QLatin1String("ActiveWorkbook"), QLatin1String("Quit")});
    }

    Status invoke(MemberId member, InvokeFlags flags, std::span<const Variant> arguments, Variant *result) override
    {
        if (m_server->quit)
            return serverHasQuit();
        switch (member) {
        case Visible:
            return visible(flags, arguments, result);
        case Workbooks:
            if (!(flags & PropertyGet) || !arguments.empty())
                return notInvokableAs(QLatin1String("Workbooks"), flags);
            // Each read makes a new collection object over the same server state, so two reads
            // give distinct objects that act alike.
            if (result)
                *result = Variant::object(std::make_shared<WorkbooksObject>(m_server));
            return Status::ok();
        case Cells:
            return cells(flags, arguments, result);
        case ActiveWorkbook: {
            if (!(flags & PropertyGet) || !arguments.empty())
                return notInvokableAs(QLatin1String("ActiveWorkbook"), flags);
            // A fresh workbook object each time; it stays bound to this workbook after another one
            // becomes active.
            const auto workbook = m_server->activeWorkbook();
            // No open workbook: an empty result, not a failure.
            if (result)
                *result = workbook ? Variant::object(std::make_shared<WorkbookObject>(m_server, workbook)) : Variant();
            return Status::ok();
        }
        case Quit:
            if (!(flags & Method))
                return notInvokableAs(QLatin1String("Quit"), flags);
            // Every workbook still open gets its chance to be saved.
            while (auto workbook = m_server->activeWorkbook())
                closeWorkbook(*m_server, workbook);
            // Set only after the loop has closed every workbook, newest first, with its save
            // question; from then on every object of this server fails, including those handed out
            // earlier.
            m_server->quit = true;
            return Status::ok();
        }
        return Status::unknownName(QString::number(member));
    }

private:
    Status visible(InvokeFlags flags, std::span<const Variant> arguments, Variant *result)
    {
        const QLatin1String name("Visible");
        return property(
            name, flags, arguments, result, [&] { return Variant::boolean(m_server->visible); },
            [&](const Variant &value) {
                // Accepts whatever toBoolean converts: empty, numbers, and "true", "false" or
                // numeric text; an object or other text is a type mismatch.
                const auto shown = value.toBoolean();
                if (!shown)
                    return typeMismatch(name);
                m_server->visible = *shown;
                return Status::ok();
            });
    }

    Status cells(InvokeFlags flags, std::span<const Variant> arguments, Variant *result)
    {
        const QLatin1String name("Cells");
        if (!(flags & PropertyGet))
            return notInvokableAs(name, flags);
        if (arguments.size() != 2)
            return wrongArgumentCount(name, 2);
        // Only 32-bit integer arguments are taken; a single such as 2.0 or the text "2" is a type
        // mismatch.
        const auto row = arguments[0].asInt32();
        const auto column = arguments[1].asInt32();
        if (!row || !column)
            return typeMismatch(name);
        // The address is checked before the workbook, so a bad address is reported even when no
        // workbook is open.
        if (!WorksheetData::validAddress(*row, *column))
            return Status::failed(QStringLiteral("There is no cell at row %1, column %2").arg(*row).arg(*column));
        const auto workbook = m_server->activeWorkbook();
        if (!workbook)
            return Status::failed(QStringLiteral("No workbook is open"));
        // The cell object binds to the workbook active at this moment and to the row and column as
        // given.
        if (result)
            *result = Variant::object(std::make_shared<CellObject>(m_server, workbook, *row, *column));
        return Status::ok();
    }

    ServerStatePtr m_server;
};

} // namespace

Status createSpreadsheetServer(DispatchPtr &object)
{
    // Each call starts a separate server with its own state, so two clients that create one do not
    // share workbooks.
    object = std::make_shared<ApplicationObject>();
    return Status::ok();
}

} // namespace talvex::automation
