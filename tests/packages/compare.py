"""Reads a sample as a user's program would, through Qt 5, Qt 6 or Pillow, and
compares its pixels with the PNG files the installed fcview convert wrote.
    compare.py qt5|qt6 SAMPLE PNG          (Qt's image 0: an IPQ's frames stacked)
    compare.py pillow SAMPLE PNG...        (one PNG per frame)
Exits 0 when every pixel is equal."""
import sys


def qt_rgba(major, path):
    if major == "qt5":
        from PyQt5.QtCore import QCoreApplication
        from PyQt5.QtGui import QImage, QImageReader
    else:
        from PyQt6.QtCore import QCoreApplication
        from PyQt6.QtGui import QImage, QImageReader
    app = QCoreApplication.instance() or QCoreApplication([])
    reader = QImageReader(path)
    image = reader.read()
    if image.isNull():
        raise SystemExit(f"{major}: {path}: {reader.errorString()}")
    image = image.convertToFormat(getattr(QImage, "Format_RGBA8888", None) or QImage.Format.Format_RGBA8888)
    bits = image.constBits()
    bits.setsize(image.sizeInBytes())
    return (image.width(), image.height()), bytes(bits), app


def pillow_frames(path):
    import fcpictures  # noqa: F401  (registers the plug-in)
    from PIL import Image

    with Image.open(path) as image:
        for index in range(getattr(image, "n_frames", 1)):
            image.seek(index)
            rgba = image.convert("RGBA")
            yield rgba.size, rgba.tobytes()


def png_rgba(path):
    from PIL import Image

    with Image.open(path) as image:
        rgba = image.convert("RGBA")
        return rgba.size, rgba.tobytes()


def main(reader, sample, *pngs):
    if reader == "pillow":
        got = list(pillow_frames(sample))
        want = [png_rgba(png) for png in pngs]
    else:
        size, data, _ = qt_rgba(reader, sample)
        got = [(size, data)]
        want = [qt_rgba(reader, png)[:2] for png in pngs]
    if len(got) != len(want):
        raise SystemExit(f"{reader}: {sample}: {len(got)} frames, fcview wrote {len(want)}")
    for index, ((got_size, got_data), (want_size, want_data)) in enumerate(zip(got, want)):
        if got_size != want_size or got_data != want_data:
            what = "pixels differ" if got_size == want_size else f"{got_size}, fcview's {want_size}"
            raise SystemExit(f"{reader}: {sample} frame {index}: {what}")
    print(f"{reader}: {sample}: {len(got)} frame(s) equal to fcview's")


if __name__ == "__main__":
    main(*sys.argv[1:])
