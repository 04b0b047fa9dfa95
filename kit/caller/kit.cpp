/*
 * Sets up the kit's services on the given platform and provides console line output and message
 * macro expansion.
 */
#include "kit/kit.h"

namespace trevanti::kit {

Kit::Kit(KitPlatform platform)
    : os(platform), dos(platform.files, platform.clock, platform.console,
                        retry_count_from_environment(platform.env)),
      readbas(dos) {}

void Kit::local_line(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    os.console.write(line);
}

std::string Kit::expand(std::string_view text) {
    if (seams.expand_macros) return seams.expand_macros(text);
    std::string s(text.substr(0, 255));
    expand_message_params(params, s);
    // Filling in the parameters can lengthen the text, hence the second cut to 255.
    if (s.size() > 255) s.resize(255);
    return s;
}

} // namespace trevanti::kit
