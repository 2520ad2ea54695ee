"""Editing: IPQ frames saved at their places, saves that fail losing nothing, damaged files found by verify(),
archives from memory and nested, and refusals a user can act on."""

import io

import pytest
from PIL import Image, ImageFile, ImageSequence

from conftest import SAMPLES, fcpictures, fcview

SAMPLE_FILES = [SAMPLES / name for name in ("sunset.ipf", "waves.ipq", "dusk.mcg")]


def resaved(source, tmp_path, **options):
    with Image.open(source) as frames:
        frames.save(tmp_path / "resaved.ipq", save_all=True, **options)
    return (tmp_path / "resaved.ipq").read_bytes()


def test_resaved_ipq_files_keep_their_bytes_and_frame_places(tmp_path):
    assert resaved(SAMPLES / "waves.ipq", tmp_path) == (SAMPLES / "waves.ipq").read_bytes()
    fcview("convert", "--all-frames", SAMPLES / "waves.ipq", tmp_path / "w.png")
    fcview("encode", *sorted(tmp_path.glob("w-*.png")), tmp_path / "encoded.ipq")
    assert resaved(tmp_path / "encoded.ipq", tmp_path) == (tmp_path / "encoded.ipq").read_bytes()
    resaved(SAMPLES / "waves.ipq", tmp_path, offsets=[(1, 2), (3, 4), (65535, 0)])
    with Image.open(tmp_path / "resaved.ipq") as frames:
        assert [frame.info["offset"] for frame in ImageSequence.Iterator(frames)] == [(1, 2), (3, 4), (65535, 0)]


@pytest.mark.parametrize("suffix", [".png", ".gif", ".webp", ".tiff"])
def test_opened_frames_go_to_other_formats_whole(tmp_path, suffix):
    """TIFF takes the frames as they are; the formats of one canvas take them placed on it."""
    with Image.open(SAMPLES / "waves.ipq") as frames:
        if suffix == ".tiff":
            frames.save(tmp_path / "waves.tiff", save_all=True)
            shown = [frame.copy() for frame in ImageSequence.Iterator(frames)]
        else:
            first, *rest = shown = fcpictures.frames_on_canvas(frames)
            first.save(tmp_path / f"waves{suffix}", save_all=True, append_images=rest)
    with Image.open(tmp_path / f"waves{suffix}") as other:
        assert other.n_frames == 3
        for frame, expected in zip(ImageSequence.Iterator(other), shown):
            assert frame.size == expected.size
            # WebP stores colours lossily; the rest hold every pixel.
            if suffix != ".webp":
                assert frame.convert("RGB").tobytes() == expected.convert("RGB").tobytes()


def many_colours():
    return Image.frombytes("RGB", (300, 1), bytes(v for i in range(300) for v in (i % 256, i // 256, 7)))


@pytest.mark.parametrize("target, image, options", [
    ("x.ipf", many_colours(), {}),
    ("x.mcg", Image.new("P", (4, 4), 200), {"bits": 4}),
    ("x.ipq", Image.new("P", (4, 4)), {"save_all": True, "offsets": [(0, 0), (1, 1)]}),
    ("x.ipq", Image.new("P", (4, 4)), {"offsets": [(-1, 0)]}),
])
def test_a_refused_save_through_fcpictures_leaves_the_file_as_it_was(tmp_path, target, image, options):
    (tmp_path / target).write_bytes(b"the old file")
    with pytest.raises(ValueError):
        fcpictures.save(image, tmp_path / target, **options)
    assert [(p.name, p.read_bytes()) for p in tmp_path.iterdir()] == [(target, b"the old file")]
    # What the manual says of Image.save: Pillow has emptied the file before the plug-in refuses.
    with pytest.raises(ValueError):
        image.save(tmp_path / target, **options)
    assert (tmp_path / target).read_bytes() == b""


def damaged(data):
    """The file cut at several places, and with single bits flipped across it."""
    for cut in (60, 400, len(data) // 3, len(data) - 9, len(data) - 1):
        yield f"cut at {cut}", data[:cut]
    for at in range(13, len(data), max(1, len(data) // 97)):
        yield f"bit flipped at {at}", data[:at] + bytes([data[at] ^ 0x10]) + data[at + 1:]


def loads(data):
    try:
        with Image.open(io.BytesIO(data)) as image:
            for frame in ImageSequence.Iterator(image):
                frame.load()
        return True
    except (OSError, SyntaxError, EOFError):
        return False


@pytest.mark.parametrize("path", SAMPLE_FILES, ids=lambda p: p.name)
def test_verify_fails_where_load_fails(path):
    for case, data in damaged(path.read_bytes()):
        try:
            with Image.open(io.BytesIO(data)) as image:
                image.verify()
            verified = True
        except (OSError, SyntaxError):
            verified = False
        assert verified == loads(data), f"{path.name}, {case}"


@pytest.mark.parametrize("path", SAMPLE_FILES, ids=lambda p: p.name)
def test_truncated_pictures_load_what_their_data_hold(path, monkeypatch):
    data = path.read_bytes()
    with Image.open(path) as whole:
        whole.seek(whole.n_frames - 1)  # an IPQ file's last frame: the one cut
        top = whole.crop((0, 0, whole.width, 8)).tobytes()
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    with Image.open(io.BytesIO(data[: len(data) - len(data) // 8])) as cut:
        cut.seek(cut.n_frames - 1)
        cut.load()
        assert cut.crop((0, 0, cut.width, 8)).tobytes() == top
        assert set(cut.crop((0, cut.height - 1, cut.width, cut.height)).tobytes()) == {0}
