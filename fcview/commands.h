// The commands of fcview and their argument handling.
#pragma once

#include "fcview/cli.h"

#include <string>
#include <vector>

namespace fcview {

int Main(int argc, char** argv);

// The commands that read: each takes the arguments after its name and
// returns the exit status (the writing ones are in pack_commands.h).
int Info(const std::vector<std::string>& args);
int Convert(const std::vector<std::string>& args);
int List(const std::vector<std::string>& args);
int Extract(const std::vector<std::string>& args);

} // namespace fcview
