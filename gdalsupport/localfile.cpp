#include "gdalsupport/localfile.h"

#include "platform/atomicfile/atomicfile.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_http.h>
#include <cpl_minixml.h>
#include <cpl_string.h>

#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

namespace talvex::gdalsupport {

namespace {

// The configuration GDAL reads, per thread, that keeps it off the network: its remote file
// systems take no file name (none equals this one, and none ends in it), and a VRT's
// derived bands run no code.
constexpr const char *NoSuchName = "/nonexistent/talvex-local-files-only";
constexpr std::array<std::pair<const char *, const char *>, 3> OffOptions{{
    {"CPL_VSIL_CURL_ALLOWED_FILENAME", NoSuchName},
    {"CPL_VSIL_CURL_ALLOWED_EXTENSIONS", NoSuchName},
    {"GDAL_VRT_ENABLE_PYTHON", "NO"},
}};

struct ThreadState
{
    int depth = 0;
    std::string refused;
    std::array<std::optional<std::string>, OffOptions.size()> saved;
};

ThreadState &State()
{
    thread_local ThreadState state;
    return state;
}

// Every download GDAL starts on a thread with the network off ends here, unsent.
CPLHTTPResult *RefuseDownload(const char *address, CSLConstList, GDALProgressFunc, void *, CPLHTTPFetchWriteFunc,
                              void *, void *)
{
    ThreadState &state = State();
    if (state.refused.empty())
        state.refused = address ? address : "an address";
    auto *result = static_cast<CPLHTTPResult *>(CPLCalloc(1, sizeof(CPLHTTPResult)));
    result->nStatus = 1;
    result->pszErrBuf = CPLStrdup("the network is off: only local files are read");
    return result;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(text[k])) != std::tolower(static_cast<unsigned char>(prefix[k])))
            return false;
    }
    return true;
}

// How deep VRTs may name VRTs as sources: far beyond any real use, and a VRT naming itself
// ends here rather than in a loop.
constexpr int MaxVrtDepth = 8;

void CheckLocalFile(const std::string &path, unsigned openFlags, int depth);

// Refuses a VRT whose sources are not all local files; anything else is left to its driver.
void CheckVrtSources(const std::string &path, unsigned openFlags, int depth)
{
    GDALDriverH driver = GDALIdentifyDriverEx(path.c_str(), openFlags, nullptr, nullptr);
    const std::string_view name = driver ? GDALGetDescription(driver) : "";
    if (name != "OGR_VRT" && name != "VRT")
        return;
    if (depth >= MaxVrtDepth)
        throw LocalFileError("its VRT sources name VRTs more than " + std::to_string(MaxVrtDepth) + " deep");
    const CPLXMLTreeCloser tree(CPLParseXMLFile(path.c_str()));
    if (!tree)
        return; // not XML after all: its driver refuses it
    const std::string folder = CPLGetPath(path.c_str());
    const auto check = [&](const auto &self, const CPLXMLNode *node) -> void {
        for (; node; node = node->psNext) {
            if (node->eType != CXT_Element)
                continue;
            const std::string_view element = node->pszValue;
            if (element == "SrcDataSource" || element == "SourceFilename") {
                const std::string source = CPLGetXMLValue(node, nullptr, "");
                const bool relative = CPLTestBool(CPLGetXMLValue(node, "relativeToVRT", "0"));
                const std::string sourcePath =
                    relative && !source.empty() && source.front() != '/'
                        ? std::string(CPLFormFilename(folder.c_str(), source.c_str(), nullptr))
                        : source;
                try {
                    CheckLocalFile(sourcePath, openFlags, depth + 1);
                } catch (const LocalFileError &error) {
                    throw LocalFileError("its VRT source " + source + " is refused: " + error.what());
                }
            }
            self(self, node->psChild);
        }
    };
    check(check, tree.get());
}

void CheckLocalFile(const std::string &path, unsigned openFlags, int depth)
{
    if (const std::string reason = NotLocalReason(path); !reason.empty())
        throw LocalFileError(reason);
    if (const atomicfile::FileError problem = atomicfile::checkRegularFile(path))
        throw LocalFileError(problem.reason);
    CheckVrtSources(path, openFlags, depth);
}

} // namespace

NetworkOff::NetworkOff()
{
    ThreadState &state = State();
    if (state.depth++ > 0)
        return;
    for (std::size_t k = 0; k < OffOptions.size(); ++k) {
        const char *old = CPLGetThreadLocalConfigOption(OffOptions[k].first, nullptr);
        state.saved[k] = old ? std::optional<std::string>(old) : std::nullopt;
        CPLSetThreadLocalConfigOption(OffOptions[k].first, OffOptions[k].second);
    }
    CPLHTTPPushFetchCallback(RefuseDownload, nullptr);
}

NetworkOff::~NetworkOff()
{
    ThreadState &state = State();
    if (--state.depth > 0)
        return;
    CPLHTTPPopFetchCallback();
    for (std::size_t k = 0; k < OffOptions.size(); ++k)
        CPLSetThreadLocalConfigOption(OffOptions[k].first, state.saved[k] ? state.saved[k]->c_str() : nullptr);
}

std::string NetworkOff::takeRefusedAddress()
{
    return std::exchange(State().refused, std::string());
}

std::string NotLocalReason(const std::string &path)
{
    if (path.empty())
        return "no file name given";
    if (StartsWithNoCase(path, "/vsi")) {
        const std::size_t end = path.find('/', 1);
        return "it is a path of GDAL's virtual file system " + path.substr(0, end == std::string::npos ? end : end + 1)
               + ", not a local file";
    }
    // "scheme://..." or "DRIVER:...": a name before a colon, before any slash. A local file
    // of such a name is given as "./name".
    const std::size_t colon = path.find(':');
    if (colon == std::string::npos || colon == 0 || colon > path.find('/'))
        return {};
    for (std::size_t k = 0; k < colon; ++k) {
        const char c = path[k];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' && c != '_')
            return {};
    }
    if (path.compare(colon, 3, "://") == 0)
        return "it is a web address, not a local file";
    return "it is the connection string of a service or database (" + path.substr(0, colon + 1) + "), not a local file";
}

LocalDataset::LocalDataset(const std::string &path, unsigned openFlags, const char *const *drivers)
{
    RegisterDrivers();
    openFlags |= GDAL_OF_READONLY;
    CheckLocalFile(path, openFlags, 0);
    NetworkOff::takeRefusedAddress(); // asked for by another dataset
    CPLErrorReset();
    m_dataset.reset(GDALDataset::Open(path.c_str(), openFlags, drivers, nullptr, nullptr));
    if (const std::string address = NetworkOff::takeRefusedAddress(); !address.empty()) {
        m_dataset.reset();
        throw LocalFileError("it asks for " + address + " on the network, and only local files are read");
    }
    if (!m_dataset)
        throw LocalFileError(
            LastGdalError((openFlags & GDAL_OF_RASTER) ? "not a file GDAL reads" : "not a vector file GDAL reads"));
}

} // namespace talvex::gdalsupport
