#include "install/installer.h"

#include "install/install_files.h"
#include "platform/runtime_error.h"
#include "shared/batch_files.h"
#include "shared/dos_directory.h"
#include "toolkit/colour_schemes.h"
#include "toolkit/field.h"
#include "toolkit/keys.h"
#include "toolkit/prompts.h"

#include <string>

namespace trevanti::installer {

namespace {

struct Question {
    const char* prompt;
    int x;
    int y;
    int width;
};

// The questions in the order asked; the screen keeps the earlier answers in view.
constexpr Question BBS_NAME = {"Enter your BBS name: ", 5, 5, 50};
constexpr Question PRODUCT_DIRECTORY = {"Path of your Trevanti directory: ", 5, 11, 40};
constexpr Question NODE_COUNT = {"How many BBS nodes are you running? ", 5, 13, 2};
constexpr Question GOODBYE = {"Would you like to enable the Goodbye option from Trevanti? ", 5, 15,
                              1};
constexpr Question STACKING = {"Would you like to enable internal command stacking? ", 5, 16, 1};
constexpr Question CONFIRM = {
    "All existing config files and batch files will be deleted! Continue (Y/N)? ", 1, 18, 1};
constexpr Question PCBOARD_DIRECTORY = {"PCBoard Directory for Node ", 5, 18, 40};
constexpr Question BOARD_BATCH = {"PCBoard Batch File for Node ", 5, 19, 40};

// Why a directory answer is asked again, centred on this row until a key is pressed.
constexpr int REFUSAL_ROW = 24;
constexpr const char* MISSING_TAIL = " does not exist - press any key";
// The batch lines and TR<n>.CNF split at blanks: such a directory could never be reached.
constexpr const char* BLANKS_REFUSED =
    "A directory for a DOS batch cannot hold blanks - press any key";

constexpr int MIN_NODES = 1;
constexpr int MAX_NODES = 1000;

constexpr int TITLE_ROW = 2;
constexpr const char* TITLE =
    "\xCD\xCD Trevanti Config File Installation Utility (02-01-91) \xCD\xCD";

using toolkit::BLACK, toolkit::CYAN, toolkit::WHITE, toolkit::YELLOW;

bool ask_text(toolkit::Screen& screen, const Question& q, std::string& value, bool upper,
              std::string_view prompt) {
    return toolkit::prompt_text(screen, q.x, q.y, prompt, value, q.width, upper) !=
           toolkit::KEY_ESC;
}

bool ask_text(toolkit::Screen& screen, const Question& q, std::string& value, bool upper) {
    return ask_text(screen, q, value, upper, q.prompt);
}

bool ask_yes_no(toolkit::Screen& screen, const Question& q, bool& answer) {
    return toolkit::prompt_yes_no(screen, q.x, q.y, q.prompt, answer) != toolkit::KEY_ESC;
}

// An answer the batch lines cannot carry; the sysop is told and asked again.
bool holds_blank(std::string_view answer) {
    return answer.find(' ') != std::string_view::npos;
}

void refuse(toolkit::Screen& screen, std::string_view why) {
    toolkit::show_message(screen, REFUSAL_ROW, why, toolkit::PROMPT_COLOURS.message);
}

void refuse_missing(toolkit::Screen& screen, std::string_view directory) {
    refuse(screen, std::string(directory) + MISSING_TAIL);
}

// The product directory, asked until it is there: the node batch changes to it and starts
// the menu in it. The current directory is offered each time; false on Esc.
bool ask_product_directory(toolkit::Screen& screen, platform::FileSystem& fs,
                           InstallAnswers& answers) {
    const std::string current = fs.current_directory();
    for (;;) {
        std::string product = current;
        if (!ask_text(screen, PRODUCT_DIRECTORY, product, true)) return false;
        // A current directory longer than the field shows cut; taken as it is, it is meant
        // whole.
        const std::size_t width = PRODUCT_DIRECTORY.width;
        if (current.size() > width && product == current.substr(0, width)) product = current;
        if (holds_blank(product)) {
            refuse(screen, BLANKS_REFUSED);
            continue;
        }
        answers.product_directory = ProductDirectoryWithBackslash(product, current);
        if (DirectoryPresent(fs, answers.product_directory)) return true;
        refuse_missing(screen, product.empty() ? answers.product_directory : product);
    }
}

// Questions 1 to 5 and the confirmation; false when the sysop left with Esc or said No.
bool ask_answers(toolkit::Screen& screen, platform::FileSystem& fs, InstallAnswers& answers) {
    if (!ask_text(screen, BBS_NAME, answers.board_name, false)) return false;
    if (!ask_product_directory(screen, fs, answers)) return false;
    // Any character may be typed, so that letters get the "not a number" message.
    if (toolkit::prompt_number(screen, NODE_COUNT.x, NODE_COUNT.y, NODE_COUNT.prompt,
                               answers.node_count, NODE_COUNT.width, MIN_NODES, MAX_NODES,
                               toolkit::PROMPT_COLOURS, '*') == toolkit::KEY_ESC)
        return false;
    if (!ask_yes_no(screen, GOODBYE, answers.goodbye)) return false;
    if (!ask_yes_no(screen, STACKING, answers.stacking)) return false;
    bool go_on = false;
    return ask_yes_no(screen, CONFIRM, go_on) && go_on;
}

// The node's PCBoard directory, asked until it names a directory that is there; false on
// Esc. An empty answer is asked again too: the batch file needs the node's directory. So is
// one that, completed, would not fit line 14 of TR<n>.CNF whole.
bool ask_pcboard_directory(toolkit::Screen& screen, platform::FileSystem& fs, NodeAnswers& node) {
    const std::string prompt = PCBOARD_DIRECTORY.prompt + std::to_string(node.node) + ": ";
    const std::string current = fs.current_directory();
    for (;;) {
        std::string answer;
        if (!ask_text(screen, PCBOARD_DIRECTORY, answer, true, prompt)) return false;
        if (holds_blank(answer)) {
            refuse(screen, BLANKS_REFUSED);
            continue;
        }
        node.pcboard_directory = PcboardDirectoryWithBackslash(answer, current);
        const bool fits =
            node.pcboard_directory.size() <= decltype(NodeConfig::NodeDirectory)::CAPACITY;
        if (!node.pcboard_directory.empty() && fits && DirectoryPresent(fs, node.pcboard_directory))
            return true;
        // An empty answer names no directory at all; one too long for TR<n>.CNF is not
        // looked for.
        if (!answer.empty() && fits) refuse_missing(screen, answer);
    }
}

bool ask_node(toolkit::Screen& screen, platform::FileSystem& fs, NodeAnswers& node) {
    screen.clear_rows(PCBOARD_DIRECTORY.y, PCBOARD_DIRECTORY.y, WHITE, BLACK);
    node.board_batch = DefaultBoardBatch(node.node);
    if (!ask_pcboard_directory(screen, fs, node)) return false;
    const std::string prompt = BOARD_BATCH.prompt + std::to_string(node.node) + ": ";
    return ask_text(screen, BOARD_BATCH, node.board_batch, true, prompt);
}

} // namespace

std::string CannotWriteHere(platform::FileSystem& fs) {
    // Made as node 1's file is made, and dropped: a file of that name stays as it is.
    const platform::IoResult made = fs.create_whole(NodeConfigFileName(1));
    if (made.ok()) {
        fs.abandon(static_cast<int>(made.value));
        return {};
    }
    const int error = made.error;
    return "install cannot write in " + fs.native_path(fs.current_directory()) + ": " +
           platform::error_words(error);
}

std::string UnfinishedLine(const InstallProgress& progress) {
    if (progress.nodes_written == 0) return "Nothing was written.";
    if (progress.nodes_written == 1)
        return "Node 1 of " + std::to_string(progress.node_count) + " was set up.";
    return "Nodes 1 to " + std::to_string(progress.nodes_written) + " of " +
           std::to_string(progress.node_count) + " were set up.";
}

InstallOutcome RunInstaller(toolkit::Screen& screen, platform::FileSystem& fs,
                            InstallProgress& progress) {
    screen.clear();
    screen.write_centred(TITLE_ROW, TITLE, YELLOW, BLACK);
    InstallOutcome outcome = InstallOutcome::Left;
    InstallAnswers answers;
    if (ask_answers(screen, fs, answers)) {
        outcome = InstallOutcome::Created;
        progress.node_count = answers.node_count;
        for (int n = 1; n <= answers.node_count; ++n) {
            NodeAnswers node;
            node.node = n;
            if (!ask_node(screen, fs, node)) {
                outcome = InstallOutcome::Stopped;
                break;
            }
            std::string failed;
            if (const int error = WriteNodeFiles(fs, answers, node, failed))
                platform::runtime_error(error, failed.empty()
                                                   ? std::string()
                                                   : failed + ": " + platform::error_words(error));
            progress.nodes_written = n;
        }
    }
    if (outcome == InstallOutcome::Created) {
        screen.clear_rows(PCBOARD_DIRECTORY.y, BOARD_BATCH.y, WHITE, BLACK);
        screen.write_centred(PCBOARD_DIRECTORY.y, CREATED_LINE, CYAN, BLACK);
        screen.write_centred(BOARD_BATCH.y, USE_TRCONFIG_LINE, CYAN, BLACK);
    }
    screen.place_cursor(1, 21);
    screen.show();
    return outcome;
}

} // namespace trevanti::installer
