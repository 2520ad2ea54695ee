"""Saving from Pillow: IPF, IPQ (every frame of every image given) and MCG files, as ``fcview encode`` makes them.

Colours are never reduced. IPF and IPQ hold one palette of at most 256 colours (an IPQ's frames share it); MCG
keeps a palette picture's palette at 1, 4 or 8 bits (the fewest that hold the palette, or the ``bits`` option)
and stores every other picture at 24 bits. An IPQ frame keeps its place: ``info["offset"]`` as an opened frame
has it, or the ``offsets`` option, one (left, top) a frame. What does not fit raises ValueError with one sentence
before the plug-in writes a byte (Pillow itself has emptied an existing target by then: fcpictures.save is the
safe way).
"""

from __future__ import annotations

from typing import IO, Any, List, Optional, Tuple

from PIL import Image, ImageSequence

from . import _fcpictures

Picture = Tuple[int, int, int, bytes, bytes]  # width, height, index depth, RGB palette, pixels
Place = Tuple[int, int]  # an IPQ frame's left and top

_GREY_RAMP = bytes(value for value in range(256) for _ in range(3))
_BLACK_AND_WHITE = bytes((0, 0, 0, 255, 255, 255))


def _refuse(which: str, reason: str) -> ValueError:
    return ValueError(f"{which}{reason}")


def _opaque(image: Image.Image, which: str) -> Image.Image:
    """The picture without its alpha band, which must be fully opaque."""
    alpha = image.getchannel("A")
    if alpha.getextrema() != (255, 255):
        raise _refuse(which, "has pixels that are not fully opaque; these formats hold no transparency")
    return image.convert({"RGBA": "RGB", "LA": "L", "PA": "P"}[image.mode])


def _transparent_indexes_used(image: Image.Image) -> bool:
    transparency = image.info.get("transparency")
    if transparency is None:
        return False
    counts = image.histogram()
    if isinstance(transparency, int):
        return 0 <= transparency < 256 and counts[transparency] > 0
    return any(alpha < 255 and counts[index] > 0 for index, alpha in enumerate(transparency))


def _depth_for(entries: int) -> int:
    return 1 if entries <= 2 else 4 if entries <= 16 else 8


def _palette_picture(image: Image.Image, which: str, bits: Optional[int]) -> Picture:
    if _transparent_indexes_used(image):
        raise _refuse(which, "has pixels that are not fully opaque; these formats hold no transparency")
    palette = bytes(image.getpalette("RGB") or b"")
    entries = len(palette) // 3
    depth = bits if bits is not None else _depth_for(entries)
    # An explicit depth keeps the entries it can address; a pixel beyond them cannot be stored.
    highest = image.getextrema()[1]
    if bits is not None and highest >= 1 << bits:
        raise _refuse(which, f"uses palette index {highest}, beyond the {1 << bits} colours bits={bits} addresses; "
                             f"save it with bits={_depth_for(highest + 1)} or reduce its colours first")
    palette = palette[: 3 * (1 << depth)]
    return image.width, image.height, depth, palette, image.tobytes()


def picture_of(image: Image.Image, which: str, bits: Optional[int] = None) -> Picture:
    """The picture as the encoders take it, as fcview's PNG reader would hand it over."""
    if bits is not None and bits not in (1, 4, 8):
        raise ValueError("bits is 1, 4 or 8 (the palette depths of MCG)")
    image.load()
    if image.mode in ("RGBA", "LA", "PA"):
        image = _opaque(image, which)
    if image.mode == "P":
        return _palette_picture(image, which, bits)
    if bits is not None and (image.mode, bits) not in (("L", 8), ("1", 1)):
        raise _refuse(which, f"is of mode {image.mode}; only palette pictures (mode P) take another depth")
    if image.mode == "L":
        return image.width, image.height, 8, _GREY_RAMP, image.tobytes()
    if image.mode == "1":
        indexes = image.convert("L").tobytes().translate(bytes([1 if value else 0 for value in range(256)]))
        return image.width, image.height, 1, _BLACK_AND_WHITE, indexes
    if image.mode == "RGB":
        return image.width, image.height, 0, b"", image.tobytes()
    raise _refuse(which, f"is of mode {image.mode}, which these formats cannot hold; convert it to P or RGB first")


def _encode(kind: str, images: List[Image.Image], bits: Optional[int], smallest: bool = False,
            places: Optional[List[Place]] = None) -> bytes:
    """The file's bytes; an IPQ's frames at their places (left, top), else all at (0, 0)."""
    many = len(images) > 1
    pictures = [picture_of(image, f"picture {k + 1} " if many else "the picture ", bits) for k, image in enumerate(images)]
    return _fcpictures.encode(kind, pictures, smallest, places or [])


def _bits(image: Image.Image) -> Optional[int]:
    bits = image.encoderinfo.get("bits")
    return None if bits is None else int(bits)


def _places(given: Any, frames: List[Image.Image]) -> List[Place]:
    """Each frame's (left, top): the ``offsets`` option, else the frame's own ``info["offset"]``, else (0, 0)."""
    if given is None:
        places = [frame.info.get("offset", (0, 0)) for frame in frames]
    else:
        places = list(given)
        if len(places) != len(frames):
            raise ValueError(f"offsets gives {len(places)} places for {len(frames)} frames; give one (left, top) a frame")
    checked = []
    for number, place in enumerate(places, 1):
        try:
            left, top = (int(value) for value in place)
        except (TypeError, ValueError):
            raise ValueError(f"the offset of frame {number} is {place!r}, not a (left, top) pair") from None
        if not (0 <= left <= 0xFFFF and 0 <= top <= 0xFFFF):
            raise ValueError(f"the offset of frame {number}, ({left}, {top}), lies outside 0 to 65535, "
                             "the places an IPQ frame can take")
        checked.append((left, top))
    return checked


def _save_one(kind: str):
    def save(image: Image.Image, fp: IO[bytes], filename: Any) -> None:
        if kind != "MCG" and "bits" in image.encoderinfo:
            raise ValueError("bits is an option of MCG files only")
        if kind != "IPQ" and "offsets" in image.encoderinfo:
            raise ValueError("offsets is an option of IPQ files only")
        places = _places(image.encoderinfo.get("offsets"), [image]) if kind == "IPQ" else []
        smallest = bool(image.encoderinfo.get("smallest"))  # fcview encode --smallest
        fp.write(_encode(kind.lower(), [image], _bits(image) if kind == "MCG" else None, smallest, places))

    return save


def _save_all_ipq(image: Image.Image, fp: IO[bytes], filename: Any) -> None:
    if "bits" in image.encoderinfo:
        raise ValueError("bits is an option of MCG files only")
    frames: List[Image.Image] = []
    for source in [image] + list(image.encoderinfo.get("append_images", [])):
        current = source.tell()
        frames.extend(frame.copy() for frame in ImageSequence.Iterator(source))
        source.seek(current)
    places = _places(image.encoderinfo.get("offsets"), frames)
    fp.write(_encode("ipq", frames, None, bool(image.encoderinfo.get("smallest")), places))


SAVE = {kind: _save_one(kind) for kind in ("IPF", "IPQ", "MCG")}
SAVE_ALL = {"IPQ": _save_all_ipq}
