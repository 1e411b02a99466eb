// talvex-batch: the same figures as the main window, the validation and fault exits,
// and the profile file.
#include "batchoutput/outputname.h"
#include "cli/batch.h"
#include "tests/support/scratchfolder.h"
#include "tests/support/shellcommand.h"
#include "tests/support/workedexamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace talvex {
namespace {

const std::vector<std::string> FirstExample = testing::BatchArgumentTexts(testing::FirstExample);

struct BatchRun
{
    int status;
    std::string out;
    std::string err;
};

// Runs the tool inside the test process, with string streams in place of the standard streams. The
// separator stands for the locale's decimal sign, so passing ',' gives what a user with a decimal
// comma would see. No further outputs are handed over.
BatchRun runBatch(const std::vector<std::string> &args, char separator = '.')
{
    std::ostringstream out, err;
    const int status = RunBatch(args, separator, out, err);
    return {status, out.str(), err.str()};
}

// Splits text at each '\n' through getline. A final newline gives no empty last entry, so "a\nb\n"
// yields two lines and empty text yields none. Tests can therefore count printed lines directly.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The built tool's command line for the shell.
std::string batchCommand(const std::vector<std::string> &args)
{
    // Both the path of the built executable and each argument are quoted as single shell words.
    // Arguments with spaces, commas or quotes then reach the tool as one argv entry each.
    std::string command = testing::shellQuoted(TALVEX_BATCH_EXE);
    for (const std::string &arg : args)
        command += " " + testing::shellQuoted(arg);
    return command;
}

TEST(BatchTool, FirstWorkedExamplePrintsTheLogAndTheTwelveResults)
{
    // The first worked example prints its log followed by its results.
    const BatchRun run = runBatch(FirstExample);
    EXPECT_EQ(run.status, BatchOk);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> out = lines(run.out);
    // The log takes 17 lines: index 0 is the start line, 1 to 15 are the "Calculated" lines and 16
    // is the finish. The 12 result lines follow. The ASSERT stops the test before the indexing
    // below could leave the vector.
    ASSERT_EQ(out.size(), 17u + 12u);
    EXPECT_EQ(out[0], "Started calculation");
    EXPECT_EQ(out[1], "Calculated -> V1 = 31.4159");
    EXPECT_EQ(out[15], "Calculated -> MTO = 9.8409");
    EXPECT_EQ(out[16], "Finished calculation (2270 records found)");
    const std::vector<std::string> results(out.begin() + 17, out.end());
    const std::vector<std::string> expected = {
        "Cm = 0.101616986095905", "Cmn = 0.101488217711449", "Xm = 708.871337890625", "Xmn = 718.985656738281",
        "Vm = 2.58408403396606",  "V1 = 31.4159259796143",   "Hm = 71.2800750732422", "MTO = 9.84087467193604",
        "Um = 2.87194609642029",  "f = 0.800000011920929",   "m = 0.930171310901642", "n = 1",
    };
    EXPECT_EQ(results, expected);
}

TEST(BatchTool, ReadsAndPrintsWithTheLocaleSeparator)
{
    std::vector<std::string> args = FirstExample;
    // With ',' as the separator, the MAC value must be written with a comma. The log and result
    // lines must then also print with commas, as checked below.
    args[0] = "MAC=0,05";
    const BatchRun run = runBatch(args, ',');
    EXPECT_EQ(run.status, BatchOk);
    EXPECT_NE(run.out.find("Calculated -> V1 = 31,4159\n"), std::string::npos);
    EXPECT_NE(run.out.find("Cm = 0,101616986095905\n"), std::string::npos);
    EXPECT_EQ(runBatch(FirstExample, ',').status, BatchInvalidInput); // "0.05" is no number there
}

TEST(BatchTool, ExitStatusesForBadInput)
{
    struct Case
    {
        // Every case gives a label for the trace, the arguments, the expected exit status and a
        // part of the standard error text. A substring is used so that the tool's prefix and line
        // breaks around the message may vary.
        const char *name;
        std::vector<std::string> args;
        int status;
        const char *errorPart;
    };
    // Each variant changes single entries of the first example by index: 1 is H, 2 is D and 4 is
    // M.
    std::vector<std::string> zeroAndText = FirstExample;
    zeroAndText[1] = "H=0";
    zeroAndText[2] = "D=two";
    std::vector<std::string> negativeDiameter = FirstExample;
    negativeDiameter[2] = "D=-2";
    std::vector<std::string> fortyDigits = FirstExample;
    // Forty nines, about 1e40, still read as a number but overflow when the value is stored. Five
    // thousand nines already overflow while the text is read. Both paths must end in the
    // calculation fault status, not in validation.
    fortyDigits[4] = "M=" + std::string(40, '9');
    std::vector<std::string> thousandsOfDigits = FirstExample;
    thousandsOfDigits[4] = "M=" + std::string(5000, '9');
    // With no arguments, every input counts as zero, which gives the zero message. A zero together
    // with a non-number gives both messages joined by "AND". The usage cases cover an unknown
    // name, an option missing its file name, and options given twice.
    const Case cases[] = {
        {"nothing given is all zero", {}, BatchInvalidInput, "Give values not equal zero (X<>0)."},
        {"zero and text", zeroAndText, BatchInvalidInput,
         "Invalid input value(s)!\n\nGive values not equal zero (X<>0).\nAND\nGive float/real numbers.\n"},
        {"invalid operation in the chain", negativeDiameter, BatchCalculationFault,
         "Invalid floating point operation.\n"},
        {"overflow while storing an input", fortyDigits, BatchCalculationFault, "Floating point overflow.\n"},
        {"overflow while reading an input", thousandsOfDigits, BatchCalculationFault, "Floating point overflow.\n"},
        {"unknown parameter", {"Q=1"}, BatchUsageError, "unknown argument 'Q=1'"},
        {"profile without file", {"--profile"}, BatchUsageError, "--profile needs a file name"},
        {"profile twice", {"--profile", "a.csv", "--profile", "b.csv"}, BatchUsageError, "--profile is given twice"},
        {"project twice", {"--project", "A", "--project", "B"}, BatchUsageError, "--project is given twice"},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE adds the case label to every failure raised inside the loop, so it is clear
        // which row of the table failed.
        SCOPED_TRACE(c.name);
        const BatchRun run = runBatch(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
    }
}

TEST(BatchTool, WritesTheProfileAsCsv)
{
    const testing::ScratchFolder scratch;
    // ScratchFolder provides a folder for this test. The profile is written there, so runs of
    // different tests do not share a file.
    const std::filesystem::path path = scratch.file("profile.csv");
    std::vector<std::string> args = FirstExample;
    args.insert(args.end(), {"--profile", path.string()});
    // The profile option is appended after the ten input arguments, so options and input values
    // may be mixed on one command line.
    ASSERT_EQ(runBatch(args).status, BatchOk);

    std::ifstream file(path);
    std::vector<std::string> rows;
    for (std::string line; std::getline(file, line);)
        rows.push_back(line);
    // Header plus one row per record: the 2270 records reported in the log give 2271 rows. Row n
    // holds distance n-1 metres, so row 1 is distance 0 and row 2270 is distance 2269.
    ASSERT_EQ(rows.size(), 2271u);
    EXPECT_EQ(rows[0], "distance_m,concentration");
    EXPECT_EQ(rows[1], "0,0");
    EXPECT_EQ(rows[2], "1,1.17576553293475E-6");
    // rfind with position 0 tests for a prefix. Only the leading digits of the last concentration
    // are fixed; the digits after them are not checked.
    EXPECT_EQ(rows[2270].rfind("2269,0.04997", 0), 0u);
}

TEST(BatchTool, UnwritableProfileKeepsNothingHalfWritten)
{
    std::vector<std::string> missing = FirstExample;
    // The folder does not exist, so opening fails before anything is written. The status is the
    // file error, and the message names the path as given.
    missing.insert(missing.end(), {"--profile", "/nonexistent-folder/profile.csv"});
    const BatchRun noFolder = runBatch(missing);
    EXPECT_EQ(noFolder.status, BatchFileError);
    EXPECT_NE(noFolder.err.find("cannot write /nonexistent-folder/profile.csv"), std::string::npos);

    // The file size limit stops the write after 4 KiB of the 60 KiB profile, for root
    // too; with SIGXFSZ ignored the write fails with EFBIG instead of killing the tool.
    // A tool writing in place would leave a cut profile under the name.
    const testing::ScratchFolder scratch;
    // The profile goes into a subfolder of its own, so the directory listing at the end sees only
    // what the tool left behind.
    const std::filesystem::path path = scratch.file("limited/profile.csv");
    std::filesystem::create_directories(path.parent_path());
    // This stands for a profile from an earlier run. It must survive a failed write unchanged,
    // byte for byte.
    const std::string oldContents = "distance_m,concentration\n0,0\n1,0.5\n";
    std::ofstream(path) << oldContents;

    std::vector<std::string> args = FirstExample;
    args.insert(args.end(), {"--profile", path.string()});
    // The limit and the ignored signal are set in the shell before it starts the tool. They
    // therefore apply to the tool process and not to the test process, which must keep writing
    // freely.
    const testing::CommandRun run = testing::runShell("trap '' XFSZ; ulimit -f 8; " + batchCommand(args));
    EXPECT_EQ(run.status, BatchFileError) << run.output;
    EXPECT_NE(run.output.find("cannot write " + path.string()), std::string::npos) << run.output;

    std::ifstream file(path);
    // The whole file is read through stream iterators, so the comparison also covers trailing
    // bytes and line endings.
    const std::string contents{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(contents, oldContents);
    std::vector<std::string> left;
    // After the failed run, the folder may hold only the old profile. Any temporary name the tool
    // wrote to must be gone.
    for (const auto &entry : std::filesystem::directory_iterator(path.parent_path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"profile.csv"}) << "the unfinished replacement is removed";

    // Without the limit the same command replaces the file whole.
    ASSERT_EQ(testing::runShell(batchCommand(args)).status, BatchOk);
    std::ifstream replaced(path);
    const std::string written{std::istreambuf_iterator<char>(replaced), std::istreambuf_iterator<char>()};
    // A complete profile has 2271 newline-ended rows: the header and 2270 records.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2271);
}

TEST(BatchTool, CalculatesASavedProject)
{
    // "Stack A" of the fixture holds the first worked example.
    const std::string projects = TALVEX_TEST_DATA_DIR "/projects/original_style.PRJ";
    // The fixture names this project "Stack A". Asking for "STACK A" must still find it, so the
    // project name is matched regardless of case.
    const BatchRun saved = runBatch({"--project", "STACK A", "--file", projects});
    EXPECT_EQ(saved.status, BatchOk) << saved.err;
    // A saved project must print exactly what the same values print when given on the command
    // line, down to the last log line.
    EXPECT_EQ(saved.out, runBatch(FirstExample).out);

    std::vector<std::string> windier = FirstExample;
    windier.back() = "U=4";
    // The U=4 argument stands before --project yet still overrides the project's stored wind
    // speed. Argument values win regardless of where they appear.
    EXPECT_EQ(runBatch({"U=4", "--project", "Stack A", "--file", projects}).out, runBatch(windier).out);

    // "stack b" has an empty val_H, a zero val_Xf and no val_U (read as 0, as in the
    // program): validation refuses it until those three are given.
    EXPECT_EQ(runBatch({"--project", "stack b", "--file", projects}, ',').status, BatchInvalidInput);
    // The comma separator is used, and the three missing values are supplied as arguments. This
    // completes the project, so the same file now calculates.
    EXPECT_EQ(runBatch({"--project", "stack b", "--file", projects, "H=40", "Xf=1", "U=3"}, ',').status, BatchOk);

    // An unknown project name gives the project status, and the message names both the project and
    // the file.
    const auto missing = runBatch({"--project", "Nowhere", "--file", projects});
    EXPECT_EQ(missing.status, BatchProjectError);
    EXPECT_NE(missing.err.find("no project \"Nowhere\" in " + projects), std::string::npos) << missing.err;
    // --file without --project, and --project without a name, are usage errors and not project
    // errors.
    EXPECT_EQ(runBatch({"--file", projects}).status, BatchUsageError);
    EXPECT_EQ(runBatch({"--project"}).status, BatchUsageError);
}

TEST(BatchTool, AProjectFileThatIsNoPlainFileIsRefusedAtOnce)
{
    const testing::ScratchFolder scratch;
    const std::filesystem::path dir = scratch.path();
    // mkfifo creates a named pipe inside the scratch folder. Opening it for reading would block
    // until some writer appears.
    const std::string fifo = (dir / "talvex.PRJ").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Above the bound: a sparse file, so the test costs no disk.
    const std::string huge = (dir / "huge.PRJ").string();
    std::ofstream(huge) << "[P]\r\nval_MAC=1\r\n";
    // The file grows to 64 << 20 bytes, which is 67108864 bytes (64 MiB), plus one byte, so it is
    // just above the limit. Everything after the short text is zeros, and no data blocks are
    // written.
    std::filesystem::resize_file(huge, (std::uintmax_t{64} << 20) + 1);

    ::alarm(20); // a read that waited on the pipe would hang here instead of failing
    struct Case
    {
        std::string file;
        const char *reason;
    } const cases[] = {
        {"/dev/zero", "it is a device, not a file"},
        {fifo, "it is a named pipe, not a file"},
        {huge, "it is larger than 64 MiB, the most this program reads"},
        {dir.string(), "it is a folder"},
    };
    for (const auto &c : cases) {
        // Each kind of file must be refused with the project status. The message is checked in
        // full: program prefix, path and reason, and nothing else on standard error.
        const BatchRun run = runBatch({"--project", "P", "--file", c.file});
        EXPECT_EQ(run.status, BatchProjectError) << c.file;
        EXPECT_EQ(run.err, "talvex-batch: cannot read " + c.file + ": " + c.reason + "\n");
    }
    ::alarm(0);
}

TEST(BatchTool, ReadsTheProjectFileOnce)
{
    // Counted by the kernel: every open of the project file while the tool runs.
    const testing::ScratchFolder scratch;
    const std::filesystem::path dir = scratch.path();
    const std::string projects = (dir / "talvex.PRJ").string();
    std::filesystem::copy_file(TALVEX_TEST_DATA_DIR "/projects/original_style.PRJ", projects);
    // The inotify descriptor is non-blocking. The read loop below therefore ends when the queued
    // events are used up, instead of waiting for more.
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The watch is added after copy_file, so the copy's own opens of the file are not counted.
    ASSERT_GE(::inotify_add_watch(watch, projects.c_str(), IN_OPEN), 0);

    // The tool runs as a separate process. The only opens the kernel reports on this file are then
    // the tool's.
    ASSERT_EQ(testing::runShell(batchCommand({"--project", "Stack A", "--file", projects})).status, 0);

    int opens = 0;
    // inotify events are read in batches into a buffer aligned for the event header.
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
        for (char *at = events; at < events + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            opens += (event->mask & IN_OPEN) != 0;
            // Each event is a header followed by len bytes of name, so the next event starts
            // sizeof(inotify_event) + len bytes further on.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // A single open means the checks on the file's kind and size and the reading of its content
    // must all go through that one opened file.
    EXPECT_EQ(opens, 1);
}

TEST(BatchTool, TheProfileIsNeverWrittenThroughAPlantedLink)
{
    // Another user's link at the name a careless writer would use for its temporary file.
    const testing::ScratchFolder scratch;
    const std::filesystem::path dir = scratch.path();
    const auto victim = dir / "victim";
    std::ofstream(victim) << "precious";
    const auto target = dir / "out.csv";
    // Links to the victim file sit at four names near the target, where a temporary file could be
    // placed. Writing through any of them would overwrite the victim.
    for (const char *planted : {"out.csv.part", ".out.csv.part", "out.csv.tmp", "out.csv~"})
        std::filesystem::create_symlink(victim, dir / planted);

    std::vector<std::string> args = FirstExample;
    args.insert(args.end(), {"--profile", target.string()});
    // The run must succeed even though those names are already taken.
    ASSERT_EQ(runBatch(args).status, BatchOk);

    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    // The target must be a regular file of its own, not one of the planted links renamed into
    // place.
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    // More than 40000 bytes shows the whole profile arrived, not just its header.
    EXPECT_GT(std::filesystem::file_size(target), 40000u);
}

TEST(BatchTool, TheProgramItselfReportsThroughItsExitStatus)
{
    // Run through the shell, the status is the real process exit code, not RunBatch's return
    // value. The log reaches the process's standard output.
    const testing::CommandRun run = testing::runShell(batchCommand(FirstExample));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Finished calculation (2270 records found)\n"), std::string::npos);
    // MAC=0 alone leaves every value at zero. The process must then exit with 2, the invalid-input
    // status listed in the help.
    EXPECT_EQ(testing::runShell(batchCommand({"MAC=0"})).status, 2);
}

// What goes to a standard output that cannot take it (a full disk) is not reported as done.
TEST(BatchTool, AStandardOutputThatCannotBeWrittenIsReported)
{
    const testing::ScratchFolder scratch;
    // The cases file holds one good row, so that the cases path also reaches the writing of its
    // results.
    testing::writeFile(scratch.file("cases.csv"), "MAC,H,D,dT,M,W0,Xf,A,F,U\n0.05,50,1,100,10,10,1,200,1,2\n");
    const std::vector<std::vector<std::string>> commands = {
        FirstExample, {"--help"}, {"--cases", scratch.file("cases.csv")}};
    for (const std::vector<std::string> &args : commands) {
        SCOPED_TRACE(args.front());
        // Only the tool's standard output goes to /dev/full, where every write fails for lack of
        // space. Its standard error stays free to carry the message.
        const testing::CommandRun run = testing::runShell("{ " + batchCommand(args) + " >/dev/full; }");
        EXPECT_EQ(run.status, BatchFileError);
        EXPECT_NE(run.output.find("talvex-batch: cannot write the standard output"), std::string::npos) << run.output;
    }
}

// The program asks the C library for the user's separator: a decimal comma where the
// locale has one, and the full stop where the locale's own is no ASCII character (one
// byte of it would make every number unreadable).
TEST(BatchTool, TheProgramTakesTheSeparatorFromTheLocale)
{
    const testing::ScratchFolder scratch;
    const std::filesystem::path locales = scratch.path();
    const struct
    {
        const char *locale;
        const char *mac;
        const char *cm;
    } cases[] = {
        {"de_DE", "MAC=0,05", "Cm = 0,101616986095905\n"},
        {"ps_AF", "MAC=0.05", "Cm = 0.101616986095905\n"}, // its separator is U+066B
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        // localedef compiles the locale into the scratch folder. -c makes it write the output
        // despite warnings. LOCPATH below makes the C library look there, so the test needs no
        // locale installed system-wide.
        const std::string compiled = (locales / (std::string(c.locale) + ".UTF-8")).string();
        testing::runCommand({"localedef", "-c", "-i", c.locale, "-f", "UTF-8", compiled});
        // The test is skipped where the locale sources are missing, because without the compiled
        // locale the run below would only show the C locale.
        if (!std::filesystem::exists(compiled))
            GTEST_SKIP() << "cannot build the locale " << c.locale << " here (Debian package locales)";
        std::vector<std::string> args = FirstExample;
        args[0] = c.mac;
        // LC_ALL selects the compiled locale for the tool alone. The MAC argument and the expected
        // Cm line use the separator that locale should yield.
        const testing::CommandRun run = testing::runShell("LOCPATH=" + testing::shellQuoted(locales.string())
                                                          + " LC_ALL=" + c.locale + ".UTF-8 " + batchCommand(args));
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.cm), std::string::npos) << run.output;
    }
}

// The help's exit-status paragraph as one line, however it is wrapped.
std::string exitStatusSentence(const std::string &help)
{
    // The search starts at "Exit status:" and ends at the next blank line. Without a blank line,
    // find returns npos, and substr then takes the rest of the text. When the heading is missing,
    // the result is empty, so any search in it fails.
    const std::size_t begin = help.find("Exit status:");
    if (begin == std::string::npos)
        return {};
    std::string sentence = help.substr(begin, help.find("\n\n", begin) - begin);
    // Newlines become spaces, so a phrase split across wrapped lines still matches.
    std::replace(sentence.begin(), sentence.end(), '\n', ' ');
    return sentence;
}

// An output of the kind the picture, report and zone libraries add: it records what it
// was handed, and fails when asked to.
struct RecordingOutput
{
    std::vector<BatchOptionValues> written;
    std::vector<std::size_t> logLineCounts;
    BatchOutput output()
    {
        BatchOutput o;
        // Two options: a file name and a size. The size only makes sense together with the file,
        // as the "needs" case below shows.
        o.options = {{"--thing", "FILE", "write the thing"}, {"--thing-size", "N", "its size"}};
        o.failureStatus = BatchPictureError;
        // check sees the option values before any calculation. It refuses a size of "0" with its
        // own message, which the tool reports as a usage error.
        o.check = [](const BatchOptionValues &values) -> std::optional<std::string> {
            if (values.count("--thing-size") && values.at("--thing-size") == "0")
                return "--thing-size must be positive";
            return std::nullopt;
        };
        // write runs after the calculation, receiving the values and the finished calculation. It
        // records both. A file named "fail" returns a message, which the tool turns into
        // failureStatus.
        o.write = [this](const BatchCalculation &calculation, const BatchOptionValues &values,
                         std::ostream &) -> std::optional<std::string> {
            written.push_back(values);
            logLineCounts.push_back(calculation.logLines.size());
            if (values.at("--thing") == "fail")
                return "cannot write fail: No space left on device";
            return std::nullopt;
        };
        return o;
    }
};

TEST(BatchTool, FurtherOutputsGetTheirOptionsAndTheFinishedCalculation)
{
    RecordingOutput recorder;
    const std::vector<BatchOutput> outputs = {recorder.output()};
    // The lambda passes the recording output to RunBatch, so its options are parsed and its check
    // and write are called.
    const auto run = [&outputs](std::vector<std::string> args) {
        std::ostringstream out, err;
        const int status = RunBatch(args, '.', out, err, outputs);
        return BatchRun{status, out.str(), err.str()};
    };
    std::vector<std::string> args = FirstExample;
    args.insert(args.end(), {"--thing-size", "3", "--thing", "a.png"});
    EXPECT_EQ(run(args).status, BatchOk);
    ASSERT_EQ(recorder.written.size(), 1u);
    // The values hold only this output's own options, keyed by name. Input values such as MAC are
    // not included.
    EXPECT_EQ(recorder.written[0], (BatchOptionValues{{"--thing", "a.png"}, {"--thing-size", "3"}}));
    EXPECT_EQ(recorder.logLineCounts[0], 17u); // every log line of the calculation

    struct Case
    {
        std::vector<std::string> extra;
        int status;
        std::string message;
    } const cases[] = {
        {{"--thing-size", "3"}, BatchUsageError, "--thing-size needs --thing"},
        {{"--thing", "a.png", "--thing-size", "0"}, BatchUsageError, "--thing-size must be positive"},
        {{"--thing"}, BatchUsageError, "--thing needs FILE"},
        {{"--thing", "a.png", "--thing", "b.png"}, BatchUsageError, "--thing is given twice"},
        {{"--thing", "fail"}, 6, "talvex-batch: cannot write fail: No space left on device"},
    };
    for (const Case &c : cases) {
        // Each case starts again from the first example's ten inputs and appends only its own
        // options.
        std::vector<std::string> caseArgs = FirstExample;
        caseArgs.insert(caseArgs.end(), c.extra.begin(), c.extra.end());
        const BatchRun result = run(caseArgs);
        EXPECT_EQ(result.status, c.status) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // Refused arguments never reach the output; the failing one did.
    EXPECT_EQ(recorder.written.size(), 2u);

    const std::string help = run({"--help"}).out;
    // The help lists each option of the output with its argument and text. The output's status
    // appears in the exit status sentence with its meaning.
    EXPECT_NE(help.find("  --thing FILE    write the thing\n"), std::string::npos) << help;
    EXPECT_NE(exitStatusSentence(help).find(", 6 a picture could not be written,"), std::string::npos) << help;
}

// An output as far as the help sees it: its options and its exit status.
BatchOutput HelpOnlyOutput(std::vector<BatchOption> options, BatchStatus failureStatus)
{
    BatchOutput output;
    output.options = std::move(options);
    output.failureStatus = failureStatus;
    return output;
}

TEST(BatchTool, OutputsOfOneKindShareTheirExitStatusInTheHelp)
{
    const BatchOutput map = HelpOnlyOutput({{"--map", "FILE", "write the map"}}, BatchPictureError);
    const BatchOutput chart = HelpOnlyOutput({{"--chart", "FILE", "write the chart"}}, BatchPictureError);
    // BatchUsage builds the help from the outputs handed to it. Their options join the usage line
    // in the order given.
    const std::string help = BatchUsage({map, chart});
    EXPECT_NE(help.find("[--map FILE] [--chart FILE]"), std::string::npos) << help;
    const std::string statuses = exitStatusSentence(help);
    const std::size_t first = statuses.find("6 a picture could not be written");
    ASSERT_NE(first, std::string::npos) << help;
    // A second search, starting just after the first hit, must find nothing. Two outputs sharing
    // one status list that status once.
    EXPECT_EQ(statuses.find("6 a picture could not be written", first + 1), std::string::npos) << help;
}

TEST(BatchTool, HelpStartsEveryOptionsTextInOneColumn)
{
    const BatchOutput output = HelpOnlyOutput(
        {{"--chart", "FILE", "write the chart"}, {"--chart-size", "WxH", "its size\nin pixels"}}, BatchPictureError);
    const std::string help = BatchUsage({output});
    // The text column is 18 characters. Two spaces plus "--chart FILE" take 14, so four spaces
    // fill it to column 18.
    EXPECT_NE(help.find("\n  --chart FILE    write the chart\n"), std::string::npos) << help;
    // Two spaces plus "--chart-size WxH" already fill all 18 columns, leaving no room for a
    // separating space. The text therefore starts on the next line, indented 18 spaces. The
    // newline inside the text continues at the same indent.
    EXPECT_NE(help.find("\n  --chart-size WxH\n                  its size\n                  in pixels\n"),
              std::string::npos)
        << help;
}

TEST(BatchTool, HelpFillsTheExitStatusLinesWithinEightyColumns)
{
    const BatchOutput picture = HelpOnlyOutput({{"--map", "FILE", "write the map"}}, BatchPictureError);
    const BatchOutput report = HelpOnlyOutput({{"--report", "FILE", "write the report"}}, BatchReportError);
    const std::string help = BatchUsage({picture, report});
    // The full sentence fixes both the order of the statuses and every meaning, including 4, 5, 9,
    // 12, 13 and 14, which come from the tool itself.
    EXPECT_EQ(exitStatusSentence(help),
              "Exit status: 0 done, 1 bad arguments, 2 invalid input, 3 floating-point fault, 4 the profile or "
              "the results could not be written, 5 no such project or the project file cannot be read, 6 a picture "
              "could not be written, 7 the report could not be written, 9 a plausibility check warned and --strict "
              "was given, 12 a case failed (its row says why), 13 the cases file cannot be read or its header is "
              "wrong, 14 not enough memory for what the input asks (the message names it).");
    // The paragraph is cut out again but without joining lines, because the wrapping itself is
    // under test here.
    const std::size_t begin = help.find("Exit status:");
    std::istringstream paragraph(help.substr(begin, help.find("\n\n", begin) - begin));
    std::vector<std::string> lines;
    for (std::string line; std::getline(paragraph, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    // Every line stays within 80 columns.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 80u) << lines[i];
        // A line ends early only where the next word would not have fitted.
        if (i + 1 < lines.size()) {
            // The next line's first word, plus one space, must not have fitted on the current
            // line. A line broken before it was full fails this check.
            const std::string nextWord = lines[i + 1].substr(0, lines[i + 1].find(' '));
            EXPECT_GT(lines[i].size() + 1 + nextWord.size(), 80u) << lines[i];
        }
    }
}

TEST(BatchTool, TellsValidUtf8FromOtherBytes)
{
    const struct
    {
        std::string_view text;
        bool valid;
    } cases[] = {
        {"map.png", true},
        {"Kar\xC3\xA1\xC5\x88 \xE2\x82\xAC \xF0\x9F\x8C\x8D.png", true}, // á ň € and U+1F30D
        {"\xFF.png", false},
        {"\xC3.png", false},             // a lead byte without its follower
        {"\xC0\xAF.png", false},         // an overlong '/'
        {"\xED\xA0\x80.png", false},     // a surrogate
        {"\xF4\x90\x80\x80.png", false}, // past U+10FFFF
    };
    // isValidUtf8 must accept plain ASCII and well-formed multi-byte sequences. It must refuse
    // each malformed sequence listed above.
    for (const auto &c : cases)
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}

#ifdef TALVEX_BATCH_OUTPUTS
// File names are bytes. The outputs drawn through the toolkit would turn a name that is
// not UTF-8 into another name; they refuse it and write nothing instead.
TEST(BatchTool, OutputsRefuseANameThatIsNotUtf8)
{
    for (const char *flag : {"--map", "--chart", "--report"}) {
        SCOPED_TRACE(flag);
        // Each flag gets a fresh scratch folder, so the final listing shows only what that one run
        // left behind.
        const testing::ScratchFolder scratch;
        // The report takes a .pdf name and the pictures a .png name, so the only thing wrong with
        // each file name is its encoding.
        const std::string extension = std::string_view(flag) == "--report" ? ".pdf" : ".png";
        std::vector<std::string> args = FirstExample;
        args.insert(args.end(), {flag, scratch.file("caf\xE9" + extension)}); // "café" in Latin-1
        const testing::CommandRun run = testing::runShell(batchCommand(args));
        EXPECT_EQ(run.status, BatchUsageError) << run.output;
        EXPECT_NE(run.output.find(std::string(flag) + ": the file name is not valid UTF-8"), std::string::npos)
            << run.output;
        // A refused name must leave the folder empty, under the right name as under a mangled one.
        EXPECT_EQ(scratch.names(), std::vector<std::string>{});
    }
}

// A module that is not where the tool looks fails the output that needs it with that
// output's status and names the module; the options are listed without any module.
TEST(BatchTool, AMissingModuleIsReported)
{
    const testing::ScratchFolder scratch;
    const std::string lone = scratch.file("talvex-batch");
    // A copy of the executable alone in the scratch folder, with no modules beside it. The message
    // below names that folder as the place searched.
    std::filesystem::copy_file(TALVEX_BATCH_EXE, lone);
    const struct
    {
        std::vector<std::string> options;
        int status;
        const char *module;
    } cases[] = {
        {{"--map", scratch.file("map.png")}, BatchPictureError, "talvex-batch-pictures (talvex-batch-pictures.so)"},
        {{"--chart", scratch.file("chart.svg")}, BatchPictureError, "talvex-batch-pictures (talvex-batch-pictures.so)"},
        {{"--report", scratch.file("report.pdf")}, BatchReportError, "talvex-batch-report (talvex-batch-report.so)"},
        {{"--zones", scratch.file("zones.gpkg")}, BatchZonesError, "talvex-batch-zones (talvex-batch-zones.so)"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> words = {lone};
        words.insert(words.end(), FirstExample.begin(), FirstExample.end());
        words.insert(words.end(), c.options.begin(), c.options.end());
        const testing::CommandRun run = testing::runCommand(words);
        EXPECT_EQ(run.status, c.status) << run.output;
        // The message names the module, its file name, and the folder searched. The status is that
        // of the output which needed the module: picture, report or zones.
        EXPECT_NE(run.output.find(std::string("talvex-batch: The module ") + c.module + " is not installed; looked in "
                                  + scratch.path()),
                  std::string::npos)
            << run.output;
    }
    // Only the copied executable remains, so none of the outputs created a file before failing.
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"talvex-batch"});

    // The help of the lone copy still lists every output option, so it reads the options without
    // loading any module.
    const testing::CommandRun help = testing::runCommand({lone, "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *option : {"--map FILE", "--chart-size WxH", "--report FILE", "--zones FILE", "--wind-from DEG"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
}
#endif

// The tool itself links neither the toolkit nor GDAL: they are loaded with the outputs
// that need them.
TEST(BatchTool, TheToolLinksNeitherQtNorGdal)
{
    // ldd lists the shared libraries the executable loads when it starts.
    const testing::CommandRun ldd = testing::runCommand({"ldd", TALVEX_BATCH_EXE});
    ASSERT_EQ(ldd.status, 0) << ldd.output;
    // libc must appear, which shows that ldd printed a real list of libraries. Only then does the
    // absence of the other libraries below mean anything.
    EXPECT_NE(ldd.output.find("libc.so"), std::string::npos) << ldd.output;
    for (const char *library : {"libQt6", "libgdal", "libpng"})
        EXPECT_EQ(ldd.output.find(library), std::string::npos) << ldd.output;
}

// The README lists the exit statuses as the tool gives them: "| 6 | a picture could not be
// written |", one row per status, in order.
TEST(BatchTool, TheReadmeListsEveryExitStatusOfTheTable)
{
    std::ifstream readme(TALVEX_README);
    ASSERT_TRUE(readme) << TALVEX_README;
    std::vector<std::string> rows;
    for (std::string line; std::getline(readme, line);) {
        // Only table rows are kept: lines beginning "| " with a digit at index 2. Other lines,
        // such as the table's heading and divider rows, are skipped. static_cast avoids passing a
        // negative char to isdigit.
        if (line.size() > 4 && line.rfind("| ", 0) == 0 && std::isdigit(static_cast<unsigned char>(line[2])))
            rows.push_back(line);
    }
    std::vector<std::string> expected;
    // BatchStatuses is the tool's own table of statuses and meanings. The README rows must match
    // it one for one and in the same order.
    for (const BatchStatusMeaning &entry : BatchStatuses)
        expected.push_back("| " + std::to_string(entry.status) + " | " + std::string(entry.meaning) + " |");
    EXPECT_EQ(rows, expected);
}

// Doubtful inputs calculate as always; each finding is one line on standard error, and
// --strict turns a warning (never a note) into its own exit status.
TEST(BatchTool, PlausibilityFindingsGoToStandardErrorAndStrictExitsOnWarnings)
{
    std::vector<std::string> negativeHeight = FirstExample;
    negativeHeight[1] = "H=-50";
    std::vector<std::string> calm = FirstExample;
    calm.back() = "U=0.4";
    // A negative height is a warning, so --strict turns it into an exit status. The low wind speed
    // in calm is only a note, which --strict leaves alone.
    const std::string warning = "warning: H = -50 m is negative";
    const struct
    {
        const char *what;
        std::vector<std::string> args;
        int status;
        int strictStatus;
        std::string err; // how standard error begins
    } cases[] = {
        {"worked example", FirstExample, BatchOk, BatchOk, ""},
        {"negative height", negativeHeight, BatchOk, BatchImplausible, warning},
        {"a note only", calm, BatchOk, BatchOk, "note: U = 0.4 m/s is below 0.5 m/s"},
    };
    for (const auto &c : cases) {
        const BatchRun run = runBatch(c.args);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        // rfind with position 0 tests that standard error begins with the expected text. An empty
        // expectation always passes here, which is why the branch below checks for an empty stream
        // separately.
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.what << "\n" << run.err;
        if (c.err.empty())
            EXPECT_EQ(run.err, "") << c.what;
        else
            EXPECT_EQ(lines(run.err).size(), 1u) << c.what << "\n" << run.err;
        // The results are printed all the same.
        EXPECT_NE(run.out.find("\nCm = "), std::string::npos) << c.what;

        // The same arguments with --strict must print the same standard error. Only the status may
        // change.
        std::vector<std::string> strict = c.args;
        strict.push_back("--strict");
        const BatchRun strictRun = runBatch(strict);
        EXPECT_EQ(strictRun.status, c.strictStatus) << c.what;
        EXPECT_EQ(strictRun.err, run.err) << c.what;
    }
    // The help's exit status sentence must name status 9 with the condition that produces it.
    EXPECT_NE(
        exitStatusSentence(runBatch({"--help"}).out).find(" 9 a plausibility check warned and --strict was given,"),
        std::string::npos);
}

// A project file may hold what the window's keys never let through: a negative wind velocity.
TEST(BatchTool, ANegativeValueFromAProjectFileIsReported)
{
    const testing::ScratchFolder scratch;
    const std::filesystem::path path = scratch.file("negative.PRJ");
    {
        std::ofstream file(path);
        // All ten values are valid numbers, and only U is negative. The run therefore calculates
        // and warns, instead of failing validation.
        file << "[Windward]\nval_MAC=0.05\nval_H=50\nval_D=2\nval_dT=100\nval_M=20\nval_W0=10\nval_Xf=1\n"
                "val_A=200\nval_F=1\nval_U=-3\n";
    }
    const BatchRun run = runBatch({"--project", "Windward", "--file", path.string()});
    EXPECT_EQ(run.status, BatchOk) << run.err;
    EXPECT_EQ(run.err.rfind("warning: U = -3 m/s is negative", 0), 0u) << run.err;
    // With --strict, the warning about the project's value ends the run with the plausibility
    // status, as a negative argument would.
    EXPECT_EQ(runBatch({"--project", "Windward", "--file", path.string(), "--strict"}).status, BatchImplausible);
}

} // namespace
} // namespace talvex
