// fc_vfs_plan_pack and fc_vfs_plan_replace: the layouts fcview pack and
// replace write (edits/pack_rules.cpp, writers/vfs_writer.cpp), made from
// names and sizes alone, so that the page joins the bytes itself and the
// module never holds an archive.
#include <cstring>
#include <string>
#include <vector>

#include "edits/pack_rules.h"
#include "web/core/writers/fc_writers.h"

namespace {

// The copy is freed with delete[] by fc_vfs_layout_release.
char* CopyText(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// A refusal has size 0 and null Head and Pieces, which release deletes harmlessly.
FcVfsLayout* Refusal(const std::string& message, int32_t member = -1) {
  return new FcVfsLayout{0, FcRefused, member, nullptr, 0, nullptr, 0, CopyText(message)};
}

FcVfsLayout* Layout(const VfsPlan& plan) {
  auto* layout = new FcVfsLayout{static_cast<double>(plan.Size()), FcDone, -1, nullptr, 0, nullptr, 0, CopyText("")};
  layout->HeadSize = static_cast<uint32_t>(plan.Head.size());
  layout->Head = new uint8_t[plan.Head.size()];
  std::memcpy(layout->Head, plan.Head.data(), plan.Head.size());
  layout->PieceCount = static_cast<uint32_t>(plan.Pieces.size());
  // One spare entry keeps the allocation non-empty when the plan has no pieces.
  layout->Pieces = new FcVfsPiece[plan.Pieces.size() + 1];
  for (size_t i = 0; i < plan.Pieces.size(); ++i) {
    const VfsPiece& piece = plan.Pieces[i];
    // Only pieces from the archive keep their offset. Any other piece has From 0 and names, by
    // Source, the input it comes from.
    const bool own = piece.Source == VfsArchiveBytes;
    layout->Pieces[i] = FcVfsPiece{own ? static_cast<double>(piece.From) : 0, static_cast<uint32_t>(piece.Size),
                                   own ? FcArchiveBytes : static_cast<uint32_t>(piece.Source)};
  }
  return layout;
}

// A size as the planner takes it: one past the 32-bit fields stays too large.
size_t SizeOf(double size) { return size >= 0 && size < 0x1p32 ? static_cast<size_t>(size) : SIZE_MAX; }

} // namespace

FcVfsLayout* fc_vfs_plan_pack(const FcPackMember* members, uint32_t count, const uint8_t* names, uint32_t namesSize) {
  std::vector<VfsPackMember> taken;
  for (uint32_t i = 0; i < count; ++i) {
    const FcPackMember& m = members[i];
    // NameAt is compared first so that the subtraction cannot wrap. For example, with NameAt 10,
    // NameLength 5 and namesSize 12, 5 > 2 refuses the name.
    if (m.NameAt > namesSize || m.NameLength > namesSize - m.NameAt) return Refusal("a name lies outside the names given");
    const std::string name(reinterpret_cast<const char*>(names) + m.NameAt, m.NameLength);
    // Source i ties each member's piece to its position in the call.
    taken.push_back(VfsPackMember{name, VfsPiece{nullptr, SizeOf(m.Size), i}});
  }
  VfsPlan plan;
  const edits::PackCheck check = edits::CheckAndPlanPack(taken, &plan);
  if (check.Problem != edits::PackFits) {
    // Only a member-specific problem reports check.Entry as Member. Every other problem reports
    // -1.
    const bool named = edits::IsMemberProblem(check.Problem);
    return Refusal(edits::PackProblemText(check, taken), named ? static_cast<int32_t>(check.Entry) : -1);
  }
  return Layout(plan);
}

FcVfsLayout* fc_vfs_plan_replace(const uint8_t* head, uint32_t headSize, double archiveSize,
                                 const FcReplacement* replacements, uint32_t count) {
  std::vector<VfsReplacement> taken;
  for (uint32_t i = 0; i < count; ++i) {
    // Each replacement's piece is sourced by its index in the call, not by its Entry.
    taken.push_back(VfsReplacement{replacements[i].Entry, VfsPiece{nullptr, SizeOf(replacements[i].Size), i}});
  }
  // An archive size outside [0, 2^63), NaN included, is passed to the planner as 0.
  const uint64_t size = archiveSize >= 0 && archiveSize < 0x1p63 ? static_cast<uint64_t>(archiveSize) : 0;
  VfsPlan plan;
  const VfsPlanOutcome outcome = PlanVfsReplaceFromHead(InputRange{head, headSize}, size, taken, &plan);
  if (outcome.Result != VfsPlanned) return Refusal(edits::ReplaceProblemText(outcome));
  return Layout(plan);
}

// Frees what Layout or Refusal allocated, and ignores null.
void fc_vfs_layout_release(FcVfsLayout* layout) {
  if (layout == nullptr) return;
  delete[] layout->Head;
  delete[] layout->Pieces;
  delete[] layout->Message;
  delete layout;
}
