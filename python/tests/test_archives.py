"""Archives: listed, read and extracted as fcview does, and written byte for byte as fcview pack and replace."""

import pytest
from PIL import Image

from conftest import SAMPLES, fcpictures, fcview, fcview_listing, fcview_png_picture, pixels_and_palette


def listing(archive):
    return [{"name": m.name, "position": m.position, "stored_size": m.stored_size, "size": m.size, "method": m.method}
            for m in archive]


@pytest.fixture
def odd_names(tmp_path):
    """A packed archive whose names need code page 932, an escape, and a '%' of their own."""
    folder = tmp_path / "odd"
    folder.mkdir()
    for name, data in (("画像.TXT", b"picture"), ("%89A.BIN", b"\x89"), ("100%.DAT", b""), ("a.txt", b"x" * 3000)):
        (folder / name).write_bytes(data)
    fcview("pack", folder, tmp_path / "odd.vfs")
    return tmp_path / "odd.vfs"


def test_members_are_listed_and_read_as_fcview_lists_and_extracts_them(odd_names, tmp_path):
    for path in (SAMPLES / "pictures.vfs", SAMPLES / "waves.ipq", odd_names):
        expected = fcview_listing(path)
        fcview("extract", path, tmp_path / "x" / path.name)
        with fcpictures.open_archive(path) as archive:
            assert (archive.format, listing(archive)) == (expected["format"], expected["members"]), path.name
            for member in archive:
                assert archive.read(member) == (tmp_path / "x" / path.name / member.name).read_bytes(), member.name
                assert fcpictures.archive._fcpictures.member_bytes(member.name) == member.raw_name


def test_members_are_found_by_name_or_pattern_and_opened_as_pictures(tmp_path):
    with fcpictures.open_archive(SAMPLES / "pictures.vfs") as archive:
        assert "castle.ipf" in archive and archive["castle.ipf"].name == "CASTLE.IPF"
        assert [m.name for m in archive.find("*.I??")] == ["CASTLE.IPF", "WAVES.IPQ"]
        with pytest.raises(KeyError):
            archive["NONE.IPF"]
        with archive.open_picture("CASTLE.IPF") as picture:
            (tmp_path / "castle.ipf").write_bytes(archive.read("CASTLE.IPF"))
            fcview("convert", tmp_path / "castle.ipf", tmp_path / "castle.png")
            assert pixels_and_palette(picture) == fcview_png_picture(tmp_path / "castle.png")
        written = archive.extract(tmp_path / "out", ["*.MCG", "README.TXT"])
        assert [p.rsplit("/", 1)[1] for p in written] == ["README.TXT", "DUSK.MCG"]
        with pytest.raises(FileExistsError):
            archive.extract(tmp_path / "out", ["README.TXT"])
    with fcpictures.open_archive(SAMPLES / "waves.ipq") as frames:
        with frames.open_picture("#00002.IPF") as frame, Image.open(SAMPLES / "waves.ipq") as whole:
            whole.seek(1)
            assert pixels_and_palette(frame) == pixels_and_palette(whole)


def test_packed_and_replaced_archives_are_fcviews_byte_for_byte(odd_names, tmp_path):
    folder = tmp_path / "odd"
    fcpictures.pack_archive(tmp_path / "folder.vfs", folder)
    fcpictures.pack_archive(tmp_path / "mapping.vfs", {p.name: p.read_bytes() for p in sorted(folder.iterdir())})
    assert (tmp_path / "folder.vfs").read_bytes() == (tmp_path / "mapping.vfs").read_bytes() == odd_names.read_bytes()

    (tmp_path / "new.bin").write_bytes(b"replaced" * 100)
    fcview("replace", SAMPLES / "pictures.vfs", tmp_path / "fcview.vfs", "castle.ipf=" + str(tmp_path / "new.bin"),
           "README.TXT=" + str(SAMPLES / "sunset.ipf"))
    with fcpictures.open_archive(SAMPLES / "pictures.vfs") as archive:
        archive.replace(tmp_path / "ours.vfs", {"castle.ipf": tmp_path / "new.bin",
                                                "README.TXT": (SAMPLES / "sunset.ipf").read_bytes()})
        with pytest.raises(FileExistsError):
            archive.replace(tmp_path / "ours.vfs", {})
    assert (tmp_path / "ours.vfs").read_bytes() == (tmp_path / "fcview.vfs").read_bytes()


@pytest.mark.parametrize("members, reason", [
    ({"THIRTEEN.CHAR": b""}, "1 to 12 bytes"),
    ({"a.txt": b"", "A.TXT": b""}, "given twice"),
    ({"x/y": b""}, "not a plain file name"),
])
def test_names_that_do_not_fit_are_refused(tmp_path, members, reason):
    with pytest.raises(ValueError, match=reason):
        fcpictures.pack_archive(tmp_path / "x.vfs", members)
    assert list(tmp_path.iterdir()) == []


def test_what_is_no_archive_is_refused(tmp_path):
    (tmp_path / "empty").write_bytes(b"")
    for path in (tmp_path / "empty", SAMPLES / "sunset.ipf"):
        with pytest.raises(OSError, match="not a VFS archive or IPQ file"):
            fcpictures.open_archive(path)


def test_ipq_frames_are_replaced_as_fcview_replaces_them(tmp_path):
    """One frame by a picture file, another by a Pillow image: fcview's bytes. A colour the palette lacks is
    refused, naming the picture, and nothing is written."""
    with Image.open(SAMPLES / "waves.ipq") as frames:
        frames.save(tmp_path / "first.png")
        frames.seek(2)
        third = frames.copy()
    third.save(tmp_path / "third.png")
    fcview("replace", SAMPLES / "waves.ipq", tmp_path / "fcview.ipq",
           f"#00002.IPF={tmp_path / 'first.png'}", f"#00001.IPF={tmp_path / 'third.png'}")
    with fcpictures.open_archive(SAMPLES / "waves.ipq") as archive:
        archive.replace(tmp_path / "ours.ipq", {"#00002.IPF": tmp_path / "first.png", "#00001.ipf": third})
        assert (tmp_path / "ours.ipq").read_bytes() == (tmp_path / "fcview.ipq").read_bytes()
        with pytest.raises(ValueError, match="^the picture for #00001.IPF: has a colour .* palette does not hold"):
            archive.replace(tmp_path / "refused.ipq", {"#00001.IPF": Image.new("RGB", third.size, (1, 2, 3))})
    assert not (tmp_path / "refused.ipq").exists()
