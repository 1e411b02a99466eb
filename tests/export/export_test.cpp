// The spreadsheet export, against recording and failing servers that stand in for
// "Excel.Application", and against the real server with the file read back.
#include "export/exporttoexcel.h"
#include "platform/automation/classregistry.h"
#include "platform/dialogs/dialogs.h"
#include "tests/support/xlsxreader.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <charconv>

using namespace talvex;
using namespace talvex::automation;
using Kind = dialogs::testing::ShownBox::Kind;

namespace {

// Tests the export routine by registering a fake automation server under ProgId that logs every
// call it receives as one text line in a shared Recording, then comparing that log with the exact
// sequence expectedCalls builds for the same data. HostJournal supplies the host callbacks and
// records, in order, what the export told the window and whether the wait cursor was up at each
// point. The dialogs test fake answers confirmations and save requests from a queue and keeps the
// boxes it showed. The failure tests inject a failed status or an unknown member at one chosen
// call, and the last test unregisters the fake and reads the saved workbook back.
const QString ProgId = QStringLiteral("Excel.Application");
// Passed as the host's version line; the first cell of the sheet is expected to quote it after a
// fixed prefix.
const QString Title = QStringLiteral("Talvex 2.2.0 - test notice");

// std::to_chars with no format gives the shortest digits that read back as the same float, so
// 0.05f prints as "0.05" rather than the widened double's long tail; 32 characters are ample for
// any float in this form.
QString shortest(float value)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return QString::fromLatin1(digits, end - digits);
}

// Renders a Variant in the "Type:value" form that both the recorded calls and expectedCalls use,
// e.g. Int32 7 as "Int32:7" and the single 0.3f as "Single:0.3".
QString describe(const Variant &value)
{
    switch (value.type()) {
    case Variant::Type::Empty:
        return QStringLiteral("Empty");
    case Variant::Type::Text:
        return QStringLiteral("Text:") + *value.asText();
    case Variant::Type::Int32:
        return QStringLiteral("Int32:%1").arg(*value.asInt32());
    case Variant::Type::Single:
        return QStringLiteral("Single:") + shortest(*value.asSingle());
    case Variant::Type::Boolean:
        return *value.asBoolean() ? QStringLiteral("Boolean:true") : QStringLiteral("Boolean:false");
    case Variant::Type::Object:
        return QStringLiteral("Object");
    }
    // Reached only for a type the switch does not list; the recorded argument is then empty.
    return {};
}

// The letters always come in the order M, G, P, so Method|PropertyGet reads "MG" and a put alone
// reads "P", as the expected lines spell them.
QString flagsText(InvokeFlags flags)
{
    QString text;
    if (flags & Method)
        text += QLatin1Char('M');
    if (flags & PropertyGet)
        text += QLatin1Char('G');
    if (flags & PropertyPut)
        text += QLatin1Char('P');
    return text;
}

// Everything the recording server saw, one line a call:
// "object|member as the client spelled it|M/G/P|type:value,...".
struct Recording
{
    std::vector<QString> calls;
    // The server's visibility state, read and set through its Visible member; it starts shown, so
    // a fresh recording behaves like a server already on screen.
    bool visible = true;
    QStringList unknownMembers;                          // names the server pretends not to know
    std::function<Status(const QString &line)> fault;    // a failure to answer a call with
    std::function<void(const QString &line)> duringCall; // runs inside a call
    // Counts how many times the registered factory built an application; it stays 0 when the
    // export reuses a running object.
    int created = 0;
};

// A fake automation object of one kind ("app", "workbooks", "cell" or "workbook") that answers
// only the member names it was built with; every object made from it shares one Recording, so
// calls on children land in the same log.
class RecordingObject final : public Dispatch
{
public:
    RecordingObject(std::shared_ptr<Recording> recording, QString kind, QStringList members)
        : m_recording(std::move(recording))
        , m_kind(std::move(kind))
        , m_members(std::move(members))
    {
    }

    // Matches the name case-insensitively against the built names and returns its index as the id,
    // so "visible" and "Visible" both find member 0 of the application; a name listed in
    // unknownMembers is refused even though it is known.
    std::optional<MemberId> memberId(QStringView name) const override
    {
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            if (name.compare(m_members[i], Qt::CaseInsensitive) == 0) {
                if (m_recording->unknownMembers.contains(m_members[i], Qt::CaseInsensitive))
                    return std::nullopt;
                // The client's spelling, not the built one, goes into the next recorded line;
                // invoke uses whatever name was looked up last on this object, which is why
                // m_spelled is mutable in this const lookup.
                m_spelled = name.toString();
                return static_cast<MemberId>(i);
            }
        }
        return std::nullopt;
    }

    // Records the call first, then runs duringCall and fault, so a failing call still shows up as
    // the last line; only after both pass does it act, choosing by the built member name in lower
    // case.
    Status invoke(MemberId member, InvokeFlags flags, std::span<const Variant> arguments, Variant *result) override
    {
        QStringList args;
        for (const Variant &argument : arguments)
            args << describe(argument);
        const QString line = m_kind + QLatin1Char('|') + m_spelled + QLatin1Char('|') + flagsText(flags)
                             + QLatin1Char('|') + args.join(QLatin1Char(','));
        m_recording->calls.push_back(line);
        if (m_recording->duringCall)
            m_recording->duringCall(line);
        if (m_recording->fault) {
            const Status status = m_recording->fault(line);
            // A non-ok status returns before any effect, so a failed Visible put leaves the stored
            // visibility unchanged.
            if (!status.isOk())
                return status;
        }
        // Members not handled below (Add, Value, close, Quit) succeed with no effect and no
        // result.
        const QString name = m_members[member].toLower();
        if (name == QLatin1String("visible")) {
            // A put takes the first argument as a Boolean; a get fills result only when the caller
            // passed one.
            if (flags & PropertyPut)
                m_recording->visible = *arguments[0].asBoolean();
            else if (result)
                *result = Variant::boolean(m_recording->visible);
        } else if (name == QLatin1String("workbooks")) {
            *result = Variant::object(make(QStringLiteral("workbooks"), {QStringLiteral("Add")}));
        } else if (name == QLatin1String("cells")) {
            *result = Variant::object(make(QStringLiteral("cell"), {QStringLiteral("Value")}));
        } else if (name == QLatin1String("activeworkbook")) {
            *result = Variant::object(make(QStringLiteral("workbook"), {QStringLiteral("close")}));
        }
        return Status::ok();
    }

    // Children share this object's Recording, so every level of the object tree logs into one
    // list; each Cells get yields a fresh "cell" whose only member is Value.
    DispatchPtr make(const QString &kind, const QStringList &members)
    {
        return std::make_shared<RecordingObject>(m_recording, kind, members);
    }

    // The top-level object that both the factory and the running-object cases hand out, with the
    // five members the export is expected to use.
    static DispatchPtr application(std::shared_ptr<Recording> recording)
    {
        return std::make_shared<RecordingObject>(std::move(recording), QStringLiteral("app"),
                                                 QStringList{QStringLiteral("Visible"), QStringLiteral("Workbooks"),
                                                             QStringLiteral("Cells"), QStringLiteral("ActiveWorkbook"),
                                                             QStringLiteral("Quit")});
    }

private:
    std::shared_ptr<Recording> m_recording;
    QString m_kind;
    QStringList m_members;
    mutable QString m_spelled;
};

// The main window as the export sees it, keeping a journal of what it was told.
struct HostJournal
{
    // Every callback in the order it arrived, with the closeAllowed and commands flags shown as 0
    // or 1, as the expected journals spell them.
    std::vector<QString> events;
    bool closeAllowed = true;
    bool commandsEnabled = true;
    bool startFailed = false;
    // Only the log lines themselves, without the cursor note that events adds.
    QStringList log;

    // Reports "wait" only when the application's override cursor is a wait cursor at that moment,
    // so the journal shows whether the export held the wait cursor at each callback.
    static QString cursor()
    {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        return cursor && cursor->shape() == Qt::WaitCursor ? QStringLiteral("wait") : QStringLiteral("normal");
    }

    // The lambdas capture this, so the journal must outlive any use of the returned host; the
    // tests reset it by assignment, which keeps its address.
    ExportHost host()
    {
        ExportHost host;
        host.applicationTitle = QStringLiteral("Talvex");
        host.versionLine = Title;
        host.logLine = [this](const QString &line) {
            log << line;
            events.push_back(QStringLiteral("log ") + line + QStringLiteral(" (") + cursor() + QLatin1Char(')'));
        };
        host.setCloseAllowed = [this](bool allowed) {
            closeAllowed = allowed;
            events.push_back(QStringLiteral("closeAllowed=%1").arg(allowed));
        };
        host.setCommandsEnabled = [this](bool enabled) {
            commandsEnabled = enabled;
            events.push_back(QStringLiteral("commands=%1").arg(enabled));
        };
        // Also notes the cursor, so a test can check that the wait cursor was already gone when
        // the start failure was reported.
        host.markExcelStartFailed = [this] {
            startFailed = true;
            events.push_back(QStringLiteral("startFailed (") + cursor() + QLatin1Char(')'));
        };
        return host;
    }
};

CalculationData shortCalculation()
{
    CalculationData data;
    // Distinct values everywhere, so any mix-up of rows shows.
    data.source = {0.05f, 3.5f, 50.0f, 2.0f, 100.0f, 20.0f, 10.0f, 1.0f, 200.0f, 1.5f};
    // Results get 0.125, 1.125, 2.125 and so on, in the order listed below, so Cm is 0.125, Cmn
    // 9.125 and MTO 14.125; steps of one from an eighth stay exact in float and print briefly.
    float value = 0.125f;
    for (float *field : {&data.results.Cm, &data.results.m, &data.results.f, &data.results.n, &data.results.Vm,
                         &data.results.V1, &data.results.Xm, &data.results.d, &data.results.Um, &data.results.Cmn,
                         &data.results.r, &data.results.Xmn, &data.results.p, &data.results.Hm, &data.results.MTO}) {
        *field = value;
        value += 1.0f;
    }
    // Four profile entries; index 0 is never written, so only rows 32 to 34 receive profile
    // values.
    data.profile = {0.0f, 0.3f, 1.17576553e-6f, 0.0625f};
    return data;
}

// The calls the export must make, in order, for `data`, with the server initially
// shown or hidden and started or found running.
std::vector<QString> expectedCalls(const CalculationData &data, bool wasVisible, bool reused)
{
    // The opening calls: read the visibility (sent as method and get), hide the server, fetch
    // Workbooks and add one.
    std::vector<QString> calls = {QStringLiteral("app|visible|MG|"), QStringLiteral("app|visible|P|Boolean:false"),
                                  QStringLiteral("app|Workbooks|MG|"), QStringLiteral("workbooks|Add|M|")};
    // Each cell takes two calls: a Cells get with row and column, then a Value put on the cell it
    // returned.
    auto cell = [&](int row, int column, const QString &value) {
        calls.push_back(QStringLiteral("app|Cells|G|Int32:%1,Int32:%2").arg(row).arg(column));
        calls.push_back(QStringLiteral("cell|Value|P|") + value);
    };
    auto text = [](const char *label) -> QString { return QStringLiteral("Text:") + QString::fromUtf8(label); };
    auto single = [](float number) -> QString { return QStringLiteral("Single:") + shortest(number); };

    cell(1, 1, QStringLiteral("Text:This is an output of ") + Title);
    const SourceParameters &s = data.source;
    // Values go into column B before any label; the input order here differs from the brace order
    // in shortCalculation, so 50 lands in row 4 and 3.5 in row 12.
    const float inputs[] = {s.MAC, s.H, s.D, s.dT, s.M, s.W0, s.Xf, s.A, s.F, s.U};
    for (int i = 0; i < 10; ++i)
        cell(3 + i, 2, single(inputs[i]));
    const DispersionResults &r = data.results;
    // Thirteen of the fifteen results are written, in rows 15 to 27; r and p never reach the
    // sheet.
    const float results[] = {r.Cm, r.Cmn, r.Xm, r.Xmn, r.Vm, r.V1, r.Um, r.d, r.m, r.f, r.n, r.Hm, r.MTO};
    for (int i = 0; i < 13; ++i)
        cell(15 + i, 2, single(results[i]));
    const char *inputLabels[] = {"Maximum acceptable concentration",   "Height of tube",
                                 "Diameter of tube at output point",   "Temperature difference (air <> pollutant)",
                                 "Mass flow of the pollutant",         "Average velocity of the pollutant",
                                 "Effectiveness of the pollutant",     "Dispersion coefficient",
                                 "Sedimentation/settling coefficient", "Wind velocity"};
    // Labels follow in column A, in the same row order as their values.
    for (int i = 0; i < 10; ++i)
        cell(3 + i, 1, text(inputLabels[i]));
    const char *resultLabels[] = {"Maximum concentration (worst case)",
                                  "Maximum concentration",
                                  "Distance of maximum conc. from source (worst case)",
                                  "Distance of maximum conc. from source",
                                  "Parameter Vm",
                                  "Parameter V1",
                                  "Dangerous wind velocity",
                                  "Parameter d",
                                  "Parameter m",
                                  "Parameter f",
                                  "Parameter n",
                                  "Maximum height of the tube",
                                  "Maximum tolerable outflow"};
    for (int i = 0; i < 13; ++i)
        cell(15 + i, 1, text(resultLabels[i]));
    cell(30, 1, text("Distance from source"));
    cell(30, 2, text("Concentration at Y=0"));
    // Profile entries from index 1 go to row k + 31, with k itself as an Int32 in column A, so for
    // four entries rows 32, 33 and 34 are filled and row 31 stays empty.
    for (int k = 1; k < static_cast<int>(data.profile.size()); ++k) {
        cell(k + 31, 1, QStringLiteral("Int32:%1").arg(k));
        cell(k + 31, 2, single(data.profile[k]));
    }
    // The client spells these members in lower case and the log keeps that spelling; closing comes
    // first, then the visibility read at the start is put back, and quit follows only when the
    // export started the server itself.
    calls.push_back(QStringLiteral("app|activeworkbook|MG|"));
    calls.push_back(QStringLiteral("workbook|close|M|"));
    calls.push_back(wasVisible ? QStringLiteral("app|visible|P|Boolean:true")
                               : QStringLiteral("app|visible|P|Boolean:false"));
    if (!reused)
        calls.push_back(QStringLiteral("app|quit|M|"));
    return calls;
}

class Export : public ::testing::Test
{
protected:
    // Each test gets a fresh Recording and a factory under ProgId that counts every creation and
    // hands out an application bound to that Recording; the registration lasts as long as
    // m_factory.
    void SetUp() override
    {
        dialogs::testing::reset();
        m_recording = std::make_shared<Recording>();
        m_factory = std::make_unique<ScopedClassRegistration>(ProgId, [recording = m_recording](DispatchPtr &object) {
            ++recording->created;
            object = RecordingObject::application(recording);
            return Status::ok();
        });
    }
    // Checks after every test that no override cursor remains, whatever path the export took.
    void TearDown() override
    {
        dialogs::testing::reset();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor outlived the export";
    }

    std::shared_ptr<Recording> m_recording;
    std::unique_ptr<ScopedClassRegistration> m_factory;
    HostJournal m_journal;
};

} // namespace

TEST_F(Export, SendsTheCellsInOrderAndRestoresTheServer)
{
    const CalculationData data = shortCalculation();
    struct Case
    {
        const char *name;
        bool running;
        bool visible;
    };
    // Three start states: the server created hidden, created shown, or already running and shown;
    // in the running case the export should find the registered running object, create nothing and
    // not ask it to quit.
    for (const Case &c : {Case{"started, hidden", false, false}, Case{"started, shown", false, true},
                          Case{"running, shown", true, true}}) {
        SCOPED_TRACE(c.name);
        m_recording->calls.clear();
        m_recording->created = 0;
        m_recording->visible = c.visible;
        m_journal = {};
        // The running object is registered only for this iteration and goes away at the end of the
        // loop body.
        std::optional<ScopedRunningObject> running;
        if (c.running)
            running.emplace(ProgId, RecordingObject::application(m_recording));

        ExportToExcel(m_journal.host(), data);

        EXPECT_EQ(m_recording->calls, expectedCalls(data, c.visible, c.running));
        EXPECT_EQ(m_recording->created, c.running ? 0 : 1);
        EXPECT_EQ(m_recording->visible, c.visible);
        // Close and commands are withdrawn before the first log line, the start line is logged
        // under the wait cursor, the finish line once it is gone, and both are given back last.
        EXPECT_EQ(m_journal.events,
                  (std::vector<QString>{QStringLiteral("closeAllowed=0"), QStringLiteral("commands=0"),
                                        QStringLiteral("log Started export of data to Excel (wait)"),
                                        QStringLiteral("log Finished export to Excel (normal)"),
                                        QStringLiteral("closeAllowed=1"), QStringLiteral("commands=1")}));
        EXPECT_TRUE(dialogs::testing::shown().empty());
    }
}

TEST_F(Export, AnythingButYesContactsNothing)
{
    // No and a closed box count the same: one confirmation box, no server contact, no factory
    // creation and no host callback, even with a running server registered; reset clears the shown
    // boxes each time round.
    for (dialogs::Answer answer : {dialogs::Answer::No, dialogs::Answer::Closed}) {
        dialogs::testing::reset();
        dialogs::testing::queueAnswer(answer);
        ScopedRunningObject running(ProgId, RecordingObject::application(m_recording));
        ConfirmAndExportToExcel(m_journal.host(), shortCalculation());
        EXPECT_TRUE(m_recording->calls.empty());
        EXPECT_EQ(m_recording->created, 0);
        EXPECT_TRUE(m_journal.events.empty());
        ASSERT_EQ(dialogs::testing::shown().size(), 1u);
        const auto &box = dialogs::testing::shown().front();
        EXPECT_EQ(box.kind, Kind::Confirm);
        EXPECT_EQ(box.caption, QStringLiteral("Confirm"));
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("Note, that this may take some minutes.\r\n")));
        EXPECT_TRUE(box.text.endsWith(QStringLiteral("\"File / Save\" dialog.\r\n\r\nDO YOU WANT TO PROCEED?")));
    }
    // The running object went out of scope with the last iteration, so a Yes now makes the export
    // create the server through the fixture's factory, hence exactly one creation.
    dialogs::testing::reset();
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    ConfirmAndExportToExcel(m_journal.host(), shortCalculation());
    EXPECT_EQ(m_recording->created, 1);
}

TEST_F(Export, WhenNoServerStartsItSaysSoAndMarksTheStartFailed)
{
    // An empty ClassFactory models no registration; a factory that returns a failed status models
    // a server that will not start.
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "server fails to start" : "no server registered");
        dialogs::testing::reset();
        m_journal = {};
        // The test relies on this registration, not the fixture's, being the one the export
        // reaches while it lives.
        ScopedClassRegistration server(ProgId, registered ? ClassFactory([](DispatchPtr &) {
                                           return Status::failed(QStringLiteral("crashed on start"));
                                       })
                                                          : ClassFactory());
        ExportToExcel(m_journal.host(), shortCalculation());

        ASSERT_EQ(dialogs::testing::shown().size(), 1u);
        const auto &box = dialogs::testing::shown().front();
        EXPECT_EQ(box.kind, Kind::Message);
        EXPECT_EQ(box.caption, QStringLiteral("Talvex"));
        EXPECT_EQ(box.text, QStringLiteral("Microsoft Excel cannot start.\r\nEnsure, that you have installed\r\n"
                                           "Excel 97 or later."));
        EXPECT_TRUE(m_journal.startFailed);
        EXPECT_FALSE(m_journal.closeAllowed) << "the next close ends the program with status 255";
        EXPECT_TRUE(m_journal.log.isEmpty());
        // Events 0 and 1 are the withdrawn close and commands, so the failure mark comes third,
        // and the cursor is already normal by then.
        EXPECT_EQ(m_journal.events.at(2), QStringLiteral("startFailed (normal)"));
        EXPECT_TRUE(m_journal.commandsEnabled);
    }
}

TEST_F(Export, FailuresEndTheExportAndAlwaysGiveTheWindowBack)
{
    const CalculationData data = shortCalculation();
    const QString olErrorText = QStringLiteral("OLE-Error\r\nThis is probably a problem with or in Excel.");
    struct Case
    {
        const char *name;
        QString failingCall;   // the recorded call that fails
        QString unknownMember; // or the member the server does not know
        bool throws;           // the error reaches the application
        bool oleMessage;       // the export's own message 65236
        bool finished;         // "Finished export to Excel" logged
        QString lastCall;      // the last call the server saw
    };
    // A failed cell write or workbook close is caught inside the export, which shows its own
    // message and still quits; an unknown member, a failed Add or a failed visibility read reach
    // the caller as AutomationError.
    const Case cases[] = {
        {"a cell write in the table",
         QStringLiteral("cell|Value|P|Single:") + shortest(data.profile[2]),
         {},
         false,
         true,
         true,
         QStringLiteral("app|quit|M|")},
        {"the workbook close",
         QStringLiteral("workbook|close|M|"),
         {},
         false,
         true,
         true,
         QStringLiteral("app|quit|M|")},
        {"an unknown member in the guarded block",
         {},
         QStringLiteral("ActiveWorkbook"),
         true,
         false,
         false,
         QStringLiteral("app|quit|M|")},
        {"adding the workbook",
         QStringLiteral("workbooks|Add|M|"),
         {},
         true,
         false,
         false,
         QStringLiteral("app|quit|M|")},
        // Reading the visibility happens before the export may put anything back.
        {"reading the visibility",
         QStringLiteral("app|visible|MG|"),
         {},
         true,
         false,
         false,
         QStringLiteral("app|visible|MG|")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs::testing::reset();
        m_journal = {};
        m_recording->calls.clear();
        m_recording->unknownMembers = c.unknownMember.isEmpty() ? QStringList{} : QStringList{c.unknownMember};
        // Fails only the line equal to failingCall; in the unknown-member case failingCall is
        // empty and no recorded line is empty, so only the refused lookup fails.
        m_recording->fault = [&](const QString &line) {
            return line == c.failingCall ? Status::failed(QStringLiteral("server says no")) : Status::ok();
        };

        if (c.throws)
            EXPECT_THROW(ExportToExcel(m_journal.host(), data), AutomationError);
        else
            EXPECT_NO_THROW(ExportToExcel(m_journal.host(), data));

        // Shows how far each failure got: every case but the visibility read still ends with quit.
        EXPECT_EQ(m_recording->calls.back(), c.lastCall);
        const bool oleShown =
            !dialogs::testing::shown().empty() && dialogs::testing::shown().front().text == olErrorText;
        EXPECT_EQ(oleShown, c.oleMessage);
        EXPECT_EQ(m_journal.log.contains(QStringLiteral("Finished export to Excel")), c.finished);
        // Whatever the failure, close and commands are given back and no wait cursor remains.
        EXPECT_TRUE(m_journal.closeAllowed);
        EXPECT_TRUE(m_journal.commandsEnabled);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // Nothing after the failing cell: the rows before it stay, the workbook stays open.
    m_recording->unknownMembers.clear();
    m_recording->calls.clear();
    // profile[2] is written in row 33, the middle of the three table rows.
    const QString failing = QStringLiteral("cell|Value|P|Single:") + shortest(data.profile[2]);
    m_recording->fault = [&](const QString &line) {
        return line == failing ? Status::failed(QStringLiteral("x")) : Status::ok();
    };
    ExportToExcel(m_journal.host(), data);
    // The failing line is recorded before its status returns, so find locates it and the calls
    // after it can be compared as the tail.
    const auto failedAt = std::find(m_recording->calls.begin(), m_recording->calls.end(), failing);
    EXPECT_EQ(std::vector<QString>(failedAt + 1, m_recording->calls.end()),
              (std::vector<QString>{QStringLiteral("app|visible|P|Boolean:true"), QStringLiteral("app|quit|M|")}));
}

TEST_F(Export, WritesTheDataAsItWasWhenItStartedAndServesEventsMeanwhile)
{
    CalculationData live = shortCalculation();
    // 400 entries give 399 table rows at k/8, exact in float; with the 49 fixed cells that makes
    // 847 cells and 1702 calls once the opening, closing, restore and quit are counted.
    live.profile.resize(400);
    for (std::size_t k = 1; k < live.profile.size(); ++k)
        live.profile[k] = static_cast<float>(k) / 8.0f;
    // A copy taken before the export starts; the expectation is built from it, not from live,
    // which the timer handler changes.
    const CalculationData original = live;

    bool eventServed = false;
    std::size_t callsWhenServed = 0;
    // A zero-delay timer fires only when the event loop runs, and the test never runs one itself,
    // so it can fire only if the export processes events while it works.
    QTimer::singleShot(0, [&] {
        eventServed = true;
        callsWhenServed = m_recording->calls.size();
        // What a window does meanwhile: a new Calculate shortens the profile, and a
        // second export is asked for.
        live.profile.resize(2);
        live.source.MAC = 99.0f;
        dialogs::testing::queueAnswer(dialogs::Answer::Yes);
        ConfirmAndExportToExcel(m_journal.host(), live);
    });
    bool slept = false;
    // The first Int32 Value put is index 1 in row 32, the 104th recorded call: 4 opening calls and
    // 49 fixed cells come before its Cells get.
    m_recording->duringCall = [&](const QString &line) {
        // One slow cell, so a time slice surely ends while the table is written.
        if (!slept && line.startsWith(QStringLiteral("cell|Value|P|Int32:"))) {
            slept = true;
            QThread::msleep(30);
        }
    };

    ExportToExcel(m_journal.host(), live);

    EXPECT_TRUE(eventServed);
    // The count must lie between 100 and 1602 of the 1702 calls, so the event ran inside the table
    // rather than before its first rows or after its last.
    EXPECT_GT(callsWhenServed, 100u);
    EXPECT_LT(callsWhenServed, m_recording->calls.size() - 100) << "served during the table, not after it";
    // Equal to the snapshot's calls: the shortened profile and the MAC of 99 set meanwhile never
    // reach the sheet, and the nested request added no calls.
    EXPECT_EQ(m_recording->calls, expectedCalls(original, true, false));
    EXPECT_EQ(m_recording->created, 1) << "no second export while one runs";
    EXPECT_EQ(dialogs::testing::pendingAnswers(), 1u) << "its confirmation was never asked";
}

TEST_F(Export, TheRealServerWritesAWorkbookWithEveryCellInPlace)
{
    // With the fake unregistered, the real server asks its own questions through the same dialogs
    // fake; hence the answers queued below, in the order they will be asked.
    m_factory.reset(); // the server that comes with the program
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("export.xlsx"));
    dialogs::testing::queueAnswer(dialogs::Answer::Yes); // the export's confirmation
    dialogs::testing::queueAnswer(dialogs::Answer::Yes); // the server: save the changes?
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{target, 1});
    const CalculationData data = shortCalculation();
    ConfirmAndExportToExcel(m_journal.host(), data);

    const auto &boxes = dialogs::testing::shown();
    // Three boxes in order: the export's confirmation, the server's save prompt naming the new
    // workbook, and the save dialog.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("Book1")));
    EXPECT_EQ(boxes[2].saveRequest.proposedName, QStringLiteral("Book1.xlsx"));
    EXPECT_EQ(m_journal.log, (QStringList{QStringLiteral("Started export of data to Excel"),
                                          QStringLiteral("Finished export to Excel")}));

    QString error;
    const auto book = talvex::testing::readXlsx(target, error);
    ASSERT_TRUE(book) << error.toStdString();

    // What every cell must hold, from the calls a recording server sees for the same data.
    std::map<std::pair<int, int>, QString> expected;
    // The wasVisible and reused arguments only shape the trailing calls, which this loop skips;
    // only the Cells and Value pairs matter here.
    const auto calls = expectedCalls(data, false, false);
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        if (!calls[i].startsWith(QStringLiteral("app|Cells|G|")))
            continue;
        // section(..., 3) takes everything after the third bar, so "app|Cells|G|Int32:30,Int32:2"
        // gives row 30, column 2, and the next line's tail "Text:Concentration at Y=0" becomes the
        // expected value; the i + 1 bound keeps that next line in range.
        const QStringList address = calls[i].section(QLatin1Char('|'), 3).split(QLatin1Char(','));
        const int row = address[0].section(QLatin1Char(':'), 1).toInt();
        const int column = address[1].section(QLatin1Char(':'), 1).toInt();
        expected[{row, column}] = calls[i + 1].section(QLatin1Char('|'), 3);
    }
    // For four profile entries this comes to 1 title, 20 input cells, 26 result cells, 2 headers
    // and 6 table cells, 55 in all.
    ASSERT_EQ(book->cells.size(), expected.size()) << "rows 2, 13, 14, 28, 29 and 31 and column B of row 1 stay empty";
    for (const auto &[address, value] : expected) {
        SCOPED_TRACE(address.first);
        SCOPED_TRACE(address.second);
        ASSERT_TRUE(book->cells.count(address));
        const auto &cell = book->cells.at(address);
        // Taking section from field 1 onward keeps the rest of the value whole, so a label with a
        // colon in it would still compare in full.
        const QString type = value.section(QLatin1Char(':'), 0, 0);
        const QString text = value.section(QLatin1Char(':'), 1);
        if (type == QLatin1String("Text")) {
            EXPECT_EQ(cell.type, QStringLiteral("str"));
            EXPECT_EQ(cell.text, text);
        } else if (type == QLatin1String("Int32")) {
            EXPECT_EQ(cell.type, QStringLiteral("int"));
            EXPECT_EQ(cell.text, text);
        } else {
            const auto number = talvex::testing::numberOf(cell);
            ASSERT_TRUE(number);
            EXPECT_EQ(*number, text.toDouble()) << "the single's own digits, no widening noise";
        }
    }

    // The same sheet as a reader finds it, written down cell by cell: the layout does
    // not rest on the call list above alone.
    const struct
    {
        int row;
        int column;
        const char *text;
        double number;
    } landmarks[] = {
        {3, 1, "Maximum acceptable concentration", 0},
        {3, 2, nullptr, 0.05},
        {4, 2, nullptr, 50}, // H
        {12, 1, "Wind velocity", 0},
        {12, 2, nullptr, 3.5}, // U
        {15, 1, "Maximum concentration (worst case)", 0},
        {15, 2, nullptr, 0.125},  // Cm
        {16, 2, nullptr, 9.125},  // Cmn
        {18, 2, nullptr, 11.125}, // Xmn
        {23, 2, nullptr, 1.125},  // m
        {27, 1, "Maximum tolerable outflow", 0},
        {27, 2, nullptr, 14.125}, // MTO
        {30, 1, "Distance from source", 0},
        {30, 2, "Concentration at Y=0", 0},
        {32, 1, nullptr, 1},
        {32, 2, nullptr, 0.3},
        {34, 1, nullptr, 3},
        {34, 2, nullptr, 0.0625},
    };
    // A landmark with text compares the cell's text; with text null it compares the cell's number;
    // a missing cell stops the test at once.
    for (const auto &mark : landmarks) {
        SCOPED_TRACE(::testing::Message() << "row " << mark.row << ", column " << mark.column);
        const auto cell = book->cells.find({mark.row, mark.column});
        ASSERT_NE(cell, book->cells.end());
        if (mark.text)
            EXPECT_EQ(cell->second.text, QString::fromUtf8(mark.text));
        else
            EXPECT_EQ(talvex::testing::numberOf(cell->second), mark.number);
    }
    // Row 35 lies just past the three table rows, so the sheet must hold no extra table line.
    for (const int emptyRow : {2, 13, 14, 28, 29, 31, 35})
        EXPECT_FALSE(book->cells.count({emptyRow, 1}) || book->cells.count({emptyRow, 2})) << "row " << emptyRow;
}
