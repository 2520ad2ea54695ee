"""F&C archives: VFS archives, and IPQ files as archives of their frames (as the plug-in ``Merun`` shows them).

An archive opened from a path is memory-mapped, never read whole: listing reads its directory, and reading a
member reads that member's bytes. An archive can also come from memory (bytes, any buffer, a binary file object),
which is how an IPQ member of a VFS archive opens as the archive of its frames. Member names are shown as ``fcview list`` shows them (code page 932 decoded; a byte that is no
character there as ``%XX``) and kept as their exact bytes in :attr:`Member.raw_name`. New archives are written
byte for byte as ``fcview pack`` and ``fcview replace`` write them.
"""

from __future__ import annotations

import io
import mmap
import os
from dataclasses import dataclass
from typing import IO, Any, Dict, Iterable, Iterator, List, Mapping, Optional, Sequence, Tuple, Union

from PIL import Image

from . import _fcpictures, _saving
from ._writing import PathLike, check_target, write_file

Data = Union[bytes, bytearray, memoryview, PathLike]
Picture = Union[Image.Image, Data]  # a Pillow image, or a picture file's bytes or path
Source = Union[PathLike, bytes, bytearray, memoryview, mmap.mmap, IO[bytes]]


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

    def __init__(self, source: Source, name: Optional[str] = None) -> None:
        self.path: Optional[str] = None  #: the file's path, when the archive was opened from one
        self._map: Optional[mmap.mmap] = None
        if isinstance(source, (str, os.PathLike)):
            self.path = os.fspath(source)
            self.name: str = name or self.path  #: how messages name the archive
            self._data: Any = self._mapped(self.path)
        else:
            self.name = name or _name_of(source)
            self._data = _bytes_of(source)
            if len(self._data) == 0:
                raise OSError(f"{self.name} is empty: not a VFS archive or IPQ file")
        try:
            kind = _fcpictures.detect_archive(self._data)
            if kind is None:
                raise OSError(f"{self.name} is not a VFS archive or IPQ file")
            self.format: str = kind  #: "vfs" or "ipq"
            listed = self._call(_fcpictures.list_members, self._data, kind)
            self.members: List[Member] = [
                Member(_fcpictures.member_text(raw), raw, position, stored, size, method, index)
                for index, (raw, position, stored, size, method) in enumerate(listed)
            ]
        except BaseException:
            self.close()
            raise

    def _mapped(self, path: str) -> mmap.mmap:
        with open(path, "rb") as file:
            if os.fstat(file.fileno()).st_size == 0:
                raise OSError(f"{path} is empty: not a VFS archive or IPQ file")
            self._map = mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ)
        return self._map

    def _call(self, routine: Any, *args: Any, member: Optional["Member"] = None) -> Any:
        """A routine of the extension, its refusal made one sentence naming the archive (and the member)."""
        try:
            return routine(*args)
        except OSError as error:
            about = self.name if member is None else f"{self.name}, member {member.name},"
            raise OSError(f"{about} {error}") from None

    # ---- access

    def __enter__(self) -> "Archive":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        """Lets the archive's file go; the members already read stay valid."""
        if self._map is not None:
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
            raise KeyError(f"{self.name} has no member named {name}")
        return found

    def _find(self, name: str) -> Optional[Member]:
        matches = [m for m in self.members if "*" not in name and "?" not in name and _fcpictures.name_matches(name, m.name)]
        if len(matches) > 1:
            raise KeyError(f"{self.name} has more than one member named {name}; give its index")
        return matches[0] if matches else None

    def find(self, pattern: str) -> List[Member]:
        """The members a name or pattern (``*`` and ``?``; letters in either case) selects, as fcview selects them."""
        return [m for m in self.members if _fcpictures.name_matches(pattern, m.name)]

    def read(self, member: Union[Member, str, int]) -> bytes:
        """The member's bytes, as extraction writes them (an IPQ frame as a stand-alone IPF file)."""
        member = self._member(member)
        return self._call(_fcpictures.read_member, self._data, self.format, member.position, member=member)

    def open_picture(self, member: Union[Member, str, int]) -> Image.Image:
        """The member opened in Pillow (any picture format Pillow knows, F&C's included)."""
        return Image.open(io.BytesIO(self.read(member)))

    def open_archive(self, member: Union[Member, str, int]) -> "Archive":
        """The member opened as an archive of its own: an IPQ member as the archive of its frames (a VFS member
        as a VFS archive). Its :meth:`replaced` gives the bytes to put back with :meth:`replace`."""
        member = self._member(member)
        return Archive(self.read(member), name=f"{member.name} in {self.name}")

    def _member(self, member: Union[Member, str, int]) -> Member:
        return member if isinstance(member, Member) else self[member]

    # ---- extraction and writing

    def extract(self, folder: PathLike, members: Optional[Iterable[Union[Member, str]]] = None,
                overwrite: bool = False) -> List[str]:
        """Writes members (all, or those given by member, name or pattern) into ``folder`` under their names as
        text, as ``fcview extract`` does; gives the paths written. Every target is checked before any is written:
        a name that is not a plain file name (ValueError), two members that would take the same file (ValueError:
        neither is silently lost, nor renamed to a name no tool would put back; extract them one at a time), or
        an existing file without ``overwrite`` (FileExistsError)."""
        chosen = self._choose(members)
        targets: Dict[str, Member] = {}
        for member in chosen:
            if not _fcpictures.is_plain_name(member.name):
                raise ValueError(f"{self.name}, member {member.name}: \"{member.name}\" is not a plain file name")
            target = os.path.join(os.fspath(folder), member.name)
            earlier = targets.get(os.path.normcase(target))
            if earlier is not None:
                raise ValueError(f"{self.name} holds two members named {member.name} (numbers {earlier.index + 1} "
                                 f"and {member.index + 1}); extract them one at a time into different folders")
            check_target(target, overwrite)
            targets[os.path.normcase(target)] = member
        os.makedirs(folder, exist_ok=True)
        written = []
        for member in chosen:
            data = self.read(member)
            target = os.path.join(os.fspath(folder), member.name)
            write_file(target, lambda out: out.write(data), overwrite)
            written.append(target)
        return written

    def _choose(self, members: Optional[Iterable[Union[Member, str]]]) -> List[Member]:
        if members is None:
            return list(self.members)
        chosen: Dict[int, Member] = {}
        for wanted in members:
            selected = [wanted] if isinstance(wanted, Member) else self.find(wanted)
            if not selected:
                raise KeyError(f"{self.name} has no member named {wanted}")
            for member in selected:
                chosen[member.index] = member
        return [chosen[index] for index in sorted(chosen)]

    def replace(self, out: PathLike, replacements: Mapping[Union[str, Member], Picture], overwrite: bool = False) -> None:
        """Writes a copy of this archive to ``out`` with the named members replaced, byte for byte as ``fcview
        replace`` writes it (see :meth:`replaced` for what a member takes)."""
        if self.format == "ipq":
            data = self.replaced(replacements)
            write_file(out, lambda file: file.write(data), overwrite, _reads_back_as(out, data))
            return
        plan = self._plan(replacements)
        _write_plan(plan, out, overwrite, len(self.members))

    def replaced(self, replacements: Mapping[Union[str, Member], Picture]) -> bytes:
        """The bytes :meth:`replace` would write. In a VFS archive a member takes the bytes given (bytes, or a
        file's path), or a Pillow image encoded in the member's own picture format as ``fcview encode`` makes
        it (an IPQ member from the image's frames, at their offsets); all else is kept, only data offsets and
        sizes change. In an IPQ file a frame (``#00002.IPF``) takes a picture (a Pillow image, or a picture
        file's bytes or path) whose colours must all be in the file's one palette; every other frame and offset
        is kept."""
        if self.format == "ipq":
            return self._replace_frames(self._pairs(replacements))
        out = io.BytesIO()
        self._plan(replacements).write_to(out)
        return out.getvalue()

    def _pairs(self, replacements: Mapping[Union[str, Member], Picture]) -> List[Tuple[Member, Picture]]:
        pairs = []
        seen = set()
        for name, given in replacements.items():
            member = self._member(name)
            if member.index in seen:
                raise ValueError(f"{self.name}: member {member.name} is replaced twice")
            seen.add(member.index)
            pairs.append((member, given))
        return pairs

    def _plan(self, replacements: Mapping[Union[str, Member], Picture]) -> "_fcpictures.ArchivePlan":
        pieces = [(member.index, self._member_bytes(member, given)) for member, given in self._pairs(replacements)]
        try:
            return _fcpictures.plan_replace(self._data, pieces)
        except ValueError as error:
            raise ValueError(f"{self.name} cannot be rewritten: {error}") from None

    def _member_bytes(self, member: Member, given: Picture) -> Union[bytes, bytearray, memoryview, mmap.mmap]:
        """A VFS member's new bytes: as given, or a Pillow image encoded in the member's own picture format."""
        if not isinstance(given, Image.Image):
            return _data(given)
        kind = _fcpictures.kind_of_head(self.read(member)[:12])
        if kind is None:
            raise ValueError(f"{self.name}, member {member.name}: it is no IPF, IPQ or MCG picture, so a Pillow "
                             "image cannot be encoded for it; give its new bytes")
        encoded = io.BytesIO()
        try:
            given.save(encoded, format=kind, save_all=kind == "IPQ")
        except ValueError as error:
            raise ValueError(f"{self.name}, member {member.name}: {error}") from None
        return encoded.getvalue()

    def _replace_frames(self, frames: List[Tuple[Member, Picture]]) -> bytes:
        """Each frame made anew in turn, as fcview replace does."""
        data = bytes(self._data)
        for member, given in frames:
            source = os.fspath(given) if isinstance(given, (str, os.PathLike)) else f"the picture for {member.name}"
            with _opened(given) as image:
                picture = _saving.picture_of(image, source + " ")
            data = _fcpictures.replace_frame(data, member.position, picture, self.name, source)
        return data


def open_archive(source: Source) -> Archive:
    """Opens a VFS archive or an IPQ file (as the archive of its frames ``#00001.IPF``, ``#00002.IPF``, ...)
    from a path, from bytes or another buffer, or from a binary file object (read from where it stands).

    OSError naming the archive when it is neither, or its directory is damaged.
    """
    return Archive(source)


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
    try:
        plan = _fcpictures.plan_pack([(_fcpictures.member_bytes(name), data) for name, data in named])
    except ValueError as error:
        raise ValueError(f"{os.fspath(out)} cannot be packed: {error}") from None
    _write_plan(plan, out, overwrite, len(named))


def _name_of(source: Any) -> str:
    """How messages name an archive given in memory: its file object's name, else what it is."""
    name = getattr(source, "name", None)
    return os.fspath(name) if isinstance(name, (str, os.PathLike)) else "the archive given in memory"


def _bytes_of(source: Any) -> Any:
    """The archive's bytes: a buffer as it is (nothing copied), a file object's bytes from where it stands."""
    if hasattr(source, "read"):
        data = source.read()
        if not isinstance(data, (bytes, bytearray)):
            raise TypeError("open_archive takes a file object opened in binary mode")
        return data
    try:
        return memoryview(source).cast("B")
    except TypeError:
        raise TypeError(f"open_archive takes a path, bytes, a buffer or a binary file object, not "
                        f"{type(source).__name__}") from None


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
    if not isinstance(data, (str, os.PathLike)):
        raise TypeError(f"a member's new data are bytes, a file's path or (for a picture) a Pillow image, not "
                        f"{type(data).__name__}")
    with open(data, "rb") as file:
        if os.fstat(file.fileno()).st_size == 0:
            return b""
        return mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ)


def _reads_back_as(out: PathLike, data: bytes):
    def check(written: str) -> None:
        with open(written, "rb") as file:
            if file.read() != data:
                raise OSError(f"{os.fspath(out)}: the file written does not read back as made; nothing was kept")

    return check


def _write_plan(plan: "_fcpictures.ArchivePlan", out: PathLike, overwrite: bool, members: int) -> None:
    def check(written: str) -> None:
        with open(written, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as data:
            listed = _fcpictures.list_members(data, "vfs") if _fcpictures.detect_archive(data) == "vfs" else None
            if not plan.matches(data) or listed is None or len(listed) != members:
                raise OSError(f"{os.fspath(out)}: the archive written does not read back as planned; nothing was kept")

    write_file(out, plan.write_to, overwrite, check)
