/*
 * Turns computed per-layer fields into files. For rasters, the values are copied into an in-memory
 * GDAL raster, and the format's driver then copies that raster to a staged path. For isolines, the
 * share of MAC is contoured by GDAL on an in-memory raster, and the lines are written through the
 * shared vector-file writer, reprojected to WGS84 when the format needs longitude and latitude.
 * Stored values run in rows from the south, while every raster here runs in rows from the north,
 * so FillBand flips them. The batch writers resolve every layer's file name first, so a name clash
 * is reported before any file is written; they then write in layer order and stop at the first
 * failure.
 */
#include "site/sitefiles.h"

#include "gdalsupport/vectorfile.h"
#include "platform/text/printabletext.h"
#include "site/shortesttext.h"
#include "site/sitegdal.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <memory>

namespace talvex::site {

namespace {

// Geotransform of the grid, north up, each pixel centred on its receptor.
std::array<double, 6> GeoTransformOf(const Grid &grid)
{
    // Example: xMin 100, step 10 gives a west edge of 95, so pixel 0 spans 95 to 105 and is
    // centred on the receptor at 100. The top edge lies half a step above yMax, and the negative y
    // step makes rows advance southwards. The zero terms mean no rotation.
    return {grid.xMin - grid.step / 2, grid.step, 0, grid.yMax() + grid.step / 2, 0, -grid.step};
}

// A MEM raster of the grid with `bands` bands of `type` (Float64 unless the file holds
// less), rows from the north.
Dataset MemoryRaster(const Grid &grid, int bands, const FieldPlacement &placement, GDALDataType type = GDT_Float64)
{
    GDALDriver *driver = DriverNamed("MEM");
    if (!driver)
        throw SiteError("this installation of GDAL has no MEM driver");
    // The MEM driver allocates the whole grid on Create, so a failure here is reported as the
    // field not fitting in memory.
    Dataset dataset(driver->Create("", grid.columns, grid.rows, bands, type, nullptr));
    if (!dataset)
        throw SiteOutOfMemory("the field of " + std::to_string(grid.columns) + " x " + std::to_string(grid.rows)
                              + " receptors does not fit in memory for writing: " + CPLGetLastErrorMsg());
    std::array<double, 6> transform = GeoTransformOf(grid);
    dataset->SetGeoTransform(transform.data());
    // An empty WKT means local metres, so the raster carries only the geotransform and no
    // projection.
    if (!placement.systemWkt.empty())
        dataset->SetProjection(placement.systemWkt.c_str());
    return dataset;
}

// Writes values (receptor (i, j) at j * columns + i, rows from the south) into a band,
// rows from the north.
void FillBand(GDALRasterBand &band, const Grid &grid, const std::vector<double> &values)
{
    // One row buffer is reused for every line. It is handed to GDAL as Float64, and GDAL converts
    // it to the band's type, which is Float32 for GeoTIFF.
    std::vector<double> row(static_cast<std::size_t>(grid.columns));
    for (int line = 0; line < grid.rows; ++line) {
        const int j = grid.rows - 1 - line;
        // This requires values to hold at least rows x columns entries.
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(j) * grid.columns, grid.columns, row.begin());
        if (band.RasterIO(GF_Write, 0, line, grid.columns, 1, row.data(), grid.columns, 1, GDT_Float64, 0, 0, nullptr)
            != CE_None)
            throw SiteOutOfMemory("the field of " + std::to_string(grid.columns) + " x " + std::to_string(grid.rows)
                                  + " receptors does not fit in memory for writing: " + CPLGetLastErrorMsg());
    }
}

} // namespace

std::string LayerFileName(const std::string &path, const std::string &layerName)
{
    std::string suffix = "_";
    for (char c : layerName)
        suffix += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
    // Only '/' counts as a separator. In "run.d/field" the dot lies before the slash, so it is not
    // an extension, and "_X" is appended at the end: "run.d/field_X".
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

std::vector<std::string> LayerFileNames(const std::string &path, const std::vector<Layer> &layers)
{
    std::vector<std::string> names;
    for (const Layer &layer : layers) {
        names.push_back(LayerFileName(path, layer.name));
        // Each new name is compared with every earlier one, so the first clash throws with both
        // layers' names.
        for (std::size_t k = 0; k + 1 < names.size(); ++k) {
            if (names[k] != names.back())
                continue;
            const auto quoted = [](const Layer &which) { return '"' + text::printable(which.name) + '"'; };
            const auto kind = [](const Layer &which) { return which.group ? "group " : "substance "; };
            // Two layers of the same kind read "the substance names "A" and "B""; layers of
            // different kinds read "the group "A" and the substance "B"".
            const std::string both =
                layers[k].group == layer.group
                    ? std::string("the ") + kind(layer) + "names " + quoted(layers[k]) + " and " + quoted(layer)
                    : std::string("the ") + kind(layers[k]) + quoted(layers[k]) + " and the " + kind(layer)
                          + quoted(layer);
            throw SiteError(both + " would both be written to " + text::printable(names.back())
                            + ", one replacing the other; rename one of them");
        }
    }
    return names;
}

std::vector<double> ShareOfMac(const Layer &layer, const LayerField &field)
{
    std::vector<double> share(field.value.size());
    for (std::size_t k = 0; k < share.size(); ++k)
        share[k] = layer.group ? field.value[k] : field.value[k] / layer.mac;
    return share;
}

void WriteFieldFile(const std::string &path, RasterFormat format, const Layer &layer, const LayerField &field,
                    const WindSet &wind, const Grid &grid, const FieldPlacement &placement)
{
    // The GeoTIFF goes through GDAL's cloud-optimised writer, so that a GIS opens a field
    // of millions of receptors at once and reads only what it shows: 512 x 512 tiles,
    // DEFLATE behind the floating-point predictor (lossless), and overviews halving the
    // grid until it fits one tile, placed before the full resolution. An overview pixel is
    // one receptor's four values (nearest), never a blend: the worst direction of a
    // zoomed-out pixel still belongs to its concentration.
    const char *driverName = rasterFormatInfo(format).driver;
    GDALDriver *driver = DriverNamed(driverName);
    if (!driver)
        throw SiteError(std::string("this installation of GDAL has no ") + driverName + " driver");
    // XYZ text holds a single value per receptor, so only the first band is made and filled.
    const int bands = format == RasterFormat::GeoTiff ? 4 : 1;
    // Float32 as the GeoTIFF holds it, converted from the doubles as the bands are filled:
    // half the memory of doubles, and the file's values as GDAL converts them.
    Dataset memory = MemoryRaster(grid, bands, placement, format == RasterFormat::GeoTiff ? GDT_Float32 : GDT_Float64);
    FillBand(*memory->GetRasterBand(1), grid, field.value);
    const std::string valueDescription =
        layer.group ? "sum of shares of MAC of the group " + layer.name : "concentration of " + layer.name + ", mg/m3";
    memory->GetRasterBand(1)->SetDescription(valueDescription.c_str());
    if (format == RasterFormat::GeoTiff) {
        FillBand(*memory->GetRasterBand(2), grid, ShareOfMac(layer, field));
        memory->GetRasterBand(2)->SetDescription("share of MAC");
        std::vector<double> values(field.value.size());
        for (std::size_t k = 0; k < values.size(); ++k)
            values[k] = wind.directions[static_cast<std::size_t>(field.worstDirection[k])];
        FillBand(*memory->GetRasterBand(3), grid, values);
        memory->GetRasterBand(3)->SetDescription("worst wind direction, degrees from north the wind blows from");
        for (std::size_t k = 0; k < values.size(); ++k)
            values[k] = SpeedsOf(layer, wind)[static_cast<std::size_t>(field.worstSpeed[k])];
        FillBand(*memory->GetRasterBand(4), grid, values);
        memory->GetRasterBand(4)->SetDescription("worst wind speed, m/s");
        // The metadata items are set only on the GeoTIFF. The MAC item is skipped for a group,
        // whose band 1 is already a share.
        memory->SetMetadataItem("TALVEX_LAYER", layer.name.c_str());
        if (!layer.group)
            memory->SetMetadataItem("TALVEX_MAC_MG_M3", ShortestText(layer.mac).c_str());
    }
    // WriteStaged hands the lambda a staged path, so the target is replaced only once the copy has
    // completed.
    WriteStaged(path, [&](const std::string &staged) {
        char **options = nullptr;
        if (format == RasterFormat::GeoTiff) {
            for (const char *name : {"COMPRESS", "OVERVIEW_COMPRESS"})
                options = CSLSetNameValue(options, name, "DEFLATE");
            for (const char *name : {"PREDICTOR", "OVERVIEW_PREDICTOR"})
                options = CSLSetNameValue(options, name, "YES");
            // The fastest level: at the tiles' size the predictor does most of the work, and
            // the default level took twice as long for 5 % less file.
            options = CSLSetNameValue(options, "LEVEL", "1");
            options = CSLSetNameValue(options, "BLOCKSIZE", "512");
            options = CSLSetNameValue(options, "OVERVIEW_RESAMPLING", "NEAREST");
        }
        // CreateCopy builds the whole file from the in-memory raster. With the COG driver this
        // includes the tiles and the overviews that the options ask for. FALSE requests a
        // non-strict copy.
        GDALDataset *copy = driver->CreateCopy(staged.c_str(), memory.get(), FALSE, options, nullptr, nullptr);
        CSLDestroy(options);
        if (!copy)
            throw SiteError(LastGdalError("GDAL could not create the file"));
        // Closing flushes the file, and a failure during that flush shows up only as GDAL's last
        // error type, which is checked next.
        GDALClose(copy);
        if (CPLGetLastErrorType() >= CE_Failure)
            throw SiteError(LastGdalError("the raster could not be written"));
    });
}

std::vector<Isoline> TraceIsolines(const std::vector<double> &share, const Grid &grid,
                                   const std::vector<double> &levels)
{
    std::vector<Isoline> isolines;
    // The contour generator needs at least 2 x 2 cells; with fewer, or with no levels, the result
    // is empty.
    if (levels.empty() || grid.columns < 2 || grid.rows < 2)
        return isolines;
    // No placement is given, so the lines come out in the grid's own coordinates, taken from the
    // geotransform.
    Dataset raster = MemoryRaster(grid, 1, {});
    FillBand(*raster->GetRasterBand(1), grid, share);
    GDALDriver *memoryVectors = DriverNamed("Memory");
    if (!memoryVectors)
        throw SiteError("this installation of GDAL has no Memory driver");
    Dataset vectors(memoryVectors->Create("", 0, 0, 0, GDT_Unknown, nullptr));
    if (!vectors)
        throw SiteError("cannot trace the isolines: " + LastGdalError("no memory layer"));
    OGRLayer *layer = vectors->CreateLayer("isolines", nullptr, wkbLineString, nullptr);
    OGRFieldDefn id("id", OFTInteger);
    OGRFieldDefn level("level", OFTReal);
    layer->CreateField(&id);
    layer->CreateField(&level);
    std::string fixed;
    for (double value : levels)
        fixed += (fixed.empty() ? "" : ",") + ShortestText(value);
    char **options = nullptr;
    options = CSLSetNameValue(options, "FIXED_LEVELS", fixed.c_str());
    // These are field indices, matching the order in which id and level were created above;
    // reordering the CreateField calls would mislabel the fields.
    options = CSLSetNameValue(options, "ID_FIELD", "0");
    options = CSLSetNameValue(options, "ELEV_FIELD", "1");
    const CPLErr traced = GDALContourGenerateEx(GDALRasterBand::ToHandle(raster->GetRasterBand(1)),
                                                OGRLayer::ToHandle(layer), options, nullptr, nullptr);
    CSLDestroy(options);
    if (traced != CE_None)
        throw SiteError("cannot trace the isolines: " + LastGdalError("the contour generator failed"));
    layer->ResetReading();
    // The unique_ptr takes ownership of each feature that GetNextFeature returns and frees it when
    // the next one is fetched.
    for (std::unique_ptr<OGRFeature> feature(layer->GetNextFeature()); feature;
         feature.reset(layer->GetNextFeature())) {
        const OGRGeometry *geometry = feature->GetGeometryRef();
        if (!geometry)
            continue;
        const double value = feature->GetFieldAsDouble(1);
        // Features with an equal level are merged into one Isoline, with their lines appended as
        // parts.
        auto found = std::find_if(isolines.begin(), isolines.end(), [&](const Isoline &i) { return i.level == value; });
        if (found == isolines.end()) {
            isolines.push_back({value, {}});
            found = isolines.end() - 1;
        }
        const auto addLine = [&](const OGRLineString &line) {
            std::vector<std::pair<double, double>> points;
            for (int k = 0; k < line.getNumPoints(); ++k)
                points.emplace_back(line.getX(k), line.getY(k));
            found->parts.push_back(std::move(points));
        };
        // Geometries other than lines and multilines are skipped.
        if (wkbFlatten(geometry->getGeometryType()) == wkbLineString) {
            addLine(*geometry->toLineString());
        } else if (wkbFlatten(geometry->getGeometryType()) == wkbMultiLineString) {
            for (const OGRLineString *line : *geometry->toMultiLineString())
                addLine(*line);
        }
    }
    // Isolines are sorted ascending by level. A level that no line crosses yields no Isoline at
    // all.
    std::sort(isolines.begin(), isolines.end(), [](const Isoline &a, const Isoline &b) { return a.level < b.level; });
    return isolines;
}

void WriteIsolineFile(const std::string &path, zones::ZoneFormat format, const Layer &layer,
                      const std::vector<Isoline> &isolines, const FieldPlacement &placement)
{
    const bool lonLat = zones::NeedsPosition(format);
    // The lon/lat formats need a projected system to transform from, so unplaced sources are
    // rejected before anything is written.
    if (lonLat && placement.systemWkt.empty())
        throw SiteError("cannot write " + path
                        + ": GeoJSON and KML hold longitude and latitude, and the sources are in local metres");

    // Lines in local metres carry the engineering system of local metres, as the site file
    // does: without a system a GIS would take them for longitude and latitude.
    OGRSpatialReference source;
    OGRSpatialReference target;
    std::unique_ptr<OGRCoordinateTransformation> transform;
    // system points at whichever reference the layer is declared in: the source system, or WGS84
    // once a transform is set up.
    OGRSpatialReference *system = &source;
    if (placement.systemWkt.empty()) {
        source = gdalsupport::LocalMetresSystem();
    } else {
        source.importFromWkt(placement.systemWkt.c_str());
        // Traditional GIS order keeps x as easting or longitude, whatever axis order the WKT
        // declares.
        source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        if (lonLat) {
            target.SetWellKnownGeogCS("WGS84");
            target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            transform.reset(OGRCreateCoordinateTransformation(&source, &target));
            if (!transform)
                throw SiteError("cannot write " + path + ": " + LastGdalError("GDAL/PROJ cannot place the lines"));
            system = &target;
        }
    }

    const auto cannotWrite = [&path](const std::exception &error) {
        return SiteError("cannot write " + path + ": " + error.what());
    };
    const zones::ZoneFormatInfo &info = zones::zoneFormatInfo(format);
    try {
        gdalsupport::WriteVectorFile(path, {info.drivers, info.extensions.front()}, [&](GDALDataset &dataset) {
            // A DXF layer gets no reference system and no attribute fields. Its level goes into
            // the Layer field that the DXF driver provides.
            const bool cad = format == zones::ZoneFormat::Dxf;
            OGRLayer *out = dataset.CreateLayer("isolines", cad ? nullptr : system, wkbMultiLineString, nullptr);
            if (!out)
                throw SiteError(LastGdalError("GDAL could not create the layer"));
            if (!cad) {
                OGRFieldDefn name("name", OFTString);
                OGRFieldDefn level("level", OFTReal);
                OGRFieldDefn of("layer_of", OFTString);
                if (out->CreateField(&name) != OGRERR_NONE || out->CreateField(&level) != OGRERR_NONE
                    || out->CreateField(&of) != OGRERR_NONE)
                    throw SiteError(LastGdalError("GDAL could not create the attributes"));
            }
            for (const Isoline &isoline : isolines) {
                OGRMultiLineString lines;
                for (const auto &part : isoline.parts) {
                    OGRLineString line;
                    for (const auto &[x, y] : part)
                        line.addPoint(x, y);
                    lines.addGeometry(&line);
                }
                // A transform exists only for lon/lat formats; other formats keep the coordinates
                // as traced.
                if (transform && lines.transform(transform.get()) != OGRERR_NONE)
                    throw SiteError(LastGdalError("GDAL/PROJ cannot place the lines"));
                OGRFeature feature(out->GetLayerDefn());
                // For a layer "SO2" the name reads "SO2: <level> x MAC".
                const std::string label = ShortestText(isoline.level) + " x MAC";
                if (cad) {
                    // A drawing keeps no attributes: the level is the line's layer name.
                    feature.SetField("Layer", ("SHARE_OF_MAC_" + ShortestText(isoline.level)).c_str());
                } else {
                    feature.SetField("name", (layer.name + ": " + label).c_str());
                    feature.SetField("level", isoline.level);
                    feature.SetField("layer_of", layer.name.c_str());
                }
                feature.SetGeometry(&lines);
                if (out->CreateFeature(&feature) != OGRERR_NONE)
                    throw SiteError(LastGdalError("GDAL could not write a line"));
            }
        });
    } catch (const SiteError &error) {
        throw cannotWrite(error);
    } catch (const gdalsupport::VectorFileError &error) {
        throw cannotWrite(error);
    }
}

std::vector<std::string> WriteFieldFiles(const std::string &path, RasterFormat format, const std::vector<Layer> &layers,
                                         const std::vector<LayerField> &fields, const WindSet &wind, const Grid &grid,
                                         const FieldPlacement &placement)
{
    // All names are resolved first, so a clash throws before any file is written. fields is
    // indexed in parallel with layers and must be at least as long.
    const std::vector<std::string> names = LayerFileNames(path, layers);
    std::vector<std::string> written;
    for (std::size_t k = 0; k < layers.size(); ++k) {
        written.push_back(names[k]);
        WriteFieldFile(written.back(), format, layers[k], fields[k], wind, grid, placement);
    }
    return written;
}

std::vector<std::string> WriteIsolineFiles(const std::string &path, zones::ZoneFormat format,
                                           const std::vector<Layer> &layers, const std::vector<LayerField> &fields,
                                           const Grid &grid, const std::vector<double> &levels,
                                           const FieldPlacement &placement)
{
    const std::vector<std::string> names = LayerFileNames(path, layers);
    std::vector<std::string> written;
    for (std::size_t k = 0; k < layers.size(); ++k) {
        written.push_back(names[k]);
        // Each layer is traced from its own share of MAC, so the levels are multiples of MAC for
        // substances and sums of shares for groups.
        WriteIsolineFile(written.back(), format, layers[k],
                         TraceIsolines(ShareOfMac(layers[k], fields[k]), grid, levels), placement);
    }
    return written;
}

} // namespace talvex::site
