// What pack and replace refuse, and the words for it, apart from anything of
// the system's: fcview words a member by its name as text around these, and
// the browser's writers module (web/core) returns them as they are.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "writers/vfs_writer.h"

namespace edits {

enum PackProblem : int32_t {
  PackFits = 0,
  PackNameLength,   // Entry's name is empty or longer than the field holds
  PackNameNotPlain, // Entry's name is not a plain file name
  PackNameTwice,    // Entry's name is Other's, ignoring case
  PackTooManyMembers,
  PackTooLarge,     // the archive would pass 4 GiB
};

struct PackCheck {
  PackProblem Problem = PackFits;
  size_t Entry = 0;
  size_t Other = 0;
};

// Checks every name (1 to 12 bytes, a plain file name, none twice ignoring
// case) and the count, then plans the archive (PlanVfsPack).
PackCheck CheckAndPlanPack(const std::vector<VfsPackMember>& members, VfsPlan* plan);

// True when the problem is one member's (its name goes before the cause).
bool IsMemberProblem(PackProblem problem);

// The cause in one sentence, without the member's name.
std::string PackProblemText(const PackCheck& check, const std::vector<VfsPackMember>& members);

// Why PlanVfsReplace refused, in one sentence.
std::string ReplaceProblemText(const VfsPlanOutcome& outcome);

} // namespace edits
