"""F&C's IPF, IPQ and MCG pictures in Pillow, and their VFS archives, from the code of the Susie plug-ins.

Importing the package registers the Pillow plug-in (:func:`register` does it again, explicitly)::

    import fcpictures
    from PIL import Image

    with Image.open("sunset.ipf") as picture:       # recognised by content
        picture.save("sunset.png")                  # mode P with its palette, as fcview convert writes it
    with Image.open("waves.ipq") as frames:         # n_frames, seek(), tell(); info["offset"] per frame
        frames.seek(1)
    stacked = fcpictures.open_stacked("waves.ipq")  # all frames stacked, the first on top (display mode 1)
    picture.save("copy.mcg", bits=4)                # as fcview encode makes it; colours never reduced

    with fcpictures.open_archive("pictures.vfs") as archive:
        for member in archive:                      # names as fcview list shows them
            print(member.name, member.size)
        archive.open_picture("CASTLE.IPF").save("castle.png")
        archive.replace("patched.vfs", {"CASTLE.IPF": open("castle.ipf", "rb").read()})
    with fcpictures.open_archive("waves.ipq") as frames:  # one frame in the file's own palette, the rest kept
        frames.replace("patched.ipq", {"#00002.IPF": "edited.png"})

Broken or hostile input raises an exception carrying the loader's one-sentence cause: ``PIL.UnidentifiedImageError``
for what is no F&C picture, ``OSError`` (``MemoryError``) for damaged data, ``ValueError`` for what cannot be saved.
"""

from __future__ import annotations

import os
from typing import IO, Union

from PIL import Image, UnidentifiedImageError

from . import _pillow, _saving
from ._pillow import EXTENSIONS, FORMATS, MIME_TYPES, FcImageFile
from .archive import Archive, Member, open_archive, pack_archive

__all__ = ["Archive", "EXTENSIONS", "FORMATS", "FcImageFile", "MIME_TYPES", "Member", "open_archive",
           "open_stacked", "pack_archive", "register"]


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


register()
