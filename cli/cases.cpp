#include "cli/cases.h"

#include "batchoutput/batchoutput.h"
#include "batchoutput/batchstatus.h"
#include "calc/numbertext.h"
#include "calc/profilesummary.h"
#include "calc/quantities.h"
#include "cli/batch.h"
#include "platform/atomicfile/atomicfile.h"
#include "platform/text/asciitext.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>
#include <type_traits>

namespace talvex {

namespace {

// The columns after the inputs and the results.
constexpr std::array<const char *, 7> SummaryColumns = {
    "records", "first_above_mac_m", "last_above_mac_m", "largest_value", "largest_at_m", "ending", "status"};

const char *endingText(ProfileOutcome::Ending ending)
{
    switch (ending) {
    case ProfileOutcome::Ending::FellBelowMac:
        return "fell below MAC";
    case ProfileOutcome::Ending::MacNeverExceeded:
        return "MAC never exceeded";
    case ProfileOutcome::Ending::CutAtLimit:
        return "cut at limit";
    }
    return "";
}

struct CaseInput
{
    std::string name;
    std::array<std::string, InputFieldCount> texts;
    // Set when the row itself is malformed; the case is then not calculated.
    std::string problem;
};

struct CaseRow
{
    std::string text; // the row with its line break
    bool failed = false;
};

// A stream buffer that drops what it is given: the log lines of a case are not wanted,
// only its results.
class DiscardBuffer : public std::streambuf
{
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char *, std::streamsize count) override { return count; }
};

std::string withoutFinalLineBreak(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Calculates one case exactly as a single run of the tool does and makes its row: the
// numbers are the texts the single run prints, with '.' as decimal point.
CaseRow calculateRow(const CaseInput &input)
{
    std::string row = CsvField(input.name);
    for (const std::string &text : input.texts)
        row += ',' + CsvField(text);
    std::string status = input.problem;
    if (status.empty()) {
        BatchCalculation calculation;
        calculation.decimalSeparator = '.';
        calculation.inputTexts = input.texts;
        DiscardBuffer discard;
        std::ostream log(&discard);
        std::ostringstream message;
        if (calculateCase(calculation, log, message) == BatchOk) {
            for (const ResultQuantity &field : ShownResults)
                row += ',' + FormatGeneral(calculation.data.results.*field.member, '.');
            const ProfileSummary summary = SummariseProfile(calculation.data.profile, calculation.data.source.MAC);
            const auto distance = [](const std::optional<std::size_t> &at) {
                return at ? std::to_string(*at) : std::string();
            };
            row += ',' + std::to_string(summary.records) + ',' + distance(summary.firstAboveMac) + ','
                   + distance(summary.lastAboveMac) + ',' + FormatGeneral(summary.largestValue, '.') + ','
                   + std::to_string(summary.largestDistance) + ',' + endingText(summary.ending) + ",ok\n";
            return {std::move(row), false};
        }
        status = withoutFinalLineBreak(message.str());
    }
    row += std::string(ShownResults.size() + SummaryColumns.size() - 1, ',');
    row += ',' + CsvField(status) + '\n';
    return {std::move(row), true};
}

// Reads the header and the cases; returns an error text or nothing.
std::optional<std::string> readCases(std::string_view text, std::vector<CaseInput> &cases)
{
    // A spreadsheet may start its CSV with a byte order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    CsvReader reader(text);
    std::vector<std::string> header;
    if (!reader.next(header))
        return reader.error().empty() ? std::string("the file is empty; its first line names the columns: name "
                                                    "(optional) and the ten inputs")
                                      : reader.error();
    std::optional<std::size_t> nameColumn;
    std::array<std::optional<std::size_t>, InputFieldCount> inputColumn;
    for (std::size_t column = 0; column < header.size(); ++column) {
        const std::string_view title = text::trimmed(header[column]);
        std::optional<std::size_t> *slot = nullptr;
        if (text::equalIgnoringCase(title, "name"))
            slot = &nameColumn;
        for (std::size_t i = 0; i < InputFieldCount && !slot; ++i) {
            if (text::equalIgnoringCase(title, InputFieldNames[i]))
                slot = &inputColumn[i];
        }
        if (!slot)
            return "unknown column '" + std::string(title)
                   + "' in the header (the columns are name and MAC, H, D, dT, M, W0, Xf, A, F, U)";
        if (*slot)
            return "the column '" + std::string(title) + "' is named twice in the header";
        *slot = column;
    }
    std::string missing;
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        if (!inputColumn[i])
            missing += std::string(missing.empty() ? "" : ", ") + InputFieldNames[i];
    }
    if (!missing.empty())
        return "the header has no column for " + missing;
    // A case a line as a rule: reserved at once, the list of many cases is not copied again
    // and again into fresh memory as it grows.
    cases.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    std::vector<std::string> record;
    while (reader.next(record)) {
        // A blank line, at the end of the file for instance, is no case.
        if (record.size() == 1 && record.front().empty())
            continue;
        CaseInput input;
        if (record.size() != header.size()) {
            input.problem = "the row has " + std::to_string(record.size()) + " fields, the header "
                            + std::to_string(header.size()) + " (quote a value that holds a comma; decimals take '.')";
            if (nameColumn && *nameColumn < record.size())
                input.name = std::move(record[*nameColumn]);
        } else {
            if (nameColumn)
                input.name = std::move(record[*nameColumn]);
            for (std::size_t i = 0; i < InputFieldCount; ++i)
                input.texts[i] = std::move(record[*inputColumn[i]]);
        }
        cases.push_back(std::move(input));
    }
    if (!reader.error().empty())
        return reader.error();
    return std::nullopt;
}

// Calculates `inputs` with `calculate` on one thread a core and hands the results to
// `write` a block at a time in input order, on the calling thread, with the number of
// inputs done so far; `write` returning false stops the work. The threads never wait for
// a block to be written unless they are a whole window of blocks ahead of it, so no core
// idles at the end of each block.
template <typename Input, typename Calculate, typename Write>
void RunInBlocks(const std::vector<Input> &inputs, Calculate calculate, Write write)
{
    using Result = std::invoke_result_t<Calculate, const Input &>;
    constexpr std::size_t BlockSize = 512;
    constexpr std::size_t WindowBlocks = 4;
    const std::size_t count = inputs.size();
    const std::size_t blockCount = (count + BlockSize - 1) / BlockSize;
    std::vector<std::vector<Result>> window(WindowBlocks);
    std::vector<std::size_t> finishedInBlock(WindowBlocks, 0);
    std::mutex mutex;
    std::condition_variable blockFinished;
    std::condition_variable blockWritten;
    std::size_t written = 0; // blocks written
    bool stopped = false;
    std::atomic<std::size_t> next{0};
    const auto blockLength = [&](std::size_t block) { return std::min(BlockSize, count - block * BlockSize); };
    for (std::size_t b = 0; b < std::min(WindowBlocks, blockCount); ++b)
        window[b].resize(blockLength(b));

    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            const std::size_t block = i / BlockSize;
            {
                std::unique_lock lock(mutex);
                blockWritten.wait(lock, [&] { return stopped || block < written + WindowBlocks; });
                if (stopped)
                    return;
            }
            Result result = calculate(inputs[i]);
            std::lock_guard lock(mutex);
            window[block % WindowBlocks][i % BlockSize] = std::move(result);
            if (++finishedInBlock[block % WindowBlocks] == blockLength(block))
                blockFinished.notify_one();
        }
    };
    std::vector<std::thread> threads;
    const std::size_t threadCount = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), count);
    for (std::size_t t = 0; t < threadCount; ++t)
        threads.emplace_back(work);

    for (std::size_t block = 0; block < blockCount; ++block) {
        std::vector<Result> results;
        {
            std::unique_lock lock(mutex);
            blockFinished.wait(lock, [&] { return finishedInBlock[block % WindowBlocks] == blockLength(block); });
            results.swap(window[block % WindowBlocks]);
        }
        const bool goOn = write(results, block * BlockSize + results.size());
        std::lock_guard lock(mutex);
        finishedInBlock[block % WindowBlocks] = 0;
        if (block + WindowBlocks < blockCount)
            window[block % WindowBlocks].resize(blockLength(block + WindowBlocks));
        ++written;
        stopped = !goOn;
        blockWritten.notify_all();
        if (stopped)
            break;
    }
    for (std::thread &thread : threads)
        thread.join();
}

// Where the rows go: the results file through a replacement, or the standard output.
class RowSink
{
public:
    RowSink(std::ostream &out, std::unique_ptr<atomicfile::Replacement> file)
        : m_out(out)
        , m_file(std::move(file))
    {
    }
    atomicfile::FileError write(const std::string &text)
    {
        if (m_file)
            return m_file->write(text);
        // A standard output that cannot take the rows (a full disk) ends the run at once.
        if (!(m_out << text))
            return {std::make_error_code(std::errc::io_error), "it takes no more (is the disk full?)"};
        return {};
    }
    atomicfile::FileError finish() { return m_file ? m_file->commit() : atomicfile::FileError{}; }

private:
    std::ostream &m_out;
    std::unique_ptr<atomicfile::Replacement> m_file;
};

} // namespace

std::string CasesResultHeader()
{
    std::string header = "name";
    for (const char *input : InputFieldNames)
        header += std::string(",") + input;
    for (const ResultQuantity &field : ShownResults)
        header += ',' + std::string(field.symbol);
    for (const char *column : SummaryColumns)
        header += std::string(",") + column;
    return header + '\n';
}

int RunCases(const std::string &casesPath, const std::optional<std::string> &resultsPath, std::ostream &out,
             std::ostream &err, bool errIsTerminal)
{
    std::ifstream in(casesPath, std::ios::binary);
    if (!in) {
        err << "talvex-batch: cannot read " << casesPath << ": " << std::strerror(errno) << '\n';
        return BatchCasesFileError;
    }
    // A folder opens as a stream, but reading it fails (or, asked for its size, gives one
    // no memory holds).
    if (std::error_code ignored; std::filesystem::is_directory(casesPath, ignored)) {
        err << "talvex-batch: cannot read " << casesPath << ": " << std::strerror(EISDIR) << '\n';
        return BatchCasesFileError;
    }
    std::string text;
    // Read in one piece when the size is known beforehand; a pipe's is not, and a failed
    // seek leaves it to be read as it comes below, with whatever a growing file added.
    if (const std::streamoff size = in.seekg(0, std::ios::end).tellg(); size > 0) {
        text.resize(static_cast<std::size_t>(size));
        in.seekg(0, std::ios::beg).read(text.data(), size);
        text.resize(static_cast<std::size_t>(in.gcount()));
    }
    in.clear(in.rdstate() & std::ios::badbit);
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        err << "talvex-batch: cannot read " << casesPath << '\n';
        return BatchCasesFileError;
    }
    std::vector<CaseInput> cases;
    if (const std::optional<std::string> problem = readCases(text, cases)) {
        err << "talvex-batch: " << casesPath << ": " << *problem << '\n';
        return BatchCasesFileError;
    }

    atomicfile::FileError failure;
    std::unique_ptr<atomicfile::Replacement> file;
    if (resultsPath) {
        file = atomicfile::Replacement::start(*resultsPath, {}, failure);
        if (!file) {
            err << "talvex-batch: cannot write " << *resultsPath << ": " << failure.reason << '\n';
            return BatchFileError;
        }
    }
    RowSink sink(out, std::move(file));
    failure = sink.write(CasesResultHeader());

    // Every core calculates cases, each thread taking the next case not yet taken, while
    // this thread writes the finished blocks in input order, so the output does not depend
    // on which thread calculated what. Only a few blocks of rows are held at a time.
    bool anyFailed = false;
    if (!failure)
        RunInBlocks(cases, calculateRow, [&](const std::vector<CaseRow> &rows, std::size_t done) {
            std::string block;
            for (const CaseRow &row : rows) {
                block += row.text;
                anyFailed = anyFailed || row.failed;
            }
            failure = sink.write(block);
            if (errIsTerminal)
                err << "\rtalvex-batch: " << done << " of " << cases.size() << " cases calculated" << std::flush;
            return !failure;
        });
    if (errIsTerminal && !cases.empty())
        err << '\n';
    if (!failure)
        failure = sink.finish();
    if (failure) {
        err << "talvex-batch: cannot write " << resultsPath.value_or("the standard output") << ": " << failure.reason
            << '\n';
        return BatchFileError;
    }
    out.flush();
    return anyFailed ? BatchCaseFailed : BatchOk;
}

} // namespace talvex
