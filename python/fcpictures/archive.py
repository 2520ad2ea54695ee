"""F&C archives: VFS archives, and IPQ files as archives of their frames (as the plug-in ``Merun`` shows them).

An archive is memory-mapped, never read whole: listing reads its directory, and reading a member reads that
member's bytes. Member names are shown as ``fcview list`` shows them (code page 932 decoded; a byte that is no
character there as ``%XX``) and kept as their exact bytes in :attr:`Member.raw_name`. New archives are written
byte for byte as ``fcview pack`` and ``fcview replace`` write them.
"""

from __future__ import annotations

import io
import mmap
import os
from dataclasses import dataclass
from typing import IO, Dict, Iterable, Iterator, List, Mapping, Optional, Sequence, Tuple, Union

from PIL import Image

from . import _fcpictures, _saving
from ._writing import PathLike, check_target, write_file

Data = Union[bytes, bytearray, memoryview, PathLike]
Picture = Union[Image.Image, Data]  # a Pillow image, or a picture file's bytes or path


@dataclass(frozen=True)
class Member:
    """One member of an archive, as ``fcview list --json`` describes it."""

    name: str  #: the name as text: code page 932 decoded, undecodable bytes as %XX
    raw_name: bytes  #: the name's bytes as the archive stores them
    position: int  #: where the member is listed in the file (its directory entry, or its frame index)
    stored_size: int  #: bytes it takes in the archive
    size: int  #: bytes once extracted
    method: str  #: the storage method tag
    index: int  #: its place in the archive's order


class Archive:
    """An open VFS archive or IPQ file: its members, in order, iterable, and readable one by one.

    Use it as a context manager, or call :meth:`close` when done.
    """

    def __init__(self, path: PathLike) -> None:
        self.path = os.fspath(path)
        with open(self.path, "rb") as file:
            size = os.fstat(file.fileno()).st_size
            if size == 0:
                raise OSError(f"{self.path} is empty: not a VFS archive or IPQ file")
            self._map = mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ)
        try:
            kind = _fcpictures.detect_archive(self._map)
            if kind is None:
                raise OSError(f"{self.path} is not a VFS archive or IPQ file")
            self.format: str = kind  #: "vfs" or "ipq"
            self.members: List[Member] = [
                Member(_fcpictures.member_text(raw), raw, position, stored, size, method, index)
                for index, (raw, position, stored, size, method) in enumerate(_fcpictures.list_members(self._map, kind))
            ]
        except BaseException:
            self._map.close()
            raise

    # ---- access

    def __enter__(self) -> "Archive":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        """Lets the archive's file go; the members already read stay valid."""
        self._map.close()

    def __iter__(self) -> Iterator[Member]:
        return iter(self.members)

    def __len__(self) -> int:
        return len(self.members)

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and self._find(name) is not None

    def __getitem__(self, name: Union[str, int]) -> Member:
        """The member with this name (letters in either case) or at this index; KeyError when there is none."""
        if isinstance(name, int):
            return self.members[name]
        found = self._find(name)
        if found is None:
            raise KeyError(f"no member named {name}")
        return found

    def _find(self, name: str) -> Optional[Member]:
        matches = [m for m in self.members if "*" not in name and "?" not in name and _fcpictures.name_matches(name, m.name)]
        if len(matches) > 1:
            raise KeyError(f"more than one member is named {name}")
        return matches[0] if matches else None

    def find(self, pattern: str) -> List[Member]:
        """The members a name or pattern (``*`` and ``?``; letters in either case) selects, as fcview selects them."""
        return [m for m in self.members if _fcpictures.name_matches(pattern, m.name)]

    def read(self, member: Union[Member, str, int]) -> bytes:
        """The member's bytes, as extraction writes them (an IPQ frame as a stand-alone IPF file)."""
        member = self._member(member)
        return _fcpictures.read_member(self._map, self.format, member.position)

    def open_picture(self, member: Union[Member, str, int]) -> Image.Image:
        """The member opened in Pillow (any picture format Pillow knows, F&C's included)."""
        return Image.open(io.BytesIO(self.read(member)))

    def _member(self, member: Union[Member, str, int]) -> Member:
        return member if isinstance(member, Member) else self[member]

    # ---- extraction and writing

    def extract(self, folder: PathLike, members: Optional[Iterable[Union[Member, str]]] = None,
                overwrite: bool = False) -> List[str]:
        """Writes members (all, or those given by member, name or pattern) into ``folder`` under their names as
        text, as ``fcview extract`` does; gives the paths written. Everything is checked before anything is
        written: a name that is not a plain file name (ValueError), or an existing file without ``overwrite``."""
        chosen = self._choose(members)
        targets = []
        for member in chosen:
            if not _fcpictures.is_plain_name(member.name):
                raise ValueError(f"member {member.name}: refused: \"{member.name}\" is not a plain file name")
            target = os.path.join(os.fspath(folder), member.name)
            check_target(target, overwrite)
            targets.append(target)
        os.makedirs(folder, exist_ok=True)
        for member, target in zip(chosen, targets):
            data = self.read(member)
            write_file(target, lambda out: out.write(data), overwrite)
        return targets

    def _choose(self, members: Optional[Iterable[Union[Member, str]]]) -> List[Member]:
        if members is None:
            return list(self.members)
        chosen: Dict[int, Member] = {}
        for wanted in members:
            selected = [wanted] if isinstance(wanted, Member) else self.find(wanted)
            if not selected:
                raise KeyError(f"no member named {wanted}")
            for member in selected:
                chosen[member.index] = member
        return [chosen[index] for index in sorted(chosen)]

    def replace(self, out: PathLike, replacements: Mapping[Union[str, Member], Picture], overwrite: bool = False) -> None:
        """Writes a copy of this archive to ``out`` with the named members replaced, byte for byte as ``fcview
        replace`` writes it. In a VFS archive a member takes the bytes given (bytes, or a file's path): all else
        is kept, only data offsets and sizes change. In an IPQ file a frame (``#00002.IPF``) takes a picture (a
        Pillow image, or a picture file's bytes or path) whose colours must all be in the file's one palette;
        every other frame and offset is kept."""
        pairs = []
        seen = set()
        for name, given in replacements.items():
            member = self._member(name)
            if member.index in seen:
                raise ValueError(f"member {member.name} is replaced twice")
            seen.add(member.index)
            pairs.append((member, given))
        if self.format == "ipq":
            self._replace_frames(out, pairs, overwrite)
            return
        plan = _fcpictures.plan_replace(self._map, [(member.index, _data(data)) for member, data in pairs])
        _write_plan(plan, out, overwrite, len(self.members))

    def _replace_frames(self, out: PathLike, frames: List[Tuple[Member, Picture]], overwrite: bool) -> None:
        """Each frame made anew in turn, as fcview replace does, and the file written and read back."""
        data = bytes(self._map)
        for member, given in frames:
            source = os.fspath(given) if isinstance(given, (str, os.PathLike)) else f"the picture for {member.name}"
            with _opened(given) as image:
                picture = _saving.picture_of(image, source + " ")
            data = _fcpictures.replace_frame(data, member.position, picture, self.path, source)

        def check(written: str) -> None:
            with open(written, "rb") as file:
                if file.read() != data:
                    raise OSError(f"{os.fspath(out)}: the file written does not read back as made; nothing was kept")

        write_file(out, lambda file: file.write(data), overwrite, check)


def open_archive(path: PathLike) -> Archive:
    """Opens a VFS archive or an IPQ file (as the archive of its frames ``#00001.IPF``, ``#00002.IPF``, ...).

    OSError when the file is neither, or its directory is damaged.
    """
    return Archive(path)


def pack_archive(out: PathLike, members: Union[PathLike, Sequence[PathLike], Mapping[str, Data]],
                 overwrite: bool = False) -> None:
    """Writes a new VFS archive to ``out``, byte for byte as ``fcview pack`` writes it, from a folder (its files
    in name order), a list of files (under their file names), or a mapping of member names to bytes or paths.

    Names are text as fcview shows them and must fit the archive: at most 12 bytes in code page 932 (ValueError).
    """
    if isinstance(members, Mapping):
        named = [(name, _data(data)) for name, data in members.items()]
    else:
        if isinstance(members, (str, os.PathLike)):
            folder = os.fspath(members)
            paths = [os.path.join(folder, name) for name in sorted(os.listdir(folder))]
        else:
            paths = [os.fspath(path) for path in members]
        for path in paths:
            if os.path.isdir(path):
                raise ValueError(f"{path} is a directory; a VFS archive holds no directories")
        named = [(os.path.basename(path), _data(path)) for path in paths]
    plan = _fcpictures.plan_pack([(_fcpictures.member_bytes(name), data) for name, data in named])
    _write_plan(plan, out, overwrite, len(named))


def _opened(given: Picture) -> Image.Image:
    """The picture as a Pillow image: an image given is used as it is (a copy, so closing it leaves the caller's)."""
    if isinstance(given, Image.Image):
        return given.copy()
    if isinstance(given, (bytes, bytearray, memoryview)):
        return Image.open(io.BytesIO(bytes(given)))
    return Image.open(given)


def _data(data: Data) -> Union[bytes, bytearray, memoryview, mmap.mmap]:
    """Bytes as given, or a file's bytes through a read-only map (an empty file as no bytes)."""
    if isinstance(data, (bytes, bytearray, memoryview)):
        return data
    with open(data, "rb") as file:
        if os.fstat(file.fileno()).st_size == 0:
            return b""
        return mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ)


def _write_plan(plan: "_fcpictures.ArchivePlan", out: PathLike, overwrite: bool, members: int) -> None:
    def check(written: str) -> None:
        with open(written, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as data:
            listed = _fcpictures.list_members(data, "vfs") if _fcpictures.detect_archive(data) == "vfs" else None
            if not plan.matches(data) or listed is None or len(listed) != members:
                raise OSError(f"{os.fspath(out)}: the archive written does not read back as planned; nothing was kept")

    write_file(out, plan.write_to, overwrite, check)
