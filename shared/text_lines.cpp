/*
 * Builds CR LF text and blanks control bytes in host data.
 */
#include "shared/text_lines.h"

namespace trevanti {

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string BlankControlCharacters(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // Unsigned, because a byte above 127 held in a signed char is negative and would pass the
        // test below 32.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) c = ' ';
    }
    return result;
}

} // namespace trevanti
