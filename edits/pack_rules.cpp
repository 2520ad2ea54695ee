/*
 * Checks the members to be packed before any archive is planned, and turns each refusal into one
 * sentence. CheckAndPlanPack first caps the count. It then runs each name through NameProblem and
 * a case-folded hash of the names already seen, and stops at the first problem. Only when every
 * name passes does it hand the list to PlanVfsPack, mapping that outcome onto the same PackProblem
 * values. PackProblemText and ReplaceProblemText word a PackCheck or a replace outcome; callers
 * put the member's name in front only when IsMemberProblem says the problem belongs to one member.
 */
#include "edits/pack_rules.h"

#include <unordered_map>

#include "archive/path_text.h"

namespace edits {

namespace {

// Upper-cases every byte in 'a'..'z' and leaves all others, so "abc.ipf" and "ABC.IPF" fold to the
// same key.
std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return folded;
}

// Code page 932's lead bytes (as IsCp932LeadByte of archives.h; this file is
// also built into the browser's module, without archives.cpp).
bool IsLeadByte(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

PackProblem NameProblem(const std::string& name) {
  // An empty name and a name longer than VfsLongestName are both PackNameLength; the length is
  // counted in bytes, not characters.
  if (name.empty() || name.size() > VfsLongestName) return PackNameLength;
  // The NUL test comes first because IsPlainFileName is given a C string and would see only the
  // bytes before an embedded NUL.
  if (name.find('\0') != std::string::npos || !IsPlainFileName(name.c_str(), IsLeadByte)) return PackNameNotPlain;
  return PackFits;
}

// Entries are counted from zero in the code but from one in messages, so entry 0 reads "1".
std::string MemberNumber(size_t entry) { return std::to_string(entry + 1); }

} // namespace

PackCheck CheckAndPlanPack(const std::vector<VfsPackMember>& members, VfsPlan* plan) {
  PackCheck check;
  // The count is checked before any name is hashed; Entry stays 0 for this refusal.
  if (members.size() > VfsMostEntries) {
    check.Problem = PackTooManyMembers;
    return check;
  }
  // A hash of the names seen: 65535 members are checked at once, not pairwise.
  std::unordered_map<std::string, size_t> seen;
  // Reserving for every member up front keeps the map from rehashing while names are added.
  seen.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    // Entry is set before each check so that any return below names the member that failed.
    check.Entry = i;
    check.Problem = NameProblem(members[i].Name);
    if (check.Problem != PackFits) return check;
    // The key is the folded name and the value is the first index that held it. With "a.ipf" at 0
    // and "A.IPF" at 3, the check returns Entry 3 and Other 0.
    const auto added = seen.emplace(Folded(members[i].Name), i);
    if (!added.second) {
      check.Problem = PackNameTwice;
      check.Other = added.first->second;
      return check;
    }
  }
  // Reached only when every name passes; the plan may still refuse for the count or the size.
  const VfsPlanOutcome outcome = PlanVfsPack(members, plan);
  check.Entry = outcome.Entry;
  // Any outcome other than planned or too many members is reported as PackTooLarge.
  check.Problem = outcome.Result == VfsPlanned          ? PackFits
                  : outcome.Result == VfsTooManyMembers ? PackTooManyMembers
                                                        : PackTooLarge;
  return check;
}

bool IsMemberProblem(PackProblem problem) {
  return problem == PackNameLength || problem == PackNameNotPlain || problem == PackNameTwice;
}

std::string PackProblemText(const PackCheck& check, const std::vector<VfsPackMember>& members) {
  switch (check.Problem) {
    case PackFits: return std::string();
    case PackNameLength:
      // Reports the byte count, so six double-byte characters plus one ASCII byte read as 13.
      // Entry must index the same list that was checked.
      return "a member name takes 1 to 12 bytes of code page 932; this one takes " +
             std::to_string(members[check.Entry].Name.size());
    case PackNameNotPlain: return "is not a plain file name";
    case PackNameTwice: return "given twice (names are compared ignoring case)";
    case PackTooManyMembers: return "a VFS archive holds at most 65535 members";
    // Reached for PackTooLarge and for any value not listed above.
    default: return "the members come to more than the 4 GiB a VFS archive can address";
  }
}

// Gives empty text only for VfsPlanned; Entry and Other are shown counted from one.
std::string ReplaceProblemText(const VfsPlanOutcome& outcome) {
  switch (outcome.Result) {
    case VfsPlanned: return std::string();
    case VfsNotAnArchive: return "not a VFS archive";
    case VfsDirectoryPastEnd: return "the directory runs past the end of the archive";
    case VfsMemberOutside: return "member " + MemberNumber(outcome.Entry) + " lies outside the archive's data";
    case VfsMembersShareBytes:
      return "members " + MemberNumber(outcome.Entry) + " and " + MemberNumber(outcome.Other) +
             " share bytes; replacing one would change the other";
    case VfsNoSuchEntry: return "no member " + MemberNumber(outcome.Entry);
    default: return "the archive would grow past the 4 GiB a VFS archive can address";
  }
}

} // namespace edits
