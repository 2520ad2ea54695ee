"""The Pillow plug-in: IPF, IPQ and MCG pictures opened by content, decoded when their pixels are wanted.

Palette pictures open as mode "P" with their palette (2, 16 or 256 entries by depth), 24-bit MCG pictures as
"RGB", with exactly the pixels and colours ``fcview convert`` writes. An IPQ file is a sequence of frames in
Pillow's way (``n_frames``, ``seek``, ``tell``), each at its own size, its position in ``info["offset"]``; the
picture of all frames stacked (the plug-ins' display mode 1) is what :func:`fcpictures.open_stacked` opens.

As in Pillow's GIF and PNG plug-ins, ``seek`` decodes the frame it goes to, so the frame is a whole image at once
(for ``copy``, ``convert`` and other formats' ``save_all``). ``verify`` decodes everything the file holds and
keeps nothing; with ``ImageFile.LOAD_TRUNCATED_IMAGES`` a picture cut short gives the pixels its data hold, the
rest at index (colour) 0.
"""

from __future__ import annotations

import os
from typing import IO, Any, Tuple, Union

from PIL import Image, ImageFile, ImagePalette

from . import _fcpictures
from ._decoding import PictureSource

FORMATS = ("IPF", "IPQ", "MCG")
EXTENSIONS = {"IPF": (".ipf",), "IPQ": (".ipq",), "MCG": (".mcg", ".clm")}
MIME_TYPES = {"IPF": "image/x-fc-ipf", "IPQ": "image/x-fc-ipq", "MCG": "image/x-fc-mcg"}
DESCRIPTIONS = {"IPF": "F&C IPF picture", "IPQ": "F&C IPQ multi-picture", "MCG": "F&C MCG picture"}
DECODER = "fcpictures"

# Pillow 10.1 and later keep the mode behind a read-only property.
_MODE_IS_PROPERTY = isinstance(getattr(Image.Image, "mode", None), property)


def _set_mode(image: Image.Image, mode: str) -> None:
    if _MODE_IS_PROPERTY:
        image._mode = mode  # type: ignore[attr-defined]
    else:
        image.mode = mode  # type: ignore[misc]


def _failure(code: int) -> OSError:
    return OSError(_fcpictures.failure_text(code))


class FcImageFile(ImageFile.ImageFile):
    """An F&C picture in Pillow; ``format`` is "IPF", "IPQ" or "MCG" by the file's content."""

    format = "IPF"
    format_description = DESCRIPTIONS["IPF"]
    _close_exclusive_fp_after_loading = False
    _opens_stacked = False  # set on the instance by open_stacked() before it opens

    def _open(self) -> None:
        head = self.fp.read(12)
        kind = _fcpictures.kind_of_head(head)
        if kind is None:
            raise SyntaxError("not an F&C picture")
        self.fp.seek(0)
        self._fp = self.fp
        self._source = PictureSource(self.fp)
        description = self._source.description
        self.format = kind
        self.format_description = DESCRIPTIONS[kind]
        self.info["depth"] = description["depth"]
        self._frames = description["frames"]
        self._stacked = kind != "IPQ" or self._opens_stacked
        # A single picture lets its file go once loaded; an IPQ file keeps it for its frames.
        self._close_exclusive_fp_after_loading = self._stacked
        if kind == "IPQ":
            self.info["stacked_size"] = (description["width"], description["height"])
        self.frame = -1
        self._show(0)

    @property
    def n_frames(self) -> int:
        """Frames in the file: an IPQ file's frames, else 1 (and 1 for the stacked picture)."""
        return 1 if self._stacked else len(self._frames)

    @property
    def is_animated(self) -> bool:
        """True for an IPQ file of more than one frame (opened frame by frame)."""
        return self.n_frames > 1

    def seek(self, frame: int) -> None:
        """Goes to IPQ frame ``frame`` (0 first) and decodes it; EOFError outside the file's frames."""
        if not self._seek_check(frame):
            return
        if self.frame != frame:
            self._show(frame)
            self.load()

    def verify(self) -> None:
        """Reads the whole file and decodes every picture in it (each IPQ frame), keeping no pixels: raises what
        ``load()`` of any of them would raise. As with Pillow's own formats, open the file again to use it."""
        self._source.read_rest(self._fp)
        for frame in [-1] if self._stacked else range(len(self._frames)):
            self._source.decode(frame)
        super().verify()

    def tell(self) -> int:
        return self.frame

    def _show(self, frame: int) -> None:
        if self.frame == frame:
            return
        self.frame = frame
        self.fp = self._fp
        self.palette = None
        self.im = None  # a frame of the same size must not keep the last frame's pixels
        description = self._source.description
        if self._stacked:
            size = (description["width"], description["height"])
            mode = "RGB" if description["depth"] == 24 else "P"
            self.info.pop("offset", None)
            index = -1
        else:
            width, height, left, top = self._frames[frame]
            if width <= 0 or height <= 0:
                raise _failure(_fcpictures.BROKEN_DATA)
            size = (width, height)
            mode = "P"
            self.info["offset"] = (left, top)
            index = frame
        self._size = size
        _set_mode(self, mode)
        self.tile = [(DECODER, (0, 0) + size, 0, (self, index))]

    # The decoder reads the file itself, from where the headers ended.
    def load_seek(self, position: int) -> None:
        pass

    def load_read(self, size: int) -> bytes:
        return b""

    def _fill(self, frame: int) -> Tuple[str, int, bytes, Union[bytes, bytearray]]:
        lenient = ImageFile.LOAD_TRUNCATED_IMAGES
        try:
            self._source.read_rest(self._fp)
            rawmode, stride, palette, rows = self._source.decode(frame, lenient)
        except OSError:
            if not lenient:
                raise
            rawmode, stride, palette, rows = self._blank()
        if palette:
            self.palette = ImagePalette.raw("RGB", palette)
        return rawmode, stride, palette, rows


    def _blank(self) -> Tuple[str, int, bytes, bytes]:
        """A picture whose data are too broken to give any pixel: all of it at index (colour) 0."""
        if self.mode == "RGB":
            stride = (3 * self.width + 3) & ~3
            return "BGR", stride, b"", bytes(stride * self.height)
        stride = (self.width + 3) & ~3
        return "P", stride, bytes(3), bytearray(stride * self.height)


class FcDecoder(ImageFile.PyDecoder):
    """Decodes the picture or frame named in the tile and hands the rows to Pillow's raw decoder."""

    _pulls_fd = True

    def decode(self, buffer: bytes) -> Tuple[int, int]:
        image, frame = self.args
        rawmode, stride, _, rows = image._fill(frame)
        # The DIB's rows: bottom row first, each padded to a multiple of 4 bytes. Rows of one index a pixel are
        # what Pillow keeps of a "P" image: they become the image's memory as they are (they belong to nobody
        # else); 1-, 4- and 24-bit rows are unpacked into it.
        if rawmode == "P":
            image.im = Image.frombuffer("P", image.size, rows, "raw", "P", stride, -1).im
        else:
            self.set_as_raw(rows, (rawmode, stride, -1))
        return -1, 0


def _accepts(kind: str):
    def accept(prefix: bytes) -> bool:
        return _fcpictures.kind_of_head(prefix[:12]) == kind

    return accept


def open_stacked_image(fp: Any) -> FcImageFile:
    """The picture opened with an IPQ file's frames stacked from the start (its frames are not looked at alone)."""
    image = FcImageFile.__new__(FcImageFile)
    image._opens_stacked = True
    image.__init__(fp)  # type: ignore[misc]
    return image


def _factory(fp: IO[bytes], filename: Union[str, bytes, os.PathLike, None] = None) -> FcImageFile:
    return FcImageFile(fp, filename)


def register_plugin(save_handlers: Any) -> None:
    """Registers the three formats with Pillow: recognition, extensions, MIME types, decoder and savers."""
    Image.register_decoder(DECODER, FcDecoder)
    for kind in FORMATS:
        Image.register_open(kind, _factory, _accepts(kind))
        Image.register_extensions(kind, list(EXTENSIONS[kind]))
        Image.register_mime(kind, MIME_TYPES[kind])
        Image.register_save(kind, save_handlers.SAVE[kind])
        if kind in save_handlers.SAVE_ALL:
            Image.register_save_all(kind, save_handlers.SAVE_ALL[kind])
