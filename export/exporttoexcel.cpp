#include "export/exporttoexcel.h"

#include "calc/quantities.h"
#include "export/exporttexts.h"
#include "platform/automation/classregistry.h"
#include "platform/dialogs/dialogs.h"
#include "platform/longwork/longwork.h"

#include <QCursor>
#include <QGuiApplication>

#include <cstdint>

namespace talvex {

using automation::Dispatch;
using automation::DispatchPtr;
using automation::Status;
using automation::Variant;

namespace {

bool exportRunning = false;

// A host may leave out a callback it has no use for.
template <typename Callback, typename... Args> void callHost(const Callback &callback, Args &&...args)
{
    if (callback)
        callback(std::forward<Args>(args)...);
}

// A failed call inside the guarded block (cells, active workbook, close): the block
// ends and the export reports it in its own message.
struct FailedCall
{
};

QString unknownNameText(const QString &name)
{
    return QStringLiteral("The automation object has no member named %1").arg(name);
}

// Outside the guarded block every error is left to the application.
void require(const Status &status, const QString &member)
{
    switch (status.code) {
    case Status::Code::Ok:
        return;
    case Status::Code::UnknownName:
        throw AutomationError(unknownNameText(member));
    case Status::Code::Failed:
        throw AutomationError(status.text.isEmpty()
                                  ? QStringLiteral("The automation call %1 failed").arg(member)
                                  : QStringLiteral("The automation call %1 failed: %2").arg(member, status.text));
    }
}

// Inside it, a failed call ends the block; an unknown name is still the application's.
void requireGuarded(const Status &status, const QString &member)
{
    if (status.code == Status::Code::Failed)
        throw FailedCall{};
    require(status, member);
}

DispatchPtr requireObject(const Variant &value, const QString &member)
{
    DispatchPtr object = value.asObject();
    if (!object)
        throw AutomationError(QStringLiteral("%1 did not return an automation object").arg(member));
    return object;
}

// Sets the wait cursor, takes away the close permission and the commands for the run,
// and gives them back on every way out. The normal end and the failed start give back
// what they must themselves, in their order; an error leaving early gets all of it back.
class ExportSession
{
public:
    explicit ExportSession(const ExportHost &host)
        : m_host(host)
    {
        exportRunning = true;
        callHost(m_host.setCloseAllowed, false);
        callHost(m_host.setCommandsEnabled, false);
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_cursorSet = true;
    }

    ~ExportSession()
    {
        restoreCursor();
        exportRunning = false;
        try {
            callHost(m_host.setCommandsEnabled, true);
            if (!m_ended)
                callHost(m_host.setCloseAllowed, true);
        } catch (...) {
            // A destructor must not throw; the error that brought us here is on its way.
        }
    }

    void restoreCursor()
    {
        if (m_cursorSet) {
            QGuiApplication::restoreOverrideCursor();
            m_cursorSet = false;
        }
    }

    // The export has ended by a way that set the close permission as it should be.
    void ended() { m_ended = true; }

private:
    const ExportHost &m_host;
    bool m_cursorSet = false;
    bool m_ended = false;
};

class SheetWriter
{
public:
    explicit SheetWriter(Dispatch &excel)
        : m_excel(excel)
    {
    }

    void write(std::int32_t row, std::int32_t column, const Variant &value)
    {
        Variant cell;
        requireGuarded(m_excel.getIndexed(m_cells, {Variant::int32(row), Variant::int32(column)}, cell), m_cells);
        requireGuarded(requireObject(cell, m_cells)->put(m_value, value), m_value);
    }
    void writeText(std::int32_t row, std::int32_t column, const QString &text)
    {
        write(row, column, Variant::text(text));
    }
    void writeSingle(std::int32_t row, std::int32_t column, float number)
    {
        write(row, column, Variant::single(number));
    }

private:
    Dispatch &m_excel;
    const QString m_cells = QStringLiteral("Cells");
    const QString m_value = QStringLiteral("Value");
};

constexpr std::int32_t ColumnA = 1;
constexpr std::int32_t ColumnB = 2;
constexpr std::int32_t FirstInputRow = 3;
constexpr std::int32_t FirstResultRow = 15;
constexpr std::int32_t HeadingRow = 30;
constexpr std::int32_t TableRowOffset = 31; // distance k goes to row k + 31

// The results in the order of their rows, beside exporttexts::resultLabels().
constexpr std::array<ResultQuantity, 13> ExportedResults = {
    ResultOf(&DispersionResults::Cm),  ResultOf(&DispersionResults::Cmn), ResultOf(&DispersionResults::Xm),
    ResultOf(&DispersionResults::Xmn), ResultOf(&DispersionResults::Vm),  ResultOf(&DispersionResults::V1),
    ResultOf(&DispersionResults::Um),  ResultOf(&DispersionResults::d),   ResultOf(&DispersionResults::m),
    ResultOf(&DispersionResults::f),   ResultOf(&DispersionResults::n),   ResultOf(&DispersionResults::Hm),
    ResultOf(&DispersionResults::MTO)};

// Title, inputs, results, headings and the table, in the order the workbook is filled.
void writeSheet(Dispatch &excel, const ExportHost &host, const CalculationData &data)
{
    SheetWriter sheet(excel);
    sheet.writeText(1, ColumnA, exporttexts::titlePrefix() + host.versionLine);

    for (std::size_t i = 0; i < InputQuantities.size(); ++i)
        sheet.writeSingle(FirstInputRow + static_cast<std::int32_t>(i), ColumnB,
                          data.source.*InputQuantities[i].member);
    for (std::size_t i = 0; i < ExportedResults.size(); ++i)
        sheet.writeSingle(FirstResultRow + static_cast<std::int32_t>(i), ColumnB,
                          data.results.*ExportedResults[i].member);

    const auto inputLabels = exporttexts::inputLabels();
    for (std::size_t i = 0; i < inputLabels.size(); ++i)
        sheet.writeText(FirstInputRow + static_cast<std::int32_t>(i), ColumnA, inputLabels[i]);
    const auto resultLabels = exporttexts::resultLabels();
    for (std::size_t i = 0; i < resultLabels.size(); ++i)
        sheet.writeText(FirstResultRow + static_cast<std::int32_t>(i), ColumnA, resultLabels[i]);

    sheet.writeText(HeadingRow, ColumnA, exporttexts::distanceHeading());
    sheet.writeText(HeadingRow, ColumnB, exporttexts::concentrationHeading());

    // Entry 0 (the source itself) is not a table row.
    const std::size_t rows = data.profile.empty() ? 0 : data.profile.size() - 1;
    // The window's events get through about every 20 ms: as responsive as once a row,
    // without reading the clock or paying the event loop's price a million times.
    EventSlice events(EventSlice::DefaultSliceMs, 64);
    for (std::size_t k = 1; k <= rows; ++k) {
        events.serve();
        const auto distance = static_cast<std::int32_t>(k);
        sheet.write(distance + TableRowOffset, ColumnA, Variant::int32(distance));
        sheet.writeSingle(distance + TableRowOffset, ColumnB, data.profile[k]);
    }
}

void closeActiveWorkbook(Dispatch &excel)
{
    const QString member = QStringLiteral("activeworkbook");
    Variant workbook;
    requireGuarded(excel.get(member, workbook), member);
    requireGuarded(requireObject(workbook, member)->call(QStringLiteral("close")), QStringLiteral("close"));
}

// Puts the spreadsheet's window back as it was and ends a server the export started.
void finish(Dispatch &excel, bool wasVisible, bool reusedRunning)
{
    require(excel.put(QStringLiteral("visible"), Variant::boolean(wasVisible)), QStringLiteral("visible"));
    if (!reusedRunning)
        require(excel.call(QStringLiteral("quit")), QStringLiteral("quit"));
}

} // namespace

AutomationError::AutomationError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

void ConfirmAndExportToExcel(const ExportHost &host, const CalculationData &data)
{
    if (exportRunning)
        return;
    if (dialogs::confirm(host.window, exporttexts::confirmation()) == dialogs::Answer::Yes)
        ExportToExcel(host, data);
}

void ExportToExcel(const ExportHost &host, const CalculationData &live)
{
    if (exportRunning)
        return;
    // Events are served while the table is written; a Calculate or a project load
    // started meanwhile must not change or shorten what this export reads.
    const CalculationData data = live;
    ExportSession session(host);

    const QString progId = exporttexts::progId();
    DispatchPtr excel;
    bool reusedRunning = false;
    if (automation::RunningObjectTable::instance().getActive(progId, excel).isOk())
        reusedRunning = true;
    else if (!automation::ClassRegistry::instance().create(progId, excel).isOk()) {
        dialogs::message(host.window, host.applicationTitle, exporttexts::cannotStart(), dialogs::Icon::None);
        session.restoreCursor();
        callHost(host.markExcelStartFailed);
        // The close permission stays taken: the next close command ends the program
        // with the status that tells a caller the spreadsheet could not be started.
        session.ended();
        return;
    }

    const QString visible = QStringLiteral("visible");
    Variant shown;
    require(excel->get(visible, shown), visible);
    const auto wasVisible = shown.toBoolean();
    if (!wasVisible)
        throw AutomationError(QStringLiteral("visible did not return a value that converts to a boolean"));
    require(excel->put(visible, Variant::boolean(false)), visible);

    try {
        callHost(host.logLine, exporttexts::started());
        const QString workbooksMember = QStringLiteral("Workbooks");
        Variant workbooks;
        require(excel->get(workbooksMember, workbooks), workbooksMember);
        require(requireObject(workbooks, workbooksMember)->call(QStringLiteral("Add")), QStringLiteral("Add"));

        try {
            writeSheet(*excel, host, data);
            closeActiveWorkbook(*excel);
        } catch (const FailedCall &) {
            dialogs::message(host.window, host.applicationTitle, exporttexts::automationFailed(), dialogs::Icon::None);
        }
    } catch (...) {
        finish(*excel, *wasVisible, reusedRunning);
        throw;
    }
    finish(*excel, *wasVisible, reusedRunning);
    excel.reset();

    session.restoreCursor();
    callHost(host.logLine, exporttexts::finished());
    callHost(host.setCloseAllowed, true);
    session.ended();
}

} // namespace talvex
