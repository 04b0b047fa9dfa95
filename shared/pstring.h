// Fixed-capacity, length-prefixed text in code page 437, as the data files store it.
#pragma once

#include "platform/ascii.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace trevanti {

// A string of at most N bytes. Assigning a longer text cuts it. Bytes past the current
// length are kept as they were, as in the files: a value shortened later leaves the old
// bytes behind, and a record read and written again comes out byte for byte.
template <std::size_t N> class PString {
    static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");

  public:
    static constexpr std::size_t CAPACITY = N;
    static constexpr std::size_t STORED_SIZE = N + 1; // length byte and characters

    PString() = default;
    PString(std::string_view s) { assign(s); }
    PString(const char* s) { assign(std::string_view(s)); }
    template <std::size_t M> PString(const PString<M>& other) { assign(other.view()); }

    PString& operator=(std::string_view s) { return assign(s); }
    PString& operator=(const char* s) { return assign(std::string_view(s)); }
    PString& operator=(const std::string& s) { return assign(std::string_view(s)); }
    template <std::size_t M> PString& operator=(const PString<M>& other) {
        return assign(other.view());
    }

    PString& assign(std::string_view s) {
        len_ = static_cast<std::uint8_t>(std::min(s.size(), N));
        if (len_ != 0) std::memmove(data_.data(), s.data(), len_);
        return *this;
    }

    // Appends as much of s as fits.
    PString& append(std::string_view s) {
        const std::size_t room = N - len_;
        const std::size_t n = std::min(room, s.size());
        if (n != 0) std::memmove(data_.data() + len_, s.data(), n);
        len_ = static_cast<std::uint8_t>(len_ + n);
        return *this;
    }
    PString& operator+=(std::string_view s) { return append(s); }
    PString& operator+=(char c) { return append(std::string_view(&c, 1)); }

    std::string_view view() const { return {data_.data(), len_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    std::size_t size() const { return len_; }
    std::size_t length() const { return len_; }
    bool empty() const { return len_ == 0; }
    void clear() { len_ = 0; }
    // Shortens to n characters; never lengthens.
    void truncate(std::size_t n) {
        if (n < len_) len_ = static_cast<std::uint8_t>(n);
    }

    char operator[](std::size_t i) const { return data_[i]; }
    char& operator[](std::size_t i) { return data_[i]; }
    const char* data() const { return data_.data(); }

    // The stored form: one length byte, then N bytes. A length byte above N is read as N.
    void decode(std::span<const std::uint8_t, N + 1> bytes) {
        len_ = std::min<std::uint8_t>(bytes[0], static_cast<std::uint8_t>(N));
        std::memcpy(data_.data(), bytes.data() + 1, N);
    }
    void encode(std::span<std::uint8_t, N + 1> bytes) const {
        bytes[0] = len_;
        std::memcpy(bytes.data() + 1, data_.data(), N);
    }

    friend bool operator==(const PString& a, const PString& b) { return a.view() == b.view(); }
    friend bool operator==(const PString& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const PString& a, const char* b) { return a.view() == b; }

  private:
    std::uint8_t len_ = 0;
    std::array<char, N> data_{};
};

// A "\" added to a directory that is not empty and does not end in one (cut to the
// capacity again, so a full one stays without it).
template <std::size_t N> void AddFinalBackslash(PString<N>& directory) {
    if (!directory.empty() && directory[directory.size() - 1] != '\\') directory += '\\';
}

// Letters a to z turned to upper case; every other byte stays.
template <std::size_t N> void UpperCaseLetters(PString<N>& s) {
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = platform::ascii_upper(s[i]);
}

} // namespace trevanti
