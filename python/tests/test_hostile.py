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
NOT_OURS, BROKEN, TOO_LARGE = 2, 3, 22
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


def load_frame(data, mode):
    """The picture an IPQ display mode shows: the stacked frames (1), or frame 0 (2), 1 (3) or the last (4, and 0
    as the plug-in picks it); a frame the file does not have is broken data, as the plug-in finds no chunk for it."""
    if mode == 1:
        return load_stacked(data)
    with Image.open(io.BytesIO(data)) as image:
        index = {2: 0, 3: 1}.get(mode, image.n_frames - 1)
        if not 0 <= index < image.n_frames:
            raise OSError(core.failure_text(BROKEN))
        image.seek(index)
        image.load()


def test_hostile_pictures_give_the_plug_ins_results(fixtures):
    modes, refused_whole = set(), []
    for line in (fixtures / "hostile" / "pictures.txt").read_text().splitlines():
        file, mode, info, picture, name = line.split(" ", 4)
        data = (fixtures / "hostile" / file).read_bytes()
        if core.kind_of_head(data[:12]) == "IPQ":
            got = outcome(lambda: load_frame(data, int(mode)))
            modes.add(int(mode))
        else:
            got = outcome(lambda: load_stacked(data))
            assert outcome(lambda: load_frames(data)) == got, name
        expected = int(info) or int(picture)
        # Beyond the loader's limits a picture the plug-in would build is refused with the limit's sentence.
        if got == TOO_LARGE and expected in (0, 4):
            continue
        # The one difference: Pillow opens an IPQ file by its whole frame table, so a file whose frames cannot all
        # be walked is refused as broken even where the plug-in, showing one frame, shows it.
        if got == BROKEN and expected == 0 and int(mode) != 1 and outcome(lambda: load_stacked(data)) == BROKEN:
            refused_whole.append(name)
            continue
        assert got == expected, f"{name} (mode {mode}): {got}, expected {expected}"
    assert modes == {0, 1, 2, 3, 4}, modes
    assert len(refused_whole) < 50, refused_whole


def test_hostile_archives_list_or_fail_as_the_plug_in_does(fixtures, tmp_path):
    for line in (fixtures / "hostile" / "archives.txt").read_text().splitlines():
        file, listed, count, *extractions = line.split()
        try:
            archive = fcpictures.open_archive(fixtures / "hostile" / file)
        except OSError as error:
            # Refused for the plug-in's own reason, in the package's words: not an archive, or broken.
            said = str(error)
            assert int(listed) != 0, f"{file}: {said}"
            reason = "not a VFS archive" if int(listed) == NOT_OURS else "cannot be listed: its data are broken"
            assert reason in said, f"{file} (the plug-in's result {listed}): {said}"
            continue
        with archive:
            assert (int(listed), len(archive)) == (0, int(count)), file
            by_position = {m.position: m for m in archive}
            for position, result in zip(extractions[::2], extractions[1::2]):
                if int(position) in by_position:
                    read = outcome_of_read(archive, by_position[int(position)])
                    assert read == (int(result) == 0), f"{file} at {position}"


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
