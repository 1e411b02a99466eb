#!/usr/bin/python3
"""Reads a zones file with shapely and reports, as JSON, what the tests check:
validity, area in square metres, the direction of each zone from the source and how far
it reaches, and whether the all-directions disc holds the zones.

Usage: check_geojson.py FILE [LATITUDE LONGITUDE]
       check_geojson.py --list LISTFILE   (lines "FILE [LATITUDE LONGITUDE]", a report a line)

A GeoJSON file is read as it is; any other (KML, GeoPackage, DXF) as GDAL's ogrinfo lists
it, every layer's features with their geometry as WKT, in the file's own coordinates. Without the
source's position only validity is reported (for files in metres). For longitude and
latitude each feature also says whether it keeps to RFC 7946's map: longitudes within
[-180, 180], latitudes within [-90, 90], and no edge reaching across the antimeridian
(only an edge along a pole may span the map).

Areas and directions are measured in the local east/north plane of the source, reached
through earth-centred coordinates on the WGS84 ellipsoid, so nothing of the program's
own placement is reused."""

import json
import math
import re
import subprocess
import sys

from shapely import wkt
from shapely.geometry import LinearRing, Point, mapping, shape
from shapely.ops import transform

A = 6378137.0
F = 1 / 298.257223563
E2 = F * (2 - F)


def ecef(lon, lat):
    phi, lam = math.radians(lat), math.radians(lon)
    n = A / math.sqrt(1 - E2 * math.sin(phi) ** 2)
    return ((n * math.cos(phi) * math.cos(lam), n * math.cos(phi) * math.sin(lam), n * (1 - E2) * math.sin(phi)))


def read_features(path):
    if path.lower().endswith((".geojson", ".json")):
        with open(path, encoding="utf-8") as f:
            return json.load(f)["features"]
    # Every layer's features as ogrinfo lists them: the fields, then the geometry as WKT.
    listing = subprocess.run(["ogrinfo", "-ro", "-al", path], capture_output=True, text=True, check=True).stdout
    features, current = [], None
    for line in listing.splitlines():
        if line.startswith("OGRFeature("):
            current = {"properties": {}, "geometry": None}
            features.append(current)
            continue
        if current is None or not line.startswith("  "):
            continue
        body = line.strip()
        field = re.match(r"(\w+) \((\w+)\) = (.*)", body)
        if field:
            name, kind, value = field.groups()
            current["properties"][name] = int(value) if kind == "Integer" else float(value) if kind == "Real" else value
        elif re.match(r"(MULTI)?(POLYGON|POINT|LINESTRING)\b", body):
            current["geometry"] = mapping(wkt.loads(body))
    return features


def rings_of(geometry):
    kind, coordinates = geometry["type"], geometry["coordinates"]
    if kind == "Polygon":
        return coordinates
    if kind == "MultiPolygon":
        return [ring for polygon in coordinates for ring in polygon]
    if kind == "LineString":
        return [coordinates]
    return []


def keeps_to_the_map(geometry):
    for ring in rings_of(geometry):
        for (x0, y0, *_), (x1, y1, *_) in zip(ring, ring[1:]):
            if not (-180 <= x0 <= 180 and -90 <= y0 <= 90):
                return False
            along_a_pole = y0 == y1 and abs(y0) == 90
            if abs(x1 - x0) > 180 and not along_a_pole:
                return False
    return True


def is_valid(geometry):
    # CAD files hold the zones as closed outlines: a valid outline is a simple ring.
    if geometry["type"] == "LineString":
        coordinates = geometry["coordinates"]
        return coordinates[0] == coordinates[-1] and LinearRing(coordinates).is_valid
    return shape(geometry).is_valid


def validity_report(path):
    report = {"features": []}
    for feature in read_features(path):
        geometry = feature["geometry"]
        report["features"].append({"layer": feature["properties"].get("Layer"),
                                   "kind": feature["properties"].get("kind"),
                                   "geometry": geometry and geometry["type"],
                                   "valid": geometry is None or is_valid(geometry)})
    return report


def placed_report(path, lat0, lon0):
    origin = ecef(lon0, lat0)
    phi, lam = math.radians(lat0), math.radians(lon0)

    def enu(lon, lat, z=None):
        x, y, z3 = (a - b for a, b in zip(ecef(lon, lat), origin))
        east = -math.sin(lam) * x + math.cos(lam) * y
        north = (-math.sin(phi) * math.cos(lam) * x - math.sin(phi) * math.sin(lam) * y + math.cos(phi) * z3)
        return east, north

    report = {"features": []}
    zones, disc = [], None
    for feature in read_features(path):
        props = feature["properties"]
        entry = {"kind": props.get("kind"), "percent_of_mac": props.get("percent_of_mac"), "mac": props.get("mac"),
                 "area_m2_property": props.get("area_m2"), "geometry": None, "valid": True, "on_the_map": True,
                 "area_m2": 0.0}
        if feature["geometry"] is not None:
            geometry = shape(feature["geometry"])
            local = transform(enu, geometry)
            entry.update({"geometry": feature["geometry"]["type"], "valid": bool(geometry.is_valid),
                          "on_the_map": keeps_to_the_map(feature["geometry"]), "area_m2": local.area})
            if not local.is_empty:
                centre = local.centroid
                entry["bearing"] = math.degrees(math.atan2(centre.x, centre.y)) % 360
                entry["reach_m"] = local.hausdorff_distance(Point(0, 0))
                entry["source_distance_m"] = local.distance(Point(0, 0))
            if props.get("kind") == "zone" and not local.is_empty:
                zones.append(local)
            if props.get("kind") == "all_directions":
                disc = local
        report["features"].append(entry)
    # Within a centimetre: round a pole the disc's pieces meet along a meridian, which the
    # plane around the source shows as a seam of no width.
    report["disc_holds_zones"] = disc is not None and all(disc.buffer(0.01).contains(z) for z in zones)
    return report


def report_for(words):
    if len(words) < 3:
        return validity_report(words[0])
    return placed_report(words[0], float(words[1]), float(words[2]))


def main():
    if sys.argv[1] == "--list":
        # One file a line, with or without its position; one report a line.
        with open(sys.argv[2], encoding="utf-8") as listing:
            for line in listing:
                if line.strip():
                    print(json.dumps(report_for(line.split())))
        return
    json.dump(report_for(sys.argv[1:]), sys.stdout)


if __name__ == "__main__":
    main()
