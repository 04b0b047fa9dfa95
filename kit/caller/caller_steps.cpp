/*
 * Replaces the kit's whole caller_side table with one that holds check_file_access.
 */
#include "kit/caller/caller_steps.h"

#include "kit/caller/file_security.h"
#include "kit/core/kit.h"

namespace trevanti::kit {

void connect_caller(Kit& kit) {
    kit.caller_side = CallerSteps{.check_file_access = check_file_access};
}

} // namespace trevanti::kit
