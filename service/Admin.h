// Administrative subcommands and the demo data of tolvane-service.
#pragma once

#include "Service.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace TolvaneService {

/// Runs one subcommand (args[0] is its name); prints results to out, problems to err;
/// returns the process exit status (0 success, 1 refused, 2 usage).
int RunAdmin(Context& ctx, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err);

/// Adds the demo accounts when they are missing.
void SeedDemo(Context& ctx);

/// Adds an account; false when the user exists or the password has no CP932 form.
bool AddUser(Context& ctx, const std::string& userId, const std::string& password,
             const std::string& mail);

/// Issues an initial-setting number for the user, valid for `lifetime` seconds, and puts its
/// mail in the outbox.
std::string IssueNumber(Context& ctx, const std::string& userId,
                        int64_t lifetime = kNumberLifetime);

}  // namespace TolvaneService
