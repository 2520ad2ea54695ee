"""A picture's bytes read from a stream: the headers when it is opened, the rest when its pixels are wanted.

The bytes go into the loader core's bounded buffer (at most 512 MiB), in pieces that double in size, until its
headers describe the picture; a picture therefore opens after its first 64 KiB in all but long IPQ files.
"""

from __future__ import annotations

from typing import IO, Any, Dict, Tuple, Union

from . import _fcpictures

_FIRST_PIECE = 64 << 10
_LATER_PIECE = 16 << 20


class PictureSource:
    """The bytes of one F&C picture, collected from its stream as far as they are needed."""

    def __init__(self, fp: IO[bytes]) -> None:
        self.bytes = _fcpictures.PictureBytes()
        self.complete = False
        piece = _FIRST_PIECE
        while True:
            data = fp.read(piece)
            if not data:
                self.bytes.finish()
                self.complete = True
                break
            self.bytes.feed(data)
            if self.bytes.probe():
                break
            piece = max(self.bytes.size, _FIRST_PIECE)
        self.description: Dict[str, Any] = self.bytes.describe()

    def read_rest(self, fp: IO[bytes]) -> None:
        """Collects the bytes after the headers (once); OSError when the whole picture is not there."""
        if self.complete:
            return
        fp.seek(self.bytes.size)
        while True:
            data = fp.read(_LATER_PIECE)
            if not data:
                break
            self.bytes.feed(data)
        self.bytes.finish()
        self.complete = True

    def decode(self, frame: int, lenient: bool = False) -> Tuple[str, int, bytes, Union[bytes, bytearray]]:
        """Raw mode, stride, RGB palette and bottom-up rows of the picture (-1) or of one IPQ frame; ``lenient``:
        pixel data cut short give what they hold."""
        return self.bytes.decode(frame, lenient)
