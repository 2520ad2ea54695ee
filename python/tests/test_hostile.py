"""Broken and hostile input: the hostile corpus and the kept fuzz corpus raise exceptions with the loader's sentences,
never crash; where the plug-in's results are known they decide the outcome."""

import io
import os
from pathlib import Path

import pytest
from PIL import Image, UnidentifiedImageError

from conftest import ROOT, fcpictures

core = fcpictures.archive._fcpictures
SENTENCES = {core.failure_text(code) for code in (2, 3, 4, 10, -1, 21, 22)}
NOT_OURS, TOO_LARGE = 2, 22
pytestmark = pytest.mark.filterwarnings("ignore::PIL.Image.DecompressionBombWarning")
PICTURE_CORPORA = ["fuzz_picture", "fuzz_picture_loader", "fuzz_codec", "fuzz_pixbuf_module", "fuzz_qt_reader"]
ARCHIVE_CORPORA = ["fuzz_vfs", "fuzz_ipq_archive"]


def outcome(load):
    """0 when the picture loads; else the result code its exception's sentence names (2 for not identified)."""
    try:
        load()
        return 0
    except UnidentifiedImageError:
        return NOT_OURS
    except Image.DecompressionBombError:
        return TOO_LARGE
    except (OSError, MemoryError) as error:
        assert str(error) in SENTENCES, str(error)
        return next(code for code in (2, 3, 4, 10, -1, 21, 22) if core.failure_text(code) == str(error))


def load_frames(data):
    with Image.open(io.BytesIO(data)) as image:
        for frame in range(image.n_frames):
            image.seek(frame)
            image.load()
            assert len(image.tobytes()) == image.width * image.height * len(image.getbands())


def load_stacked(data):
    with fcpictures.open_stacked(io.BytesIO(data)) as image:
        image.load()


def test_hostile_pictures_give_the_plug_ins_results(fixtures):
    checked = 0
    for line in (fixtures / "hostile" / "pictures.txt").read_text().splitlines():
        file, mode, info, picture, name = line.split(" ", 4)
        data = (fixtures / "hostile" / file).read_bytes()
        kind = core.kind_of_head(data[:12])
        stacked = outcome(lambda: load_stacked(data))
        frames = outcome(lambda: load_frames(data))
        if kind != "IPQ":
            assert frames == stacked, name
        if kind != "IPQ" or mode == "1":
            expected = int(info) or int(picture)
            # Beyond the loader's limits a picture the plug-in would build is refused with the limit's sentence.
            assert stacked == expected or (stacked == TOO_LARGE and expected in (0, 4)), f"{name}: {stacked}"
            checked += 1
    assert checked > 1000


def test_hostile_archives_list_or_fail_as_the_plug_in_does(fixtures, tmp_path):
    for line in (fixtures / "hostile" / "archives.txt").read_text().splitlines():
        file, listed, count, *extractions = line.split()
        try:
            with fcpictures.open_archive(fixtures / "hostile" / file) as archive:
                assert (int(listed), len(archive)) == (0, int(count)), file
                by_position = {m.position: m for m in archive}
                for position, result in zip(extractions[::2], extractions[1::2]):
                    if int(position) in by_position:
                        read = outcome_of_read(archive, by_position[int(position)])
                        assert read == (int(result) == 0), f"{file} at {position}"
        except OSError as error:
            assert int(listed) != 0 or "not a VFS archive" in str(error), f"{file}: {error}"


def outcome_of_read(archive, member):
    try:
        return len(archive.read(member)) == member.size
    except OSError as error:
        assert "cannot be read: " in str(error), str(error)
        return False


@pytest.mark.parametrize("target", PICTURE_CORPORA + ARCHIVE_CORPORA)
def test_fuzz_corpus_raises_or_loads(target, tmp_path):
    folder = ROOT / "fuzz" / "corpus" / target
    inputs = sorted(folder.iterdir())
    assert inputs, target
    for path in inputs:
        data = path.read_bytes()
        if target in PICTURE_CORPORA:
            outcome(lambda: load_frames(data))
            outcome(lambda: load_stacked(data))
            continue
        try:
            with fcpictures.open_archive(path) as archive:
                for member in archive:
                    outcome_of_read(archive, member)
        except OSError as error:
            assert "not a VFS archive or IPQ file" in str(error) or "cannot be listed" in str(error), str(error)
