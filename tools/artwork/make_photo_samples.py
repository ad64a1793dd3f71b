#!/usr/bin/env python3
"""Writes the media picker's sample library into resources/PhotoSamples/: what its grid shows
where the user has no pictures folder (platform/ui/PhotoLibraryFolder.h).

scene-1.png ... scene-8.png   the fixture backend's 320 x 200 landscapes (fields, sea, city at
                              dusk, night, snow, desert, forest, bridge)
clip.mp4                      the fixture video: 12 seconds of one 320 x 240 picture
video-bridge.mp4              a camera's video: 4 seconds of H.264, 320 x 180, panning along the
                              river bridge (made with the ffmpeg command)
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import make_fixture_pictures as fixture  # noqa: E402

SAMPLES = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "resources", "PhotoSamples"))


def main():
    os.makedirs(SAMPLES, exist_ok=True)
    for i, scene in enumerate(fixture.SCENES):
        c = fixture.Canvas(fixture.W, fixture.H, (0, 0, 0))
        scene(c)
        c.save(os.path.join(SAMPLES, "scene-%d.png" % (i + 1)))
    with open(os.path.join(SAMPLES, "clip.mp4"), "wb") as f:
        f.write(fixture.clip_movie(fixture.png_bytes(fixture.clip_frame()), 320, 240, 12))
    bridge_video(os.path.join(SAMPLES, "video-bridge.mp4"))


def bridge_video(path):
    """The bridge, enlarged half again, with a 320 x 180 window panning across it."""
    with tempfile.TemporaryDirectory() as work:
        scene = os.path.join(work, "bridge.png")
        c = fixture.Canvas(fixture.W, fixture.H, (0, 0, 0))
        fixture.bridge(c)
        c.save(scene)
        subprocess.run(
            ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-loop", "1", "-i", scene,
             "-vf", "scale=480:300,crop=320:180:x='80+t*20':y=50", "-t", "4", "-r", "15", "-c:v", "libx264",
             "-pix_fmt", "yuv420p", "-crf", "30", "-preset", "veryslow", "-movflags", "+faststart",
             "-map_metadata", "-1", "-fflags", "+bitexact", path],
            check=True)


if __name__ == "__main__":
    main()
