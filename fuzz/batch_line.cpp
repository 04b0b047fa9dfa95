// Any line of a batch file expands and parses without fault, within the line limit, into a
// command whose parts hold what the executor relies on.
#include "shell/batch.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool has_blank(std::string_view s) {
    return s.find_first_of(" \t") != std::string_view::npos;
}

void check(const trevanti::shell::Command& c) {
    using Kind = trevanti::shell::Command::Kind;
    for (const std::string& a : c.args)
        if (a.empty() || has_blank(a)) std::abort();
    for (const auto& r : c.redirections)
        if (r.path.empty() || has_blank(r.path)) std::abort();
    for (const auto& cond : c.conditions)
        if (cond.left.empty()) std::abort();
    if ((c.kind == Kind::Program || c.kind == Kind::Drive) && c.word.empty()) std::abort();
    if (c.kind == Kind::Builtin && c.builtin == nullptr) std::abort();
    if (c.kind == Kind::Drive && (c.word.size() != 2 || c.word[1] != ':')) std::abort();
    if (c.kind == Kind::Error && c.error.empty()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> params = {"T.BAT", "%1", "a b", "%%"};
    const trevanti::shell::ExpandSource source{
        params, size % 3, [](std::string_view name) -> std::optional<std::string> {
            if (name == "LONG") return std::string(5000, '%');
            if (name.size() == 1) return std::string(name) + "=%" + std::string(name) + "%";
            return std::nullopt;
        }};
    const std::string expanded = trevanti::shell::expand_line(line, source);
    if (expanded.size() > trevanti::shell::BATCH_LINE_MAX) std::abort();
    const trevanti::shell::Command first = trevanti::shell::parse_line(expanded);
    check(first);
    check(trevanti::shell::parse_line(line));
    // CALL parses its tail as a line of its own.
    check(trevanti::shell::parse_line(first.tail));
    return 0;
}
