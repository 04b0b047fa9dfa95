// Whatever the sysop types as a directory, in whatever current directory: the completed
// directory starts from a root, so the door batch's CD lines work, and the node's files
// read back as written.
#include "install/install_files.h"
#include "shared/batch_files.h"
#include "shared/dos_directory.h"
#include "shared/node_config.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace trevanti;

namespace {

// A directory as a sysop types one, at most 40 characters: an optional drive, then names,
// separators (either slash), dots and blanks, in any mix.
std::string answer_from(std::string_view bytes) {
    static constexpr std::string_view PATH_CHARS = "ABCXYZabcxyz019-_ .\\/";
    std::string out;
    if (bytes.size() >= 2 && (static_cast<unsigned char>(bytes[0]) & 1) != 0) {
        out += static_cast<char>('A' + static_cast<unsigned char>(bytes[1]) % 26);
        out += ':';
        bytes.remove_prefix(2);
    }
    for (char c : bytes.substr(0, 38))
        out += PATH_CHARS[static_cast<unsigned char>(c) % PATH_CHARS.size()];
    return out;
}

void check_directory(std::string_view typed, std::string_view current) {
    const std::string dir = installer::ProductDirectoryWithBackslash(typed, current);
    if (dir.empty() || dir.back() != '\\') std::abort();
    const DriveDirectory split = SplitDriveDirectory(dir, 'C');
    if (split.Directory.empty() || split.Directory.front() != '\\') std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = bytes.find('\0');
    const std::string typed = answer_from(bytes.substr(0, cut));
    const std::string current =
        "C:\\" +
        (cut == std::string_view::npos ? std::string() : answer_from(bytes.substr(cut + 1)));
    check_directory(typed, current);

    installer::InstallAnswers answers;
    answers.board_name = typed;
    answers.product_directory = installer::ProductDirectoryWithBackslash(typed, current);
    installer::NodeAnswers node{static_cast<int>(size % 1000) + 1,
                                installer::PcboardDirectoryWithBackslash(typed, current), "BOARD"};
    const std::string written = NodeConfigLines(installer::InstalledNodeConfig(answers, node));
    NodeConfig back;
    if (ParseNodeConfig(written, back) != 0) std::abort();
    if (back.NodeNumber.view() != std::to_string(node.node)) std::abort();
    if (NodeDoorBatchLines(node.pcboard_directory, answers.product_directory, node.node,
                           node.board_batch, 'C')
            .size() != 18)
        std::abort();
    return 0;
}
