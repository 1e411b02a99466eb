// Feeds arbitrary argument lists to talvex-batch. Whatever the arguments, the tool ends
// with one of its documented exit statuses, says what was wrong on the error stream when
// it fails, and prints the results when it succeeds (unless asked for help or version).
//
// Input: the first byte chooses the decimal separator ('.' or ','), the rest is the
// arguments separated by zero bytes. The tool runs in a scratch folder that holds a
// small project file; a file named after --profile or --file is mapped into that
// folder, so the fuzzer neither writes nor reads anything else.
#include "cli/batch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Made once, and removed when the program ends (kept on the heap for that last use).
const std::string &scratchFolder()
{
    static const std::string *const folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "talvex-fuzz-batch-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        check(::chdir(pattern.c_str()) == 0);
        std::ofstream("talvex.PRJ", std::ios::binary)
            << "[A]\r\nval_MAC=0.05\r\nval_H=50\r\nval_D=2\r\nval_dT=100\r\nval_M=20\r\nval_W0=10\r\n"
               "val_Xf=1\r\nval_A=200\r\nval_F=1\r\nval_U=3\r\n[b]\r\nval_MAC=1,5\r\nval_H=\r\n[Header only]\r\n";
        return new std::string(pattern);
    }();
    static const bool removedAtExit = std::atexit([] { std::filesystem::remove_all(*folder); }) == 0;
    check(removedAtExit);
    return *folder;
}

// One of a few names in the scratch folder, chosen by the fuzzer's text.
std::string scratchFile(std::string_view wanted)
{
    const char *const names[] = {"talvex.PRJ", "out.csv", "missing/out.csv", "", "."};
    const std::size_t choice = wanted.empty() ? 0 : static_cast<unsigned char>(wanted.front()) % std::size(names);
    return scratchFolder() + '/' + names[choice];
}

// An output like the pictures and the report add, to reach the option handling for them.
std::vector<talvex::BatchOutput> outputs()
{
    talvex::BatchOutput output;
    output.options = {{"--thing", "FILE", "write the thing"}, {"--thing-size", "N", "its size"}};
    output.failureStatus = talvex::BatchPictureError;
    output.check = [](const talvex::BatchOptionValues &values) -> std::optional<std::string> {
        const auto size = values.find("--thing-size");
        if (size != values.end() && size->second.find_first_not_of("0123456789") != std::string::npos)
            return "--thing-size needs a number";
        return std::nullopt;
    };
    output.write = [](const talvex::BatchCalculation &calculation, const talvex::BatchOptionValues &,
                      std::ostream &) -> std::optional<std::string> {
        check(!calculation.logLines.empty());
        return std::nullopt;
    };
    return {output};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    scratchFolder();
    const char separator = (data[0] & 1) ? ',' : '.';
    const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<std::string> args;
    for (std::size_t start = 0; start <= input.size() && args.size() < 64;) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        args.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--profile" || args[i] == "--file" || args[i] == "--thing")
            args[i + 1] = scratchFile(args[i + 1]);
    }

    static const std::vector<talvex::BatchOutput> further = outputs();
    std::ostringstream out;
    std::ostringstream err;
    const int status = talvex::RunBatch(args, separator, out, err, further);
    check(status >= talvex::BatchOk && status <= talvex::BatchPictureError);
    // Success prints the results (or the help, or the version); a failure says why.
    check(!(status == talvex::BatchOk ? out : err).str().empty());
    if (status == talvex::BatchOk && std::find(args.begin(), args.end(), "--help") == args.end()
        && std::find(args.begin(), args.end(), "-h") == args.end()
        && std::find(args.begin(), args.end(), "--version") == args.end())
        check(out.str().find("\nCm = ") != std::string::npos);
    return 0;
}
