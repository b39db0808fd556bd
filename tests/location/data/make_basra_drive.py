#!/usr/bin/env python3
# Writes basra_drive.nmea: a 10 Hz receiver on a short drive east from central Basra, then north.
# Each fix is a $GPGGA and a $GPRMC sentence with the same time. Steps in metres: the start, three
# 8 m creeps (24 m in all), a 30 m jump, 5 m, a stop of three fixes, 14 m (19 m from the jump's
# end), 2 m (21 m), 25 m north, a stop, then a receiver that lost the sky.
import math
import os

RADIUS = 6378137.0
STEPS = [  # metres, bearing in degrees, speed in knots
    (0, 90, 0.0), (8, 90, 15.6), (8, 90, 15.6), (8, 90, 15.6), (30, 90, 19.4), (5, 90, 9.7),
    (0, 90, 0.0), (0, 90, 0.0), (0, 90, 0.0), (14, 90, 13.6), (2, 90, 3.9), (25, 0, 16.5), (0, 0, 0.0),
]
START_SECONDS = 7 * 3600 + 15 * 60  # 07:15:00 UTC, 16 December 2026


def sentence(body):
    checksum = 0
    for ch in body:
        checksum ^= ord(ch)
    return "$%s*%02X" % (body, checksum)


def angle(value, degree_digits):
    degrees = int(value)
    return "%0*d%08.5f" % (degree_digits, degrees, (value - degrees) * 60)


def clock(tenths):
    seconds = START_SECONDS + tenths // 10
    return "%02d%02d%02d.%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60, tenths % 10 * 10)


def main():
    lat, lng = 30.50850, 47.78040
    lines = []
    for i, (metres, bearing, knots) in enumerate(STEPS):
        lat += math.degrees(metres * math.cos(math.radians(bearing)) / RADIUS)
        lng += math.degrees(metres * math.sin(math.radians(bearing)) / (RADIUS * math.cos(math.radians(lat))))
        at = clock(i)
        course = "%.1f" % bearing if knots > 0 else ""
        lines.append(sentence("GPGGA,%s,%s,N,%s,E,1,09,0.9,4.0,M,-19.6,M,," % (at, angle(lat, 2), angle(lng, 3))))
        lines.append(sentence("GPRMC,%s,A,%s,N,%s,E,%.1f,%s,161226,,,A" % (at, angle(lat, 2), angle(lng, 3), knots, course)))
    at = clock(len(STEPS))
    lines.append(sentence("GPGGA,%s,,,,,0,00,99.9,,M,,M,," % at))
    lines.append(sentence("GPRMC,%s,V,,,,,,,161226,,,N" % at))
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "basra_drive.nmea")
    with open(target, "w", newline="") as out:
        out.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()
