// The writers' flat interface to JavaScript (the module fc_writers.wasm,
// loaded only when the page first edits): pictures encoded as `fcview encode`
// encodes them, and the layouts `fcview pack` and `fcview replace` write,
// from the same sources as fcview. Each call returns a record the module
// owns until it is released: Result 0 and the output, or FcRefused and one
// sentence, fcview's own words for the same refusal.
#pragma once
#include <cstddef>
#include <cstdint>

#include "web/core/viewer/fc_wasm.h"

constexpr int32_t FcDone = 0;
constexpr int32_t FcRefused = 1;

// One picture as the page's PNG reader gives it, as fcview's reader keeps it:
// colour type 0 (grey, 1 to 8 bits: the value is the index into the grey
// ramp), 3 (palette, 1 to 8 bits: the entries as stored, in their order) or
// 2 (true colour). The reader turns grey with alpha, RGBA and tRNS into type
// 2 (or refuses a pixel that is not fully opaque) before it calls.
struct FcPngPicture {
  int32_t Width;
  int32_t Height;
  int32_t ColourType;
  int32_t BitDepth;        // 1, 2, 4 or 8; 8 for type 2
  uint32_t PaletteCount;   // type 3: the entries stored, at most 256
  const uint8_t* Pixels;   // types 0 and 3: one index a pixel; type 2: red, green, blue; top row first
  uint32_t Palette[256];   // 0xRRGGBB
};

// An encoded file, or why there is none.
struct FcEncoded {
  int32_t Result;
  int32_t Picture;     // the picture (its index) whose PNG the refusal is about, else -1 (the output's)
  uint32_t Size;
  uint8_t* Bytes;
  const char* Message; // UTF-8; empty when done
};

// The bytes of an archive as `new Blob([Head, pieces...])` joins them: each
// piece is the replaced archive's own bytes (Source FcArchiveBytes, From its
// offset there) or the whole of input Source (a packed member by its index, a
// replacement by its index in the call).
constexpr uint32_t FcArchiveBytes = 0xFFFFFFFFu;

struct FcVfsPiece {
  double From;
  uint32_t Size;
  uint32_t Source;
};

struct FcVfsLayout {
  double Size;          // of the whole archive
  int32_t Result;
  int32_t Member;       // refused for this member's name (its index), else -1
  uint8_t* Head;        // header and directory: every member's offset and size
  uint32_t HeadSize;
  FcVfsPiece* Pieces;
  uint32_t PieceCount;
  const char* Message;  // UTF-8; with Member >= 0 it follows `member "NAME": `
};

// One member of a new archive: its size and its name's code page 932 bytes
// at names[NameAt, NameAt + NameLength).
struct FcPackMember {
  double Size;
  uint32_t NameAt;
  uint32_t NameLength;
};

// One member of an archive given new data of Size bytes (Entry: its directory index).
struct FcReplacement {
  double Size;
  uint32_t Entry;
  uint32_t Unused;
};

static_assert(sizeof(FcVfsPiece) == 16 && sizeof(FcPackMember) == 16 && sizeof(FcReplacement) == 16,
              "the page reads and writes 16-byte records");
#if defined(__wasm__)
static_assert(sizeof(FcPngPicture) == 1048 && offsetof(FcPngPicture, Pixels) == 20 &&
                  offsetof(FcPngPicture, Palette) == 24 && sizeof(FcEncoded) == 20 && sizeof(FcVfsLayout) == 40 &&
                  offsetof(FcVfsLayout, Message) == 32,
              "the page reads these offsets");
#endif

// `kind` FcIpf or FcMcg (one picture) or FcIpq (one frame a picture, in
// order); `level` FcDefaultLevel or FcSmallest, as fcview encode without and
// with --smallest (the same bytes). Never reduces colours; the file is
// decoded again and compared.
constexpr int32_t FcDefaultLevel = 0;
constexpr int32_t FcSmallest = 1;
FC_EXPORT("fc_encode")
FcEncoded* fc_encode(int32_t kind, const FcPngPicture* pictures, uint32_t count, int32_t level);
FC_EXPORT("fc_encoded_release") void fc_encoded_release(FcEncoded* encoded);

// The IPQ file `ipq` with frame `frame` (from 0) made of `picture` in the
// file's own palette, every other frame and offset kept (fcview replace of
// "#nnnnn.IPF" in an IPQ). A refusal's Picture is 0 when it is about the
// picture, -1 when about the IPQ file.
FC_EXPORT("fc_ipq_replace_frame")
FcEncoded* fc_ipq_replace_frame(const uint8_t* ipq, uint32_t size, int32_t frame, const FcPngPicture* picture);

// A new archive of the members in the order given (fcview pack; also every
// add, remove and rename, as the pack of the resulting list).
FC_EXPORT("fc_vfs_plan_pack")
FcVfsLayout* fc_vfs_plan_pack(const FcPackMember* members, uint32_t count, const uint8_t* names, uint32_t namesSize);

// The archive with members' data replaced (fcview replace), from its head
// and directory alone (`head`: its first 16 + 32 * count bytes) and its size.
FC_EXPORT("fc_vfs_plan_replace")
FcVfsLayout* fc_vfs_plan_replace(const uint8_t* head, uint32_t headSize, double archiveSize,
                                 const FcReplacement* replacements, uint32_t count);
FC_EXPORT("fc_vfs_layout_release") void fc_vfs_layout_release(FcVfsLayout* layout);
