"""Saving from Pillow: the bytes fcview encode makes from the same picture, and its refusals."""

import pytest
from PIL import Image

from conftest import SAMPLES, fcpictures, fcview


def gradient(mode, colours):
    image = Image.new("RGB", (37, 23))
    image.putdata([((i * 7) % colours, (i * 3) % colours, i % colours) for i in range(37 * 23)])
    return image.convert(mode) if mode != "RGB" else image


def palette_picture(entries):
    image = Image.new("P", (29, 11))
    image.putpalette([v for i in range(entries) for v in (i * 40 % 256, i * 90 % 256, 255 - i)])
    image.putdata([(x * 3 + y) % entries for y in range(11) for x in range(29)])
    return image


def made_pictures(writer_pictures):
    """Pictures to save: every sample and writer picture as opened, and pictures made in Pillow of each mode."""
    opened = [(path.name, Image.open(path)) for path in [SAMPLES / "sunset.ipf", SAMPLES / "dusk.mcg", *writer_pictures]
              if path.suffix != ".ipq"]
    made = [("rgb", gradient("RGB", 16)), ("grey", gradient("L", 200)), ("bilevel", gradient("1", 2)),
            ("three colours", palette_picture(3)), ("opaque rgba", gradient("RGBA", 40))]
    return opened + made


@pytest.mark.parametrize("kind", ["ipf", "mcg"])
def test_saved_pictures_are_what_fcview_encode_makes_of_them(writer_pictures, tmp_path, kind):
    for name, image in made_pictures(writer_pictures):
        if kind == "ipf" and len(set(image.convert("RGB").getdata())) > 256:
            continue
        image.save(tmp_path / f"ours.{kind}")
        # fcview takes the same picture as a PNG file.
        image.save(tmp_path / "same.png")
        fcview("encode", "--force", tmp_path / "same.png", tmp_path / f"fcview.{kind}")
        assert (tmp_path / f"ours.{kind}").read_bytes() == (tmp_path / f"fcview.{kind}").read_bytes(), name
        with Image.open(tmp_path / f"ours.{kind}") as back:
            assert list(back.convert("RGB").getdata()) == list(image.convert("RGB").getdata()), name


def test_ipq_frames_are_saved_with_save_all(writer_pictures, tmp_path):
    source = [p for p in writer_pictures if p.suffix == ".ipq"][0]
    with Image.open(source) as frames, Image.open(source) as again:
        again.seek(1)
        count = frames.n_frames + again.n_frames
        # fcview encode places every frame at (0, 0); the frames' own places are kept unless told otherwise.
        frames.save(tmp_path / "ours.ipq", save_all=True, append_images=[again], offsets=[(0, 0)] * count)
        assert again.tell() == 1
    fcview("convert", "--all-frames", source, tmp_path / "a.png")
    fcview("convert", "--all-frames", source, tmp_path / "b.png")
    pngs = sorted(tmp_path.glob("a-*.png")) + sorted(tmp_path.glob("b-*.png"))
    fcview("encode", *pngs, tmp_path / "fcview.ipq")
    assert len(pngs) == count and (tmp_path / "ours.ipq").read_bytes() == (tmp_path / "fcview.ipq").read_bytes()


def many_colours():
    image = Image.new("RGB", (300, 1))
    image.putdata([(i % 256, 255 - i % 256, i // 256) for i in range(300)])
    return image


@pytest.mark.parametrize("name, image, target, options, reason", [
    ("300 colours", many_colours(), "x.ipf", {}, "more than 256"),
    ("300 colours in frames", many_colours(), "x.ipq", {}, "more than 256"),
    ("transparent", Image.new("RGBA", (4, 4), (1, 2, 3, 128)), "x.mcg", {}, "not fully opaque"),
    ("32-bit integers", Image.new("I", (4, 4)), "x.ipf", {}, "cannot hold"),
    ("index beyond 1 bit", palette_picture(5), "x.mcg", {"bits": 1}, "index 4, beyond the 2 colours bits=1"),
    ("depth of true colour", gradient("RGB", 4), "x.mcg", {"bits": 4}, "only palette pictures"),
])
def test_what_does_not_fit_is_refused_in_one_sentence_and_nothing_is_left(tmp_path, name, image, target, options,
                                                                           reason):
    with pytest.raises(ValueError) as refused:
        image.save(tmp_path / target, **options)
    message = str(refused.value)
    assert reason in message and ". " not in message.rstrip("."), name
    assert list(tmp_path.iterdir()) == [], name
