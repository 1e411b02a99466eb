/*
 * Opens GDAL inputs, finishes GDAL outputs and writes files through a staged copy, turning each
 * failure into SiteError with the path and reason. WriteStaged clears GDAL's error state before
 * calling `write`, and FinishWriting then checks that state.
 */
#include "site/sitegdal.h"

#include "platform/atomicfile/atomicfile.h"
#include "site/sitefield.h"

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
    // Closing can report an error of its own, so the state is checked again after the reset.
    dataset.reset();
    if (CPLGetLastErrorType() >= CE_Failure)
        throw SiteError(LastGdalError("the file could not be written"));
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
    // Reached only when `write` returned normally; exceptions other than SiteError pass out
    // unchanged.
    if (const atomicfile::FileError committed = staged->commit())
        throw SiteError("cannot write " + path + ": " + committed.reason);
}

} // namespace talvex::site
