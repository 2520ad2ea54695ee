// The command line of fcview: its help text, and each command by its name
// (info, convert, list and extract have a file each; encode, pack and replace
// share pack_commands.cpp).
#include "fcview/commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "fcview/cli.h"
#include "fcview/pack_commands.h"
#include "fcview/platform.h"

namespace fcview {

namespace {

const char* const HelpText =
    "fcview: F&C's IPF, IPQ and MCG pictures and VFS archives on the command line.\n"
    "\n"
    "  fcview info FILE...\n"
    "      Kind, size, depth and frames of each picture.\n"
    "  fcview convert [--mode N | --all-frames] [--force] FILE OUT.png\n"
    "      The picture as a PNG file. For an IPQ file, --mode chooses what is shown:\n"
    "      1 all frames connected (the default), 2 the first, 3 the second,\n"
    "      4 or 0 the last frame. --all-frames writes every frame on its own, as\n"
    "      OUT-00001.png, OUT-00002.png, ... (frame 1 first; a trailing .png of OUT\n"
    "      is dropped before the number is added).\n"
    "  fcview convert [--all] [--jobs N] [--force] ARCHIVE OUTDIR/ [NAME...]\n"
    "      Every picture (or the named ones) of a VFS archive as PNG files in\n"
    "      OUTDIR, named after the member (NAME.png; every frame of an IPQ member\n"
    "      as NAME-00001.png, ...). Palette pictures become palette PNG files.\n"
    "      A picture file with OUTDIR/ gives the same for that one file. --all also\n"
    "      extracts the members that are not pictures. --jobs sets the number of\n"
    "      pictures decoded at once (default: the number of processors). A broken\n"
    "      member is reported by name and the rest are still written.\n"
    "  fcview list [--json] ARCHIVE\n"
    "      The members of a VFS archive, or the frames of an IPQ file, as a table\n"
    "      or as JSON. Names are shown as text (code page 932 decoded); a byte that\n"
    "      is no character there shows as %XX, and a '%' that would read as such\n"
    "      an escape as %25.\n"
    "  fcview extract [--force] ARCHIVE DIR [NAME...]\n"
    "      All or the named members into DIR (created when missing), under their\n"
    "      names as text; IPQ frames become stand-alone IPF files. A NAME matches\n"
    "      ignoring case and may be a pattern with * and ? ('*.IPF').\n"
    "  fcview encode [--smallest] [--force] IN.png OUT.ipf | IN.png OUT.mcg | IN.png... OUT.ipq\n"
    "      A picture made from PNG files (an IPQ takes one frame from each, in\n"
    "      order). IPF and IPQ hold at most 256 colours; MCG keeps a palette PNG's\n"
    "      depth (1, 4 or 8 bits) and makes other pictures 24-bit. Colours are never\n"
    "      reduced. The file is decoded again and compared before it is kept.\n"
    "      --smallest searches deeper for a file a little smaller, many times\n"
    "      slower; replace, Pillow and the page use the default search too.\n"
    "  fcview pack [--force] DIR|FILE... OUT.vfs\n"
    "      A VFS archive of the files in DIR (in name order) or of the files\n"
    "      given. Names must fit the archive: at most 12 bytes in code page 932.\n"
    "  fcview replace [--force] ARCHIVE OUT.vfs|OUT.ipq NAME=FILE...\n"
    "      A copy of ARCHIVE with the named members' bytes replaced by the files'.\n"
    "      All else stays byte for byte; only data offsets and sizes change. Of an\n"
    "      IPQ file, a frame (#00002.IPF) is replaced by a PNG whose colours are all\n"
    "      in the file's one palette; every other frame and offset stays.\n"
    "\n"
    "Outputs are written to temporary files first and take their names only when\n"
    "complete. An existing file is replaced only with --force; a name that is not\n"
    "a plain file name is refused. Exit status: 0 success, 1 failure (a line on\n"
    "stderr for each), 2 usage.\n";

} // namespace

int Main(int argc, char** argv) {
  const std::vector<std::string> arguments = ArgumentsAsUtf8(argc, argv);
  if (arguments.size() < 2) return Usage();
  const std::string command = arguments[1];
  const std::vector<std::string> args(arguments.begin() + 2, arguments.end());
  if (command == "--help" || command == "-h" || command == "help") {
    WriteText(stdout, HelpText);
    return ExitSuccess;
  }
  if (command == "info") return Info(args);
  if (command == "convert") return Convert(args);
  if (command == "list") return List(args);
  if (command == "extract") return Extract(args);
  if (command == "encode") return Encode(args);
  if (command == "pack") return Pack(args);
  if (command == "replace") return Replace(args);
  return Usage();
}

} // namespace fcview
