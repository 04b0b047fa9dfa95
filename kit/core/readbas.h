// READBAS: the reader of the host's text files, by line or by comma-separated field. One
// file at a time, with a large buffer of its own.
#pragma once

#include "kit/core/kit_text.h"
#include "kit/core/memory.h"
#include "shared/pstring.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

inline constexpr std::size_t READBAS_BUFFER = 8704;
inline constexpr char READBAS_END[] = "\x1A"; // what every reader returns at the end

struct ReadBas {
    explicit ReadBas(DosFiles& dos) : file(dos) {}
    KitText file;
    std::uint8_t* buffer = nullptr; // null while no file is open
    PString<50> name;
    bool opened = false;
    char comment = '#';
};

void openfile(Kit& kit, std::string_view name);
void closefile(Kit& kit);
bool rb_at_end(Kit& kit);
// The next line, cut to max - 1 characters.
std::string rb_text(Kit& kit, std::size_t max);
// The next line without leading blanks and without a comment.
std::string rb_clean(Kit& kit, std::size_t max);
// The first character of the next line is '-' or 'Y'.
bool rb_flag(Kit& kit);
// The next line as a signed decimal number; 0 when it is none.
std::int32_t rb_int(Kit& kit);
void rb_stored(Kit& kit, SavedText& slot);
void rb_skip(Kit& kit, int lines);
// The next comma-separated field; a longer field keeps its first max - 1 characters and
// its last one.
std::string rb_field(Kit& kit, std::size_t max);
// A field upper-cased, one trailing backslash removed.
std::string rb_word(Kit& kit);
std::int32_t rb_number_field(Kit& kit);

bool is_readbas_end(std::string_view text);

} // namespace trevanti::kit
