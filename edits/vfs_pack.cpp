/*
 * Wraps the pack and replace plans so each refusal comes back as one sentence. PlanPack prefixes
 * the member's name as text when the problem belongs to one member; PlanReplace words
 * PlanVfsReplace's outcome.
 */
#include "edits/vfs_pack.h"

#include "edits/names.h"
#include "edits/pack_rules.h"

namespace edits {

bool PlanPack(const std::vector<PackMember>& members, VfsPlan* plan, std::string* reason) {
  const PackCheck check = CheckAndPlanPack(members, plan);
  if (check.Problem == PackFits) return true;
  *reason = PackProblemText(check, members);
  if (IsMemberProblem(check.Problem)) {
    *reason = "member \"" + MemberText(members[check.Entry].Name) + "\": " + *reason;
  }
  return false;
}

bool PlanReplace(const InputRange& archive, const std::vector<Replacement>& replacements, VfsPlan* plan,
                 std::string* reason) {
  const VfsPlanOutcome outcome = PlanVfsReplace(archive, replacements, plan);
  *reason = ReplaceProblemText(outcome);
  return outcome.Result == VfsPlanned;
}

} // namespace edits
