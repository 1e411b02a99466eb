/*
 * Writes a vector file by having GDAL build it in a private folder of its in-memory file system,
 * then handing the bytes to an atomic replacement of the target. WriteVectorFile sets the thread
 * up first (a handler that keeps GDAL's first failure, the C locale, no DXF hatches) and starts
 * the replacement. It then has createDataset make the empty dataset, which picks the driver and,
 * for DXF, puts a metric header from metricDxfHeader into the same memory folder. The caller fills
 * the dataset, it is closed, and only then is its buffer read. The memory folder outlives the
 * dataset and the buffer read, and is removed with everything in it on return or throw.
 */
#include "gdalsupport/vectorfile.h"

#include "gdalsupport/gdalsupport.h"
#include "platform/atomicfile/atomicfile.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

namespace talvex::gdalsupport {

namespace {

// A folder of GDAL's in-memory file system for one file, removed with all in it.
class MemoryFolder
{
public:
    MemoryFolder()
    {
        // The shared counter gives each folder its own name, even when files are written on
        // several threads at once.
        static std::atomic<unsigned> serial{0};
        m_path = "/vsimem/talvex-vector-" + std::to_string(serial++);
        VSIMkdir(m_path.c_str(), 0700);
    }
    // Removes the written file and any header.dxf with the folder.
    ~MemoryFolder() { VSIRmdirRecursive(m_path.c_str()); }
    MemoryFolder(const MemoryFolder &) = delete;
    MemoryFolder &operator=(const MemoryFolder &) = delete;

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// GDAL's DXF header describes a drawing in inches; ours is in metres. The header goes
// into `folder`, in GDAL's file layer; empty when GDAL's own cannot be found or copied.
std::string metricDxfHeader(const std::string &folder)
{
    // Searches GDAL's data folders; when the file is not found, the drawing is created without a
    // HEADER option.
    const char *found = CPLFindFile("GDAL", "header.dxf");
    if (!found)
        return {};
    std::ifstream in(found, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string header = text.str();
    // Finds the variable on a line of its own, skips the group-code line after it and rewrites the
    // value line, keeping its leading spaces and a trailing CR: "\n$INSUNITS\n 70\n     1\n"
    // becomes "\n$INSUNITS\n 70\n     6\n". A variable not found, or a header ending early, stays
    // as it was.
    auto setValue = [&header](const std::string &variable, const std::string &value) {
        const std::size_t at = header.find("\n" + variable + "\n");
        if (at == std::string::npos)
            return;
        const std::size_t codeLine = at + variable.size() + 2;
        const std::size_t valueLine = header.find('\n', codeLine);
        if (valueLine == std::string::npos)
            return;
        const std::size_t valueEnd = header.find('\n', valueLine + 1);
        if (valueEnd == std::string::npos)
            return;
        const std::string old = header.substr(valueLine + 1, valueEnd - valueLine - 1);
        const std::size_t indent = old.find_first_not_of(' ');
        const bool crlf = !old.empty() && old.back() == '\r';
        header.replace(valueLine + 1, valueEnd - valueLine - 1,
                       std::string(indent == std::string::npos ? 0 : indent, ' ') + value + (crlf ? "\r" : ""));
    };
    setValue("$INSUNITS", "6");    // metres
    setValue("$MEASUREMENT", "1"); // metric
    const std::string path = folder + "/header.dxf";
    VSILFILE *out = VSIFOpenL(path.c_str(), "wb");
    if (!out)
        return {};
    // A header not written whole, or whose close fails, gives an empty path and so no HEADER
    // option.
    const bool written = VSIFWriteL(header.data(), 1, header.size(), out) == header.size();
    return VSIFCloseL(out) == 0 && written ? path : std::string();
}

// The dataset at the path, empty, made by the format's best driver at hand.
GDALDatasetUniquePtr createDataset(const std::string &path, const VectorFormat &format,
                                   const std::string &scratchFolder)
{
    GDALDriver *driver = nullptr;
    // The first listed driver that this installation has wins; names after it are passed over.
    for (const char *name : format.drivers) {
        if (name && !driver)
            driver = DriverNamed(name);
    }
    if (!driver)
        throw VectorFileError(std::string("this installation of GDAL has no ") + format.drivers.front() + " driver");

    // Options go by the driver actually found, so each driver gets only its own format's options.
    const std::string_view driverName = driver->GetDescription();
    char **options = nullptr;
    if (driverName == "DXF") {
        const std::string header = metricDxfHeader(scratchFolder);
        if (!header.empty())
            options = CSLSetNameValue(options, "HEADER", header.c_str());
    }
    if (driverName == "KML")
        options = CSLSetNameValue(options, "NameField", "name");
    // No size and no band type: a vector-only dataset.
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, options));
    CSLDestroy(options);
    if (!dataset)
        throw VectorFileError(LastGdalError("GDAL could not create the file"));
    return dataset;
}

// What GDAL reports while the file is written: its first failure is ours.
void CPL_STDCALL keepFirstFailure(CPLErr level, CPLErrorNum, const char *message)
{
    auto *first = static_cast<std::string *>(CPLGetErrorHandlerUserData());
    // Only the first message at CE_Failure or worse is kept; warnings and later failures are
    // dropped.
    if (first && level >= CE_Failure && first->empty())
        *first = message ? message : "unknown failure";
}

} // namespace

void WriteVectorFile(const std::string &path, const VectorFormat &format,
                     const std::function<void(GDALDataset &dataset)> &fill)
{
    // Declared before the handler that writes into it, so it outlives that handler.
    std::string firstFailure;
    const CPLErrorStateBackuper callersErrorState;
    const CPLErrorHandlerPusher collectFailures(keepFirstFailure, &firstFailure);
    CPLThreadLocaleC numbersInC;
    // Set for this thread and put back when the function returns or throws.
    const CPLConfigOptionSetter outlines("DXF_WRITE_HATCH", "FALSE", false);

    // The target is checked first, so a file that cannot be replaced costs no work.
    atomicfile::FileError problem;
    const std::unique_ptr<atomicfile::Replacement> replacement = atomicfile::Replacement::start(path, {}, problem);
    if (!replacement)
        throw VectorFileError(problem.reason);
    const MemoryFolder memory;
    const std::string written = memory.path() + "/file" + format.extension;
    {
        // The extension is part of the name because some drivers choose by it.
        GDALDatasetUniquePtr dataset = createDataset(written, format, memory.path());
        fill(*dataset);
    } // closes and flushes the file
    // Checked after the dataset is closed, so failures while flushing count too.
    if (!firstFailure.empty())
        throw VectorFileError(firstFailure);
    vsi_l_offset size = 0;
    // FALSE leaves the buffer to GDAL, so it stays valid only while the memory folder exists. It
    // is null when the driver made no file at that name.
    const GByte *bytes = VSIGetMemFileBuffer(written.c_str(), &size, FALSE);
    if (!bytes)
        throw VectorFileError("GDAL wrote nothing");
    if (const atomicfile::FileError failed =
            replacement->write(std::string_view(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(size))))
        throw VectorFileError(failed.reason);
    // Only the commit replaces the target. A throw earlier, including one from `fill`, leaves the
    // replacement uncommitted.
    if (const atomicfile::FileError failed = replacement->commit())
        throw VectorFileError(failed.reason);
}

} // namespace talvex::gdalsupport
