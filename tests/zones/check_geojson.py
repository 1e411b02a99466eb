#!/usr/bin/python3
"""Reads a zones GeoJSON file with shapely and reports, as JSON, what the tests check:
validity, area in square metres, the direction of each zone from the source and how far
it reaches, and whether the all-directions disc holds the zones.

Usage: check_geojson.py FILE LATITUDE LONGITUDE

Areas and directions are measured in the local east/north plane of the source, reached
through earth-centred coordinates on the WGS84 ellipsoid, so nothing of the program's
own placement is reused."""

import json
import math
import sys

from shapely.geometry import Point, shape
from shapely.ops import transform

A = 6378137.0
F = 1 / 298.257223563
E2 = F * (2 - F)


def ecef(lon, lat):
    phi, lam = math.radians(lat), math.radians(lon)
    n = A / math.sqrt(1 - E2 * math.sin(phi) ** 2)
    return ((n * math.cos(phi) * math.cos(lam), n * math.cos(phi) * math.sin(lam), n * (1 - E2) * math.sin(phi)))


def main():
    path, lat0, lon0 = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    origin = ecef(lon0, lat0)
    phi, lam = math.radians(lat0), math.radians(lon0)

    def enu(lon, lat, z=None):
        x, y, z3 = (a - b for a, b in zip(ecef(lon, lat), origin))
        east = -math.sin(lam) * x + math.cos(lam) * y
        north = (-math.sin(phi) * math.cos(lam) * x - math.sin(phi) * math.sin(lam) * y + math.cos(phi) * z3)
        return east, north

    with open(path, encoding="utf-8") as f:
        collection = json.load(f)
    report = {"type": collection.get("type"), "features": []}
    zones, disc = [], None
    for feature in collection["features"]:
        props = feature["properties"]
        entry = {"kind": props.get("kind"), "percent_of_mac": props.get("percent_of_mac"), "mac": props.get("mac"),
                 "area_m2_property": props.get("area_m2"), "geometry": None}
        if feature["geometry"] is not None:
            geometry = shape(feature["geometry"])
            local = transform(enu, geometry)
            entry.update({"geometry": feature["geometry"]["type"], "valid": bool(geometry.is_valid),
                          "area_m2": local.area})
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
    report["disc_holds_zones"] = disc is not None and all(disc.contains(z) for z in zones)
    json.dump(report, sys.stdout)


if __name__ == "__main__":
    main()
