#include "site/sitefiles.h"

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

// A number as short as it reads back ("0.5", "1.5").
std::string Shortest(double value)
{
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// Geotransform of the grid, north up, each pixel centred on its receptor.
std::array<double, 6> GeoTransformOf(const Grid &grid)
{
    return {grid.xMin - grid.step / 2, grid.step, 0, grid.yMax() + grid.step / 2, 0, -grid.step};
}

// A MEM raster of the grid with `bands` Float64 bands, rows from the north.
Dataset MemoryRaster(const Grid &grid, int bands, const FieldPlacement &placement)
{
    GDALDriver *driver = DriverNamed("MEM");
    if (!driver)
        throw SiteError("this installation of GDAL has no MEM driver");
    Dataset dataset(driver->Create("", grid.columns, grid.rows, bands, GDT_Float64, nullptr));
    if (!dataset)
        throw SiteError("cannot hold the field in memory: " + std::string(CPLGetLastErrorMsg()));
    std::array<double, 6> transform = GeoTransformOf(grid);
    dataset->SetGeoTransform(transform.data());
    if (!placement.systemWkt.empty())
        dataset->SetProjection(placement.systemWkt.c_str());
    return dataset;
}

// Writes values (receptor (i, j) at j * columns + i, rows from the south) into a band,
// rows from the north.
void FillBand(GDALRasterBand &band, const Grid &grid, const std::vector<double> &values)
{
    std::vector<double> row(static_cast<std::size_t>(grid.columns));
    for (int line = 0; line < grid.rows; ++line) {
        const int j = grid.rows - 1 - line;
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(j) * grid.columns, grid.columns, row.begin());
        if (band.RasterIO(GF_Write, 0, line, grid.columns, 1, row.data(), grid.columns, 1, GDT_Float64, 0, 0, nullptr)
            != CE_None)
            throw SiteError("cannot hold the field in memory: " + std::string(CPLGetLastErrorMsg()));
    }
}

} // namespace

std::optional<RasterFormat> RasterFormatOfPath(const std::string &path)
{
    const std::string extension = LowerExtension(path);
    if (extension == "tif" || extension == "tiff")
        return RasterFormat::GeoTiff;
    if (extension == "xyz")
        return RasterFormat::Xyz;
    return std::nullopt;
}

std::string LayerFileName(const std::string &path, const std::string &layerName)
{
    std::string suffix = "_";
    for (char c : layerName)
        suffix += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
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
    const char *driverName = format == RasterFormat::GeoTiff ? "GTiff" : "XYZ";
    GDALDriver *driver = DriverNamed(driverName);
    if (!driver)
        throw SiteError(std::string("this installation of GDAL has no ") + driverName + " driver");
    const int bands = format == RasterFormat::GeoTiff ? 4 : 1;
    Dataset memory = MemoryRaster(grid, bands, placement);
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
        memory->SetMetadataItem("TALVEX_LAYER", layer.name.c_str());
        if (!layer.group)
            memory->SetMetadataItem("TALVEX_MAC_MG_M3", Shortest(layer.mac).c_str());
    }
    WriteStaged(path, [&](const std::string &staged) {
        char **options = nullptr;
        if (format == RasterFormat::GeoTiff) {
            options = CSLSetNameValue(options, "COMPRESS", "DEFLATE");
            options = CSLSetNameValue(options, "TILED", "YES");
        }
        GDALDataset *copy = nullptr;
        if (format == RasterFormat::GeoTiff) {
            // Float32 as the file holds it: converted from the double bands on the way.
            Dataset tiff(driver->Create(staged.c_str(), grid.columns, grid.rows, bands, GDT_Float32, options));
            if (tiff) {
                std::array<double, 6> transform = GeoTransformOf(grid);
                tiff->SetGeoTransform(transform.data());
                if (!placement.systemWkt.empty())
                    tiff->SetProjection(placement.systemWkt.c_str());
                tiff->SetMetadata(memory->GetMetadata());
                std::vector<double> row(static_cast<std::size_t>(grid.columns));
                for (int b = 1; b <= bands; ++b) {
                    GDALRasterBand *from = memory->GetRasterBand(b);
                    GDALRasterBand *to = tiff->GetRasterBand(b);
                    to->SetDescription(from->GetDescription());
                    for (int line = 0; line < grid.rows; ++line) {
                        if (from->RasterIO(GF_Read, 0, line, grid.columns, 1, row.data(), grid.columns, 1, GDT_Float64,
                                           0, 0, nullptr)
                                != CE_None
                            || to->RasterIO(GF_Write, 0, line, grid.columns, 1, row.data(), grid.columns, 1,
                                            GDT_Float64, 0, 0, nullptr)
                                   != CE_None)
                            throw SiteError(LastGdalError("the raster could not be written"));
                    }
                }
                tiff->FlushCache();
                if (CPLGetLastErrorType() >= CE_Failure)
                    throw SiteError(LastGdalError("the raster could not be written"));
                copy = tiff.release();
            }
        } else {
            copy = driver->CreateCopy(staged.c_str(), memory.get(), FALSE, options, nullptr, nullptr);
        }
        CSLDestroy(options);
        if (!copy)
            throw SiteError(LastGdalError("GDAL could not create the file"));
        GDALClose(copy);
        if (CPLGetLastErrorType() >= CE_Failure)
            throw SiteError(LastGdalError("the raster could not be written"));
    });
}

std::vector<Isoline> TraceIsolines(const std::vector<double> &share, const Grid &grid,
                                   const std::vector<double> &levels)
{
    std::vector<Isoline> isolines;
    if (levels.empty() || grid.columns < 2 || grid.rows < 2)
        return isolines;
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
        fixed += (fixed.empty() ? "" : ",") + Shortest(value);
    char **options = nullptr;
    options = CSLSetNameValue(options, "FIXED_LEVELS", fixed.c_str());
    options = CSLSetNameValue(options, "ID_FIELD", "0");
    options = CSLSetNameValue(options, "ELEV_FIELD", "1");
    const CPLErr traced = GDALContourGenerateEx(GDALRasterBand::ToHandle(raster->GetRasterBand(1)),
                                                OGRLayer::ToHandle(layer), options, nullptr, nullptr);
    CSLDestroy(options);
    if (traced != CE_None)
        throw SiteError("cannot trace the isolines: " + LastGdalError("the contour generator failed"));
    layer->ResetReading();
    for (std::unique_ptr<OGRFeature> feature(layer->GetNextFeature()); feature;
         feature.reset(layer->GetNextFeature())) {
        const OGRGeometry *geometry = feature->GetGeometryRef();
        if (!geometry)
            continue;
        const double value = feature->GetFieldAsDouble(1);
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
        if (wkbFlatten(geometry->getGeometryType()) == wkbLineString) {
            addLine(*geometry->toLineString());
        } else if (wkbFlatten(geometry->getGeometryType()) == wkbMultiLineString) {
            for (const OGRLineString *line : *geometry->toMultiLineString())
                addLine(*line);
        }
    }
    std::sort(isolines.begin(), isolines.end(), [](const Isoline &a, const Isoline &b) { return a.level < b.level; });
    return isolines;
}

void WriteIsolineFile(const std::string &path, zones::ZoneFormat format, const Layer &layer,
                      const std::vector<Isoline> &isolines, const FieldPlacement &placement)
{
    const bool lonLat = zones::NeedsPosition(format);
    if (lonLat && placement.systemWkt.empty())
        throw SiteError("cannot write " + path
                        + ": GeoJSON and KML hold longitude and latitude, and the sources are in local metres");
    GDALDriver *driver = nullptr;
    for (const char *name : zones::zoneFormatInfo(format).drivers) {
        if (name && !driver)
            driver = DriverNamed(name);
    }
    if (!driver)
        throw SiteError("cannot write " + path + ": this installation of GDAL has no driver for it");

    OGRSpatialReference source;
    OGRSpatialReference target;
    std::unique_ptr<OGRCoordinateTransformation> transform;
    OGRSpatialReference *system = nullptr;
    if (!placement.systemWkt.empty()) {
        source.importFromWkt(placement.systemWkt.c_str());
        source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        system = &source;
        if (lonLat) {
            target.SetWellKnownGeogCS("WGS84");
            target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            transform.reset(OGRCreateCoordinateTransformation(&source, &target));
            if (!transform)
                throw SiteError("cannot write " + path + ": " + LastGdalError("GDAL/PROJ cannot place the lines"));
            system = &target;
        }
    }

    WriteStaged(path, [&](const std::string &staged) {
        Dataset dataset(driver->Create(staged.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        if (!dataset)
            throw SiteError(LastGdalError("GDAL could not create the file"));
        OGRLayer *out = dataset->CreateLayer("isolines", format == zones::ZoneFormat::Dxf ? nullptr : system,
                                             wkbMultiLineString, nullptr);
        if (!out)
            throw SiteError(LastGdalError("GDAL could not create the layer"));
        const bool cad = format == zones::ZoneFormat::Dxf;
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
            if (transform && lines.transform(transform.get()) != OGRERR_NONE)
                throw SiteError(LastGdalError("GDAL/PROJ cannot place the lines"));
            OGRFeature feature(out->GetLayerDefn());
            const std::string label = Shortest(isoline.level) + " x MAC";
            if (cad) {
                // A drawing keeps no attributes: the level is the line's layer name.
                feature.SetField("Layer", ("SHARE_OF_MAC_" + Shortest(isoline.level)).c_str());
            } else {
                feature.SetField("name", (layer.name + ": " + label).c_str());
                feature.SetField("level", isoline.level);
                feature.SetField("layer_of", layer.name.c_str());
            }
            feature.SetGeometry(&lines);
            if (out->CreateFeature(&feature) != OGRERR_NONE)
                throw SiteError(LastGdalError("GDAL could not write a line"));
        }
        FinishWriting(dataset);
    });
}

std::vector<std::string> WriteFieldFiles(const std::string &path, RasterFormat format, const std::vector<Layer> &layers,
                                         const std::vector<LayerField> &fields, const WindSet &wind, const Grid &grid,
                                         const FieldPlacement &placement)
{
    std::vector<std::string> written;
    for (std::size_t k = 0; k < layers.size(); ++k) {
        written.push_back(LayerFileName(path, layers[k].name));
        WriteFieldFile(written.back(), format, layers[k], fields[k], wind, grid, placement);
    }
    return written;
}

std::vector<std::string> WriteIsolineFiles(const std::string &path, zones::ZoneFormat format,
                                           const std::vector<Layer> &layers, const std::vector<LayerField> &fields,
                                           const Grid &grid, const std::vector<double> &levels,
                                           const FieldPlacement &placement)
{
    std::vector<std::string> written;
    for (std::size_t k = 0; k < layers.size(); ++k) {
        written.push_back(LayerFileName(path, layers[k].name));
        WriteIsolineFile(written.back(), format, layers[k],
                         TraceIsolines(ShareOfMac(layers[k], fields[k]), grid, levels), placement);
    }
    return written;
}

} // namespace talvex::site
