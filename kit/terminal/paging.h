// The prompts that stop output after a screenful or before the screen goes on.
#pragma once

namespace trevanti::kit {

class Kit;

// After a screenful asks "More:"; true when output must stop (the answer, or the call ended).
bool page_check(Kit& kit);
// Asks "Press (Enter) to continue:" on a line of its own.
void wait_enter(Kit& kit);
// Asks for Enter when lines were shown since the last prompt, unless the caller is an expert.
void pause_if_needed(Kit& kit);

} // namespace trevanti::kit
