"""F&C's IPF, IPQ and MCG pictures in Pillow, and their VFS archives, from the code of the Susie plug-ins.

Opening
    Importing the package registers the Pillow plug-in: ``Image.open`` recognises IPF, IPQ and MCG pictures by
    content. Palette pictures open as mode "P" with their palette, 24-bit MCG pictures as "RGB", with the pixels
    ``fcview convert`` writes. An IPQ file is a sequence of frames (``n_frames``, ``seek``, ``tell``,
    ``ImageSequence``), each at its own size and place; ``seek`` decodes the frame, so ``copy()``,
    ``convert()`` and TIFF's ``save_all`` take it as it is. APNG, GIF and WebP hold frames of one size on one
    canvas: :func:`frames_on_canvas` gives them so. :func:`open_stacked` gives an IPQ file's frames stacked into
    one picture, as the plug-ins show it.

``info`` keys
    ``depth``: 1, 4, 8 or 24, the depth the file stores; ``offset``: an IPQ frame's (left, top);
    ``stacked_size``: an IPQ file's size with all frames stacked.

Checking
    ``verify()`` decodes everything the file holds (every IPQ frame) and keeps nothing: it raises what
    ``load()`` would. With ``ImageFile.LOAD_TRUNCATED_IMAGES = True`` a picture whose data are cut short or
    broken gives the pixels they hold, the rest at index (colour) 0.

Saving
    ``save`` writes ``.ipf``, ``.mcg`` and ``.ipq`` files as ``fcview encode`` makes them; colours are never
    reduced. MCG: ``bits=1``, ``4`` or ``8`` for a palette picture (by default the fewest that hold its
    palette); anything else is stored at 24 bits. IPQ: ``save_all=True, append_images=[...]`` for several
    frames, sharing one palette; each frame keeps its place, its ``info["offset"]`` (as opened), or
    ``offsets=[(left, top), ...]``, one a frame. What does not fit raises ValueError with one sentence.

    :func:`save` is the safe way: it makes the whole file in memory first (any format Pillow writes) and
    replaces the target only once the new file is complete. ``Image.save`` cannot promise that: Pillow opens
    the target, emptying an existing file, before any plug-in runs. A refusal then leaves that file empty
    (a file the save created is removed); the plug-in only promises to refuse before it writes a byte.

Archives
    :func:`open_archive` opens a VFS archive, or an IPQ file as the archive of its frames (``#00001.IPF``, ...),
    from a path, bytes, any buffer or a binary file object. An :class:`Archive` lists its members as ``fcview
    list`` shows them and offers ``read``, ``open_picture``, ``open_archive`` (an IPQ member as the archive of
    its frames), ``extract``, ``replace`` (a new file) and ``replaced`` (the same bytes, to put back into the
    archive they came from). :func:`pack_archive` packs a new VFS archive as ``fcview pack`` does.

Failures
    ``PIL.UnidentifiedImageError`` for what is no F&C picture, ``OSError`` (``MemoryError``) for damaged data,
    ``ValueError`` for what cannot be saved or written, each with one sentence naming the file (and member).

Examples (the tests run them)::

    >>> import fcpictures
    >>> from PIL import Image, ImageSequence
    >>> picture = Image.new("P", (16, 8))
    >>> picture.putpalette([0, 0, 0, 255, 0, 0, 0, 0, 255])
    >>> picture.paste(1, (0, 0, 8, 8))
    >>> fcpictures.save(picture, "red.ipf")
    >>> with Image.open("red.ipf") as opened:
    ...     opened.format, opened.mode, opened.size, opened.getpixel((0, 0))
    ('IPF', 'P', (16, 8), 1)

    A palette picture as MCG at 1 bit a pixel; a picture using index 2 does not fit, and the file stays:

    >>> fcpictures.save(picture, "red.mcg", bits=1)
    >>> before = open("red.mcg", "rb").read()
    >>> picture.putpixel((15, 7), 2)
    >>> fcpictures.save(picture, "red.mcg", bits=1)
    Traceback (most recent call last):
    ValueError: the picture uses palette index 2, beyond the 2 colours bits=1 addresses; save it with bits=4 or reduce its colours first
    >>> open("red.mcg", "rb").read() == before
    True

    Frames at their places, and an IPQ file as an animated PNG:

    >>> corner = picture.crop((8, 4, 16, 8))
    >>> picture.save("pair.ipq", save_all=True, append_images=[corner], offsets=[(0, 0), (12, 4)])
    >>> with Image.open("pair.ipq") as frames:
    ...     print([(frame.size, frame.info["offset"]) for frame in ImageSequence.Iterator(frames)])
    ...     first, *rest = fcpictures.frames_on_canvas(frames)
    [((16, 8), (0, 0)), ((8, 4), (12, 4))]
    >>> first.save("pair.png", save_all=True, append_images=rest)
    >>> with Image.open("pair.png") as animated:
    ...     animated.size, animated.n_frames
    ((20, 8), 2)

    An IPQ member of an archive edited in memory and put back:

    >>> fcpictures.pack_archive("game.vfs", {"RED.IPF": open("red.ipf", "rb").read(),
    ...                                      "PAIR.IPQ": open("pair.ipq", "rb").read()})
    >>> with fcpictures.open_archive("game.vfs") as archive:
    ...     with archive.open_archive("PAIR.IPQ") as frames:
    ...         pair = frames.replaced({"#00002.IPF": Image.new("RGB", (8, 4), (0, 0, 255))})
    ...     archive.replace("patched.vfs", {"PAIR.IPQ": pair})
    >>> with fcpictures.open_archive("patched.vfs") as patched:
    ...     [(member.name, member.size) for member in patched]
    [('RED.IPF', 151), ('PAIR.IPQ', 249)]
"""

from __future__ import annotations

import io
import os
from typing import IO, Any, List, Optional, Union

from PIL import Image, ImageSequence, UnidentifiedImageError

from . import _pillow, _saving
from ._pillow import EXTENSIONS, FORMATS, MIME_TYPES, FcImageFile
from ._version import __version__
from ._writing import PathLike, write_file
from .archive import Archive, Member, open_archive, pack_archive

# FcImageFile stays out of the list: it is reached through Image.open, and help() would print all of Pillow's
# Image class with it.
__all__ = ["Archive", "EXTENSIONS", "FORMATS", "MIME_TYPES", "Member", "__version__", "frames_on_canvas",
           "open_archive", "open_stacked", "pack_archive", "register", "save"]


def register() -> None:
    """Registers IPF, IPQ and MCG with Pillow: ``Image.open`` by content, the extensions ``.ipf .ipq .mcg .clm``,
    the MIME types ``image/x-fc-ipf``, ``image/x-fc-ipq``, ``image/x-fc-mcg``, and saving (IPQ with
    ``save_all``). Importing the package has done it already; calling it again is harmless."""
    _pillow.register_plugin(_saving)


def open_stacked(fp: Union[str, "os.PathLike[str]", IO[bytes]]) -> Image.Image:
    """Opens an F&C picture as one picture: an IPQ file with all its frames stacked, the first on top, as the
    plug-ins show it in display mode 1 (an IPF or MCG picture as ``Image.open`` opens it).

    ``Image.open`` gives an IPQ file as its sequence of frames, Pillow's way for multi-picture files; the stacked
    picture is another picture of the same file, so it has its own opener rather than a frame of its own (which
    would make ``n_frames`` count a frame the file does not hold and ``save_all`` write it back as one).
    """
    try:
        return _pillow.open_stacked_image(fp)
    except SyntaxError:
        raise UnidentifiedImageError(f"cannot identify image file {fp!r}") from None


def frames_on_canvas(image: Image.Image) -> List[Image.Image]:
    """Every frame of an opened picture on one canvas, each at its place (the rest at index or colour 0), as
    APNG, GIF and WebP hold frames: the canvas reaches to the right and bottom edges of the farthest frames.
    A picture of one frame gives that frame. The picture is left at the frame it was at."""
    current = image.tell()
    frames = [(frame.copy(), frame.info.get("offset", (0, 0))) for frame in ImageSequence.Iterator(image)]
    image.seek(current)
    width = max(left + frame.width for frame, (left, top) in frames)
    height = max(top + frame.height for frame, (left, top) in frames)
    placed = []
    for frame, (left, top) in frames:
        canvas = Image.new(frame.mode, (width, height), 0)
        if frame.mode == "P":
            canvas.putpalette(frame.getpalette())
        canvas.paste(frame, (left, top))
        placed.append(canvas)
    return placed


def save(image: Image.Image, path: PathLike, format: Optional[str] = None, **options: Any) -> None:
    """Saves ``image`` to ``path`` as ``image.save(path, format, **options)`` would (any format Pillow writes,
    by ``format`` or the extension), but safely: the whole file is made in memory first, so a refusal leaves an
    existing file byte for byte as it was; the new file is written beside it under a temporary name and takes
    its name only when complete (the target, a symbolic link included, is replaced by a new file)."""
    target = os.fspath(path)
    if format is None:
        extension = os.path.splitext(target)[1].lower()
        format = Image.registered_extensions().get(extension)
        if format is None:
            raise ValueError(f"{target}: Pillow knows no format by the extension {extension!r}; give format=")
    made = io.BytesIO()
    image.save(made, format=format, **options)
    write_file(target, lambda out: out.write(made.getbuffer()), overwrite=True)


register()
