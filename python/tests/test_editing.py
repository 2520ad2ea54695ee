"""Editing: IPQ frames saved at their places, saves that fail losing nothing, damaged files found by verify(),
archives from memory and nested, and refusals a user can act on."""

import io

import pytest
from PIL import Image, ImageFile, ImageSequence

from conftest import ROOT, SAMPLES, fcpictures, fcview

SAMPLE_FILES = [SAMPLES / name for name in ("sunset.ipf", "waves.ipq", "dusk.mcg")]


def resaved(source, tmp_path, **options):
    with Image.open(source) as frames:
        frames.save(tmp_path / "resaved.ipq", save_all=True, **options)
    return (tmp_path / "resaved.ipq").read_bytes()


def test_resaved_ipq_files_keep_their_bytes_and_frame_places(tmp_path):
    # The samples are made at the smallest level; a file fcview encode made, at the default one.
    assert resaved(SAMPLES / "waves.ipq", tmp_path, smallest=True) == (SAMPLES / "waves.ipq").read_bytes()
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


@pytest.mark.filterwarnings("ignore::PIL.Image.DecompressionBombWarning")
def test_damaged_inputs_load_leniently_or_say_why(fixtures, monkeypatch):
    """Under LOAD_TRUNCATED_IMAGES the hostile and fuzz pictures give a whole image or the loader's sentence."""
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    sentences = {fcpictures._fcpictures.failure_text(code) for code in (2, 3, 4, 10, -1, 21, 22)}
    corpora = [ROOT / "fuzz" / "corpus" / name for name in ("fuzz_picture", "fuzz_picture_loader", "fuzz_codec")]
    paths = [p for folder in [fixtures / "hostile", *corpora] for p in sorted(folder.iterdir()) if p.suffix != ".txt"]
    loaded = 0
    for path in paths:
        try:
            with Image.open(io.BytesIO(path.read_bytes())) as image:
                for frame in ImageSequence.Iterator(image):
                    assert len(frame.tobytes()) == frame.width * frame.height * len(frame.getbands()), path.name
            loaded += 1
        except (Image.UnidentifiedImageError, Image.DecompressionBombError, EOFError):
            pass
        except (OSError, MemoryError) as error:
            assert str(error) in sentences, f"{path.name}: {error}"
    assert loaded > 100


def listing(archive):
    return [(m.name, m.position, m.size) for m in archive]


def test_archives_open_from_memory_as_from_their_files(tmp_path):
    path = SAMPLES / "pictures.vfs"
    data = path.read_bytes()
    with fcpictures.open_archive(path) as archive, open(path, "rb") as file:
        expected = listing(archive)
        for given in (data, bytearray(data), memoryview(data), io.BytesIO(data), file):
            with fcpictures.open_archive(given) as other:
                assert listing(other) == expected and other.read("DUSK.MCG") == archive.read("DUSK.MCG")


def test_an_ipq_member_is_edited_in_memory_as_fcview_does_through_files(tmp_path):
    with Image.open(SAMPLES / "waves.ipq") as frames:
        frames.seek(2)
        frames.save(tmp_path / "third.png")
    fcview("extract", SAMPLES / "pictures.vfs", tmp_path / "out", "WAVES.IPQ")
    fcview("replace", tmp_path / "out" / "WAVES.IPQ", tmp_path / "waves.ipq", f"#00002.IPF={tmp_path / 'third.png'}")
    fcview("replace", SAMPLES / "pictures.vfs", tmp_path / "fcview.vfs", f"WAVES.IPQ={tmp_path / 'waves.ipq'}")
    with fcpictures.open_archive(SAMPLES / "pictures.vfs") as archive:
        with archive.open_archive("WAVES.IPQ") as waves:
            edited = waves.replaced({"#00002.IPF": Image.open(tmp_path / "third.png")})
        assert archive.replaced({"WAVES.IPQ": edited}) == (tmp_path / "fcview.vfs").read_bytes()


@pytest.mark.parametrize("member", ["CASTLE.IPF", "DUSK.MCG", "WAVES.IPQ"])
def test_a_pillow_image_takes_a_picture_members_place_in_its_format(tmp_path, member):
    """As fcview encode makes the member from a PNG of the image, and fcview replace puts it in."""
    image = Image.open(SAMPLES / "sunset.ipf").crop((10, 20, 90, 70))
    image.save(tmp_path / "new.png")
    encoded = tmp_path / f"new{member[-4:].lower()}"
    fcview("encode", tmp_path / "new.png", encoded)
    fcview("replace", SAMPLES / "pictures.vfs", tmp_path / "fcview.vfs", f"{member}={encoded}")
    with fcpictures.open_archive(SAMPLES / "pictures.vfs") as archive:
        archive.replace(tmp_path / "ours.vfs", {member: image})
    assert (tmp_path / "ours.vfs").read_bytes() == (tmp_path / "fcview.vfs").read_bytes()


def same_name_twice(tmp_path):
    fcpictures.pack_archive(tmp_path / "twice.vfs", {"A.TXT": b"first", "B.TXT": b"second"})
    data = (tmp_path / "twice.vfs").read_bytes()
    (tmp_path / "twice.vfs").write_bytes(data.replace(b"B.TXT", b"A.TXT"))
    return fcpictures.open_archive(tmp_path / "twice.vfs").extract(tmp_path / "out")


@pytest.mark.parametrize("act, names", [
    (lambda tmp: fcpictures.open_archive((SAMPLES / "pictures.vfs").read_bytes()[:100]), "the archive given in memory"),
    (lambda tmp: fcpictures.pack_archive(tmp / "x.vfs", {"THIRTEEN.CHAR": b""}), "x.vfs"),
    (lambda tmp: fcpictures.open_archive(SAMPLES / "pictures.vfs").replace(tmp / "x.vfs", {"README.TXT": Image.new("P", (2, 2))}),
     "pictures.vfs, member README.TXT"),
    (same_name_twice, "twice.vfs holds two members named A.TXT"),
])
def test_refusals_name_the_archive_in_one_sentence(tmp_path, act, names):
    with pytest.raises((OSError, ValueError)) as refused:
        act(tmp_path)
    message = str(refused.value)
    words = message.lower().split()
    assert names in message and "result" not in words and ". " not in message, message
    assert all(a != b for a, b in zip(words, words[1:])), message
    assert not (tmp_path / "out").exists() and not (tmp_path / "x.vfs").exists()

