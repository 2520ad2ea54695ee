"""Files written whole or not at all: each output goes to a temporary file beside its target first, is checked,
and only then takes its name; on any failure the temporary file is removed and nothing else is touched."""

from __future__ import annotations

import os
import tempfile
from typing import IO, Callable, Optional, Union

PathLike = Union[str, "os.PathLike[str]"]


def _umask() -> int:
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


def check_target(target: PathLike, overwrite: bool) -> None:
    """FileExistsError when the target exists and may not be replaced (or is a directory)."""
    if os.path.isdir(target):
        raise IsADirectoryError(f"{os.fspath(target)} is a directory")
    if os.path.lexists(target) and not overwrite:
        raise FileExistsError(f"{os.fspath(target)} exists; pass overwrite=True to replace it")


def write_file(target: PathLike, write: Callable[[IO[bytes]], None], overwrite: bool = False,
               check: Optional[Callable[[str], None]] = None) -> None:
    """Writes through ``write`` into a temporary file, runs ``check`` on it, then renames it to ``target``."""
    check_target(target, overwrite)
    folder = os.path.dirname(os.path.abspath(target))
    handle, temporary = tempfile.mkstemp(prefix=".fcpictures-", dir=folder)
    try:
        os.chmod(temporary, 0o666 & ~_umask())
        with os.fdopen(handle, "wb") as out:
            write(out)
        if check is not None:
            check(temporary)
        check_target(target, overwrite)
        os.replace(temporary, target)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise
