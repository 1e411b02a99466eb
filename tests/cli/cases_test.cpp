// talvex-batch --cases: every row equals what a single run of the tool prints for its case,
// malformed files and combined options are refused, and the exit status tells failures.
#include "batchoutput/batchstatus.h"
#include "calc/inputvalidation.h"
#include "calc/quantities.h"
#include "cli/batch.h"
#include "cli/cases.h"
#include "tests/support/boundedchild.h"
#include "tests/support/scratchfolder.h"
#include "tests/support/shellcommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <algorithm>
#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace talvex {
namespace {

std::string batchCommand(const std::vector<std::string> &args)
{
    // LC_ALL=C fixes the tool's separator to '.' whatever locale the test machine has. The rows
    // and single runs are then compared under one and the same separator.
    std::string command = "LC_ALL=C " + testing::shellQuoted(TALVEX_BATCH_EXE);
    for (const std::string &arg : args)
        command += " " + testing::shellQuoted(arg);
    return command;
}

// The column of a results row by its header name.
std::map<std::string, std::string> rowByColumn(const std::vector<std::string> &header,
                                               const std::vector<std::string> &row)
{
    // Columns are matched by position up to the shorter of header and row. With a repeated header
    // name, the later column wins. A column that is absent reads as an empty string through
    // operator[] later on.
    std::map<std::string, std::string> byColumn;
    for (std::size_t i = 0; i < header.size() && i < row.size(); ++i)
        byColumn[header[i]] = row[i];
    return byColumn;
}

// What a single run prints, standard output and standard error apart.
struct SingleRun
{
    int status;
    std::string out;
    std::string err;
};

SingleRun singleRun(const testing::ScratchFolder &scratch, const std::vector<std::string> &args)
{
    // Standard error goes to a file, so run.output holds standard output alone. Each call
    // overwrites single.err, which means it only reflects the latest run.
    const std::string errPath = scratch.file("single.err");
    const testing::CommandRun run =
        testing::runShell("(" + batchCommand(args) + " 2>" + testing::shellQuoted(errPath) + ")");
    return {run.status, run.output, testing::fileContents(errPath)};
}

// The value after "prefix" up to `end` in text, or nothing when it does not occur.
std::string between(const std::string &text, const std::string &prefix, const std::string &end)
{
    // When the prefix is missing, the result is the text "(missing)" and not an empty string. An
    // absent figure therefore cannot compare equal to an empty cell. When end is not found, the
    // value runs to the end of the text.
    const std::size_t begin = text.find(prefix);
    if (begin == std::string::npos)
        return "(missing)";
    const std::size_t from = begin + prefix.size();
    return text.substr(from, text.find(end, from) - from);
}

// First and last distance whose value is above MAC, from the profile file of a single run.
std::pair<std::string, std::string> aboveMacFromProfile(const std::string &profileCsv, double mac)
{
    std::istringstream in(profileCsv);
    std::string line;
    // The header line is skipped. Each remaining row is split at its first comma into distance and
    // concentration.
    std::getline(in, line); // header
    std::string first, last;
    while (std::getline(in, line)) {
        const std::size_t comma = line.find(',');
        // The comparison is strictly greater than MAC. first is set once, at the earliest such
        // row, while last follows every match. Both stay empty when no value exceeds MAC.
        if (std::stod(line.substr(comma + 1)) > mac) {
            if (first.empty())
                first = line.substr(0, comma);
            last = line.substr(0, comma);
        }
    }
    return {first, last};
}

struct Case
{
    std::string name;
    // The texts are held in the program's field order, the same order used for InputFieldNames.
    std::array<std::string, InputFieldCount> texts; // MAC, H, D, dT, M, W0, Xf, A, F, U
};

// A case is calculated with the fault flags tested once at its end, and again with a test
// after every step only when that found a fault: what it prints and holds must be what the
// test after every step gives, wherever the case fails.
TEST(BatchCases, CheckingFaultsOnceAtTheEndPrintsWhatCheckingEachStepPrints)
{
    using Texts = std::array<std::string, InputFieldCount>;
    const Texts first = {"0.05", "50", "2", "100", "20", "10", "1", "200", "1", "3"};
    // with copies the first example and replaces the fields named by index: 0 is MAC, 2 is D, 4 is
    // M, 7 is A and 8 is F.
    const auto with = [&](std::initializer_list<std::pair<std::size_t, std::string>> changes) {
        Texts texts = first;
        for (const auto &[field, text] : changes)
            texts[field] = text;
        return texts;
    };
    struct FaultCase
    {
        const char *name;
        Texts texts;
        int status;
    };
    // The cases span clean runs, the profile's two endings, faults in the chain, in the profile
    // and while storing, and a validation failure. Each path must give the same result under both
    // ways of checking.
    const FaultCase cases[] = {
        {"first example", first, BatchOk},
        {"never exceeded", with({{0, "0.5"}}), BatchOk},
        {"cut at the limit", with({{0, "1e-9"}}), BatchOk},
        {"invalid operation in the chain", with({{2, "-2"}}), BatchCalculationFault},
        {"overflow in the chain", with({{4, "3e38"}, {7, "3e38"}}), BatchCalculationFault},
        {"division by zero in the profile", with({{8, "5"}}), BatchCalculationFault},
        {"overflow while storing an input", with({{4, std::string(40, '9')}}), BatchCalculationFault},
        {"validation failure", with({{2, "two"}}), BatchInvalidInput},
    };
    struct Printed
    {
        int status;
        std::string out, err;
        ConcentrationProfile profile;
    };
    // The case is calculated directly through calculateCase, without parsing arguments. The
    // separator and the input texts are set on the calculation beforehand. The profile is returned
    // too, so even the figures kept after a fault are compared.
    const auto calculated = [](const std::array<std::string, InputFieldCount> &texts, FaultChecks checks) {
        BatchCalculation calculation;
        calculation.decimalSeparator = '.';
        calculation.inputTexts = texts;
        std::ostringstream out, err;
        const int status = calculateCase(calculation, out, err, checks);
        return Printed{status, out.str(), err.str(), calculation.data.profile};
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Printed each = calculated(c.texts, FaultChecks::EachStep);
        const Printed once = calculated(c.texts, FaultChecks::OnceAtEnd);
        EXPECT_EQ(each.status, c.status);
        // The status is compared first, then both streams and the profile. Checking once at the
        // end must match checking after every step in everything it prints and keeps.
        EXPECT_EQ(once.status, each.status);
        EXPECT_EQ(once.out, each.out);
        EXPECT_EQ(once.err, each.err);
        EXPECT_EQ(once.profile, each.profile);
    }
}

TEST(BatchCases, EveryRowEqualsTheSingleRunOfItsCase)
{
    // The names include quotes and a line break, and one U value has spaces around it. Each must
    // pass through the cases file and come back unchanged in its row.
    const Case cases[] = {
        {"first example", {"0.05", "50", "2", "100", "20", "10", "1", "200", "1", "3"}},
        {"second, \"quoted\"", {"0.1", "30", "1", "20", "5", "5", "1", "200", "2", "5"}},
        {"third", {"0.02", "20", "0.5", "10", "2", "2", "1", "160", "2.5", "0.4"}},
        {"never exceeded", {"0.5", "50", "2", "100", "20", "10", "1", "200", "1", "3"}},
        {"cut at the limit", {"1e-9", "50", "2", "100", "20", "10", "1", "200", "1", "3"}},
        {"division by zero", {"0.05", "50", "2", "100", "20", "10", "1", "200", "5", "3"}},
        {"invalid operation", {"0.05", "50", "-2", "100", "20", "10", "1", "200", "1", "3"}},
        {"empty", {"0.05", "", "2", "100", "20", "10", "1", "200", "1", "3"}},
        {"text", {"0.05", "50", "two", "100", "20", "10", "1", "200", "1", "3"}},
        {"decimal comma", {"0,05", "50", "2", "100", "20", "10", "1", "200", "1", "3"}},
        {"line\nbreak", {"0.05", "50", "2", "100", "20", "10", "1", "200", "1", " 3 "}},
    };
    // The header in another order than the program's, with the name last.
    const std::array<std::size_t, InputFieldCount> order = {9, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::string file;
    for (std::size_t column : order)
        file += std::string(InputFieldNames[column]) + ",";
    file += "name\n";
    for (const Case &c : cases) {
        for (std::size_t column : order)
            file += CsvField(c.texts[column]) + ",";
        file += CsvField(c.name) + "\n";
    }
    const testing::ScratchFolder scratch;
    testing::writeFile(scratch.file("cases.csv"), file);
    const testing::CommandRun run =
        testing::runShell(batchCommand({"--cases", scratch.file("cases.csv"), "--results", scratch.file("out.csv")}));
    // Several of the cases fail, so the run as a whole ends with the case-failed status, while
    // still writing every row.
    EXPECT_EQ(run.status, BatchCaseFailed) << run.output;
    const CsvReadResult results = ReadCsv(testing::fileContents(scratch.file("out.csv")));
    ASSERT_EQ(results.error, "");
    // The results hold one header plus one row per case, in the order the cases were given.
    ASSERT_EQ(results.records.size(), std::size(cases) + 1);
    const std::vector<std::string> &header = results.records.front();
    // The results header is the program's own, not the order of the input columns.
    EXPECT_EQ(header, ReadCsv(CasesResultHeader()).records.front());

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> row = rowByColumn(header, results.records[i + 1]);
        EXPECT_EQ(row["name"], c.name);
        std::vector<std::string> args;
        for (std::size_t f = 0; f < InputFieldCount; ++f) {
            // Each input text is echoed exactly as given, spaces included, and the same text
            // becomes the NAME=value argument of the single run.
            EXPECT_EQ(row[InputFieldNames[f]], c.texts[f]);
            args.push_back(std::string(InputFieldNames[f]) + "=" + c.texts[f]);
        }
        // Every single run writes its profile to the same file. It is read before the next run
        // overwrites it.
        args.insert(args.end(), {"--profile", scratch.file("profile.csv")});
        const SingleRun single = singleRun(scratch, args);
        // For a failed single run, the row's status column holds the same message as standard
        // error, minus trailing newlines, and every figure is left empty.
        if (single.status != BatchOk) {
            std::string message = single.err;
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            EXPECT_EQ(row["status"], message);
            EXPECT_FALSE(message.empty());
            for (const ResultQuantity &field : ShownResults)
                EXPECT_EQ(row[std::string(field.symbol)], "") << field.symbol;
            EXPECT_EQ(row["records"], "");
            continue;
        }
        EXPECT_EQ(row["status"], "ok");
        // Each figure must equal the text printed after "\n<symbol> = " in the single run, so rows
        // and single runs print digits alike.
        for (const ResultQuantity &field : ShownResults)
            EXPECT_EQ(row[std::string(field.symbol)],
                      between(single.out, "\n" + std::string(field.symbol) + " = ", "\n"))
                << field.symbol;
        EXPECT_EQ(row["records"], between(single.out, "Finished calculation (", " records found)"));
        // The ending is read from the single run's log. MAC never exceeded, also with the largest
        // value and where it occurs; a profile cut at the limit; otherwise the profile fell below
        // MAC.
        if (single.out.find("MAC is not exceeded") != std::string::npos) {
            EXPECT_EQ(row["ending"], "MAC never exceeded");
            EXPECT_EQ(row["largest_value"], between(single.out, "(largest value ", " mg/(m^3)"));
            EXPECT_EQ(row["largest_at_m"], between(single.out, " mg/(m^3) at ", " m)"));
        } else if (single.out.find("Profile cut at") != std::string::npos) {
            EXPECT_EQ(row["ending"], "cut at limit");
        } else {
            EXPECT_EQ(row["ending"], "fell below MAC");
        }
        // The first and last distances above MAC come from the single run's own profile file. They
        // are compared with the row's columns, and both are empty when MAC was never exceeded.
        const auto [first, last] =
            aboveMacFromProfile(testing::fileContents(scratch.file("profile.csv")), std::stod(c.texts[0]));
        EXPECT_EQ(row["first_above_mac_m"], first);
        EXPECT_EQ(row["last_above_mac_m"], last);
    }
    // The first example's figures, as the results page shows them.
    std::map<std::string, std::string> first = rowByColumn(header, results.records[1]);
    // For the first example, MAC is first exceeded at 275 m and last at 2268 m.
    EXPECT_EQ(first["Cm"], "0.101616986095905");
    EXPECT_EQ(first["first_above_mac_m"], "275");
    EXPECT_EQ(first["last_above_mac_m"], "2268");
}

struct ToolRun
{
    int status;
    std::string out;
    std::string err;
};

ToolRun runBatch(const std::vector<std::string> &args, const std::vector<BatchOutput> &outputs = {})
{
    std::ostringstream out, err;
    // Calls RunBatch inside the test process with the '.' separator and any outputs passed in.
    const int status = RunBatch(args, '.', out, err, outputs);
    return {status, out.str(), err.str()};
}

// One row of the first example's values, and the input header in the program's order, for building
// cases files.
const char *const FirstExampleRow = "0.05,50,2,100,20,10,1,200,1,3\n";
const char *const InputHeader = "MAC,H,D,dT,M,W0,Xf,A,F,U\n";

TEST(BatchCases, AllGoodCasesGoToTheStandardOutputInInputOrder)
{
    const testing::ScratchFolder scratch;
    // The name column comes first. Each row's first field is therefore its name and its last field
    // is the status.
    std::string file = std::string("name,") + InputHeader;
    for (int i = 0; i < 1500; ++i)
        file += "case " + std::to_string(i) + "," + FirstExampleRow;
    testing::writeFile(scratch.file("cases.csv"), file);
    const ToolRun run = runBatch({"--cases", scratch.file("cases.csv")});
    EXPECT_EQ(run.status, BatchOk) << run.err;
    EXPECT_EQ(run.err, "");
    // Without --results, the results CSV goes to standard output, header first. 1500 cases give
    // 1501 records, and row i+1 must name case i, so the input order holds.
    const CsvReadResult rows = ReadCsv(run.out);
    ASSERT_EQ(rows.records.size(), 1501u);
    for (int i = 0; i < 1500; ++i) {
        EXPECT_EQ(rows.records[i + 1].front(), "case " + std::to_string(i));
        EXPECT_EQ(rows.records[i + 1].back(), "ok");
    }
}

TEST(BatchCases, AMalformedRowFailsAloneAndTheRunGoesOn)
{
    const testing::ScratchFolder scratch;
    // "0,05" without quotes splits into two fields, so that row has 11 fields against a header of
    // 10. It also ends in CRLF. The next row must still calculate normally.
    testing::writeFile(scratch.file("cases.csv"),
                       std::string(InputHeader) + "0,05,50,2,100,20,10,1,200,1,3\r\n" + FirstExampleRow + "\n");
    const ToolRun run = runBatch({"--cases", scratch.file("cases.csv")});
    EXPECT_EQ(run.status, BatchCaseFailed);
    const CsvReadResult rows = ReadCsv(run.out);
    ASSERT_EQ(rows.records.size(), 3u);
    // The row's own status says what was wrong and how a comma must be written. Only this row
    // fails; the run goes on.
    EXPECT_EQ(rows.records[1].back(), "the row has 11 fields, the header 10 (quote a value that holds a comma; "
                                      "decimals take '.')");
    EXPECT_EQ(rows.records[2].back(), "ok");
}

TEST(BatchCases, ABadCasesFileIsRefusedBeforeAnyRow)
{
    const struct
    {
        const char *name;
        std::string text;
        const char *errorPart;
    } files[] = {
        {"empty", "", "the file is empty"},
        {"missing input", "MAC,H,D,dT,M,W0,Xf,A,F\n", "no column for U"},
        {"unknown column", "MAC,H,D,dT,M,W0,Xf,A,F,U,Q\n", "unknown column 'Q'"},
        {"twice", "MAC,H,D,dT,M,W0,Xf,A,F,U,h\n", "'h' is named twice"},
        {"open quote", std::string(InputHeader) + "\"0.05,50", "a quoted field is not closed"},
        {"stray quote", std::string(InputHeader) + "0.0\"5,50", "line 2: a quote inside a field"},
    };
    const testing::ScratchFolder scratch;
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        testing::writeFile(scratch.file("cases.csv"), file.text);
        const ToolRun run = runBatch({"--cases", scratch.file("cases.csv"), "--results", scratch.file("out.csv")});
        EXPECT_EQ(run.status, BatchCasesFileError);
        EXPECT_NE(run.err.find(file.errorPart), std::string::npos) << run.err;
        // A refused file leaves the results file without any content, not even a header.
        EXPECT_EQ(testing::fileContents(scratch.file("out.csv")), "");
    }
    // A file that does not exist, and a folder, are refused with the same status. The folder case
    // also carries the system's reason.
    const ToolRun missing = runBatch({"--cases", scratch.file("nothing.csv")});
    EXPECT_EQ(missing.status, BatchCasesFileError);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
    const ToolRun folder = runBatch({"--cases", scratch.path()});
    EXPECT_EQ(folder.status, BatchCasesFileError);
    EXPECT_NE(folder.err.find("cannot read " + scratch.path() + ": Is a directory"), std::string::npos) << folder.err;
}

// A line no case could fill is refused as soon as it passes the bound, so a device that
// never ends a line, or a huge line, costs a megabyte, not the memory.
TEST(BatchCases, ALineLongerThanAnyCaseIsRefusedBeforeItFillsTheMemory)
{
    const testing::ScratchFolder scratch;
    testing::writeFile(scratch.file("long.csv"),
                       std::string(InputHeader) + FirstExampleRow + std::string(MaxCaseLineBytes + 10, '7') + '\n');
    const struct
    {
        std::string path;
        const char *line;
    } files[] = {{"/dev/zero", "line 1 is longer than"}, {scratch.file("long.csv"), "line 3 is longer than"}};
    for (const auto &file : files) {
        SCOPED_TRACE(file.path);
        // The tool itself, within a memory and a time it could only exceed without the bound.
        const testing::CommandRun run =
            testing::runShell(testing::addressSpaceBound(1000000) + "timeout 60 "
                              + testing::shellQuoted(TALVEX_BATCH_EXE) + " --cases " + testing::shellQuoted(file.path)
                              + " --results " + testing::shellQuoted(scratch.file("out.csv")) + " 2>&1");
        EXPECT_EQ(run.status, BatchCasesFileError) << run.output;
        // The message names the path, the line number and the bound of 1048576 bytes.
        EXPECT_NE(run.output.find(file.path + ": " + file.line + " 1048576 bytes"), std::string::npos) << run.output;
        // The results file must not exist, so the refusal comes before any results are written.
        EXPECT_FALSE(std::filesystem::exists(scratch.file("out.csv")));
    }
}

// A file of good cases larger than the process may hold ends with the memory's status,
// naming the file, never with an abort.
TEST(BatchCases, CasesLargerThanTheMemoryAreAStatus)
{
    // Where the address space cannot be bounded, the test cannot force the tool out of memory and
    // is skipped.
    if (!testing::AddressSpaceCanBeBounded)
        GTEST_SKIP() << "the process cannot be held to less memory than the cases need under AddressSanitizer";
    const testing::ScratchFolder scratch;
    const std::string cases = scratch.file("many.csv");
    {
        std::ofstream file(cases, std::ios::binary);
        file << InputHeader;
        const std::string block = [] {
            std::string rows;
            for (int i = 0; i < 10000; ++i)
                rows += FirstExampleRow;
            return rows;
        }();
        // 200 blocks of 10000 rows give 2,000,000 cases, far more than the bounded tool can hold.
        for (int i = 0; i < 200; ++i) // 64 MB
            file << block;
    }
    const testing::CommandRun run = testing::runShell(
        testing::addressSpaceBound(100000) + "timeout 60 " + testing::shellQuoted(TALVEX_BATCH_EXE) + " --cases "
        + testing::shellQuoted(cases) + " --results " + testing::shellQuoted(scratch.file("out.csv")) + " 2>&1");
    // Running out of memory must end with its own status and a message naming the cases file, and
    // never with a crash.
    EXPECT_EQ(run.status, BatchOutOfMemory) << run.output;
    EXPECT_NE(run.output.find(cases), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("than the memory there is"), std::string::npos) << run.output;
}

// The results never replace the cases they are made from, under the same name, through a
// link or a second name of the same file.
TEST(BatchCases, TheResultsFileMayNotBeTheCasesFile)
{
    const testing::ScratchFolder scratch;
    const std::string cases = scratch.file("c.csv");
    const std::string text = std::string(InputHeader) + FirstExampleRow;
    testing::writeFile(cases, text);
    std::filesystem::create_symlink(cases, scratch.file("link.csv"));
    std::filesystem::create_hard_link(cases, scratch.file("second.csv"));
    for (const std::string &results :
         {cases, scratch.file("link.csv"), scratch.file("second.csv"), scratch.path() + "/./c.csv"}) {
        SCOPED_TRACE(results);
        const ToolRun run = runBatch({"--cases", cases, "--results", results});
        EXPECT_EQ(run.status, BatchUsageError);
        // Each spelling must be refused as a usage error naming both paths. The cases file keeps
        // its contents.
        EXPECT_NE(run.err.find("--results " + results + " is the cases file " + cases), std::string::npos) << run.err;
        EXPECT_EQ(testing::fileContents(cases), text);
    }
    // A link is fine as the cases file when the results go to another file.
    const ToolRun other = runBatch({"--cases", scratch.file("link.csv"), "--results", scratch.file("out.csv")});
    EXPECT_EQ(other.status, BatchOk) << other.err;
}

TEST(BatchCases, CombinedOptionsAreRefused)
{
    BatchOutput map;
    // The map output is passed in, so --map is a known option and is refused only for being
    // combined with --cases.
    map.options = {{"--map", "FILE", "write the map"}};
    map.failureStatus = BatchPictureError;
    const struct
    {
        std::vector<std::string> args;
        const char *errorPart;
    } refusals[] = {
        {{"--cases", "c.csv", "MAC=1"}, "does not combine with MAC=1"},
        {{"--project", "P", "--cases", "c.csv"}, "does not combine with --project"},
        {{"--cases", "c.csv", "--profile", "p.csv"}, "does not combine with --profile"},
        {{"--cases", "c.csv", "--map", "m.png"}, "does not combine with --map"},
        {{"--results", "r.csv"}, "--results needs --cases"},
        {{"--cases"}, "--cases needs a file name"},
        {{"--cases", "a.csv", "--cases", "b.csv"}, "--cases is given twice"},
    };
    // Each combination, or option missing its partner or file name, is refused as a usage error
    // before anything is calculated.
    for (const auto &refusal : refusals) {
        const ToolRun run = runBatch(refusal.args, {map});
        EXPECT_EQ(run.status, BatchUsageError);
        EXPECT_NE(run.err.find(refusal.errorPart), std::string::npos) << run.err;
    }
    const std::string help = runBatch({"--help"}).out;
    EXPECT_NE(help.find("  --cases FILE"), std::string::npos) << help;
    EXPECT_NE(help.find("  --results OUT"), std::string::npos) << help;
}

TEST(BatchCases, AnUnwritableResultsFileFailsWithTheFileStatus)
{
    const testing::ScratchFolder scratch;
    testing::writeFile(scratch.file("cases.csv"), std::string(InputHeader) + FirstExampleRow);
    // The results folder does not exist, so writing fails after the calculation, with the file
    // status.
    const ToolRun run = runBatch({"--cases", scratch.file("cases.csv"), "--results", scratch.file("no/such/out.csv")});
    EXPECT_EQ(run.status, BatchFileError);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
}

} // namespace
} // namespace talvex
