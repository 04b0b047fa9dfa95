/*
 * Replaces a saved setting with a heap copy, cut to the 255 characters its length byte can count.
 */
#include "kit/core/memory.h"

#include "kit/core/kit.h"

#include <cstring>

namespace trevanti::kit {

void savestr(Kit& kit, SavedText& slot, std::string_view text) {
    // The old copy is freed first, so text must not view this slot.
    slot.data_.reset();
    text = text.substr(0, 255);
    if (kit.dos.dos_maxavail() < text.size() + 100)
        kit.local_line("out of heap, savestr: [" + std::string(text) + "]");
    slot.data_ = std::make_unique<char[]>(text.size() + 1);
    slot.data_[0] = static_cast<char>(text.size());
    if (!text.empty()) std::memcpy(slot.data_.get() + 1, text.data(), text.size());
}

} // namespace trevanti::kit
