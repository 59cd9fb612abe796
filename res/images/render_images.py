#!/usr/bin/python3
"""Renders the resource images of one manifest into <out>/<TYPE>/<NAME>.<ext>.

Manifest lines: TYPE NAME KIND SOURCE [ARGS...], where KIND is
  png   SOURCE.svg WIDTH HEIGHT          one SVG drawn at that size
  strip WIDTH HEIGHT SOURCE.svg...       several SVGs drawn side by side, each WIDTH x HEIGHT
  icongroup SOURCE.svg FIRST_ID SIZE...  an icon group (type 14) and its icons (type 3, ids from FIRST_ID),
                                         the SVG drawn at each size as PNG
  gif   SPINNER                          the animated loading image (drawn here, frame by frame)
Paths are relative to the manifest's folder. Every image is drawn by rsvg-convert; PIL only
puts the drawn pieces together (strip, GIF).
"""
import concurrent.futures
import io
import os
import struct
import subprocess
import sys

from PIL import Image


def rsvg(source, width, height):
    # source: a file path, or the SVG's bytes; the result is the PNG's bytes.
    command = ["rsvg-convert", "-w", str(width), "-h", str(height)]
    data = None
    if isinstance(source, bytes):
        data = source
    else:
        command.append(source)
    done = subprocess.run(command, input=data, capture_output=True)
    if done.returncode != 0:
        raise RuntimeError(f"rsvg-convert {source if data is None else '(stdin)'}: {done.stderr.decode()}")
    return done.stdout


def draw(path, width, height):
    return rsvg(path, width, height)


def png(root, out, args):
    source, width, height = args
    with open(out, "wb") as f:
        f.write(draw(os.path.join(root, source), int(width), int(height)))


def strip(root, out, args):
    width, height = int(args[0]), int(args[1])
    sheet = Image.new("RGBA", (width * (len(args) - 2), height), (0, 0, 0, 0))
    for i, source in enumerate(args[2:]):
        piece = Image.open(io.BytesIO(draw(os.path.join(root, source), width, height)))
        sheet.paste(piece.convert("RGBA"), (i * width, 0))
    sheet.save(out)


def icongroup(root, out, args):
    # As Windows keeps an icon: a group directory (RT_GROUP_ICON) naming one RT_ICON resource per
    # size, each a PNG. out is <out>/14/<NAME>.grp; the pictures go to <out>/3/<id>.png.
    source, first_id, sizes = args[0], int(args[1]), [int(s) for s in args[2:]]
    icon_folder = os.path.join(os.path.dirname(os.path.dirname(out)), "3")
    os.makedirs(icon_folder, exist_ok=True)
    group = struct.pack("<HHH", 0, 1, len(sizes))
    for i, size in enumerate(sizes):
        picture = draw(os.path.join(root, source), size, size)
        with open(os.path.join(icon_folder, f"{first_id + i}.png"), "wb") as f:
            f.write(picture)
        group += struct.pack("<BBBBHHIH", size % 256, size % 256, 0, 0, 1, 32, len(picture), first_id + i)
    with open(out, "wb") as f:
        f.write(group)


SPINNER_FRAMES = 12


def spinner_frame(step):
    # Twelve dots on a ring; the bright one walks round, the ones behind it fade.
    dots = []
    for i in range(SPINNER_FRAMES):
        age = (step - i) % SPINNER_FRAMES
        opacity = max(0.15, 1.0 - age * 0.14)
        radius = 3.6 if age == 0 else 3.0
        dots.append(f'<circle cx="24" cy="7" r="{radius}" fill="#60a5fa" fill-opacity="{opacity:.2f}" '
                    f'transform="rotate({i * 30} 24 24)"/>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">'
            '<rect width="48" height="48" fill="#0f172a"/>' + "".join(dots) + "</svg>").encode()


def gif(root, out, args):
    # Opaque frames on the page's own colour: GIF has no partial transparency.
    frames = [Image.open(io.BytesIO(rsvg(spinner_frame(s), 48, 48))).convert("RGB")
              for s in range(SPINNER_FRAMES)]
    frames[0].save(out, save_all=True, append_images=frames[1:], duration=80, loop=0, optimize=False)


KINDS = {"png": (png, "png"), "strip": (strip, "png"), "icongroup": (icongroup, "grp"), "gif": (gif, "gif")}


def main():
    manifest, out_root = sys.argv[1], sys.argv[2]
    root = os.path.dirname(os.path.abspath(manifest))
    jobs = []
    with open(manifest, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            kind, ext = KINDS[words[2]]
            folder = os.path.join(out_root, words[0])
            os.makedirs(folder, exist_ok=True)
            jobs.append((kind, os.path.join(folder, f"{words[1]}.{ext}"), words[3:]))
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for future in [pool.submit(kind, root, out, args) for kind, out, args in jobs]:
            future.result()


if __name__ == "__main__":
    main()
