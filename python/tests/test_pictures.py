"""Opening F&C pictures in Pillow: the pixels and palettes of fcview convert, frames, the stacked picture."""

import io

import pytest
from PIL import Image, UnidentifiedImageError

from conftest import SAMPLES, fcpictures, fcview, fcview_png_picture, pixels_and_palette


def all_pictures(writer_pictures):
    return [SAMPLES / name for name in ("sunset.ipf", "waves.ipq", "dusk.mcg")] + list(writer_pictures)


def test_every_picture_and_frame_shows_what_fcview_convert_writes(writer_pictures, tmp_path):
    for path in all_pictures(writer_pictures):
        # The whole picture (an IPQ file stacked) against fcview's default conversion.
        fcview("convert", "--force", path, tmp_path / "whole.png")
        with fcpictures.open_stacked(path) as stacked:
            assert pixels_and_palette(stacked) == fcview_png_picture(tmp_path / "whole.png"), path.name
        with Image.open(path) as image:
            assert image.format == path.suffix[1:].upper()
            if image.format != "IPQ":
                assert pixels_and_palette(image) == fcview_png_picture(tmp_path / "whole.png"), path.name
                continue
            # Every frame against fcview's frame files, in order, at its own size.
            fcview("convert", "--all-frames", path, tmp_path / f"{path.stem}.png")
            assert image.n_frames == len(list(tmp_path.glob(f"{path.stem}-*.png"))) > 1 and image.is_animated
            for frame in range(image.n_frames):
                image.seek(frame)
                assert image.tell() == frame
                expected = fcview_png_picture(tmp_path / f"{path.stem}-{frame + 1:05d}.png")
                assert pixels_and_palette(image) == expected, f"{path.name} frame {frame}"


def test_frames_keep_their_sizes_and_positions(writer_pictures):
    with Image.open([p for p in writer_pictures if p.name == "frames.ipq"][0]) as image:
        shown = []
        for frame in range(image.n_frames):
            image.seek(frame)
            shown.append((image.size, image.info["offset"]))
        assert shown == [((120, 50), (4, 9)), ((200, 30), (0, 0)), ((64, 71), (33, 17))]
        assert image.info["stacked_size"] == (200, 151)
        with pytest.raises(EOFError):
            image.seek(3)


@pytest.mark.parametrize("path, depth, mode, colours", [
    (SAMPLES / "sunset.ipf", 8, "P", 256), ("one-bit.mcg", 1, "P", 2), ("four-bits.mcg", 4, "P", 16),
    ("eight-bits.mcg", 8, "P", 256), ("true-colour.mcg", 24, "RGB", 0)])
def test_depths_open_as_palette_or_true_colour(fixtures, path, depth, mode, colours):
    with Image.open(fixtures / "pictures" / path) as image:
        image.load()
        assert (image.mode, image.info["depth"], len(image.getpalette() or []) // 3) == (mode, depth, colours)


def test_opening_reads_the_headers_and_decoding_waits_for_load():
    data = (SAMPLES / "sunset.ipf").read_bytes()

    class Counted(io.BytesIO):
        most = 0

        def read(self, size=-1):
            chunk = super().read(size)
            Counted.most = max(Counted.most, self.tell())
            return chunk

    # A file much larger than its headers: only the first piece is read when it opens.
    padded = Counted(data + bytes(1 << 20))
    with Image.open(padded) as image:
        assert image.size == (320, 240) and Counted.most <= 64 << 10
    # Cut after the headers: it opens, and says why at load().
    with Image.open(io.BytesIO(data[:2000])) as image:
        assert image.size == (320, 240)
        with pytest.raises(OSError, match=fcpictures._fcpictures.failure_text(3)):
            image.load()


def test_registration_by_content_extension_and_mime():
    assert {ext: Image.registered_extensions()[ext] for ext in (".ipf", ".ipq", ".mcg", ".clm")} == {
        ".ipf": "IPF", ".ipq": "IPQ", ".mcg": "MCG", ".clm": "MCG"}
    assert [Image.MIME[kind] for kind in ("IPF", "IPQ", "MCG")] == [
        "image/x-fc-ipf", "image/x-fc-ipq", "image/x-fc-mcg"]
    # A picture without its extension opens by content; other files are left to other plug-ins.
    assert Image.open(io.BytesIO((SAMPLES / "dusk.mcg").read_bytes())).format == "MCG"
    for other in (b"RIFF\0\0\0\0WAVEfmt ", b"MCG", b"", (SAMPLES / "pictures.vfs").read_bytes()):
        with pytest.raises(UnidentifiedImageError):
            Image.open(io.BytesIO(other))
        with pytest.raises(UnidentifiedImageError):
            fcpictures.open_stacked(io.BytesIO(other))
    fcpictures.register()
    assert Image.open(SAMPLES / "sunset.ipf").format == "IPF"
