// Host settings kept as text on the heap in exactly their length.
#pragma once

#include <memory>
#include <string_view>

namespace trevanti::kit {

class Kit;

// One heap copy of a text of up to 255 characters: a length byte and the characters.
class SavedText {
  public:
    std::string_view view() const {
        return data_ ? std::string_view(data_.get() + 1, static_cast<unsigned char>(data_[0]))
                     : std::string_view();
    }
    bool empty() const { return view().empty(); }

  private:
    friend void savestr(Kit& kit, SavedText& slot, std::string_view text);
    std::unique_ptr<char[]> data_;
};

void savestr(Kit& kit, SavedText& slot, std::string_view text);

} // namespace trevanti::kit
