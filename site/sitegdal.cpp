#include "site/sitegdal.h"

#include "platform/atomicfile/atomicfile.h"
#include "site/sitefield.h"

#include <cctype>

namespace talvex::site {

LocalDataset OpenInput(const std::string &path, const char *what)
{
    try {
        return LocalDataset(path, GDAL_OF_VECTOR);
    } catch (const LocalFileError &error) {
        throw SiteError("cannot read the " + std::string(what) + " from " + path + ": " + error.what());
    }
}

void FinishWriting(Dataset &dataset)
{
    dataset->FlushCache();
    if (CPLGetLastErrorType() >= CE_Failure)
        throw SiteError(LastGdalError("the file could not be written"));
    dataset.reset();
    if (CPLGetLastErrorType() >= CE_Failure)
        throw SiteError(LastGdalError("the file could not be written"));
}

std::string LowerExtension(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

void WriteStaged(const std::string &path, const std::function<void(const std::string &staged)> &write)
{
    atomicfile::FileError problem;
    const std::unique_ptr<atomicfile::StagedFile> staged = atomicfile::StagedFile::start(path, {}, problem);
    if (!staged)
        throw SiteError("cannot write " + path + ": " + problem.reason);
    CPLErrorReset();
    try {
        write(staged->path());
    } catch (const SiteError &error) {
        throw SiteError("cannot write " + path + ": " + error.what());
    }
    if (const atomicfile::FileError committed = staged->commit())
        throw SiteError("cannot write " + path + ": " + committed.reason);
}

} // namespace talvex::site
