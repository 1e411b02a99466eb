// talvex-site-mpi: talvex-batch --site with the field's tiles computed by every process of
// an MPI job. Every rank reads the site itself (the file on a folder every node sees) and
// prepares the same chains; rank 0 deals the tiles out as the ranks ask for them, computes
// tiles itself between the requests, puts the results together and prints and writes
// exactly what talvex-batch --site does. A tile's values depend only on the site, the wind
// and the tile, so the files are the same bit for bit for any number of ranks.

#include "batchoutput/batchstatus.h"
#include "batchoutput/toolkit.h"
#include "platform/version/versiontext.h"
#include "site/sitecommand.h"
#include "site/sitefield.h"

#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace talvex;
using namespace talvex::site;

constexpr const char *Program = "talvex-site-mpi";
constexpr int AssignTag = 1;
constexpr int ResultTag = 2;
constexpr std::int64_t Stop = -1;

// One computed tile as it travels to rank 0 (the ranks of a job run one build on alike
// machines, so the bytes are sent as they are).
struct TileMessage
{
    std::int64_t piece = 0;
    double value[TileSize * TileSize];
    int worstSpeed[TileSize * TileSize];
    int worstDirection[TileSize * TileSize];
};

// Another rank could not prepare the site: this rank stops too, with that rank's status.
struct PeerFailed
{
};

struct Job
{
    int rank = 0;
    int size = 1;
    // Set once the ranks have compared how their preparation went: the lowest rank that
    // failed, or `size` when none did.
    bool compared = false;
    int failing = 0;

    void compare(bool ok)
    {
        const int mine = ok ? size : rank;
        MPI_Allreduce(&mine, &failing, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
        compared = true;
    }
};

// Standard error a whole line at a time: mpirun passes on what each rank writes as it
// comes, so a message written in pieces could be cut by another rank's line.
class LineBuffer : public std::streambuf
{
public:
    ~LineBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        m_line.push_back(traits_type::to_char_type(c));
        if (c == '\n')
            sync();
        return c;
    }

    int sync() override
    {
        if (!m_line.empty()) {
            std::fwrite(m_line.data(), 1, m_line.size(), stderr);
            std::fflush(stderr);
            m_line.clear();
        }
        return 0;
    }

private:
    std::string m_line;
};

void Place(const SiteTiles &tiles, const TileMessage &message, std::vector<LayerField> &fields, const Grid &grid)
{
    const SiteTiles::Place place = tiles.placeOf(static_cast<std::size_t>(message.piece));
    LayerField &field = fields[place.layer];
    for (int j = 0; j < place.rows; ++j) {
        const std::size_t from = static_cast<std::size_t>(j * place.columns);
        const std::size_t to = static_cast<std::size_t>(place.j0 + j) * static_cast<std::size_t>(grid.columns)
                               + static_cast<std::size_t>(place.i0);
        std::copy_n(message.value + from, place.columns, field.value.begin() + static_cast<std::ptrdiff_t>(to));
        std::copy_n(message.worstSpeed + from, place.columns,
                    field.worstSpeed.begin() + static_cast<std::ptrdiff_t>(to));
        std::copy_n(message.worstDirection + from, place.columns,
                    field.worstDirection.begin() + static_cast<std::ptrdiff_t>(to));
    }
}

// Rank 0: keeps every other rank several tiles ahead, computes a tile itself whenever no
// result is waiting, and stops each rank once the tiles run out. Rank 0 hears a rank only
// between its own tiles, and a tile near many sources costs many times one far from them:
// a rank holding only the tile it computes and one more would wait for rank 0's long tiles
// (measured: the second of two ranks idle 40 % of the city). So a rank holds up to
// MaxAhead tiles while many remain, and fewer towards the end, where a deep queue would
// leave rank 0 waiting for the last ranks' queues instead.
std::vector<LayerField> Coordinate(const SiteTiles &tiles, const Site &site, const std::vector<Layer> &layers,
                                   const Grid &grid, const SiteProgress &progress, int size)
{
    std::vector<LayerField> fields(layers.size());
    for (LayerField &field : fields) {
        field.value.assign(grid.receptors(), 0);
        field.worstSpeed.assign(grid.receptors(), 0);
        field.worstDirection.assign(grid.receptors(), 0);
    }
    const auto pieces = static_cast<std::int64_t>(tiles.pieces());
    const std::size_t total = site.sources.size() + tiles.pieces();
    std::size_t done = site.sources.size();
    std::int64_t next = 0;
    std::int64_t placed = 0;
    std::vector<bool> stopped(static_cast<std::size_t>(size), false);
    std::vector<std::int64_t> ahead(static_cast<std::size_t>(size), 0);
    // Tiles a rank holds: half of what is left shared among the ranks, from 2 (one to
    // compute, one waiting, so no rank idles while its result travels) to MaxAhead.
    constexpr std::int64_t MaxAhead = 16;
    const auto depth = [&] { return std::clamp<std::int64_t>((pieces - next) / (2 * size), 2, MaxAhead); };
    const auto dealTo = [&](int rank) {
        const auto r = static_cast<std::size_t>(rank);
        while (!stopped[r] && ahead[r] < depth()) {
            const std::int64_t piece = next < pieces ? next++ : Stop;
            stopped[r] = piece == Stop;
            ahead[r] += piece == Stop ? 0 : 1;
            MPI_Send(&piece, 1, MPI_INT64_T, rank, AssignTag, MPI_COMM_WORLD);
        }
    };
    const auto counted = [&] {
        ++placed;
        if (progress)
            progress(++done, total);
    };
    for (int rank = 1; rank < size; ++rank)
        dealTo(rank);
    auto message = std::make_unique<TileMessage>();
    const auto receive = [&](int source) {
        MPI_Status status;
        MPI_Recv(message.get(), sizeof(TileMessage), MPI_BYTE, source, ResultTag, MPI_COMM_WORLD, &status);
        Place(tiles, *message, fields, grid);
        counted();
        --ahead[static_cast<std::size_t>(status.MPI_SOURCE)];
        dealTo(status.MPI_SOURCE);
    };
    while (placed < pieces) {
        int waiting = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, ResultTag, MPI_COMM_WORLD, &waiting, &status);
        if (waiting) {
            receive(status.MPI_SOURCE);
        } else if (next < pieces) {
            const auto piece = static_cast<std::size_t>(next++);
            const SiteTiles::Place place = tiles.placeOf(piece);
            LayerField &field = fields[place.layer];
            const std::size_t at = static_cast<std::size_t>(place.j0) * static_cast<std::size_t>(grid.columns)
                                   + static_cast<std::size_t>(place.i0);
            tiles.compute(piece, {field.value.data() + at, field.worstSpeed.data() + at,
                                  field.worstDirection.data() + at, static_cast<std::size_t>(grid.columns)});
            counted();
        } else {
            receive(MPI_ANY_SOURCE);
        }
    }
    return fields;
}

// Every other rank: computes the tiles it is dealt until told to stop. A result (4 KB and
// more) is larger than what MPI sends at once, so a blocking send would wait until rank 0
// takes it, that is until rank 0 has finished the tile it computes itself, and this rank
// would stand idle meanwhile (measured: 40 % of the time on the city with two ranks). The
// results go out without waiting instead, each from a buffer of its own; rank 0 deals no
// more tiles than it has taken results back plus the few a rank holds, so the buffers in
// flight stay as few.
void Help(const SiteTiles &tiles)
{
    struct Outgoing
    {
        std::unique_ptr<TileMessage> message = std::make_unique<TileMessage>();
        MPI_Request request = MPI_REQUEST_NULL;
    };
    std::vector<Outgoing> outgoing;
    const auto freeBuffer = [&outgoing]() -> Outgoing & {
        for (Outgoing &buffer : outgoing) {
            int sent = 1;
            if (buffer.request != MPI_REQUEST_NULL)
                MPI_Test(&buffer.request, &sent, MPI_STATUS_IGNORE);
            if (sent)
                return buffer;
        }
        return outgoing.emplace_back();
    };
    for (;;) {
        std::int64_t piece = Stop;
        MPI_Recv(&piece, 1, MPI_INT64_T, 0, AssignTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        if (piece == Stop)
            break;
        Outgoing &buffer = freeBuffer();
        TileMessage &message = *buffer.message;
        const SiteTiles::Place place = tiles.placeOf(static_cast<std::size_t>(piece));
        message.piece = piece;
        tiles.compute(static_cast<std::size_t>(piece), {message.value, message.worstSpeed, message.worstDirection,
                                                        static_cast<std::size_t>(place.columns)});
        MPI_Isend(&message, sizeof(TileMessage), MPI_BYTE, 0, ResultTag, MPI_COMM_WORLD, &buffer.request);
    }
    for (Outgoing &buffer : outgoing)
        MPI_Wait(&buffer.request, MPI_STATUS_IGNORE);
}

int Run(const std::vector<std::string> &args, Job &job)
{
    // Rank 0 speaks for the job; the others keep their messages until they are the ones to
    // tell (the lowest rank that failed tells why).
    std::ostringstream quietOut;
    std::ostringstream keptErr;
    LineBuffer lines;
    std::ostream lineErr(&lines);
    std::ostream &out = job.rank == 0 ? std::cout : quietOut;
    std::ostream &err = job.rank == 0 ? lineErr : keptErr;
    const std::string program =
        job.rank == 0 ? Program : std::string(Program) + " (rank " + std::to_string(job.rank) + ")";

    const FieldComputer compute = [&](const Site &site, const std::vector<Layer> &layers, const WindSet &wind,
                                      const Grid &grid,
                                      const SiteProgress &progress) -> std::optional<std::vector<LayerField>> {
        std::unique_ptr<SiteTiles> tiles;
        std::exception_ptr failure;
        try {
            tiles = std::make_unique<SiteTiles>(site, layers, wind, grid, job.rank == 0 ? progress : SiteProgress{});
        } catch (...) {
            failure = std::current_exception();
        }
        job.compare(!failure);
        if (failure)
            std::rethrow_exception(failure);
        if (job.failing < job.size)
            throw PeerFailed();
        if (job.rank == 0)
            return Coordinate(*tiles, site, layers, grid, progress, job.size);
        Help(*tiles);
        return std::nullopt;
    };

    int status = BatchOk;
    try {
        status = RunSiteCommand(args, out, err, compute, program);
    } catch (const PeerFailed &) {
        status = BatchOk;
    }
    // A rank that stopped before the tiles (bad arguments, a site file it cannot read) still
    // takes part in the comparison the others wait in.
    if (!job.compared)
        job.compare(false);
    if (job.failing < job.size) {
        if (job.rank == job.failing && job.rank != 0)
            lineErr << keptErr.str() << std::flush;
        MPI_Bcast(&status, 1, MPI_INT, job.failing, MPI_COMM_WORLD);
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // A rank waiting for its next tile would otherwise spin on its core; where ranks share
    // cores with each other or with other work, that spinning takes the time of the ranks
    // that compute. Open MPI reads this before it starts; a value the user set wins.
    setenv("OMPI_MCA_mpi_yield_when_idle", "1", 0);
    MPI_Init(&argc, &argv);
    Job job;
    MPI_Comm_rank(MPI_COMM_WORLD, &job.rank);
    MPI_Comm_size(MPI_COMM_WORLD, &job.size);
    const std::vector<std::string> args(argv + 1, argv + argc);
    int status = BatchOk;
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        if (job.rank == 0)
            std::cout << VersionText(Program, BuildVersion(), BuildCopyright());
    } else if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        if (job.rank == 0) {
            std::cout << "talvex-site-mpi takes the options of talvex-batch --site and spreads the\n"
                         "field's tiles over the ranks of an MPI job (mpirun -np N talvex-site-mpi --site\n"
                         "FILE ...); rank 0 prints and writes the files.\n\n"
                      << SiteUsage();
        }
    } else {
        // The picture and the report draw text; only rank 0 writes them.
        if (job.rank == 0)
            ensureToolkit();
        try {
            status = Run(args, job);
        } catch (const std::exception &error) {
            // Something no status stands for: this rank says what, and the job ends at once
            // rather than leaving the others waiting for its tiles.
            const std::string message =
                std::string(Program) + " (rank " + std::to_string(job.rank) + "): " + error.what() + '\n';
            std::fwrite(message.data(), 1, message.size(), stderr);
            std::fflush(stderr);
            MPI_Abort(MPI_COMM_WORLD, BatchCalculationFault);
        }
    }
    MPI_Finalize();
    return status;
}
